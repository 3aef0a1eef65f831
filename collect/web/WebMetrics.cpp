/*
 * Turns the collector's state into the text that Prometheus reads. Three constant tables pair the
 * name, type and help of a metric family with a small function that takes its figure out of the
 * plant, inverter or health values. MetricsText walks these tables in order and then adds the
 * families that need logic of their own: the problem flags and yesterday's performance. Head
 * writes the two comment lines of a family and Sample its value lines, so Head has to come first.
 * The functions share no state beyond the string they append to.
 */
#include "WebMetrics.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>

namespace {
template <class Values>
struct Family {
  const char* name;
  const char* type;
  const char* help;
  // A plain function pointer is enough because the table lambdas capture nothing. An empty result
  // means that the figure has no value now: the family keeps its HELP and TYPE lines and loses its
  // sample.
  std::optional<double> (*value)(const Values&);
};

template <class T>
std::optional<double> Opt(const std::optional<T>& v) {
  // The cast lets optionals of integers go through the same path as doubles. The type is spelled
  // out because the two branches of the conditional need a common type.
  return v ? std::optional<double>(double(*v)) : std::nullopt;
}

const std::array<Family<PlantValues>, 12> kPlant{{
    {"quorvan_power_watts", "gauge", "Power the plant feeds in now", [](const PlantValues& v) { return std::optional<double>(double(v.powerW)); }},
    {"quorvan_max_power_watts", "gauge", "Highest power of the day", [](const PlantValues& v) { return std::optional<double>(double(v.maxPowerW)); }},
    {"quorvan_energy_today_kwh", "gauge", "Energy of today so far", [](const PlantValues& v) { return std::optional<double>(v.todayKwh); }},
    {"quorvan_energy_yesterday_kwh", "gauge", "Energy of yesterday", [](const PlantValues& v) { return std::optional<double>(v.yesterdayKwh); }},
    {"quorvan_energy_month_kwh", "gauge", "Energy of this month so far", [](const PlantValues& v) { return std::optional<double>(v.monthKwh); }},
    {"quorvan_energy_year_kwh", "gauge", "Energy of this year so far", [](const PlantValues& v) { return std::optional<double>(v.yearKwh); }},
    {"quorvan_energy_total_kwh", "gauge", "Energy since the recording start", [](const PlantValues& v) { return std::optional<double>(v.totalKwh); }},
    {"quorvan_irradiation_watts_per_square_meter", "gauge", "Irradiation of the current ten minutes",
     [](const PlantValues& v) { return Opt(v.irradiationWm2); }},
    {"quorvan_irradiation_today_kwh_per_square_meter", "gauge", "Irradiation of today so far",
     [](const PlantValues& v) { return Opt(v.todayIrradiationKwhM2); }},
    {"quorvan_module_temperature_max_celsius", "gauge", "Highest module temperature of the day",
     [](const PlantValues& v) { return Opt(v.moduleTempMaxC); }},
    {"quorvan_inverters", "gauge", "Inverters configured in the logger", [](const PlantValues& v) { return std::optional<double>(v.inverters); }},
    {"quorvan_deviating_inverter", "gauge", "Inverter the logger reports as deviating", [](const PlantValues& v) { return Opt(v.deviatingInverter); }},
}};

const std::array<Family<InverterValues>, 3> kInverter{{
    {"quorvan_inverter_power_watts", "gauge", "Power of one inverter now", [](const InverterValues& v) { return std::optional<double>(double(v.powerW)); }},
    {"quorvan_inverter_energy_today_kwh", "gauge", "Energy of one inverter today", [](const InverterValues& v) { return std::optional<double>(v.todayKwh); }},
    {"quorvan_inverter_energy_year_kwh", "gauge", "Energy of one inverter this year", [](const InverterValues& v) { return std::optional<double>(v.yearKwh); }},
}};

// The families ending in _total count up since the start and are therefore of type counter; the
// others can fall as well as rise and are gauges.
const std::array<Family<HealthValues>, 7> kHealth{{
    {"quorvan_cycles_total", "counter", "Block sequences ended since the start", [](const HealthValues& v) { return std::optional<double>(double(v.cycles)); }},
    {"quorvan_blocks_missed_total", "counter", "Data block requests without a good reply since the start",
     [](const HealthValues& v) { return std::optional<double>(double(v.blocksMissedTotal)); }},
    {"quorvan_resends_total", "counter", "Requests sent again after a bad reply since the start",
     [](const HealthValues& v) { return std::optional<double>(double(v.resends)); }},
    {"quorvan_sequence_blocks_received", "gauge", "Data blocks the newest sequence received, of 30",
     [](const HealthValues& v) { return std::optional<double>(v.blocksReceived); }},
    {"quorvan_sequence_blocks_missed", "gauge", "Data blocks the newest sequence missed, of 30",
     [](const HealthValues& v) { return std::optional<double>(v.blocksMissed); }},
    {"quorvan_data_age_seconds", "gauge", "Seconds since the newest complete block sequence", [](const HealthValues& v) { return Opt(v.dataAgeS); }},
    {"quorvan_relay_viewers", "gauge", "Monitors reading through the relay, heard from in the last 5 minutes",
     [](const HealthValues& v) { return std::optional<double>(v.viewers); }},
}};

void Head(std::string& out, const char* name, const char* type, const char* help) {
  // Starting with a std::string makes each + a concatenation; two bare char pointers could not be
  // added.
  out += std::string("# HELP ") + name + ' ' + help + "\n# TYPE " + name + ' ' + type + '\n';
}

// Labels come ready with their braces, or empty for a family with one sample. Inverter 3 at 1250 W
// gives: quorvan_inverter_power_watts{inverter="3"} 1250.
void Sample(std::string& out, const char* name, const std::string& labels, std::optional<double> value) {
  if (!value) return;
  out += name + labels + ' ' + MetricNumber(*value) + '\n';
}

std::string InverterLabel(int k) { return "{inverter=\"" + std::to_string(k) + "\"}"; }

template <class Values>
void Single(std::string& out, const Family<Values>& f, const Values& v) {
  Head(out, f.name, f.type, f.help);
  Sample(out, f.name, "", f.value(v));
}
}  // namespace

