#pragma once
// What every chart page shares: how a page starts, the padded axis labels, the
// time and date stamps, the calendar tables and today's plant energy.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "Canvas.h"
#include "PlantData.h"
#include "ScratchText.h"

// The folder the background bitmaps are read from, with a trailing separator.
// The window fills it from the program's folder; the renderer from --bitmaps.
extern std::string ProgramFolder;

inline constexpr const char* kBitmapCharts = "b1.bmp";
inline constexpr const char* kBitmapTables = "b6.bmp";

// Loads the page's background bitmap from ProgramFolder, which erases the page
// and resets pen, brush and font. Throws EPictureError when it cannot be read.
void LoadPageBackground(TImage& image, const char* bitmap);
// LoadPageBackground, then the standard font: "Arial", 14, fixed pitch, black,
// transparent background.
void ChartPageSetup(TImage& image, const char* bitmap);

// Axis label text of v with leading blanks so numbers end in one column;
// magnitude 10 for energy and yield axes, 1000 for power axes.
const std::string& PaddedNumber(std::int32_t value, std::int32_t magnitude);

// "hh:mm" and "dd/mm/yy" of the logger's clock and date (block 2 words 13..17),
// left in ScratchText.
const std::string& FormatTimeStamp();
const std::string& FormatDateStamp();
// Both stamps as every page draws them: time at (8, y), date at (50, y).
void DrawTimeAndDateStamps(TCanvas& canvas, int y);

// Today's plant energy in 0.01 kWh: the sum of all 48 counters' words.
std::int32_t TodayEnergy();
std::int32_t TodayEnergy(const PlantDataImage& image);

// Day-of-year index (0-based) of each month's first day in a 366-day year;
// index 1..12 is the month, 13 the end marker.
inline constexpr std::array<int, 14> MonthStartTable{0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};
// Today's day-of-year (1-based, 366-day layout) from block 2 words 13 and 14;
// none when the month word is outside 1..12.
std::optional<int> TodayDayOfYear();

inline constexpr std::array<const char*, 12> MonthNames{"Jan", "Feb", "Mär", "Apr", "Mai", "Jun",
                                                        "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};

// The logger's date and clock words.
std::uint32_t LoggerDay();
std::uint32_t LoggerMonth();
std::uint32_t LoggerYearWord();  // years since 1900
std::uint32_t LoggerHour();
std::uint32_t LoggerMinute();
