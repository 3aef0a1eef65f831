// The service's figures, payloads and discovery configs from crafted images.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <map>

#include "Discovery.h"
#include "Payloads.h"
#include "PlantValues.h"

namespace {
// A plant at 13:47 on 21 June 2024 with a sensor, 12 inverters and 13 months.
PlantDataImage CraftedPlant() {
  PlantDataImage image;
  // Words 13 to 17 are day, month, years since 1900, hour and minute, so 124 stands for 2024. The
  // order is not that of the ISO text in the payload, which is easy to mix up when adding a case.
  image.SetWord(2, 13, 21);
  image.SetWord(2, 14, 6);
  image.SetWord(2, 15, 124);
  image.SetWord(2, 16, 13);
  image.SetWord(2, 17, 47);
  image.SetWord(2, 12, 456);    // max power 45.6 kW
  // Power is stored in units of 100 W, so 123 + 10 gives the plant's 13300 W. Inverters 1 and 37
  // are chosen because the power table goes on in block 4 at inverter 37; a reader that stopped at
  // the end of the first part would report 12300 W.
  image.SetWord(3, 5, 123);     // inverter 1: 12.3 kW
  image.SetWord(4, 8, 10);      // inverter 37: 1.0 kW
  // Daily energy is in 0.01 kWh and its table goes on in block 4 at inverter 41, not 37. The two
  // entries sit on either side of that break and add up to 12.39 kWh.
  image.SetWord(3, 41, 1234);   // inverter 1: 12.34 kWh today
  image.SetWord(4, 0, 5);       // inverter 41: 0.05 kWh today
  image.SetWord(5, 1, 245);     // yesterday 24.5 kWh
  image.SetWord(2, 24, 13);     // month count: entry 12 is the current month
  // Closed days of month e are worth 100 + e kWh, and today's 12.39 is added on top. Entry 12 is
  // both the current month and the first of a new year, so month and year are each 112 + 12.39 =
  // 124.39, while the total is 1378 + 12.39 = 1390.39.
  for (int e = 0; e <= 12; ++e) image.Area16[std::size_t(1333 + e)] = std::uint16_t(100 + e);
  image.SetWord(5, 42, 1);      // sensor
  image.SetWord(3, 81, 4567);   // 4.567 kWh/m2 today
  // The code is the temperature plus 20, so 19 means -1. A negative value is used so that a lost
  // sign would show.
  image.SetWord(3, 85, 19);     // -1 degree
  image.SetWord(5, 24, 1);      // today in day slot 1
  // Each day slot holds 144 ten-minute samples. 13:47 falls in sample 13 * 6 + 4 = 82, and day
  // slot 1 starts 144 words after slot 0.
  image.Area16[std::size_t(533 + 144 + 82)] = 640;  // 13:40..13:49 in slot 1
  image.SetWord(3, 75, 3);
  // The count limits the list of inverters but not the plant's sums: inverters 37 and 41 still
  // contribute to power and energy although only 12 are counted.
  image.SetWord(5, 37, 12);
  // The high word comes first: 1 * 65536 + 2 = 65538, or 655.38 kWh.
  image.SetWord(20, 86, 1);     // inverter 1's year energy: 65538 x 0.01
  image.SetWord(20, 87, 2);
  return image;
}

TEST(PlantValuesTest, CraftedPlantGivesEveryFigure) {
  const PlantDataImage image = CraftedPlant();
  // The text is compared whole, so key order and number format are part of the contract as well as
  // the figures. A new or renamed key has to be changed here too.
  EXPECT_EQ(StatePayload(PlantValuesOf(image)),
            R"({"time":"2024-06-21T13:47","power_w":13300,"max_power_w":45600,"today_kwh":12.39,)"
            R"("yesterday_kwh":24.5,"month_kwh":124.39,"year_kwh":124.39,"total_kwh":1390.39,)"
            R"("irradiation_w_m2":640,"today_irradiation_kwh_m2":4.567,"module_temp_max_c":-1,"inverters":12,)"
            R"("deviating_inverter":3})");
  // An inverter's year figure is its stored value alone: 655.38 does not include today's 12.34,
  // unlike the plant's month, year and total.
  EXPECT_EQ(InverterStatePayload(InverterValuesOf(image, 1)), R"({"power_w":12300,"today_kwh":12.34,"year_kwh":655.38})");
  EXPECT_EQ(AllInverterValuesOf(image).size(), 12u);
}

TEST(PlantValuesTest, AllZeroHasNoTimeAndNoSensorValues) {
  // A zero image gives null where zero means no reading (clock, sensor, deviating inverter) but
  // plain 0 for power and energy, which are valid at zero.
  EXPECT_EQ(StatePayload(PlantValuesOf(PlantDataImage{})),
            R"({"time":null,"power_w":0,"max_power_w":0,"today_kwh":0,"yesterday_kwh":0,"month_kwh":0,)"
            R"("year_kwh":0,"total_kwh":0,"irradiation_w_m2":null,"today_irradiation_kwh_m2":null,)"
            R"("module_temp_max_c":null,"inverters":0,"deviating_inverter":null})");
  EXPECT_TRUE(AllInverterValuesOf(PlantDataImage{}).empty());
}

// One change to the crafted plant and what it does to the figures.
struct ValueCase {
  // Becomes the last part of the test's name, so it must be unique in the table and use only
  // characters that GoogleTest accepts there, with no spaces or dashes.
  const char* name;
  // Runs on a fresh crafted image, so a case states only what differs and cannot affect another
  // case.
  std::function<void(PlantDataImage&)> change;
  std::function<void(const PlantValues&)> check;
};

const ValueCase kValueCases[] = {
    {"NoSensor", [](PlantDataImage& i) { i.SetWord(5, 42, 0); },
     [](const PlantValues& v) {
       // This checks that no value is held, not that the value is zero. A held 0 counts as a
       // reading, as IrradiationSampleZeroIsAValue shows.
       EXPECT_FALSE(v.irradiationWm2);
       EXPECT_FALSE(v.todayIrradiationKwhM2);
       EXPECT_FALSE(v.moduleTempMaxC);
     }},
    {"SensorFlagTwoIsNoSensor", [](PlantDataImage& i) { i.SetWord(5, 42, 2); },
     [](const PlantValues& v) { EXPECT_FALSE(v.irradiationWm2); }},
    {"TemperatureCode0", [](PlantDataImage& i) { i.SetWord(3, 85, 0); },
     [](const PlantValues& v) { EXPECT_FALSE(v.moduleTempMaxC); }},
    {"TemperatureCode20", [](PlantDataImage& i) { i.SetWord(3, 85, 20); },
     [](const PlantValues& v) { EXPECT_EQ(v.moduleTempMaxC, 0); }},
    {"TemperatureCode119", [](PlantDataImage& i) { i.SetWord(3, 85, 119); },
     [](const PlantValues& v) { EXPECT_EQ(v.moduleTempMaxC, 99); }},
    {"TemperatureCode120", [](PlantDataImage& i) { i.SetWord(3, 85, 120); },
     [](const PlantValues& v) { EXPECT_FALSE(v.moduleTempMaxC); }},
    {"TemperatureCode121", [](PlantDataImage& i) { i.SetWord(3, 85, 121); },
     [](const PlantValues& v) { EXPECT_FALSE(v.moduleTempMaxC); }},
    {"NoIrradiationToday", [](PlantDataImage& i) { i.SetWord(3, 81, 0); },
     [](const PlantValues& v) { EXPECT_FALSE(v.todayIrradiationKwhM2); }},
    {"IrradiationSampleZeroIsAValue", [](PlantDataImage& i) { i.Area16[533 + 144 + 82] = 0; },
     [](const PlantValues& v) { EXPECT_EQ(v.irradiationWm2, 0); }},
    {"RingPositionAbove2ReadsSlot0",
     [](PlantDataImage& i) {
       // The 640 in slot 1 stays in place, so 77 can only come from slot 0, the one used when the
       // ring position is out of range.
       i.SetWord(5, 24, 7);
       i.Area16[533 + 82] = 77;
     },
     [](const PlantValues& v) { EXPECT_EQ(v.irradiationWm2, 77); }},
    {"ClockThatCannotBeHasNoTimeNorSample", [](PlantDataImage& i) { i.SetWord(2, 16, 24); },
     [](const PlantValues& v) {
       // With hour 24 the sample index would be 24 * 6 + 4 = 148, past the 144 samples of a day
       // and into the next slot, so an impossible clock must also suppress the irradiation.
       EXPECT_FALSE(v.time);
       EXPECT_FALSE(v.irradiationWm2);
     }},
    {"Month13HasNoTime", [](PlantDataImage& i) { i.SetWord(2, 14, 13); },
     [](const PlantValues& v) { EXPECT_FALSE(v.time); }},
    {"April31HasNoTime",
     [](PlantDataImage& i) {
       i.SetWord(2, 14, 4);
       i.SetWord(2, 13, 31);
     },
     [](const PlantValues& v) { EXPECT_FALSE(v.time); }},
    {"MonthCount0ReadsNoEntry", [](PlantDataImage& i) { i.SetWord(2, 24, 0); },
     [](const PlantValues& v) {
       // With no month entry to read, all three figures fall back to today's energy. An index of
       // count - 1 would otherwise be -1.
       EXPECT_DOUBLE_EQ(v.monthKwh, 12.39);
       EXPECT_DOUBLE_EQ(v.yearKwh, 12.39);
       EXPECT_DOUBLE_EQ(v.totalKwh, 12.39);
     }},
    {"MonthCount12SumsTheFirstYear", [](PlantDataImage& i) { i.SetWord(2, 24, 12); },
     [](const PlantValues& v) {
       // The current month is entry count - 1 = 11, worth 111. Entries 0 to 11 make one full year,
       // so year and total are equal here.
       EXPECT_DOUBLE_EQ(v.monthKwh, 111 + 12.39);
       EXPECT_DOUBLE_EQ(v.yearKwh, 1266 + 12.39);  // 100 + ... + 111
       EXPECT_DOUBLE_EQ(v.totalKwh, 1266 + 12.39);
     }},
    {"MonthCount253ReadsTheWholeTable",
     [](PlantDataImage& i) {
       // 253 is the table's full length. The last entry, 252, is 21 * 12, so it opens a new year
       // and the year holds that single month.
       i.SetWord(2, 24, 253);
       for (int e = 0; e < 253; ++e) i.Area16[std::size_t(1333 + e)] = 1;
       i.Area16[1333 + 253] = 5000;  // the first year-energy word, not a month
     },
     [](const PlantValues& v) {
       EXPECT_DOUBLE_EQ(v.monthKwh, 1 + 12.39);
       EXPECT_DOUBLE_EQ(v.yearKwh, 1 + 12.39);  // entry 252 starts a year
       EXPECT_DOUBLE_EQ(v.totalKwh, 253 + 12.39);
     }},
    {"MonthCountPastTheTableStopsAtItsEnd",
     [](PlantDataImage& i) {
       // Ones are written beyond the table as well, so a sum that followed the count would give
       // 300 + 12.39 instead of 253 + 12.39.
       i.SetWord(2, 24, 300);
       for (int e = 0; e < 300; ++e) i.Area16[std::size_t(1333 + e)] = 1;
     },
     [](const PlantValues& v) { EXPECT_DOUBLE_EQ(v.totalKwh, 253 + 12.39); }},
    {"NegativeMaximumPower", [](PlantDataImage& i) { i.Area32[12] = 0xFFFFFFF6u; },
     [](const PlantValues& v) { EXPECT_EQ(v.maxPowerW, -1000); }},
    {"NoDeviation", [](PlantDataImage& i) { i.SetWord(3, 75, 0); },
     [](const PlantValues& v) { EXPECT_FALSE(v.deviatingInverter); }},
    {"InverterCountAbove48", [](PlantDataImage& i) { i.SetWord(5, 37, 60); },
     [](const PlantValues& v) { EXPECT_EQ(v.inverters, 48); }},
};

class PlantValueCases : public ::testing::TestWithParam<ValueCase> {};

// One body serves every row: build the plant, apply the row's change, then compute and check. The
// change must come before PlantValuesOf, which works on the image as it stands.
TEST_P(PlantValueCases, Apply) {
  PlantDataImage image = CraftedPlant();
  GetParam().change(image);
  GetParam().check(PlantValuesOf(image));
}

INSTANTIATE_TEST_SUITE_P(Values, PlantValueCases, ::testing::ValuesIn(kValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlantValuesTest, Inverter48ReadsTheLastWordsOfEachTable) {
  PlantDataImage image;
  // Needed for the list to reach inverter 48; the plant's power at the end is summed without
  // regard to it.
  image.SetWord(5, 37, 48);
  image.SetWord(4, 19, 65535);  // power
  image.SetWord(4, 7, 99);      // today
  // Both words at their maximum give 4294967295 * 0.01 = 42949672.95 kWh, which shows that the
  // pair is read as unsigned and printed without losing its decimals.
  image.SetWord(21, 80, 0xFFFF);
  image.SetWord(21, 81, 0xFFFF);
  const std::vector<InverterValues> all = AllInverterValuesOf(image);
  // Stops the test on a wrong size, because back() on an empty vector is undefined.
  ASSERT_EQ(all.size(), 48u);
  EXPECT_EQ(all.back().inverter, 48);
  EXPECT_EQ(InverterStatePayload(all.back()), R"({"power_w":6553500,"today_kwh":0.99,"year_kwh":42949672.95})");
  EXPECT_EQ(PlantValuesOf(image).powerW, 6553500);
}

TEST(PayloadsTest, KwhRoundedToTwoDecimalsWithADecimalPoint) {
  // The cases cover dropped trailing zeros, a small negative that must not print as -0, and a
  // million without an exponent. The last one lies just above half a cent, since 0.005 has no
  // exact binary form and could round either way.
  const std::pair<double, const char*> cases[] = {
      {0, "0"}, {12.3, "12.3"}, {1234.5678, "1234.57"}, {-0.001, "0"}, {1e6, "1000000"}, {0.005000001, "0.01"}};
  for (const auto& [kwh, text] : cases) EXPECT_EQ(JsonKwhText(kwh), text) << kwh;
}

TEST(PayloadsTest, HealthHasEveryKey) {
  HealthValues h;
  EXPECT_EQ(HealthPayload(h),
            R"({"cycles":0,"blocks_received":0,"blocks_missed":0,"resends":0,"last_cycle":null,"data_age_s":null,)"
            R"("logger":"answering","viewers":0,"messages_waiting":null,"message_problem":null,)"
            R"("relay":null,"archive":null})");
  // Values are assigned by position, so reordering the struct's fields shifts them. The 40 has no
  // key in the expected text, and the quotes in the archive's problem must come out escaped.
  h = {12, 28, 2, 40, 3, "2026-12-16T03:40:28Z", 31, "no_sync", 2, 1, "the server refused the login",
       RelayHealth{true, 812, 40515}, ArchiveHealth{false, "disk \"full\"", 93}};
  EXPECT_EQ(HealthPayload(h), R"({"cycles":12,"blocks_received":28,"blocks_missed":2,"resends":3,)"
                              R"("last_cycle":"2026-12-16T03:40:28Z","data_age_s":31,"logger":"no_sync","viewers":2,)"
                              R"("messages_waiting":1,"message_problem":"the server refused the login",)"
                              R"("relay":{"listening":true,"answers":812,"dropped":40515},)"
                              R"("archive":{"writing":false,"problem":"disk \"full\"","waiting_rows":93}})");
}

