/*
 * Builds the MQTT messages that announce values to Home Assistant, without sending them. Tables
 * list the plant's and the inverters' values with their classes; Config turns one row into a topic
 * and a JSON payload, and the three public functions feed it their rows, state topics and
 * templates. Equal settings and inverter numbers give equal topics, which MqttPublisher relies on
 * when it removes an inverter by sending empty payloads to them.
 */
#include "Discovery.h"

#include <array>

#include "JsonObject.h"

namespace {
// device_class, state_class and unit of each kind of value; empty = none.
struct SensorClass {
  // Must point to a string, an empty one if need be: Config reads the first character without a
  // null test.
  const char* deviceClass;
  const char* stateClass;
  const char* unit;
};
constexpr SensorClass kPower{"power", "measurement", "W"};
// Home Assistant takes a fall of a total_increasing value as the start of a new cycle, which suits
// counters that begin again with the day, month or year.
constexpr SensorClass kEnergy{"energy", "total_increasing", "kWh"};
// A lifetime total: a dip and its return cancel, never a meter reset.
constexpr SensorClass kEnergyTotal{"energy", "total", "kWh"};
// Yesterday's energy changes every day, up or down: no meter at all.
constexpr SensorClass kEnergyNoMeter{"energy", "", "kWh"};
constexpr SensorClass kIrradiance{"irradiance", "measurement", "W/m²"};
constexpr SensorClass kIrradiationSum{"", "total_increasing", "kWh/m²"};
constexpr SensorClass kTemperature{"temperature", "measurement", "°C"};
// Without a unit or state class a value may be text, as the logger's time is.
constexpr SensorClass kPlain{"", "", ""};

// The key serves twice: as the field read from the state's JSON and as the tail of the unique_id
// and the config topic. Renaming one therefore also makes a new entity and leaves the old retained
// config at the broker.
struct PlantSensor {
  const char* key;
  const char* name;
  SensorClass kind;
};
constexpr std::array<PlantSensor, 13> kPlantSensors{{
    {"power_w", "Leistung", kPower},
    {"max_power_w", "Maximale Leistung heute", kPower},
    {"today_kwh", "Energie heute", kEnergy},
    {"yesterday_kwh", "Energie gestern", kEnergyNoMeter},
    {"month_kwh", "Energie Monat", kEnergy},
    {"year_kwh", "Energie Jahr", kEnergy},
    {"total_kwh", "Energie gesamt", kEnergyTotal},
    {"irradiation_w_m2", "Einstrahlung", kIrradiance},
    {"today_irradiation_kwh_m2", "Einstrahlung heute", kIrradiationSum},
    {"module_temp_max_c", "Maximale Modultemperatur", kTemperature},
    {"inverters", "Wechselrichter", kPlain},
    {"deviating_inverter", "Abweichender Wechselrichter", kPlain},
    {"time", "Zeit des Datenloggers", kPlain},
}};

struct InverterSensor {
  const char* field;  // key in the inverter's state and suffix of the config key
  const char* name;
  SensorClass kind;
};
constexpr std::array<InverterSensor, 3> kInverterSensors{{
    {"power_w", "Leistung", kPower},
    {"today_kwh", "Energie heute", kEnergy},
    {"year_kwh", "Energie Jahr", kEnergy},
}};

std::string DeviceId(const DiscoverySettings& s) { return "quorvan_" + s.plant; }

// The configs all carry the same identifiers, by which Home Assistant gathers the entities under
// one device.
JsonObject Device(const DiscoverySettings& s) {
  return JsonObject()
      .Texts("identifiers", {DeviceId(s)})
      .Text("name", "Quorvan " + s.plant)
      .Text("model", std::string("quorvan-collect"))
      .Text("sw_version", s.version);
}

// Which topics make an entity available: the service's status alone, or that
// and the data's (so the states turn unavailable while the logger is silent).
enum class Availability { Service, ServiceAndData };

// One config: the keys every config has, then the classes that apply.
MqttMessage Config(const DiscoverySettings& s, const char* component, const std::string& key, const std::string& name,
                   const std::string& stateTopic, const std::string& valueTemplate, const SensorClass& kind,
                   Availability availability = Availability::ServiceAndData) {
  std::vector<JsonObject> topics{JsonObject().Text("topic", s.topics.Status())};
  if (availability == Availability::ServiceAndData) topics.push_back(JsonObject().Text("topic", s.topics.Data()));
  JsonObject config;
  config.Text("name", name)
      .Text("unique_id", DeviceId(s) + "_" + key)
      .Text("state_topic", stateTopic)
      .Text("value_template", valueTemplate)
      .Objects("availability", topics);
  // With two topics Home Assistant would by default go by the latest message alone; "all" demands
  // that both say online.
  if (availability == Availability::ServiceAndData) config.Text("availability_mode", std::string("all"));
  config.Object("device", Device(s));
  // Tests for a first character, so an empty class leaves its key out instead of sending an empty
  // value.
  if (*kind.deviceClass) config.Text("device_class", std::string(kind.deviceClass));
  if (*kind.stateClass) config.Text("state_class", std::string(kind.stateClass));
  if (*kind.unit) config.Text("unit_of_measurement", std::string(kind.unit));
  return {s.prefix + "/" + component + "/" + DeviceId(s) + "/" + key + "/config", config.Done()};
}

// The field power_w gives {{ value_json.power_w }}; the dot form needs a field that is a plain
// identifier.
std::string FieldTemplate(const char* field) { return std::string("{{ value_json.") + field + " }}"; }

// No payload_on or payload_off is set, so the flag topics must carry Home Assistant's defaults, ON
// and OFF.
constexpr SensorClass kProblem{"problem", "", ""};
constexpr const char* kFlagTemplate = "{{ value }}";
}  // namespace

