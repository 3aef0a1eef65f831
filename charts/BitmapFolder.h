#pragma once
// Where every program finds the pages' background bitmaps b1.bmp and b6.bmp.

#include <string>

// The folder holding the bitmaps, ending in '/': the executable's own folder
// when they lie beside it (a build), else the installed data folder
// ../share/quorvan-monitor next to the executable's folder. Needs a
// QCoreApplication.
std::string DefaultProgramFolder();