TEST(PayloadsTest, HealthOfTheLink) {
  LinkHealthState link;
  EXPECT_FALSE(HealthValuesOf(link, std::nullopt).dataAgeS);
  link.sequences = 3;
  // Blocks 2 to 31 are 30 in number; leaving out two gives 28 received and 2 missed. The missed
  // count comes from this sequence's bits, whereas the total of 4 comes from the per-block
  // counters set below.
  for (int b = 2; b <= 31; ++b)
    if (b != 7 && b != 9) link.sequenceReceived.set(std::size_t(b));
  link.blocks[7].misses = 4;
  link.blocks[9].resends = 2;
  // The age is measured against a later clock reading, so it is slightly over 65 s; the equality
  // below relies on whole seconds.
  link.lastComplete = LinkHealthState::Clock::now() - std::chrono::seconds(65);
  const HealthValues h = HealthValuesOf(link, "t");
  EXPECT_EQ(h.cycles, 3);
  EXPECT_EQ(h.blocksReceived, 28);
  EXPECT_EQ(h.blocksMissed, 2);
  EXPECT_EQ(h.blocksMissedTotal, 4);
  EXPECT_EQ(h.resends, 2);
  EXPECT_EQ(h.dataAgeS, 65);
}

// ---- Discovery

QJsonObject Json(const std::string& payload) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(payload), &error);
  // A parse error is recorded without stopping, since a fatal assertion cannot be used in a
  // function that returns a value. The caller then gets an empty object and its own checks fail
  // too.
  EXPECT_EQ(error.error, QJsonParseError::NoError) << payload;
  return doc.object();
}

