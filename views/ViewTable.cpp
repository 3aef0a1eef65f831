/*
 * Maps each view number to its image, background and drawing routine, and separately to its menu
 * name. Callers either walk the whole table or look up one entry; the pointers they get refer to
 * static data and stay valid.
 */
#include "ViewTable.h"

#include <array>

#include "ChartPage.h"
#include "Unit1.h"
#include "Unit11.h"
#include "Unit6.h"
#include "Unit8.h"
#include "Unit12.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit9.h"
#include "ViewImages.h"

namespace {
// Views 10 to 12 share Image8, so drawing one replaces the picture of another.
const std::array<ViewEntry, 11> kViews{{
    {1, &Image1, kBitmapCharts, DrawDayCurve},
    {2, &Image12, kBitmapCharts, DrawMonthlyEnergy},
    {3, &Image3, kBitmapCharts, DrawYearlyEnergy},
    {4, &Image4, kBitmapCharts, DrawYearlyBalance},
    {5, &Image5, kBitmapCharts, DrawPlantYield},
    {6, &Image9, kBitmapTables, DrawDailyBalance},
    {7, &Image6, kBitmapTables, DrawDailyValues},
    {9, &Image11, kBitmapCharts, DrawMinuteCourse},
    {10, &Image8, kBitmapCharts, DrawCounterPowerBars},
    {11, &Image8, kBitmapCharts, DrawCounterDayEnergyBars},
    {12, &Image8, kBitmapCharts, DrawCounterYearEnergyBars},
}};
}  // namespace

std::span<const ViewEntry> AllViews() { return kViews; }

// Searches by number because number and position differ: with 8 left out, view 9 sits at index 7.
const ViewEntry* FindView(int viewId) {
  for (const ViewEntry& v : kViews)
    if (v.viewId == viewId) return &v;
  return nullptr;
}

// Independent of kViews, so a new view needs a case here as well or its name stays empty.
const char* ViewCaption(int viewId) {
  switch (viewId) {
    case 1: return "Gesamtleistung";
    case 2: return "KWh-Monatsdaten";
    case 3: return "KWh-Jahresdaten";
    case 4: return "Jahresenergiebilanz";
    case 5: return "Ertrag der Anlage";
    case 6: return "Tagesenergiebilanz";
    case 7: return "Tageswerte";
    case 9: return "Minutenverlauf der Einzelleistungen";
    case 10: return "Aktuelle Tageseinzelleistung";
    case 11: return "Aktueller Tageseinzelertrag";
    case 12: return "Aktueller Jahreseinzelertrag";
    default: return "";
  }
}
