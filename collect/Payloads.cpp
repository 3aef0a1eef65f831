/*
 * Derives the health figures from the link's counters and writes plant, inverter and health values
 * as JSON text. The builders chain keys onto a JsonObject, so the order of the calls is the order
 * in the text, and Done closes it. HealthValuesOf fills in what the link knows; the logger,
 * viewer, message, relay and archive fields keep their defaults for the caller to set.
 */
#include "Payloads.h"

#include "JsonObject.h"

namespace {
constexpr int kKwhDecimals = 2;
// 1 Wh/m2 is 0.001 kWh/m2, so 5.432 keeps its last digit here, where two decimals would give 5.43.
constexpr int kKwhPerM2Decimals = 3;  // Wh/m2 resolution
}  // namespace

std::string JsonKwhText(double kwh) { return JsonObject::Rounded(kwh, kKwhDecimals); }

HealthValues HealthValuesOf(const LinkHealthState& health, std::optional<std::string> lastCycle) {
  HealthValues v;
  v.cycles = health.sequences;
  // Before the first sequence both counts stay 0, instead of every block being reported as missed.
  // With 28 of 30 received, 2 are missed.
  if (health.sequences > 0) {
    v.blocksReceived = health.DataBlocksReceived();
    v.blocksMissed = kDataBlocks - v.blocksReceived;
  }
  // Entries 0 and 1 are left out, so misses of block 1 do not count in this total.
  for (int b = 2; b < int(health.blocks.size()); ++b) v.blocksMissedTotal += health.blocks[std::size_t(b)].misses;
  v.resends = health.TotalResends();
  v.lastCycle = std::move(lastCycle);
  // The cast drops the fraction, so 59.9 s gives 59. Until a sequence has been complete the age
  // stays empty and is written as null.
  if (health.lastComplete)
    v.dataAgeS = std::chrono::duration_cast<std::chrono::seconds>(LinkHealthState::Clock::now() - *health.lastComplete)
                     .count();
  return v;
}

std::string StatePayload(const PlantValues& v) {
  return JsonObject()
      .Text("time", v.time)
      .Int("power_w", v.powerW)
      .Int("max_power_w", v.maxPowerW)
      .Number("today_kwh", v.todayKwh, kKwhDecimals)
      .Number("yesterday_kwh", v.yesterdayKwh, kKwhDecimals)
      .Number("month_kwh", v.monthKwh, kKwhDecimals)
      .Number("year_kwh", v.yearKwh, kKwhDecimals)
      .Number("total_kwh", v.totalKwh, kKwhDecimals)
      .Int("irradiation_w_m2", v.irradiationWm2)
      .Number("today_irradiation_kwh_m2", v.todayIrradiationKwhM2, kKwhPerM2Decimals)
      .Int("module_temp_max_c", v.moduleTempMaxC)
      .Int("inverters", v.inverters)
      .Int("deviating_inverter", v.deviatingInverter)
      .Done();
}

// The inverter's number is not in the payload; over MQTT the topic carries it.
std::string InverterStatePayload(const InverterValues& v) {
  return JsonObject()
      .Int("power_w", v.powerW)
      .Number("today_kwh", v.todayKwh, kKwhDecimals)
      .Number("year_kwh", v.yearKwh, kKwhDecimals)
      .Done();
}

std::string HealthPayload(const HealthValues& v) {
  JsonObject o;
  o
      .Int("cycles", v.cycles)
      .Int("blocks_received", v.blocksReceived)
      .Int("blocks_missed", v.blocksMissed)
      .Int("resends", v.resends)
      .Text("last_cycle", v.lastCycle)
      .Int("data_age_s", v.dataAgeS)
      .Text("logger", v.logger)
      .Int("viewers", v.viewers)
      .Int("messages_waiting", v.messagesWaiting)
      .Text("message_problem", v.messageProblem);
  if (v.relay) {
    o.Object("relay", JsonObject()
                          .Bool("listening", v.relay->listening)
                          .Int("answers", v.relay->answers)
                          .Int("dropped", v.relay->dropped));
  } else {
    // Text writes null for an empty optional, which keeps the key present without a relay.
    o.Text("relay", std::nullopt);
  }
  if (v.archive) {
    o.Object("archive", JsonObject()
                            .Bool("writing", v.archive->writing)
                            .Text("problem", v.archive->problem)
                            .Int("waiting_rows", v.archive->waitingRows));
  } else {
    o.Text("archive", std::nullopt);
  }
  return o.Done();
}

const char* ProblemPayload(bool problem) { return problem ? "ON" : "OFF"; }
