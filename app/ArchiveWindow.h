#pragma once
// "Archiv...": a window of its own for past days. A calendar whose days with
// archived data stand out, the choice of the eleven pages, the chosen page of
// the chosen day drawn from the archive, and a CSV export of the day's or its
// year's records. It reads the archive through the asynchronous reader (the
// window never waits for the database) and never changes the live pages or
// PlantData.

#include <QDate>
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "PlantData.h"

class ArchiveReader;
struct ArchiveAnswer;
class QCalendarWidget;
class QComboBox;
class QLabel;
class QPushButton;

struct ArchivePageChoice {
  int viewId;       // 1..7, 9..12
  QString caption;  // as in the "Anlagendaten" menu
};

class ArchiveWindow final : public QWidget {
 public:
  ArchiveWindow(QString target, QString plant, std::vector<ArchivePageChoice> pages, QWidget* parent = nullptr);
  ~ArchiveWindow() override;
  ArchiveWindow(const ArchiveWindow&) = delete;
  ArchiveWindow& operator=(const ArchiveWindow&) = delete;

  // Reads the archive anew (it grows while the monitor runs): marks the days
  // of the shown month and draws the chosen page of the chosen day.
  void Refresh();
  // The page drawn last; null when the day has nothing archived.
  const QImage& Page() const { return page_; }
  // Archive reads asked for and not yet answered.
  int Reading() const { return reading_; }

  QCalendarWidget* Calendar;
  QComboBox* PageChoice;
  QPushButton* MoreCounters;  // "weitere Zähler", on per-inverter pages of more than 24
  QComboBox* RecordChoice;
  QPushButton* Export;        // "Exportieren..."
  QLabel* Message;            // what went wrong, or what was done
  QLabel* PageView;

 private:
  void Ask();
  void Answered(const ArchiveAnswer& answer);
  void MarkDaysWithData();
  void DrawChosenPage();
  void DrawDay();
  void ExportChosenRecord();

  QString target_, plant_;
  std::unique_ptr<ArchiveReader> reader_;
  bool chooseNewest_ = true;  // until the archive could be read once
  int reading_ = 0;
  std::uint64_t dayRequest_ = 0;
  std::optional<std::pair<QDate, std::optional<PlantDataImage>>> day_;  // the rebuilt day, by date
  int counterPage_ = 0;
  QImage page_;
};
