/*
 * Shows one archived day of a plant as a drawn page and exports its records as CSV. The
 * constructor only builds and connects the widgets; Refresh starts the first reads. Requests go to
 * the reader, and the work goes on in a callback, with Ask and Answered keeping the count of open
 * ones. The rebuilt day stays in day_, so another page or set of counters is drawn without a new
 * read until Refresh drops it.
 */
#include "ArchiveWindow.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>
#include <array>
#include <exception>

#include "ArchiveReader.h"
#include "B_START.h"
#include "CounterControls.h"
#include "ExportFile.h"
#include "GermanFormat.h"
#include "PastPage.h"

namespace {
constexpr int kPageWidth = 792, kPageHeight = 632;
// counterPage_ switches between 0 and this number, not between 0 and 1.
constexpr int kCounterPageSize = 24;
// The calendar shows six weeks: up to a week before the month and two after.
constexpr int kDaysShownBefore = 7, kDaysShownAfter = 14;

// The exports: a record of the chosen day, or of the chosen day's year.
struct RecordItem {
  ArchiveRecord record;
  const char* caption;
  const char* fileStem;
  // Chooses between a from-to range over the year and a single date in the query.
  bool wholeYear;
};
// RecordChoice is filled in this order, and its index is used to look up the entry here.
constexpr std::array<RecordItem, 6> kRecords{{
    {ArchiveRecord::Days, "Tageserträge des Jahres", "days", true},
    {ArchiveRecord::Months, "Monatserträge des Jahres", "months", true},
    {ArchiveRecord::Samples, "Zehn-Minuten-Werte des Tages", "samples", false},
    {ArchiveRecord::Inverters, "Wechselrichter des Tages", "inverters", false},
    {ArchiveRecord::Minutes, "Einzelleistungen des Tages", "minutes", false},
    {ArchiveRecord::Cycles, "Abfragezyklen des Tages", "cycles", false},
}};

QLabel* Caption(const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text));
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}
}  // namespace

// The parameters are moved from, so reader_ is built from target_ and plant_, which the class
// declares ahead of it.
ArchiveWindow::ArchiveWindow(QString target, QString plant, std::vector<ArchivePageChoice> pages, QWidget* parent)
    : QWidget(parent, Qt::Window), target_(std::move(target)), plant_(std::move(plant)),
      reader_(std::make_unique<ArchiveReader>(target_, plant_)) {
  setWindowTitle(QStringLiteral("Archiv: %1").arg(plant_));

  Calendar = new QCalendarWidget;
  Calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  Calendar->setLocale(QLocale(QLocale::German, QLocale::Germany));
  PageChoice = new QComboBox;
  for (const ArchivePageChoice& page : pages) PageChoice->addItem(page.caption, page.viewId);
  MoreCounters = new QPushButton(QString::fromUtf8("weitere Zähler"));
  MoreCounters->hide();
  RecordChoice = new QComboBox;
  for (const RecordItem& item : kRecords) RecordChoice->addItem(QString::fromUtf8(item.caption));
  Export = new QPushButton(QStringLiteral("Exportieren..."));
  Message = new QLabel;
  Message->setWordWrap(true);
  Message->setMaximumWidth(Calendar->sizeHint().width());
  PageView = new QLabel;
  PageView->setFixedSize(kPageWidth, kPageHeight);
  PageView->setAlignment(Qt::AlignCenter);

  auto* side = new QVBoxLayout;
  side->addWidget(Caption("Tag"));
  side->addWidget(Calendar);
  side->addWidget(Caption("Seite"));
  side->addWidget(PageChoice);
  side->addWidget(MoreCounters);
  side->addWidget(Caption("Export als CSV"));
  side->addWidget(RecordChoice);
  side->addWidget(Export);
  side->addWidget(Message);
  side->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(side);
  layout->addWidget(PageView, 0, Qt::AlignTop);

  // Connected after PageChoice is filled: the first added item already changes the current index
  // and would otherwise start a drawing.
  connect(Calendar, &QCalendarWidget::selectionChanged, this, [this] {
    counterPage_ = 0;
    DrawChosenPage();
  });
  connect(Calendar, &QCalendarWidget::currentPageChanged, this, [this] { MarkDaysWithData(); });
  connect(PageChoice, &QComboBox::currentIndexChanged, this, [this] {
    counterPage_ = 0;
    DrawChosenPage();
  });
  connect(MoreCounters, &QPushButton::clicked, this, [this] {
    counterPage_ = counterPage_ == 0 ? kCounterPageSize : 0;
    DrawChosenPage();
  });
  connect(Export, &QPushButton::clicked, this, [this] { ExportChosenRecord(); });
}

// Defined here because deleting the reader needs the complete ArchiveReader, which the header only
// declares.
ArchiveWindow::~ArchiveWindow() = default;

void ArchiveWindow::Ask() { ++reading_; }

// Reports a failure itself, so callers just stop on Failed; NotFound is left to them.
void ArchiveWindow::Answered(const ArchiveAnswer& answer) {
  --reading_;
  if (answer.outcome == ArchiveAnswer::Failed)
    Message->setText(QStringLiteral("Das Archiv kann nicht geöffnet werden: %1").arg(answer.error));
}

