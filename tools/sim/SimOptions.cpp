#include "SimOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

const char* const kSimUsage =
    "usage: quorvan-sim [--listen HOST[:PORT]] [--counters N] [--rated-kwp X] [--sensor 0|1]\n"
    "                   [--clock \"YYYY-MM-DD HH:MM\"] [--speed F] [--seed N] [--snapshot FILE.sol]\n"
    "                   [--drop P] [--corrupt P] [--truncate P] [--wrong-block P] [--delay MS] [--silent]\n"
    "                   [--inverter-fault K]... [--duration S] [--verbose]\n"
    "  --listen HOST[:PORT]  address to answer on (default 127.0.0.1:5432)\n"
    "  --counters N          inverters, 1..48 (default 12)\n"
    "  --rated-kwp X         rated plant power in kWp, up to 300 and 75 per counter (default 10)\n"
    "  --sensor 0|1          irradiation and module-temperature sensor (default 1)\n"
    "  --clock TIME          logger clock start (default: the host's clock)\n"
    "  --speed F             logger seconds per real second, 0 stops the clock (default 1)\n"
    "  --seed N              seed of weather, counters and faults (default 1)\n"
    "  --snapshot FILE.sol   serve blocks 2..21 from a snapshot file\n"
    "  --drop P, --corrupt P, --truncate P, --wrong-block P\n"
    "                        probability of no answer, a bad checksum, half a reply, the\n"
    "                        next block instead; together at most 1\n"
    "  --delay MS            send every reply this much later\n"
    "  --silent              never answer\n"
    "  --inverter-fault K    counter K (1..N) produces nothing; may be repeated\n"
    "  --duration S          stop after S seconds\n"
    "  --verbose             print a line for every request\n";

namespace {
bool ParseInteger(const std::string& text, long long low, long long high, long long& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc{} && ptr == end && value >= low && value <= high;
}

bool ParseReal(const std::string& text, double low, double high, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(value) && value >= low && value <= high;
}

bool ParseListen(const std::string& text, SimOptions& options) {
  const std::size_t colon = text.find(':');
  if (colon != text.rfind(':')) return false;  // one colon at most: HOST or HOST:PORT
  options.host = text.substr(0, colon);
  if (colon != std::string::npos) {
    long long port = 0;
    if (!ParseInteger(text.substr(colon + 1), 1, 65535, port)) return false;
    options.port = std::uint16_t(port);
  }
  return !options.host.empty();
}
}  // namespace

