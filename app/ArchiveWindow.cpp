#include "ArchiveWindow.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QTextCharFormat>
#include <QVBoxLayout>
#include <array>
#include <exception>

#include "ArchiveStore.h"
#include "B_START.h"
#include "CounterControls.h"
#include "PastPage.h"

namespace {
constexpr int kPageWidth = 792, kPageHeight = 632;
constexpr int kCounterPageSize = 24;
// The calendar shows six weeks: up to a week before the month and two after.
constexpr int kDaysShownBefore = 7, kDaysShownAfter = 14;

// The exports: a record of the chosen day, or of the chosen day's year.
struct RecordItem {
  ArchiveRecord record;
  const char* caption;
  const char* fileStem;
  bool wholeYear;
};
constexpr std::array<RecordItem, 6> kRecords{{
    {ArchiveRecord::Days, "Tageserträge des Jahres", "days", true},
    {ArchiveRecord::Months, "Monatserträge des Jahres", "months", true},
    {ArchiveRecord::Samples, "Zehn-Minuten-Werte des Tages", "samples", false},
    {ArchiveRecord::Inverters, "Wechselrichter des Tages", "inverters", false},
    {ArchiveRecord::Minutes, "Einzelleistungen des Tages", "minutes", false},
    {ArchiveRecord::Cycles, "Abfragezyklen des Tages", "cycles", false},
}};

QString GermanDate(const QDate& date) { return date.toString(QStringLiteral("dd.MM.yyyy")); }

QLabel* Caption(const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text));
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}
}  // namespace

ArchiveWindow::ArchiveWindow(QString target, QString plant, std::vector<ArchivePageChoice> pages, QWidget* parent)
    : QWidget(parent, Qt::Window), target_(std::move(target)), plant_(std::move(plant)) {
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

ArchiveWindow::~ArchiveWindow() = default;

ArchiveStore* ArchiveWindow::Store() {
  if (!store_) {
    QString error;
    store_ = ArchiveStore::Open(target_, true, &error);
    if (!store_) Message->setText(QStringLiteral("Das Archiv kann nicht geöffnet werden: %1").arg(error));
  }
  return store_.get();
}

void ArchiveWindow::Refresh() {
  const bool firstRead = !store_;
  day_.reset();
  ArchiveStore* store = Store();
  if (store && firstRead) {
    // Start on the newest archived day of the plant.
    for (const ArchiveInfo::Plant& p : store->Info().plants)
      if (p.name == plant_ && p.last) {
        const QSignalBlocker quiet(Calendar);
        Calendar->setSelectedDate(*p.last);
      }
  }
  MarkDaysWithData();
  DrawChosenPage();
}

void ArchiveWindow::MarkDaysWithData() {
  Calendar->setDateTextFormat(QDate(), QTextCharFormat());
  ArchiveStore* store = Store();
  if (!store) return;
  QTextCharFormat marked;
  marked.setFontWeight(QFont::Bold);
  marked.setForeground(QColor(0, 110, 0));
  marked.setBackground(QColor(214, 240, 214));
  const QDate first(Calendar->yearShown(), Calendar->monthShown(), 1);
  for (const QDate& day :
       store->DaysWithData(plant_, first.addDays(-kDaysShownBefore), first.addMonths(1).addDays(kDaysShownAfter)))
    Calendar->setDateTextFormat(day, marked);
}

void ArchiveWindow::DrawChosenPage() {
  page_ = QImage();
  PageView->clear();
  MoreCounters->hide();
  ArchiveStore* store = Store();
  if (!store) return;
  const QDate date = Calendar->selectedDate();
  if (!day_ || day_->first != date) {
    QString error;
    day_.emplace(date, store->RebuildDay(plant_, date, &error));
    if (!day_->second) {
      Message->setText(QStringLiteral("Für den %1 ist nichts archiviert (%2).").arg(GermanDate(date), error));
      return;
    }
  }
  if (!day_->second) return;

  // The minute course shows the counters ticked in the main window.
  std::array<bool, kCounters> ticked{};
  for (int k = 1; k <= kCounters; ++k) ticked[std::size_t(k - 1)] = Controls().CounterTicked(k);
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
  const RecordItem& item = kRecords[std::size_t(std::max(0, RecordChoice->currentIndex()))];
  const QDate date = Calendar->selectedDate();
  CsvQuery query;
  query.record = item.record;
  QString suggested;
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
  if (path.isEmpty()) return;

  ArchiveStore* store = Store();
  if (!store) return;
  std::string csv;
  QString error;
  if (!store->ExportCsv(plant_, query, csv, &error)) {
    Message->setText(QStringLiteral("Export nicht möglich: %1").arg(error));
    return;
  }
  // Written whole or not at all: a failed export leaves an existing file as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(csv.data(), qint64(csv.size())) != qint64(csv.size()) ||
      !file.commit()) {
    Message->setText(QStringLiteral("Die Datei „%1“ kann nicht geschrieben werden.").arg(path));
    return;
  }
  Message->setText(QStringLiteral("Exportiert nach „%1“.").arg(path));
}
