/*
 * Problem flags enter through ProblemChanged or are drawn from moments_ when a sequence ends; both
 * ways lead through Tell to pause_, and what pause_ releases, at once or at a later Tick, leaves
 * through Emit. The daily report takes a path of its own: SequenceEnded compares the logger's
 * minute with the previous one, and DailyReportOf builds the message straight from the service's
 * state. The pause counts in wall-clock seconds while moments_ gets times of its own clock, so the
 * two must not be mixed.
 */
#include "OwnerNotices.h"

#include <QDateTime>
#include <exception>

#include "ArchiveKeys.h"
#include "Calendar.h"
#include "CsvQuery.h"
#include "PastPage.h"
#include "PerformanceFigures.h"
#include "PlantFigures.h"
#include "PngWriter.h"

namespace {
constexpr int kTickMs = 1000;
constexpr int kDayCurveView = 1;

std::int64_t NowS() { return QDateTime::currentSecsSinceEpoch(); }

LoggerSilence SilenceOf(const std::string& key) {
  for (LoggerSilence k : {LoggerSilence::NoSync, LoggerSilence::Stuck, LoggerSilence::Silent})
    if (key == LoggerSilenceKey(k)) return k;
  return LoggerSilence::Silent;
}

// "YYYY-MM-DDTHH:MM" into the date and the minute of the day.
std::optional<std::pair<std::string, int>> DateAndMinute(const std::optional<std::string>& time) {
  // The length test keeps the fixed positions below inside the text. A time ending in T18:30 gives
  // minute 18 * 60 + 30 = 1110.
  if (!time || time->size() != 16) return std::nullopt;
  const int h = std::stoi(time->substr(11, 2)), m = std::stoi(time->substr(14, 2));
  return std::pair{time->substr(0, 10), h * 60 + m};
}

// "YYYY-MM-DD" as a date; none for anything else.
std::optional<ArchiveDate> DateOf(const std::string& text) {
  const std::optional<QDate> date = ParseIsoDate(text);
  if (!date) return std::nullopt;
  return ArchiveKeys::ToArchive(*date);
}

// Each inverter's lost energy so far: today's energies in memory against the
// normal shares the archived days before today give, as an ended day's.
void AddLostEnergy(DailyReport& r, const CollectState& state, bool archived) {
  const std::optional<ArchiveDate> today = DateOf(r.date);
  const std::optional<PerformanceYesterday>& p = state.performance;
  // The figures in memory count only when they are of the day right before the report's: those of
  // the 4th serve a report of the 5th, but not one of the 6th.
  if (!archived) r.lostUnknown = LostUnknown::NoArchive;
  else if (!today || !p || !p->inverterHistory || ShiftDays(p->date, 1) != *today) r.lostUnknown = LostUnknown::NotRead;
  if (r.lostUnknown != LostUnknown::Known) return;
  // Slot k - 1 belongs to inverter k, so inverter 3 fills slot 2; a number outside the list is
  // passed over, and an unfilled slot stays empty.
  std::vector<std::optional<double>> energies(r.inverters.size());
  for (const ReportInverter& i : r.inverters)
    if (i.inverter >= 1 && std::size_t(i.inverter) <= energies.size()) energies[std::size_t(i.inverter - 1)] = i.todayKwh;
  const InverterDay day = InverterFiguresSoFar(*p->inverterHistory, *today, std::move(energies));
  for (ReportInverter& i : r.inverters) {
    // A number of 0 wraps to a huge index and fails the bound test. One inverter without a figure
    // marks the whole report TooFewDays, while the others keep theirs.
    const std::size_t k = std::size_t(i.inverter - 1);
    if (k < day.inverters.size()) i.lostKwh = day.inverters[k].lostKwh;
    if (!i.lostKwh) r.lostUnknown = LostUnknown::TooFewDays;
  }
}
}  // namespace

