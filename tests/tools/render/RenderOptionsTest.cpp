// The renderer's command line.
#include <gtest/gtest.h>

#include "RenderOptions.h"

namespace {

// Hands back the raw result, for cases where help or version is the expected outcome.
ParsedOptions<RenderOptions> Outcome(std::initializer_list<const char*> args) {
  return ParseRenderOptions(std::vector<std::string>(args.begin(), args.end()));
}

// For command lines that must be accepted. A refusal is recorded as a failure with the parser's
// text, but the options are still returned, so the caller's own checks run on and may fail as
// well.
RenderOptions Parse(std::initializer_list<const char*> args) {
  const ParsedOptions<RenderOptions> parsed = Outcome(args);
  EXPECT_EQ(parsed.outcome, ParseOutcome::Run) << parsed.text.toStdString();
  return parsed.options;
}

// Repeated --set options are kept in the order given: "2:24=13" becomes the second override with
// block 2, word 24 and value 13. Options not given keep their defaults, here inverter list {1} and
// page 0.
TEST(RenderOptionsTest, DataOptionsAndDefaults) {
  const RenderOptions o = Parse({"--snapshot", "a.sol", "--set", "5:38=100", "--set", "2:24=13", "--view", "9",
                                 "--out", "x.png"});
  EXPECT_EQ(o.snapshot, "a.sol");
  ASSERT_EQ(o.overrides.size(), 2u);
  EXPECT_EQ(o.overrides[1].block, 2);
  EXPECT_EQ(o.overrides[1].word, 24);
  EXPECT_EQ(o.overrides[1].value, 13u);
  EXPECT_EQ(o.views, std::vector<int>{9});
  EXPECT_EQ(o.ticked, std::vector<int>{1});
  EXPECT_EQ(o.page, 0);
  EXPECT_TRUE(o.HasData());
  // Output options alone bring no data; here it took a snapshot and overrides.
  EXPECT_FALSE(Parse({"--view", "1", "--out", "x.png"}).HasData());
}

TEST(RenderOptionsTest, AllViewsSkipTheSettingsPanel) {
  const RenderOptions o = Parse({"--all", "--out-dir", "d"});
  // View 8 is left out of --all and is also refused when asked for by number, as the list of bad
  // arguments shows.
  EXPECT_EQ(o.views, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12}));
}

TEST(RenderOptionsTest, TickedListsAndLoggerAddresses) {
  EXPECT_EQ(Parse({"--view", "9", "--ticked", "1,2,17", "--out", "x"}).ticked, (std::vector<int>{1, 2, 17}));
  EXPECT_TRUE(Parse({"--view", "9", "--ticked", "none", "--out", "x"}).ticked.empty());
  struct Case {
    const char* text;
    const char* host;
    std::uint16_t port;
  };
  // One colon separates host and port. A text with more colons is taken whole as an IPv6 address
  // with the default port 5432, so an IPv6 address needs brackets to carry a port: "[::1]:7000"
  // gives ::1 and 7000.
  const Case cases[] = {{"127.0.0.2", "127.0.0.2", 5432}, {"127.0.0.2:6000", "127.0.0.2", 6000},
                        {"logger.local", "logger.local", 5432}, {"[::1]:7000", "::1", 7000},
                        {"::1", "::1", 5432}, {"fe80::1", "fe80::1", 5432}};
  for (const Case& c : cases) {
    const RenderOptions o = Parse({"--logger", c.text, "--view", "1", "--out", "x"});
    EXPECT_EQ(o.loggerHost, c.host) << c.text;
    EXPECT_EQ(o.loggerPort, c.port) << c.text;
  }
}

// Help wins even beside "--view 8", which would be an error by itself, and neither help nor
// version asks for an output.
TEST(RenderOptionsTest, HelpAndVersionNeedNothingElse) {
  EXPECT_EQ(Outcome({"--help"}).outcome, ParseOutcome::Help);
  EXPECT_EQ(Outcome({"-h", "--view", "8"}).outcome, ParseOutcome::Help);
  EXPECT_EQ(Outcome({"--version"}).outcome, ParseOutcome::Version);
  EXPECT_EQ(Parse({"--view=3", "--out=x.png"}).views, std::vector<int>{3});
}

// The length of the date decides: "2026-06" sets year and month and leaves the day unset, while a
// full date sets the day too. 2024 is a leap year, so 29 February passes here, and the same day of
// 2025 is refused below.
TEST(RenderOptionsTest, PerformancePagesOfAMonthOrADay) {
  RenderOptions o = Parse({"--archive", "a.sqlite", "--performance", "2026-06", "--out-dir", "d"});
  EXPECT_EQ(o.performanceYear, 2026);
  EXPECT_EQ(o.performanceMonth, 6);
  EXPECT_FALSE(o.performanceDay);
  EXPECT_FALSE(o.HasData());  // no plant data image is loaded
  o = Parse({"--archive", "a.sqlite", "--performance", "2024-02-29", "--pdf", "p.pdf"});
  EXPECT_EQ(o.performanceDay, 29);
}

// Many cases sit just past a limit: block 32, word 100, value 65536, which no longer fits 16 bits,
// and page 12. Others lack an output, name two kinds of output that exclude each other, or repeat
// --view.
TEST(RenderOptionsTest, BadArgumentsAreRefusedWithAReason) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--view", "8", "--out", "x"},
      {"--view", "13", "--out", "x"},
      {"--view", "1"},
      {"--view", "1", "--all", "--out-dir", "d"},
      {"--all", "--out", "x.png"},
      {"--view", "1", "--out", "x", "--out-dir", "d"},
      {"--view", "1", "--out", "x", "--page", "12"},
      {"--view", "9", "--out", "x", "--ticked", "0"},
      {"--view", "9", "--out", "x", "--ticked", "1,,2"},
      {"--set", "32:0=1", "--view", "1", "--out", "x"},
      {"--set", "5:100=1", "--view", "1", "--out", "x"},
      {"--set", "5:1=65536", "--view", "1", "--out", "x"},
      {"--set", "5-1=3", "--view", "1", "--out", "x"},
      {"--logger", "host:99999", "--view", "1", "--out", "x"},
      {"--view", "1", "--out", "x", "--frobnicate"},
      {"--view"},
      {"--view", "1", "--out", "x", "stray"},
      {"--view", "1", "--view", "2", "--out", "x"},
      {"--logger", "a:b:c", "--view", "1", "--out", "x"},
      {"--logger", "[::1]x", "--view", "1", "--out", "x"},
      {"--performance", "2026-06", "--out-dir", "d"},
      {"--archive", "a", "--performance", "2026-13", "--out-dir", "d"},
      {"--archive", "a", "--performance", "2025-02-29", "--out-dir", "d"},
      {"--archive", "a", "--performance", "2026-6", "--out-dir", "d"},
      {"--archive", "a", "--performance", "", "--out-dir", "d"},
      {"--archive", "a", "--performance", "2026-06"},
      {"--archive", "a", "--performance", "2026-06", "--out", "x.png"},
      {"--archive", "a", "--performance", "2026-06", "--all", "--out-dir", "d"},
      {"--archive", "a", "--performance", "2026-06", "--date", "2026-06-01", "--out-dir", "d"},
  };
  for (const auto& args : cases) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    // Calls the parser directly, because Parse would record each expected refusal as a failure.
    const ParsedOptions<RenderOptions> parsed = ParseRenderOptions(args);
    EXPECT_EQ(parsed.outcome, ParseOutcome::Error) << joined;
    EXPECT_FALSE(parsed.text.isEmpty()) << joined;
  }
}

}  // namespace