std::optional<SimOptions> ParseSimOptions(const std::vector<std::string>& args, std::string& error) {
  SimOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (name == "--help" || name == "-h") {
      options.help = true;
      continue;
    }
    if (name == "--silent") {
      options.faults.silent = true;
      continue;
    }
    if (name == "--verbose") {
      options.verbose = true;
      continue;
    }
    static const std::vector<std::string> kValued{"--listen", "--counters", "--rated-kwp", "--sensor",
                                                  "--clock", "--speed", "--seed", "--snapshot", "--drop",
                                                  "--corrupt", "--truncate", "--wrong-block", "--delay",
                                                  "--inverter-fault", "--duration"};
    if (std::find(kValued.begin(), kValued.end(), name) == kValued.end()) {
      error = "unknown argument " + name;
      return std::nullopt;
    }
    if (i + 1 >= args.size()) {
      error = name + " needs a value";
      return std::nullopt;
    }
    const std::string& value = args[++i];
    long long integer = 0;
    double real = 0;
    bool ok = true;
    if (name == "--listen") {
      ok = ParseListen(value, options);
    } else if (name == "--counters") {
      ok = ParseInteger(value, 1, kMaxCounters, integer);
      options.plant.counters = int(integer);
    } else if (name == "--rated-kwp") {
      ok = ParseReal(value, 0.1, 300.0, options.plant.ratedKwp);
    } else if (name == "--sensor") {
      ok = value == "0" || value == "1";
      options.plant.sensor = value == "1";
    } else if (name == "--clock") {
      options.clock = ParseLoggerTime(value);
      ok = options.clock && options.clock->year >= 2000 && options.clock->year <= 2099;
    } else if (name == "--speed") {
      ok = ParseReal(value, 0.0, 1e6, options.speed);
    } else if (name == "--seed") {
      const char* end = value.data() + value.size();
      const auto [ptr, ec] = std::from_chars(value.data(), end, options.plant.seed);
      ok = ec == std::errc{} && ptr == end;
    } else if (name == "--snapshot") {
      options.snapshot = value;
      ok = !value.empty();
    } else if (name == "--drop") {
      ok = ParseReal(value, 0.0, 1.0, options.faults.drop);
    } else if (name == "--corrupt") {
      ok = ParseReal(value, 0.0, 1.0, options.faults.corrupt);
    } else if (name == "--truncate") {
      ok = ParseReal(value, 0.0, 1.0, options.faults.truncate);
    } else if (name == "--wrong-block") {
      ok = ParseReal(value, 0.0, 1.0, options.faults.wrongBlock);
    } else if (name == "--delay") {
      ok = ParseInteger(value, 0, 60000, integer);
      options.faults.delayMs = int(integer);
    } else if (name == "--inverter-fault") {
      ok = ParseInteger(value, 1, kMaxCounters, integer);
      options.inverterFaults.push_back(int(integer));
    } else {
      ok = ParseReal(value, 0.001, 1e9, real);
      options.durationS = real;
    }
    if (!ok) {
      error = "bad value for " + name + ": \"" + value + "\"";
      return std::nullopt;
    }
  }
  const FaultSettings& f = options.faults;
  if (f.drop + f.corrupt + f.truncate + f.wrongBlock > 1.0 + 1e-9) {
    error = "the fault probabilities add up to more than 1";
    return std::nullopt;
  }
  for (int k : options.inverterFaults) {
    if (k > options.plant.counters) {
      error = "--inverter-fault " + std::to_string(k) + " names no counter of " +
              std::to_string(options.plant.counters);
      return std::nullopt;
    }
  }
  // The logger's 16-bit words hold a counter's day energy up to 655 kWh.
  if (options.plant.ratedKwp > 75.0 * options.plant.counters) {
    error = "--rated-kwp exceeds 75 kWp per counter";
    return std::nullopt;
  }
  return options;
}

PlantConfig SimPlantConfig(const SimOptions& options) {
  PlantConfig plant = options.plant;
  plant.inverterFaults = options.inverterFaults;
  return plant;
}

std::string DescribeSimOptions(const SimOptions& o) {
  char text[512];
  const std::string clock = o.clock ? "clock " + FormatLoggerTime(*o.clock) : "host clock";
  std::string data;
  if (o.snapshot.empty()) {
    std::snprintf(text, sizeof text, "%d counters, %.1f kWp, sensor %s, seed %llu", o.plant.counters,
                  o.plant.ratedKwp, o.plant.sensor ? "on" : "off", (unsigned long long)o.plant.seed);
    data = text;
  } else {
    data = "blocks 2..21 from " + o.snapshot;
  }
  std::string faults = o.faults.silent ? "; silent" : "";
  auto addFault = [&faults](const char* name, double p) {
    char item[64];
    std::snprintf(item, sizeof item, "; %s %g", name, p);
    if (p > 0) faults += item;
  };
  addFault("drop", o.faults.drop);
  addFault("corrupt", o.faults.corrupt);
  addFault("truncate", o.faults.truncate);
  addFault("wrong block", o.faults.wrongBlock);
  if (o.faults.delayMs > 0) faults += "; delay " + std::to_string(o.faults.delayMs) + " ms";
  for (std::size_t i = 0; i < o.inverterFaults.size(); ++i)
    faults += (i == 0 ? "; faulted counters " : ", ") + std::to_string(o.inverterFaults[i]);
  std::snprintf(text, sizeof text, "quorvan-sim: data logger on %s:%u (UDP), %s, %s at speed %g%s",
                o.host.c_str(), unsigned(o.port), data.c_str(), clock.c_str(), o.speed, faults.c_str());
  return text;
}
