#pragma once
// The day curve: total power (and irradiation, with a sensor) of the day
// before yesterday, yesterday and today in three panels.

// Draws the whole page on Image1. Writes block 5 word 24 back as 0 when it
// holds a ring position above 2.
void DrawDayCurve();
// The three date labels under the panels, in the canvas's current font.
void DrawDayDateLabels();
// Days of the month before the logger's month (block 2 word 14); 30 for a
// month word outside 1..12.
int DaysInPreviousMonth();
