/*
 * Defines the shared images that the views draw on.
 */
#include "ViewImages.h"

TImage Image1;
TImage Image12;
TImage Image3;
TImage Image4;
TImage Image5;
TImage Image9;
TImage Image6;
TImage Image11;
TImage Image8;