std::vector<MqttMessage> PlantDiscoveryConfigs(const DiscoverySettings& s) {
  std::vector<MqttMessage> configs;
  for (const PlantSensor& p : kPlantSensors)
    configs.push_back(Config(s, "sensor", p.key, p.name, s.topics.State(), FieldTemplate(p.key), p.kind));
  // The logger's own problem stays visible exactly while the data is not.
  configs.push_back(Config(s, "binary_sensor", "problem_logger", "Problem Datenlogger", s.topics.LoggerProblem(),
                           kFlagTemplate, kProblem, Availability::Service));
  return configs;
}

std::vector<MqttMessage> InverterDiscoveryConfigs(const DiscoverySettings& s, int k) {
  std::vector<MqttMessage> configs;
  // For k = 2 the keys read like inverter_2_power_w, while the template asks for plain power_w,
  // since each inverter has a state topic of its own.
  const std::string inverter = "inverter_" + std::to_string(k);
  const std::string label = "Wechselrichter " + std::to_string(k);
  for (const InverterSensor& i : kInverterSensors)
    configs.push_back(Config(s, "sensor", inverter + "_" + i.field, label + " " + i.name, s.topics.InverterState(k),
                             FieldTemplate(i.field), i.kind));
  // Unlike the logger's flag, this one turns unavailable together with the data.
  configs.push_back(Config(s, "binary_sensor", inverter + "_problem", label + " Problem", s.topics.InverterProblem(k),
                           kFlagTemplate, kProblem));
  return configs;
}

std::vector<MqttMessage> PerformanceDiscoveryConfigs(const DiscoverySettings& s) {
  constexpr SensorClass kRatioPercent{"", "measurement", "%"};
  constexpr SensorClass kSpecificYield{"", "measurement", "kWh/kWp"};
  // The ratios arrive as fractions: 0.8137 becomes 81.4. The templates test for none because a
  // missing ratio cannot be multiplied.
  return {
      Config(s, "sensor", "performance_ratio", "Performance Ratio gestern", s.topics.Performance(),
             "{{ (value_json.performance_ratio * 100) | round(1) if value_json.performance_ratio is not none "
             "else none }}",
             kRatioPercent),
      Config(s, "sensor", "specific_yield_kwh_kwp", "Spezifischer Ertrag gestern", s.topics.Performance(),
             FieldTemplate("specific_yield_kwh_kwp"), kSpecificYield),
      // Where a site is stored: the yield against the clear sky (a plant without a sensor's figure).
      Config(s, "sensor", "clear_sky_ratio", "Ertrag gegenüber klarem Himmel gestern", s.topics.Performance(),
             "{{ (value_json.clear_sky_ratio * 100) | round(1) if value_json.clear_sky_ratio is not none "
             "else none }}",
             kRatioPercent),
      Config(s, "binary_sensor", "problem_performance", "Problem Anlage unter Erwartung", s.topics.PerformanceProblem(),
             kFlagTemplate, kProblem),
  };
}
