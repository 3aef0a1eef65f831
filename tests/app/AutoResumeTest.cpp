// "Automatisch weiter" as a table of what happens after a connection error
// and what the window is told to do at each step.
#include "AutoResume.h"

#include <gtest/gtest.h>
#include <vector>

namespace {
using Action = ResumeAction;
using State = AutoResume::State;

// The table's vocabulary, turned into calls by Apply. DataInFront, NothingInFront and
// DataElsewhere are all ends of a sequence and differ only in the arguments passed to
// SequenceEnded.
enum class Event { Tick, Untick, Fail, Fire, DataInFront, NothingInFront, DataElsewhere, ByHand };

struct Step {
  Event event;
  Action expected;
};

// One run from a fresh AutoResume. Each step builds on the state left by those before it, and end
// is the state after the last. The name becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores.
struct ResumeCase {
  const char* name;
  std::vector<Step> steps;
  State end;
};

Action Apply(AutoResume& resume, Event event) {
  switch (event) {
    case Event::Tick: return resume.Ticked(true);
    case Event::Untick: return resume.Ticked(false);
    case Event::Fail: return resume.ConnectionFailed();
    case Event::Fire: return resume.TimerFired();
    case Event::DataInFront: return resume.SequenceEnded(30, true);
    case Event::NothingInFront: return resume.SequenceEnded(0, true);
    case Event::DataElsewhere: return resume.SequenceEnded(30, false);
    // Reported as None, so the table can list this event like the others.
    case Event::ByHand: resume.ByHand(); return Action::None;
  }
  // All eight events return above. With no default label, a compiler can warn when a new event has
  // no case.
  return Action::None;
}

// In the second case data arriving between Fail and Fire gives only KeepPanel, because no try has
// begun. After Fire an empty sequence also keeps the panel, the first one with data gives
// ShowFirstPage, and the next is an ordinary Refresh.
const ResumeCase kCases[] = {
    {"UntickedWaitsForWeiter",
     {{Event::Fail, Action::None}, {Event::Fire, Action::None}, {Event::DataInFront, Action::Refresh}},
     State::Failed},
    {"TickedTriesBehindThePanelUntilDataComes",
     {{Event::Tick, Action::None},
      {Event::DataInFront, Action::Refresh},
      {Event::Fail, Action::StartTimer},
      {Event::DataInFront, Action::KeepPanel},
      {Event::Fire, Action::StartCycle},
      {Event::NothingInFront, Action::KeepPanel},
      {Event::DataInFront, Action::ShowFirstPage},
      {Event::DataInFront, Action::Refresh},
      {Event::Fail, Action::StartTimer}},
     State::Waiting},
    {"AnErrorWhileTryingSchedulesTheNextTryOnce",
     {{Event::Tick, Action::None},
      {Event::Fail, Action::StartTimer},
      {Event::Fire, Action::StartCycle},
      {Event::Fail, Action::StartTimer},
      {Event::Fail, Action::None},
      {Event::Fire, Action::StartCycle}},
     State::Trying},
    {"UntickingStopsTheTimerAndTickingStartsIt",
     {{Event::Tick, Action::None},
      {Event::Fail, Action::StartTimer},
      {Event::Untick, Action::StopTimer},
      {Event::Fire, Action::None},
      {Event::Tick, Action::StartTimer}},
     State::Waiting},
    {"TickingAfterTheErrorStartsTheTimer",
     {{Event::Fail, Action::None}, {Event::Tick, Action::StartTimer}, {Event::Fire, Action::StartCycle}},
     State::Trying},
    {"UntickingWhileTryingStopsTheCycle",
     {{Event::Tick, Action::None},
      {Event::Fail, Action::StartTimer},
      {Event::Fire, Action::StartCycle},
      {Event::Untick, Action::StopCycle},
      {Event::Fire, Action::None}},
     State::Failed},
    {"WeiterByHandEndsIt",
     {{Event::Tick, Action::None},
      {Event::Fail, Action::StartTimer},
      {Event::ByHand, Action::None},
      {Event::Fire, Action::None},
      {Event::NothingInFront, Action::Refresh}},
     State::Off},
    {"AnotherPageChosenMeanwhileRefreshesAsEver",
     {{Event::Tick, Action::None},
      {Event::Fail, Action::StartTimer},
      {Event::Fire, Action::StartCycle},
      {Event::DataElsewhere, Action::Refresh},
      {Event::DataInFront, Action::Refresh}},
     State::Off},
};

class AutoResumeTest : public ::testing::TestWithParam<ResumeCase> {};

TEST_P(AutoResumeTest, Steps) {
  AutoResume resume;
  int i = 0;
  for (const Step& step : GetParam().steps) {
    // Puts the step's index, from 0, into a failure message. Later steps still run after a
    // mismatch, so the first one reported is the one to look at.
    SCOPED_TRACE(i++);
    EXPECT_EQ(Apply(resume, step.event), step.expected);
  }
  EXPECT_EQ(resume.Now(), GetParam().end);
}

// Names each test after its case instead of its index, such as
// Table/AutoResumeTest.Steps/WeiterByHandEndsIt.
INSTANTIATE_TEST_SUITE_P(Table, AutoResumeTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });
}  // namespace
