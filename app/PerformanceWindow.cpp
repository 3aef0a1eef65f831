/*
 * Shows one performance page for a chosen month and optional day. A change of month or day starts
 * a numbered read of the archive; the answer to the newest request replaces data_ and sets the
 * captions, then the page is drawn. Choosing another page only redraws from data_, without a new
 * read.
 */
#include "PerformanceWindow.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "ArchiveReader.h"
#include "PerformanceReader.h"

namespace {
constexpr int kPageWidth = 792, kPageHeight = 632;

QLabel* Caption(const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text));
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}
}  // namespace

PerformanceWindow::PerformanceWindow(QString target, QString plant, QWidget* parent)
    : QWidget(parent, Qt::Window), reader_(std::make_unique<ArchiveReader>(std::move(target), plant)) {
  setWindowTitle(QStringLiteral("Auswertung: %1").arg(plant));

  MonthChoice = new QDateEdit(QDate::currentDate());
  MonthChoice->setDisplayFormat(QStringLiteral("MM.yyyy"));
  MonthChoice->setLocale(QLocale(QLocale::German, QLocale::Germany));
  DayChoice = new QComboBox;
  // The item data 0 stands for the whole month; Choice() then leaves the day unset.
  DayChoice->addItem(QStringLiteral("ganzer Monat"), 0);
  for (int day = 1; day <= 31; ++day) DayChoice->addItem(QString::number(day), day);
  PageChoice = new QComboBox;
  PageChoice->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // The item data identifies the page, and the empty caption is filled by SetPageCaptions.
  for (const PerformancePage page : kPerformancePages) PageChoice->addItem(QString(), int(page));
  // As wide as the longest caption of either kind, so the window keeps its width when they change.
  int widest = 0;
  // The loop ends with false, so those captions stand until the first answer arrives.
  for (const bool clearSky : {true, false}) {
    SetPageCaptions(clearSky);
    widest = std::max(widest, PageChoice->sizeHint().width());
  }
  PageChoice->setMinimumWidth(widest);
  Message = new QLabel;
  Message->setWordWrap(true);
  Message->setMaximumWidth(220);
  PageView = new QLabel;
  PageView->setFixedSize(kPageWidth, kPageHeight);
  PageView->setAlignment(Qt::AlignCenter);

  auto* side = new QVBoxLayout;
  side->addWidget(Caption("Monat"));
  side->addWidget(MonthChoice);
  side->addWidget(Caption("Wechselrichter am Tag"));
  side->addWidget(DayChoice);
  side->addWidget(Caption("Seite"));
  side->addWidget(PageChoice);
  side->addWidget(Message);
  side->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(side);
  layout->addWidget(PageView, 0, Qt::AlignTop);

  // Connected after the boxes are filled, because adding the first item changes the current index
  // and would already start a read.
  connect(MonthChoice, &QDateEdit::dateChanged, this, [this] { Refresh(); });
  connect(DayChoice, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
  connect(PageChoice, &QComboBox::currentIndexChanged, this, [this] { DrawChosenPage(); });
}

// Defined here, where ArchiveReader is a complete type, as unique_ptr needs for deleting it.
PerformanceWindow::~PerformanceWindow() = default;

PerformanceChoice PerformanceWindow::Choice() const {
  const QDate month = MonthChoice->date();
  PerformanceChoice choice{month.year(), month.month(), std::nullopt};
  if (const int day = DayChoice->currentData().toInt(); day > 0) choice.day = day;
  return choice;
}

void PerformanceWindow::ShowMonth(int year, int month) {
  // Without the blocker a changed date would start a second read through dateChanged; the explicit
  // Refresh also covers an unchanged month.
  const QSignalBlocker quiet(MonthChoice);
  MonthChoice->setDate(QDate(year, month, 1));
  Refresh();
}

void PerformanceWindow::Refresh() {
  const std::uint64_t request = ++asked_;
  Message->setText(QStringLiteral("Das Archiv wird gelesen..."));
  ReadPerformancePagesLater(*reader_, Choice(), [this, request](std::optional<PerformancePageData> data, QString error) {
    // With requests 1 and 2 under way, answer 1 is counted but dropped, and answer 2 makes both
    // counters equal. The maximum keeps a late answer 1 from setting the counter back.
    answered_ = std::max(answered_, request);
    if (request != asked_) return;  // a newer choice is on its way
    data_ = std::move(data);
    if (!data_) Message->setText(CannotReadArchiveText(error));
    else Message->clear();
    // A plant without a sensor is judged by the clear sky: its pages say so.
    if (data_) SetPageCaptions(data_->clearSky);
    DrawChosenPage();
  });
}

void PerformanceWindow::SetPageCaptions(bool clearSky) {
  for (int i = 0; i < PageChoice->count(); ++i)
    PageChoice->setItemText(
        i, QString::fromStdString(PerformancePageCaption(PerformancePage(PageChoice->itemData(i).toInt()), clearSky)));
}

void PerformanceWindow::DrawChosenPage() {
  // Cleared before drawing, so a page that throws leaves a null image instead of the previous
  // page.
  page_ = QImage();
  PageView->clear();
  if (!data_) return;
  try {
    page_ = DrawPerformancePage(*data_, PerformancePage(PageChoice->currentData().toInt()));
    PageView->setPixmap(QPixmap::fromImage(page_));
  } catch (const std::exception& error) {
    Message->setText(QString::fromLocal8Bit(error.what()));
  }
}
