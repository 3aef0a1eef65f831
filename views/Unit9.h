#pragma once
// The daily energy balance "Tagesenergiebilanz [kWh]": a table of every
// day's plant energy in whole kWh, twelve month columns by 31 day rows,
// today's cell in red and the days after it at 0.

// Draws the whole page on Image9.
void DrawDailyBalance();
