#pragma once
// What every chart page shares: how a page starts, the padded axis labels, the
// time and date stamps, and the figures of PlantData the pages read.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "Canvas.h"
#include "PlantData.h"
#include "PlantFigures.h"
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

// Today's plant energy in 0.01 kWh and today's day of the year, of PlantData.
inline std::int32_t TodayEnergy() { return TodayEnergy(PlantData); }
inline std::optional<int> TodayDayOfYear() { return TodayDayOfYear(PlantData); }

inline constexpr std::array<const char*, 12> MonthNames{"Jan", "Feb", "Mär", "Apr", "Mai", "Jun",
                                                        "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};

// The logger's date and clock words of PlantData.
inline std::uint32_t LoggerDay() { return LoggerDay(PlantData); }
inline std::uint32_t LoggerMonth() { return LoggerMonth(PlantData); }
inline std::uint32_t LoggerYearWord() { return LoggerYearWord(PlantData); }  // years since 1900
inline std::uint32_t LoggerHour() { return LoggerHour(PlantData); }
inline std::uint32_t LoggerMinute() { return LoggerMinute(PlantData); }