OwnerNotices::OwnerNotices(OwnerNoticeSettings settings, const CollectService& service,
                           std::unique_ptr<Notifier> notifier, const std::map<std::string, ReportedProblem>& restored,
                           QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      service_(service),
      notifier_(std::move(notifier)),
      pause_(std::int64_t(settings_.pauseMinutes) * 60) {
  for (const auto& [key, reported] : restored) pause_.Restore(key, reported);
  timer_.setInterval(kTickMs);
  connect(&timer_, &QTimer::timeout, this, &OwnerNotices::Tick);
  timer_.start();
}

OwnerNotices::~OwnerNotices() { Stop(); }

void OwnerNotices::Stop() {
  // The timer goes first, so no later Tick hands a message to a stopped notifier. The destructor
  // comes here again after an explicit Stop.
  timer_.stop();
  notifier_->Stop();
}

void OwnerNotices::ProblemChanged(const QString& key, bool problem) {
  const auto now = MessageMoments::Clock::now();
  const CollectState& state = service_.State();
  if (state.hasData) moments_.Observe(state.plant, now);
  if (moments_.Changed(key.toStdString(), problem, now)) Tell(key.toStdString(), problem);
}

void OwnerNotices::Tell(const std::string& key, bool problem) {
  if (auto due = pause_.Change(key, problem, NowS())) Emit(*due);
}

void OwnerNotices::Tick() {
  for (const DueMessage& due : pause_.Due(NowS())) Emit(due);
}

// The event is put together when the message goes out, not when the flag changed, so the logger's
// state in it is that of the sending moment. A key that gives no ProblemId is dropped.
void OwnerNotices::Emit(const DueMessage& due) {
  const std::optional<ProblemId> id = ProblemId::FromKey(due.key);
  if (!id) return;
  const CollectState& state = service_.State();
  const ProblemEvent e = moments_.EventOf(*id, due.problem, state.logger, MessageMoments::Clock::now());
  std::optional<Notifier::Told> told;
  if (const ReportedProblem* r = pause_.Reported(due.key)) told = Notifier::Told{due.key, *r};
  notifier_->Send(ProblemMessage(settings_.plant.toStdString(), e), told);
}

void OwnerNotices::SequenceEnded() {
  const CollectState& state = service_.State();
  if (state.hasData)
    for (const auto& [key, problem] : moments_.Sequence(state.plant, MessageMoments::Clock::now())) Tell(key, problem);
  if (!settings_.dailyReportMinute) return;
  const auto now = DateAndMinute(state.hasData ? state.plant.time : std::nullopt);
  if (!now) return;
  const auto before = lastLoggerMinute_;
  lastLoggerMinute_ = now;
  // Only when the clock passes the time within a day: a restart after it sends no second report.
  const int at = *settings_.dailyReportMinute;
  if (!before || before->first != now->first || before->second >= at || now->second < at) return;
  notifier_->Send(DailyReportOf(settings_.plant, state, PlantData, service_.Settings().archive.has_value()));
}

std::vector<std::string> OpenReported(const std::map<std::string, ReportedProblem>& reported) {
  std::vector<std::string> open;
  for (const auto& [key, r] : reported)
    if (r.problem) open.push_back(key);
  return open;
}

OwnerMessage DailyReportOf(const QString& plant, const CollectState& state, const PlantDataImage& image,
                           bool archived) {
  DailyReport r;
  r.figures = state.plant;
  r.date = state.plant.time ? state.plant.time->substr(0, 10) : std::string();
  // The word counts tenths of a kWp: 100 gives 10 kWp, so 40 kWh at 5 kWh/m² make a ratio of 40 /
  // (10 * 5) = 0.8. A zero leaves the rating empty and with it the ratio, which avoids a division
  // by zero.
  const double kwp = WordOf(image, PlantLayout::kRatedPower) * 0.1;
  if (kwp > 0) r.ratedKwp = kwp;
  // The day's ratio from the logger's own irradiation sum, once the day is bright enough to tell.
  if (r.ratedKwp && state.plant.todayIrradiationKwhM2 && *state.plant.todayIrradiationKwhM2 >= 0.5)
    r.performanceRatio = state.plant.todayKwh / (*r.ratedKwp * *state.plant.todayIrradiationKwhM2);
  for (const InverterValues& v : state.inverters) r.inverters.push_back({v.inverter, v.todayKwh, std::nullopt});
  AddLostEnergy(r, state, archived);
  // Open problems are read from the state itself, so one whose own message pause_ still holds back
  // is listed too.
  if (state.loggerProblem)
    r.openProblems.push_back(ProblemText(ProblemId::Logger(), true, SilenceOf(state.health.logger)));
  for (int k = 1; k <= kAlertInverters; ++k)
    if (state.inverterProblems[std::size_t(k - 1)]) r.openProblems.push_back(ProblemText(ProblemId::Inverter(k), true));
  if (state.performanceProblem)
    r.openProblems.push_back(ProblemText(ProblemId::Performance(), true));
  OwnerMessage m = DailyReportMessage(plant.toStdString(), r);
  try {
    // The name is set only after the picture is encoded, so a failure leaves both empty and the
    // text still goes out.
    m.attachment = EncodePng(DrawPastPage(image, kDayCurveView, 0, {}).picture).toStdString();
    m.attachmentName = "tageskurve-" + r.date + ".png";
  } catch (const std::exception& e) {
    m.body += std::string("\n(Die Tageskurve konnte nicht gezeichnet werden: ") + e.what() + ")\n";
  }
  return m;
}
