#pragma once
// The yearly energy chart "kWh-Jahresdaten": one 3-D bar per year of the
// monthly energy table from year slot 2 on, the last one the running year
// with today's energy.

// Draws the whole page on Image3. Sets the month count (block 2 word 24) to 1
// when it finds 0.
void DrawYearlyEnergy();
