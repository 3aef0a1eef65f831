#pragma once
// The plant yield "Ertrag der Anlage": energy per kWp of rated power for each
// month of the current year and for the year, as 3-D bars.

// Draws the whole page on Image5.
void DrawPlantYield();
