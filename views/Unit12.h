#pragma once
// The monthly energy chart "kWh-Monatsdaten": the twelve months of the
// current year as 3-D bars, the running month with today's energy.

// Draws the whole page on Image12.
void DrawMonthlyEnergy();
