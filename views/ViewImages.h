#pragma once
// The drawings of the window's image controls, one per view family. The views
// draw into these; the window shows them, the renderer saves them.

#include "Canvas.h"

extern TImage Image1;   // day curve
extern TImage Image12;  // monthly energy
extern TImage Image3;   // yearly energy
extern TImage Image4;   // yearly energy balance
extern TImage Image5;   // plant yield
extern TImage Image9;   // daily energy balance
extern TImage Image6;   // daily values
extern TImage Image11;  // minute course
extern TImage Image8;   // per-inverter bars (views 10, 11, 12)
