#pragma once
// "Auswertung...": a window of its own for the plant's performance. The
// month and the day of the inverter table are chosen, one of the four
// performance pages is shown. The archive is read by the asynchronous
// archive reader on its own thread: the window never waits on the database.

#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>

#include "PerformancePageRead.h"

class ArchiveReader;
class QComboBox;
class QDateEdit;
class QLabel;

class PerformanceWindow final : public QWidget {
 public:
  PerformanceWindow(QString target, QString plant, QWidget* parent = nullptr);
  ~PerformanceWindow() override;
  PerformanceWindow(const PerformanceWindow&) = delete;
  PerformanceWindow& operator=(const PerformanceWindow&) = delete;

  // Shows the month and reads the archive anew (it grows while the monitor runs).
  void ShowMonth(int year, int month);
  void Refresh();
  // The page drawn last; null while reading or when the archive cannot be read.
  const QImage& Page() const { return page_; }
  // True once the answer to the latest request has come.
  bool Ready() const { return answered_ == asked_; }
  // The pages' data of the latest answer, for the PDF export.
  const std::optional<PerformancePageData>& Data() const { return data_; }
  PerformanceChoice Choice() const;

  QDateEdit* MonthChoice;   // "MM.yyyy"
  QComboBox* DayChoice;     // "ganzer Monat", then 1..31
  QComboBox* PageChoice;    // the four pages
  QLabel* Message;          // reading, or what went wrong
  QLabel* PageView;

 private:
  void DrawChosenPage();
  void SetPageCaptions(bool clearSky);

  std::unique_ptr<ArchiveReader> reader_;
  std::uint64_t asked_ = 0, answered_ = 0;
  std::optional<PerformancePageData> data_;
  QImage page_;
};
