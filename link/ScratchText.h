#pragma once
// The one text buffer every label and status text is formatted into before it
// is drawn or shown. It grows as needed, so the longest text always fits.
// Numbers are printed with a decimal point whatever the user's locale.

#include <string>

extern std::string ScratchText;

// printf-style formatting into ScratchText; returns it.
[[gnu::format(printf, 1, 2)]] const std::string& FormatScratch(const char* format, ...);