// The topics and ids expected in the tests below spell out these values, so both must change
// together.
DiscoverySettings Settings() {
  DiscoverySettings s;
  s.plant = "roof-2";
  s.topics.prefix = "quorvan/roof-2";
  s.version = "1.0";
  return s;
}

struct ClassRow {
  const char* key;
  const char* deviceClass;  // "" = absent
  const char* stateClass;
  const char* unit;
};
// Figures that start again from zero are total_increasing, which lets Home Assistant take a drop
// as a meter reset. The lifetime total is total, and yesterday's figure has no state class, which
// keeps it out of the long-term statistics.
constexpr ClassRow kClassTable[] = {
    {"power_w", "power", "measurement", "W"},
    {"max_power_w", "power", "measurement", "W"},
    {"inverter_2_power_w", "power", "measurement", "W"},
    {"today_kwh", "energy", "total_increasing", "kWh"},
    {"month_kwh", "energy", "total_increasing", "kWh"},
    {"year_kwh", "energy", "total_increasing", "kWh"},
    {"total_kwh", "energy", "total", "kWh"},
    {"inverter_2_today_kwh", "energy", "total_increasing", "kWh"},
    {"inverter_2_year_kwh", "energy", "total_increasing", "kWh"},
    {"yesterday_kwh", "energy", "", "kWh"},
    {"irradiation_w_m2", "irradiance", "measurement", "W/m²"},
    {"today_irradiation_kwh_m2", "", "total_increasing", "kWh/m²"},
    {"module_temp_max_c", "temperature", "measurement", "°C"},
    {"inverters", "", "", ""},
    {"deviating_inverter", "", "", ""},
    {"time", "", "", ""},
    {"problem_logger", "problem", "", ""},
    {"inverter_2_problem", "problem", "", ""},
};

