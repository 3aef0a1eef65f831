/*
 * Writes the service's figures as Prometheus text, family by family: Head gives the HELP and TYPE
 * lines, then Sample adds a line for each value that is a number. The tables tie each payload key
 * to its metric, so a new figure normally needs just a new row. The two problem flags are not in
 * the payloads and are written by hand at the end.
 */
#include "WebMetrics.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace {
// The strings go out as they stand, without escaping, so a help text must not hold a line break or
// backslash.
struct Family {
  const char* key;   // payload key
  const char* name;  // metric name
  const char* type;
  const char* help;
};

// The count must match the rows: one too many leaves a Family of null pointers, which Head would
// then append. A key the payload does not have raises no error; its sample is simply missing.
constexpr std::array<Family, 12> kStateFamilies{{
    {"power_w", "quorvan_power_watts", "gauge", "Power the plant feeds in now"},
    {"max_power_w", "quorvan_max_power_watts", "gauge", "Highest power of the day"},
    {"today_kwh", "quorvan_energy_today_kwh", "gauge", "Energy of today so far"},
    {"yesterday_kwh", "quorvan_energy_yesterday_kwh", "gauge", "Energy of yesterday"},
    {"month_kwh", "quorvan_energy_month_kwh", "gauge", "Energy of this month so far"},
    {"year_kwh", "quorvan_energy_year_kwh", "gauge", "Energy of this year so far"},
    {"total_kwh", "quorvan_energy_total_kwh", "gauge", "Energy since the recording start"},
    {"irradiation_w_m2", "quorvan_irradiation_watts_per_square_meter", "gauge", "Irradiation of the current ten minutes"},
    {"today_irradiation_kwh_m2", "quorvan_irradiation_today_kwh_per_square_meter", "gauge", "Irradiation of today so far"},
    {"module_temp_max_c", "quorvan_module_temperature_max_celsius", "gauge", "Highest module temperature of the day"},
    {"inverters", "quorvan_inverters", "gauge", "Inverters configured in the logger"},
    {"deviating_inverter", "quorvan_deviating_inverter", "gauge", "Inverter the logger reports as deviating"},
}};

constexpr std::array<Family, 3> kInverterFamilies{{
    {"power_w", "quorvan_inverter_power_watts", "gauge", "Power of one inverter now"},
    {"today_kwh", "quorvan_inverter_energy_today_kwh", "gauge", "Energy of one inverter today"},
    {"year_kwh", "quorvan_inverter_energy_year_kwh", "gauge", "Energy of one inverter this year"},
}};

constexpr std::array<Family, 5> kHealthFamilies{{
    {"cycles", "quorvan_cycles_total", "counter", "Block sequences run since the start"},
    {"blocks_received", "quorvan_blocks_received_total", "counter", "Data blocks received since the start"},
    {"blocks_missed", "quorvan_blocks_missed_total", "counter", "Data blocks asked for and not received"},
    {"resends", "quorvan_resends_total", "counter", "Requests sent again after a bad reply"},
    {"data_age_s", "quorvan_data_age_seconds", "gauge", "Seconds since the newest complete block sequence"},
}};

void Head(std::string& out, const Family& f) {
  out += "# HELP ";
  out += f.name;
  out += ' ';
  out += f.help;
  out += "\n# TYPE ";
  out += f.name;
  out += ' ';
  out += f.type;
  out += '\n';
}

void Sample(std::string& out, const char* name, const std::string& labels, const QJsonValue& value) {
  // Null, a missing key and a text all fail this test, so an unknown figure gives no sample
  // instead of a false 0.
  if (!value.isDouble()) return;
  out += name;
  out += labels;
  out += ' ';
  out += MetricNumber(value.toDouble());
  out += '\n';
}

std::string InverterLabel(int k) { return "{inverter=\"" + std::to_string(k) + "\"}"; }
}  // namespace

std::string MetricNumber(double value) {
  // Prometheus has its own spellings for these, and to_chars would write others.
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : value > 0 ? "+Inf" : "-Inf";
  std::array<char, 32> text{};
  // Ignores the locale, so the decimal point never turns into a comma. The shortest form may be an
  // exponent: 100000 gives "1e+05", which Prometheus reads as the same number.
  const auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() ? std::string(text.data(), end) : "NaN";
}

std::string MetricsText(const QJsonObject& state, const std::vector<QJsonObject>& inverters, const QJsonObject& health,
                        const WebProblems& problems) {
  std::string out;
  for (const Family& f : kStateFamilies) {
    Head(out, f);
    Sample(out, f.name, "", state.value(f.key));
  }
  for (const Family& f : kInverterFamilies) {
    Head(out, f);
    // Families outside, inverters inside: the format wants all samples of a metric in one group
    // under its head. The label comes from the position, so the list must start with inverter 1
    // and have no gaps.
    for (std::size_t i = 0; i < inverters.size(); ++i)
      Sample(out, f.name, InverterLabel(int(i) + 1), inverters[i].value(f.key));
  }
  for (const Family& f : kHealthFamilies) {
    Head(out, f);
    Sample(out, f.name, "", health.value(f.key));
  }
  // The key is empty because the value comes from `problems`, not from a payload.
  const Family logger{"", "quorvan_logger_problem", "gauge", "1 while the logger has not answered for too long"};
  Head(out, logger);
  Sample(out, logger.name, "", QJsonValue(problems.logger ? 1 : 0));
  const Family inverter{"", "quorvan_inverter_problem", "gauge", "1 while an inverter yields far less than the others"};
  Head(out, inverter);
  for (std::size_t i = 0; i < inverters.size(); ++i) {
    const int k = int(i) + 1;
    // Every inverter gets a sample, 0 or 1, so its series exists before any problem: with three
    // inverters and number 2 listed the values are 0, 1, 0. A listed number beyond the payloads
    // gives no line.
    const bool low = std::find(problems.inverters.begin(), problems.inverters.end(), k) != problems.inverters.end();
    Sample(out, inverter.name, InverterLabel(k), QJsonValue(low ? 1 : 0));
  }
  return out;
}
