#include "RenderOptions.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>

#include <QDate>

#include "PlantName.h"

#include "CounterControls.h"
#include "ViewTable.h"

const char* const kRenderUsage =
    "usage: quorvan-render [DATA...] (--view N | --all) [--page 0|24] [--ticked LIST]\n"
    "                      [--bitmaps DIR] [--out FILE.png | --out-dir DIR] [--trace FILE.jsonl]\n"
    "DATA:  --snapshot FILE.sol     open a snapshot as the monitor's \"Öffnen\" does\n"
    "       --logger HOST[:PORT]    poll blocks 2 to 31 once from a logger (default port 5432)\n"
    "       --set B:W=V             set block B (1..31) word W (0..99) to V (0..65535); repeatable\n"
    "       --initial-scales        keep the chart scales' start-up values\n"
    "       --archive FILE|URL --date DATE [--plant NAME]\n"
    "                               the words of a past day, rebuilt from an archive\n"
    "Views: 1 day curve, 2 monthly energy, 3 yearly energy, 4 yearly balance, 5 plant yield,\n"
    "       6 daily balance, 7 daily values, 9 minute course, 10..12 per-inverter bars.\n"
    "Exit status: 0 drawn, 1 drawing failed, 2 bad arguments.\n";

namespace {
long Number(const std::string& text, const std::string& what, long lo, long hi) {
  long value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < lo || value > hi)
    throw std::invalid_argument(what + " must be a number from " + std::to_string(lo) + " to " +
                                std::to_string(hi) + ", not \"" + text + "\"");
  return value;
}

WordOverride ParseOverride(const std::string& text) {
  const auto colon = text.find(':'), equals = text.find('=');
  if (colon == std::string::npos || equals == std::string::npos || equals < colon)
    throw std::invalid_argument("--set expects B:W=V, not \"" + text + "\"");
  return {int(Number(text.substr(0, colon), "block", 1, 31)),
          int(Number(text.substr(colon + 1, equals - colon - 1), "word", 0, 99)),
          std::uint32_t(Number(text.substr(equals + 1), "value", 0, 65535))};
}

std::vector<int> ParseTicked(const std::string& text) {
  const std::optional<std::vector<int>> ticked = ParseTickedList(text);
  if (!ticked) throw std::invalid_argument("--ticked takes counters 1 to 48 separated by commas, or none, not \"" + text + "\"");
  return *ticked;
}

std::string ParseDate(const std::string& text) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 ||
      text[4] != '-' || text[7] != '-' || !QDate(y, m, d).isValid())
    throw std::invalid_argument("--date expects a calendar date YYYY-MM-DD, not \"" + text + "\"");
  return text;
}

std::string ParsePlant(const std::string& text) {
  if (!ValidPlantName(QString::fromStdString(text)))
    throw std::invalid_argument("--plant takes 1 to 32 letters, digits, '_' or '-', not \"" + text + "\"");
  return text;
}
}  // namespace

RenderOptions ParseRenderOptions(const std::vector<std::string>& args) {
  RenderOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
      return args[++i];
    };
    if (a == "--snapshot") o.snapshot = value();
    else if (a == "--logger") {
      std::string host;
      SplitHostPort(value(), host, o.loggerPort);
      o.loggerHost = host;
    } else if (a == "--set") o.overrides.push_back(ParseOverride(value()));
    else if (a == "--initial-scales") o.initialScales = true;
    else if (a == "--view") {
      const int id = int(Number(value(), "--view", 1, 12));
      if (!FindView(id)) throw std::invalid_argument("there is no view " + std::to_string(id) + " (8 is the settings panel)");
      o.views.push_back(id);
    } else if (a == "--all") o.all = true;
    else if (a == "--page") {
      o.page = int(Number(value(), "--page", 0, 24));
      if (o.page != 0 && o.page != 24) throw std::invalid_argument("--page must be 0 or 24");
    } else if (a == "--ticked") {
      o.ticked = ParseTicked(value());
    } else if (a == "--bitmaps") o.bitmaps = value();
    else if (a == "--out") o.out = value();
    else if (a == "--out-dir") o.outDir = value();
    else if (a == "--trace") o.trace = value();
    else if (a == "--archive") o.archive = value();
    else if (a == "--date") o.date = ParseDate(value());
    else if (a == "--plant") o.plant = ParsePlant(value());
    else throw std::invalid_argument("unknown option \"" + a + "\"");
  }
  if (o.archive.has_value() != o.date.has_value())
    throw std::invalid_argument("--archive and --date go together");
  if (o.all == !o.views.empty()) throw std::invalid_argument("give either --view N or --all");
  if (o.views.size() > 1) throw std::invalid_argument("--view may be given once");
  if (o.all) {
    if (!o.outDir) throw std::invalid_argument("--all needs --out-dir DIR");
    if (o.out) throw std::invalid_argument("--all writes into --out-dir, not --out");
    for (const ViewEntry& v : AllViews()) o.views.push_back(v.viewId);
  } else if (!o.out && !o.outDir) {
    throw std::invalid_argument("--view needs --out FILE.png or --out-dir DIR");
  } else if (o.out && o.outDir) {
    throw std::invalid_argument("give --out or --out-dir, not both");
  }
  return o;
}