void ArchiveWindow::Refresh() {
  // Without this, DrawChosenPage would find the same date in day_ and draw the old data again.
  day_.reset();
  if (!chooseNewest_) {
    MarkDaysWithData();
    DrawChosenPage();
    return;
  }
  // Start on the newest archived day of the plant.
  Ask();
  reader_->NewestDay([this](ArchiveAnswer answer, std::optional<QDate> newest) {
    Answered(answer);
    if (answer.outcome == ArchiveAnswer::Failed) return;
    // Stays true after a failed read, so the next Refresh looks for the newest day again. An
    // archive without a day clears it too, and the calendar then keeps its date.
    chooseNewest_ = false;
    if (newest) {
      // Setting the date would otherwise emit the signals that mark and draw, and the two calls
      // below would repeat those reads.
      const QSignalBlocker quiet(Calendar);
      Calendar->setSelectedDate(*newest);
    }
    MarkDaysWithData();
    DrawChosenPage();
  });
}

void ArchiveWindow::MarkDaysWithData() {
  // The reader gets dates around the shown month: for June 2024, 25 May and 15 July.
  const QDate first(Calendar->yearShown(), Calendar->monthShown(), 1);
  Ask();
  reader_->DaysWithData(first.addDays(-kDaysShownBefore), first.addMonths(1).addDays(kDaysShownAfter),
                        [this](ArchiveAnswer answer, std::vector<QDate> days) {
                          Answered(answer);
                          // A null date clears the formats of all dates, so marks from an earlier
                          // answer do not remain.
                          Calendar->setDateTextFormat(QDate(), QTextCharFormat());
                          QTextCharFormat marked;
                          marked.setFontWeight(QFont::Bold);
                          marked.setForeground(QColor(0, 110, 0));
                          marked.setBackground(QColor(214, 240, 214));
                          for (const QDate& day : days) Calendar->setDateTextFormat(day, marked);
                        });
}

void ArchiveWindow::DrawChosenPage() {
  // Emptied before any read, so Page returns a null image while the answer is pending.
  page_ = QImage();
  PageView->clear();
  MoreCounters->hide();
  const QDate date = Calendar->selectedDate();
  // A day known to be empty counts as a hit as well: its inner optional has no value, and DrawDay
  // returns without drawing.
  if (day_ && day_->first == date) {
    DrawDay();
    return;
  }
  // Only the answer for the date chosen last is drawn.
  const std::uint64_t request = ++dayRequest_;
  Ask();
  reader_->RebuildDay(date, [this, date, request](ArchiveAnswer answer, PlantDataImage image) {
    Answered(answer);
    // Outdated answers are dropped only after Answered has counted them. If the 3rd and then the
    // 5th are asked for, the answer for the 3rd carries request 1 while dayRequest_ is already 2.
    if (request != dayRequest_ || answer.outcome == ArchiveAnswer::Failed) return;
    if (answer.outcome == ArchiveAnswer::NotFound) {
      day_.emplace(date, std::nullopt);
      Message->setText(QStringLiteral("Für den %1 ist nichts archiviert (%2).").arg(GermanDate(date), answer.error));
      return;
    }
    day_.emplace(date, std::move(image));
    DrawDay();
  });
}

void ArchiveWindow::DrawDay() {
  if (!day_ || !day_->second) return;
  // The minute course shows the counters ticked in the main window.
  std::array<bool, kCounters> ticked{};
  for (int k = 1; k <= kCounters; ++k) ticked[std::size_t(k - 1)] = Controls().CounterTicked(k);
  // An exception ends as a message here, since it must not pass through Qt's event loop.
  try {
    const PastPage past = DrawPastPage(*day_->second, PageChoice->currentData().toInt(), counterPage_, ticked);
    page_ = past.picture;
    MoreCounters->setVisible(past.moreCounters);
    PageView->setPixmap(QPixmap::fromImage(page_));
    Message->clear();
  } catch (const std::exception& error) {
    Message->setText(QString::fromLocal8Bit(error.what()));
  }
}

void ArchiveWindow::ExportChosenRecord() {
  // The index is -1 when nothing is selected; the first record is taken then.
  const RecordItem& item = kRecords[std::size_t(std::max(0, RecordChoice->currentIndex()))];
  const QDate date = Calendar->selectedDate();
  CsvQuery query;
  query.record = item.record;
  QString suggested;
  // For 5 June 2024 the daily yields cover 1 January to 31 December and suggest "days-2024.csv",
  // while the ten-minute values take that one date and suggest "samples-2024-06-05.csv".
  if (item.wholeYear) {
    query.from = QDate(date.year(), 1, 1);
    query.to = QDate(date.year(), 12, 31);
    suggested = QStringLiteral("%1-%2.csv").arg(QString::fromUtf8(item.fileStem)).arg(date.year());
  } else {
    query.date = date;
    suggested = QStringLiteral("%1-%2.csv").arg(QString::fromUtf8(item.fileStem), date.toString(Qt::ISODate));
  }

  QFileDialog dialog(this, QStringLiteral("Exportieren"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(QStringLiteral("csv"));
  dialog.setNameFilter(QStringLiteral("CSV-Dateien (*.csv);;Alle Dateien (*)"));
  dialog.selectFile(suggested);
  const QString path = RunFileDialog(dialog);
  // Returns ahead of Ask, so no request is counted that would never be answered.
  if (path.isEmpty()) return;

  Ask();
  reader_->ExportCsv(query, [this, path](ArchiveAnswer answer, std::string csv) {
    // Counts down without Answered, because here Failed and NotFound share the export's own
    // message.
    --reading_;
    if (answer.outcome != ArchiveAnswer::Found) {
      Message->setText(QStringLiteral("Export nicht möglich: %1").arg(answer.error));
      return;
    }
    // Written whole or not at all: a failed export leaves an existing file as it was.
    if (!ExportFile::WriteAll(path, QByteArray::fromStdString(csv), nullptr)) {
      Message->setText(QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden.").arg(path));
      return;
    }
    Message->setText(QStringLiteral("Exportiert nach „%1“.").arg(path));
  });
}