TEST(DiscoveryTest, OneConfigPerValueWithItsClasses) {
  std::vector<MqttMessage> configs = PlantDiscoveryConfigs(Settings());
  const std::vector<MqttMessage> inverter = InverterDiscoveryConfigs(Settings(), 2);
  configs.insert(configs.end(), inverter.begin(), inverter.end());
  // Equal counts, together with every row being found by its key further down, rule out both extra
  // and duplicate configs.
  ASSERT_EQ(configs.size(), std::size(kClassTable));
  std::map<std::string, QJsonObject> byKey;
  for (const MqttMessage& m : configs) {
    const QJsonObject c = Json(m.payload);
    const std::string id = c["unique_id"].toString().toStdString();
    // rfind from position 0 tests for a prefix. It must hold before substr below, which throws on
    // an id shorter than the prefix.
    ASSERT_EQ(id.rfind("quorvan_roof-2_", 0), 0u) << id;
    const std::string key = id.substr(std::string("quorvan_roof-2_").size());
    const bool binary = key.find("problem") != std::string::npos;
    EXPECT_EQ(m.topic, std::string("homeassistant/") + (binary ? "binary_sensor" : "sensor") + "/quorvan_roof-2/" +
                           key + "/config");
    for (const char* field : {"name", "state_topic", "value_template"}) EXPECT_TRUE(c[field].isString()) << key;
    // The logger's problem is available with the service; every other entity also needs the data online.
    EXPECT_FALSE(c.contains("availability_topic")) << key;
    // Array comparison respects order: the service's status topic comes first, then the data
    // topic. Mode "all" requires both to be online, where Home Assistant's default would follow
    // whichever topic reported last.
    QJsonArray availability{QJsonObject{{"topic", "quorvan/roof-2/status"}}};
    if (key != "problem_logger") {
      availability.append(QJsonObject{{"topic", "quorvan/roof-2/data"}});
      EXPECT_EQ(c["availability_mode"].toString(), "all") << key;
    } else {
      EXPECT_FALSE(c.contains("availability_mode"));
    }
    EXPECT_EQ(c["availability"].toArray(), availability) << key;
    const QJsonObject device = c["device"].toObject();
    // Every config, inverters included, names the same identifier, which is what groups the
    // entities under one device in Home Assistant.
    EXPECT_EQ(device["identifiers"].toArray(), QJsonArray{"quorvan_roof-2"});
    for (const char* field : {"name", "model", "sw_version"}) EXPECT_TRUE(device[field].isString()) << key;
    byKey[key] = c;
  }
  for (const ClassRow& row : kClassTable) {
    SCOPED_TRACE(row.key);
    ASSERT_TRUE(byKey.count(row.key));
    const QJsonObject& c = byKey[row.key];
    // toString() on a missing key yields an empty string, which is how "" in the table matches an
    // absent field.
    EXPECT_EQ(c["device_class"].toString(), row.deviceClass);
    EXPECT_EQ(c["state_class"].toString(), row.stateClass);
    EXPECT_EQ(c["unit_of_measurement"].toString(), row.unit);
  }
  EXPECT_EQ(byKey["power_w"]["state_topic"].toString(), "quorvan/roof-2/state");
  EXPECT_EQ(byKey["power_w"]["value_template"].toString(), "{{ value_json.power_w }}");
  // The inverter number is in the topic and the unique id but not in the template, because each
  // inverter's payload uses the same plain keys.
  EXPECT_EQ(byKey["inverter_2_year_kwh"]["state_topic"].toString(), "quorvan/roof-2/inverter/2/state");
  EXPECT_EQ(byKey["inverter_2_year_kwh"]["value_template"].toString(), "{{ value_json.year_kwh }}");
  EXPECT_EQ(byKey["problem_logger"]["state_topic"].toString(), "quorvan/roof-2/problem/logger");
  EXPECT_EQ(byKey["inverter_2_problem"]["state_topic"].toString(), "quorvan/roof-2/inverter/2/problem");
}

// The state payload parses, and every value of the table has its key there.
TEST(DiscoveryTest, EveryPlantConfigReadsAKeyOfTheState) {
  const QJsonObject state = Json(StatePayload(PlantValuesOf(CraftedPlant())));
  for (const MqttMessage& m : PlantDiscoveryConfigs(Settings())) {
    const QJsonObject c = Json(m.payload);
    // Problem entities have topics of their own and no key in the state payload.
    if (c["state_topic"].toString() != "quorvan/roof-2/state") continue;
    // From "{{ value_json.power_w }}" the first section keeps what follows the dot, "power_w }}",
    // and the second cuts at the space, leaving "power_w".
    const QString field = c["value_template"].toString().section('.', 1).section(' ', 0, 0);
    EXPECT_TRUE(state.contains(field)) << field.toStdString();
  }
}
}  // namespace
