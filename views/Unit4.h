#pragma once
// The yearly energy balance "Jahresenergiebilanz": every day's plant energy
// of the year as a thin bar over a month axis, with a line at today.

// Draws the whole page on Image4.
void DrawYearlyBalance();
