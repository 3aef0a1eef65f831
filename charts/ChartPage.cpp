/*
 * Prepares a chart page and formats the text for its axes and stamps. ChartPageSetup loads the
 * background and then sets font and brush; the formatters build their text through FormatScratch,
 * and DrawTimeAndDateStamps draws both stamps on one line.
 */
#include "ChartPage.h"

#include "PlantData.h"

std::string ProgramFolder;

void LoadPageBackground(TImage& image, const char* bitmap) {
  image.Picture.LoadFromFile(ProgramFolder + bitmap);
}

void ChartPageSetup(TImage& image, const char* bitmap) {
  // Must come first, because loading resets the font and brush set below.
  LoadPageBackground(image, bitmap);
  TFont& font = image.Canvas.Font;
  font.Color = clBlack;
  font.Height = 14;
  font.Pitch = fpFixed;
  image.Canvas.Brush.Style = bsClear;
  font.Name = "Arial";
}

const std::string& PaddedNumber(std::int32_t v, std::int32_t m) {
  // With m = 10, the values 7, 42, 420 and 4200 all come out four characters wide.
  if (v < m) return FormatScratch("   %d", v);
  if (v < 10 * m) return FormatScratch("  %d", v);
  if (v < 100 * m) return FormatScratch(" %d", v);
  return FormatScratch("%d", v);
}

const std::string& FormatTimeStamp() {
  const unsigned h = LoggerHour(), m = LoggerMinute();
  if (h < 10 && m < 10) return FormatScratch("0%d:0%d", h, m);
  if (m < 10) return FormatScratch("%d:0%d", h, m);
  if (h < 10) return FormatScratch("0%d:%d", h, m);
  return FormatScratch("%d:%d", h, m);
}

const std::string& FormatDateStamp() {
  const unsigned d = LoggerDay(), mo = LoggerMonth(), y = LoggerYearWord();
  // Years 2000 to 2009 need a zero of their own: 105 gives yy = 5, written 05.
  if (y >= 100 && y <= 109) {
    const unsigned yy = y - 100;
    if (d < 10 && mo < 10) return FormatScratch("0%d/0%d/0%d", d, mo, yy);
    if (mo < 10) return FormatScratch("%d/0%d/0%d", d, mo, yy);
    if (d < 10) return FormatScratch("0%d/%d/0%d", d, mo, yy);
    return FormatScratch("%d/%d/0%d", d, mo, yy);
  }
  // 124 gives 24, while 99 stays 99.
  const unsigned yy = y >= 110 ? y - 100 : y;
  if (d < 10 && mo < 10) return FormatScratch("0%d/0%d/%d", d, mo, yy);
  if (mo < 10) return FormatScratch("%d/0%d/%d", d, mo, yy);
  if (d < 10) return FormatScratch("0%d/%d/%d", d, mo, yy);
  return FormatScratch("%d/%d/%d", d, mo, yy);
}

void DrawTimeAndDateStamps(TCanvas& canvas, int y) {
  // The time is drawn before the date is formatted, because both are left in ScratchText.
  canvas.TextOut(8, y, FormatTimeStamp());
  canvas.TextOut(50, y, FormatDateStamp());
}
