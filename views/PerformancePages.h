#pragma once
// The performance pages of "Auswertung...": the month's daily performance
// ratio and specific yield, the year's monthly ratio, the inverter table of a
// day or a month and the degradation line. They draw from the plain figures
// below, filled by the caller (the pages know no archive), on a page of their
// own (792 x 632 over "b1.bmp"), in the look of the other chart pages.
//
// Every figure is optional: a missing one is drawn as no bar, no point or an
// empty cell. Values that are not finite count as missing; values beyond an
// axis are cut at its end.

#include <QImage>
#include <optional>
#include <string>
#include <vector>

struct PerformanceDayFigures {
  int day = 0;                             // 1..31 of the page's month
  std::optional<double> specificYield;     // kWh/kWp
  std::optional<double> performanceRatio;  // a fraction (0.82)
  std::optional<int> moduleTempMaxC;       // the day's highest module temperature
};

struct PerformanceMonthFigures {
  int month = 0;  // 1..12 of the page's year
  std::optional<double> specificYield;
  std::optional<double> performanceRatio;
};

struct PerformanceInverterFigures {
  int inverter = 0;  // 1..48; 0 for the sum row
  std::optional<double> energyKwh, expectedKwh, lostKwh;
  std::optional<double> availability;  // a fraction
};

// The plant's ratio of one month, a point of the degradation line.
struct PerformanceHistoryPoint {
  int year = 0, month = 0;
  double performanceRatio = 0.0;
};

struct PerformanceDegradationFigures {
  bool determinable = false;  // else "noch nicht bestimmbar"
  double ratePct = 0.0, lowPct = 0.0, highPct = 0.0;  // % per year, 68 % interval
  int pairs = 0;
  std::string firstDate, lastDate;  // YYYY-MM-DD of the days compared
  // The ratio the rate is relative to; with it the trend is drawn as a line
  // of the rate's slope through the months of the history (half of them above it).
  std::optional<double> referencePerformanceRatio;
  std::vector<PerformanceHistoryPoint> history;  // in date order
};

struct PerformancePageData {
  int year = 0, month = 0;  // the month shown
  // A plant without a sensor judged by the clear sky: every "ratio" below is
  // then a clear-sky ratio (a day's only when it was clear; a month's and a
  // year's the median of their clear days), and the degradation compares months.
  bool clearSky = false;
  std::optional<int> monthClearDays, yearClearDays;
  std::vector<PerformanceDayFigures> days;
  std::optional<double> monthPerformanceRatio, monthSpecificYield;
  std::vector<PerformanceMonthFigures> months;  // of the month's year
  std::optional<double> yearPerformanceRatio, yearSpecificYield;
  // The inverter table: of one day (DD.MM.YYYY) or of the whole month.
  std::optional<int> inverterDay;  // 1..31; none: the month
  std::vector<PerformanceInverterFigures> inverters;  // by inverter, at most 48 shown
  std::optional<PerformanceInverterFigures> inverterTotal;
  PerformanceDegradationFigures degradation;
};

enum class PerformancePage { Month, Year, Inverters, Degradation };
inline constexpr PerformancePage kPerformancePages[] = {PerformancePage::Month, PerformancePage::Year,
                                                        PerformancePage::Inverters, PerformancePage::Degradation};

// Draws one page. Throws EPictureError when the background cannot be loaded.
QImage DrawPerformancePage(const PerformancePageData& data, PerformancePage page);
// All four pages in the order above.
std::vector<QImage> DrawPerformancePages(const PerformancePageData& data);

// The axis of the specific yield: the smallest full scale of six equal steps
// (1, 1.5, 2, 3, 5 times a power of ten each) that holds `largest`; at least 6.
double YieldFullScale(double largest);

// The degradation page's ratio axis: six steps of a whole 1, 2, 3, 4, 5, 10
// or 20 percent from a multiple of the step, the smallest that holds every
// ratio with 2 % to spare on each side (a line from 78 to 76 % must not look
// flat); 0 to 120 % without ratios. Fractions, as the ratios.
struct DegradationAxis {
  double bottom = 0.0, step = 0.2;
  bool operator==(const DegradationAxis&) const = default;
};
DegradationAxis DegradationAxisOf(const std::vector<double>& ratios);

// "Juni 2026"
std::string PerformanceMonthTitle(int year, int month);

// What a page is called where one is chosen (the window, the web view): the
// ratio's pages say whether they show the sensor's PR or the clear sky's.
std::string PerformancePageCaption(PerformancePage page, bool clearSky);