std::string MetricNumber(double value) {
  // std::to_chars would write inf and nan, so the spellings of the exposition format are chosen by
  // hand before it is called.
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : value > 0 ? "+Inf" : "-Inf";
  // The shortest form of a double takes at most 24 characters, as in -1.7976931348623157e+308, so
  // 32 leave room. std::to_chars ignores the locale, which keeps the decimal point, and it takes
  // the exponent form where that is shorter: 100000 becomes 1e+05.
  std::array<char, 32> text{};
  const auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() ? std::string(text.data(), end) : "NaN";
}

std::string MetricsText(const CollectState& state) {
  std::string out;
  for (const auto& f : kPlant) Single(out, f, state.plant);
  // The outer loop runs over the families and the inner one over the inverters, because the format
  // wants the samples of a family together under their one HELP and TYPE head. Swapping the loops
  // would scatter them and repeat the heads.
  for (const auto& f : kInverter) {
    Head(out, f.name, f.type, f.help);
    // The label carries the inverter's own number, not its place in the vector, so a gap in the
    // list does not rename the inverters behind it.
    for (const InverterValues& v : state.inverters) Sample(out, f.name, InverterLabel(v.inverter), f.value(v));
  }
  for (const auto& f : kHealth) Single(out, f, state.health);
  Head(out, "quorvan_logger_problem", "gauge", "1 while the logger has not answered for too long");
  // Written in both states, so that 0 says there is no problem and a missing sample is not
  // mistaken for it.
  Sample(out, "quorvan_logger_problem", "", state.loggerProblem ? 1 : 0);
  Head(out, "quorvan_inverter_problem", "gauge", "1 while an inverter yields far less than the others");
  for (const InverterValues& v : state.inverters) {
    // The range check must stand before the lookup, as && stops there: inverter 3 reads index 2,
    // while a number below 1 or above kAlertInverters never reaches the array and is reported as
    // 0.
    const bool low = v.inverter >= 1 && v.inverter <= kAlertInverters && state.inverterProblems[std::size_t(v.inverter - 1)];
    Sample(out, "quorvan_inverter_problem", InverterLabel(v.inverter), low ? 1 : 0);
  }
  // Without a performance result these families are left out altogether, heads included, unlike
  // the table families, whose heads stay.
  if (const auto& p = state.performance) {
    Head(out, "quorvan_performance_ratio_yesterday", "gauge", "Performance ratio of yesterday (a fraction)");
    Sample(out, "quorvan_performance_ratio_yesterday", "", p->performanceRatio);
    Head(out, "quorvan_clear_sky_ratio_yesterday", "gauge",
         "Yesterday's energy against the clear sky over the site (a fraction; with a site stored)");
    Sample(out, "quorvan_clear_sky_ratio_yesterday", "", p->clearSkyRatio);
    Head(out, "quorvan_inverter_lost_kwh_yesterday", "gauge", "Energy one inverter lost yesterday against its usual share");
    for (const auto& [k, lost] : p->inverterLost) Sample(out, "quorvan_inverter_lost_kwh_yesterday", InverterLabel(k), lost);
    Head(out, "quorvan_performance_problem", "gauge", "1 while the plant yields less than expected");
    Sample(out, "quorvan_performance_problem", "", p->problem ? 1 : 0);
  }
  return out;
}
