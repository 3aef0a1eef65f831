#pragma once
// Command line of quorvan-render: which data to load, which views to draw and
// where to put the pictures.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "HostPort.h"

struct WordOverride {
  int block;
  int word;
  std::uint32_t value;
};

struct RenderOptions {
  std::optional<std::string> snapshot;
  std::optional<std::string> loggerHost;
  std::uint16_t loggerPort = 5432;
  std::vector<WordOverride> overrides;
  bool initialScales = false;
  std::vector<int> views;  // ViewIds to draw, in order
  bool all = false;
  int page = 0;
  std::vector<int> ticked{1};  // counters 1..48 ticked for the minute course
  std::optional<std::string> bitmaps;
  std::optional<std::string> out;
  std::optional<std::string> outDir;
  std::optional<std::string> trace;
  std::optional<std::string> pdf;  // all drawn pages into one PDF
  std::optional<std::string> archive;  // file or postgresql:// URL, with date
  std::optional<std::string> date;     // YYYY-MM-DD, checked
  std::string plant = "plant";
  // --performance YYYY-MM[-DD]: the performance pages of that month from the
  // archive (the inverter table of the day when given) instead of views.
  std::optional<int> performanceYear, performanceMonth, performanceDay;

  bool HasData() const { return snapshot || (archive && date) || loggerHost || !overrides.empty(); }
};

// Parses the arguments (without the program name). With --help or --version
// nothing else is checked.
ParsedOptions<RenderOptions> ParseRenderOptions(const std::vector<std::string>& args);

extern const char* const kRenderUsage;
// "quorvan-render 1.0"
extern const char* const kRenderVersion;
