// What the delivery thread does with the owner's messages, round by round,
// over a table of scripts: the steps it is told and the lines it says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeliveryPlan.h"

namespace {
// One wake of the thread: what was made before it, how the servers and the
// archive answer in it, and the steps it carries out.
struct Round {
  // Milliseconds. Time stands still within a round: every call to the plan gets this value, and
  // messages made in the round carry it as their creation time.
  qint64 at = 0;
  std::vector<const char*> made = {};  // subjects, each with a row for every way of the case
  const char* mailFails = "";          // every mail attempt's reason; empty: accepted
  const char* pushFails = "";
  const char* archiveRefuses = "";     // every keep refused with this; empty: kept
  // Stop is called after the round's messages have arrived and before the wake.
  bool stopping = false;
  const char* trace = "";
};

// A row the archive already held when the plan was built, as after a restart. It counts as created
// at 0.
struct StoredRow {
  const char* subject;
  const char* channel;
  int attempts;
  qint64 nextTryMs;
};

struct PlanCase {
  const char* name;
  std::vector<const char*> ways;
  std::vector<StoredRow> stored;
  std::vector<Round> rounds;
  std::string problem;  // after the last round
  // Counts rows, not messages: one message still waiting for both mail and push counts as 2.
  int waiting;
};

// Small times so the back-off reaches its cap in a few rounds.
const DeliveryTimes kTimes{std::chrono::milliseconds(1000), std::chrono::milliseconds(3000),
                           std::chrono::milliseconds(3'600'000), std::chrono::milliseconds(10'000)};

// The rows of one message share its subject as id and differ in the channel. The next try equals
// the creation time, so a new row is due at once.
OutgoingMessage Row(const char* subject, const char* channel, qint64 createdMs) {
  OutgoingMessage m;
  m.id = subject;
  m.subject = subject;
  m.channel = channel;
  m.createdMs = createdMs;
  m.nextTryMs = createdMs;
  return m;
}

// Carries the round out as the notifier does, writing each step and line down.
std::string Play(DeliveryPlan& plan, const PlanCase& c, const Round& r) {
  for (const char* subject : r.made) {
    // All ways of a message travel in one unit and are kept in one step, so the trace says "keep
    // a" once even with two ways.
    DeliveryUnit unit;
    for (const char* way : c.ways) unit.rows.push_back(Row(subject, way, r.at));
    plan.Arrived(unit);
  }
  if (r.stopping) plan.Stop();
  plan.Wake(r.at);
  std::vector<std::string> trace;
  // Called both before a step is written down and after it is answered. Lines that come from Next
  // thus stand before their step, like the one about a dropped message before its "forget", and
  // lines that come from Kept or Sent stand after it.
  const auto said = [&] {
    for (const QString& line : plan.TakeLines()) trace.push_back("say " + line.toStdString());
  };
  // A round goes on until the plan says Wait. Keep and Send are answered through Kept and Sent
  // before Next is called again; Forget and Postpone need no answer.
  while (true) {
    const DeliveryStep step = plan.Next(r.at);
    said();
    const std::string m = step.message.channel.toStdString() + " " + step.message.subject.toStdString();
    switch (step.action) {
      case DeliveryAction::Keep:
        trace.push_back("keep " + step.unit.rows.front().subject.toStdString());
        // An empty reason means the archive took the unit. After a refusal at 0 the next try is at
        // 10000, and a wake at 5000 does nothing. A new message at 6000 brings a try at once, with
        // the oldest unit first; refused again, it moves the next one to 16000.
        plan.Kept(!*r.archiveRefuses, r.archiveRefuses, r.at);
        break;
      case DeliveryAction::Send:
        trace.push_back("send " + m);
        plan.Sent(step.message.channel == "mail" ? r.mailFails : r.pushFails, r.at);
        break;
      case DeliveryAction::Forget:
        trace.push_back("forget " + m);
        break;
      case DeliveryAction::Postpone:
        // The attempts so far and the next time as the plan set them. With these times the pause
        // is 1000, then 2000, then 3000, where 4000 would be over the cap: failures at 0, 1000 and
        // 3000 give @1000, @3000 and @6000.
        trace.push_back("postpone " + m + " #" + std::to_string(step.message.attempts) + " @" +
                        std::to_string(step.message.nextTryMs));
        break;
      case DeliveryAction::Wait:
        // A negative time means that nothing is due later, so only a new event ends the wait.
        trace.push_back(step.until < 0 ? "wait" : "wait " + std::to_string(step.until));
        break;
    }
    said();
    if (step.action == DeliveryAction::Wait) break;
  }
  std::string all;
  for (const std::string& s : trace) all += (all.empty() ? "" : " | ") + s;
  return all;
}

class DeliveryPlanTable : public ::testing::TestWithParam<PlanCase> {};

// The traces are exact, so a changed wording or order of steps fails a row. A way sends its oldest
// message first, and a failure holds back the later ones of that way but not the other way. In the
// give-up row, at 3600001, message a from 0 is past its 3600000 and dropped, while b from 1000 is
// 3599001 old and still sent. A reason is said again only when it changes.
const PlanCase kCases[] = {
    {"each_way_oldest_first", {"mail", "push"}, {},
     {{.at = 0, .made = {"a", "b"},
       .trace = "keep a | keep b | send mail a | forget mail a | send mail b | forget mail b | "
                "send push a | forget push a | send push b | forget push b | wait"}},
     "", 0},
    {"a_failure_holds_its_own_way_only", {"mail", "push"}, {},
     {{.at = 0, .made = {"a", "b"}, .mailFails = "no route",
       .trace = "keep a | keep b | send mail a | say no route; the message waits and is tried again | "
                "postpone mail a #1 @1000 | send push a | forget push a | send push b | forget push b | wait 1000"}},
     "no route", 2},
    {"back_off_doubles_to_the_most_and_the_reason_is_said_once", {"mail"}, {},
     {{.at = 0, .made = {"a"}, .mailFails = "no route",
       .trace = "keep a | send mail a | say no route; the message waits and is tried again | "
                "postpone mail a #1 @1000 | wait 1000"},
      {.at = 999, .mailFails = "no route", .trace = "wait 1000"},
      {.at = 1000, .mailFails = "no route", .trace = "send mail a | postpone mail a #2 @3000 | wait 3000"},
      {.at = 3000, .mailFails = "no route", .trace = "send mail a | postpone mail a #3 @6000 | wait 6000"},
      {.at = 6000, .mailFails = "refused", .trace = "send mail a | say refused; the message waits and is tried "
                                                     "again | postpone mail a #4 @9000 | wait 9000"},
      {.at = 9000, .trace = "send mail a | say messages to the owner: mail delivered again | forget mail a | wait"}},
     "", 0},
    {"given_up_after_its_time_instead_of_tried_again", {"mail"}, {},
     {{.at = 0, .made = {"a"}, .mailFails = "no route",
       .trace = "keep a | send mail a | say no route; the message waits and is tried again | "
                "postpone mail a #1 @1000 | wait 1000"},
      {.at = 1000, .made = {"b"}, .mailFails = "no route",
       .trace = "keep b | send mail a | postpone mail a #2 @3000 | wait 3000"},
      {.at = 3'600'001,
       .trace = "say message dropped after 1 hours without delivery (mail): a | forget mail a | send mail b | "
                "say messages to the owner: mail delivered again | forget mail b | wait"}},
     "", 0},
    {"a_refused_keep_waits_in_memory_and_is_kept_again", {"mail"}, {},
     {{.at = 0, .made = {"a"}, .archiveRefuses = "disk full",
       .trace = "keep a | say messages to the owner: the archive cannot keep them (disk full; the messages "
                "wait in memory and are stored again) | wait 10000"},
      {.at = 5000, .archiveRefuses = "disk full", .trace = "wait 10000"},
      {.at = 6000, .made = {"b"}, .archiveRefuses = "disk full", .trace = "keep a | wait 16000"},
      {.at = 16000,
       .trace = "keep a | keep b | say messages to the owner: the archive keeps them again | send mail a | "
                "forget mail a | send mail b | forget mail b | wait"}},
     "", 0},
    {"the_archive_refusal_is_the_problem_while_it_lasts", {"mail", "push"}, {},
     {{.at = 0, .made = {"a"}, .mailFails = "no route",
       .trace = "keep a | send mail a | say no route; the message waits and is tried again | "
                "postpone mail a #1 @1000 | send push a | forget push a | wait 1000"},
      {.at = 1000, .made = {"b"}, .mailFails = "no route", .archiveRefuses = "disk full",
       .trace = "keep b | say messages to the owner: the archive cannot keep them (disk full; the messages "
                "wait in memory and are stored again) | send mail a | postpone mail a #2 @3000 | wait 3000"}},
     "messages cannot be stored in the archive: disk full", 3},
    {"stopping_keeps_and_sends_nothing", {"mail"}, {{"old", "mail", 0, 0}},
     {{.at = 0, .made = {"a"}, .stopping = true, .trace = "keep a | wait 0"}},
     "", 2},
    {"a_restart_tells_why_the_first_waits", {"mail", "push"},
     {{"a", "mail", 3, 5000}, {"b", "mail", 0, 0}, {"a", "push", 0, 0}},
     {{.at = 1000, .trace = "send push a | forget push a | wait 5000"}},
     "mail: not delivered before the restart (3 attempts)", 2},
};

TEST_P(DeliveryPlanTable, StepsAndLines) {
  const PlanCase& c = GetParam();
  std::vector<OutgoingMessage> stored;
  for (const StoredRow& s : c.stored) {
    // Row sets the next try to the creation time; the stored values then replace it. In the
    // restart row mail b is due at 0 but still waits until 5000 behind mail a.
    stored.push_back(Row(s.subject, s.channel, 0));
    stored.back().attempts = s.attempts;
    stored.back().nextTryMs = s.nextTryMs;
  }
  // One plan lives through all rounds of a case, so each round starts from what the earlier ones
  // left, and a wrong step early on can fail later rounds as well.
  DeliveryPlan plan(kTimes, stored);
  for (const Round& r : c.rounds) {
    SCOPED_TRACE(r.at);
    EXPECT_EQ(Play(plan, c, r), r.trace);
  }
  EXPECT_EQ(plan.Problem(), c.problem);
  EXPECT_EQ(plan.Waiting(), c.waiting);
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Rounds, DeliveryPlanTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });
}  // namespace
