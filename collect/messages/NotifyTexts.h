#pragma once
// What the owner reads: the German subject and body of each message about a
// problem, and of the daily report. Pure code over plain figures.

#include <optional>
#include <string>
#include <vector>

#include "PlantValues.h"
#include "ProblemTexts.h"

// A message as every way of delivery sends it.
struct OwnerMessage {
  std::string subject;     // UTF-8, one line
  std::string body;        // UTF-8, lines ended by \n
  bool urgent = false;     // a raised problem: the push's priority "high"
  std::string tags;        // the push's tags, comma-separated
  bool mailOnly = false;   // the daily report goes by e-mail only (it carries the page)
  std::string attachmentName;  // a PNG attached to the e-mail, when not empty
  std::string attachment;
};

struct ProblemEvent {
  ProblemId id;
  bool problem = false;
  std::optional<std::string> loggerTime;  // "YYYY-MM-DDTHH:MM", the logger's time now
  std::optional<std::string> since;       // the logger's time of the sequence of the change, the same form
  std::optional<PlantValues> figures;     // that sequence's figures: the day's so far
  std::optional<long long> figuresAgeMinutes;  // when they are older than two minutes
  bool figuresStale = false;              // a silent logger's: no power "jetzt"
  LoggerSilence silence = LoggerSilence::Silent;  // for the logger problem
};
OwnerMessage ProblemMessage(const std::string& plant, const ProblemEvent& event);

struct ReportInverter {
  int inverter = 0;
  double todayKwh = 0;
  std::optional<double> lostKwh;  // none when it cannot be told yet
};
// Why an inverter's lost energy is missing from the report.
enum class LostUnknown {
  Known,        // every inverter has its figure
  NoArchive,    // the service keeps no archive: no days to learn the normal shares from
  NotRead,      // the days before today are not (yet) read from the archive
  TooFewDays,   // fewer than 7 of the days before qualify for an inverter's normal share
};
struct DailyReport {
  std::string date;                         // "YYYY-MM-DD", the logger's day
  PlantValues figures;                      // as of the report
  std::optional<double> ratedKwp;           // none: no specific yield
  std::optional<double> performanceRatio;   // none without a sensor or a dark day
  std::vector<ReportInverter> inverters;
  LostUnknown lostUnknown = LostUnknown::Known;
  std::vector<std::string> openProblems;    // the raised problems' sentences
};
OwnerMessage DailyReportMessage(const std::string& plant, const DailyReport& report);

OwnerMessage TestMessage(const std::string& plant);
