/*
 * Turns the link-health counters into a small table with a summary line beneath. A refresh first
 * copies the shared LinkHealth record into plain rows, then formats each row into cells, so the
 * panel holds no figures of its own. Showing the panel starts a one-second timer that repeats the
 * refresh, and hiding it stops the timer.
 */
#include "ConnectionPanel.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "PlantData.h"

namespace {
constexpr int kRefreshMs = 1000;
constexpr int kRowHeight = 15;   // all 31 blocks fit without scrolling
constexpr int kFontHeight = 11;
constexpr const char* kColumns[] = {"Block", "Letzte gute Antwort (Logger-Uhr)", "Antworten", "Wiederholungen",
                                    "Ausfälle"};

// The caller must hand the new item to the table, which then owns it.
QTableWidgetItem* Cell(const QString& text, Qt::Alignment alignment = Qt::AlignRight) {
  auto* item = new QTableWidgetItem(text);
  item->setTextAlignment(alignment | Qt::AlignVCenter);
  item->setFlags(Qt::ItemIsEnabled);
  return item;
}
}  // namespace

std::vector<ConnectionRow> ConnectionRows(const LinkHealthState& health) {
  std::vector<ConnectionRow> rows;
  for (int block = kFirstBlock; block <= kLastBlock; ++block) {
    // The health array is indexed by the block number itself, not from zero.
    const BlockHealth& h = health.blocks[std::size_t(block)];
    rows.push_back({block, h.lastGood, h.replies, h.resends, h.misses});
  }
  return rows;
}

QString LoggerStampText(const std::optional<LoggerStamp>& s) {
  if (!s) return QStringLiteral("-");
  // A year word of 124 prints as 2024.
  return QString::asprintf("%02u.%02u.%04u %02u:%02u", s->day, s->month, 1900 + s->year, s->hour, s->minute);
}

QString DataAgeText(std::optional<double> seconds) {
  if (!seconds) return QStringLiteral("noch keine");
  // Negative ages count as 0. Rounding comes before the split into minutes, so 59.6 s becomes 60
  // and reads "vor 1 min 0 s", never "vor 60 s". Hours are not split off: 7200 s reads "vor 120
  // min 0 s".
  const long whole = std::lround(std::max(0.0, *seconds));
  if (whole < 60) return QStringLiteral("vor %1 s").arg(whole);
  return QStringLiteral("vor %1 min %2 s").arg(whole / 60).arg(whole % 60);
}

ConnectionPanel::ConnectionPanel(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  QFont small = font();
  small.setPixelSize(kFontHeight);
  setFont(small);
  // Refresh fills one table row per block, so the row count must match what ConnectionRows
  // returns.
  Table = new QTableWidget(kLastBlock, int(std::size(kColumns)), this);
  QStringList headers;
  for (const char* text : kColumns) headers << QString::fromUtf8(text);
  Table->setHorizontalHeaderLabels(headers);
  Table->verticalHeader()->hide();
  Table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Lowers the header's minimum first, since the style's own could be taller than these rows.
  Table->verticalHeader()->setMinimumSectionSize(kRowHeight);
  Table->verticalHeader()->setDefaultSectionSize(kRowHeight);
  Table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  // Must follow the call for all columns, which would otherwise set this one back to stretching.
  Table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  Table->setSelectionMode(QAbstractItemView::NoSelection);
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Summary = new QLabel(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(Table);
  layout->addWidget(Summary);
  timer_ = new QTimer(this);
  timer_->setInterval(kRefreshMs);
  connect(timer_, &QTimer::timeout, this, &ConnectionPanel::Refresh);
  Refresh();
}

void ConnectionPanel::Refresh() {
  int r = 0;
  for (const ConnectionRow& row : ConnectionRows(LinkHealth)) {
    // setItem deletes the cell it replaces, so fresh items every second do not pile up.
    Table->setItem(r, 0, Cell(QString::number(row.block)));
    Table->setItem(r, 1, Cell(LoggerStampText(row.lastGood), Qt::AlignHCenter));
    Table->setItem(r, 2, Cell(QString::number(row.replies)));
    Table->setItem(r, 3, Cell(QString::number(row.resends)));
    Table->setItem(r, 4, Cell(QString::number(row.misses)));
    ++r;
  }
  Summary->setText(QString::fromUtf8("Blockfolgen: %1, davon vollständig: %2 – neueste vollständige: %3")
                       .arg(LinkHealth.sequences)
                       .arg(LinkHealth.completeSequences)
                       .arg(DataAgeText(DataAgeSeconds())));
}

void ConnectionPanel::showEvent(QShowEvent* event) {
  // The first timeout comes only after a full interval; without this call old figures would stand
  // until then.
  Refresh();
  timer_->start();
  QFrame::showEvent(event);
}

void ConnectionPanel::hideEvent(QHideEvent* event) {
  timer_->stop();
  QFrame::hideEvent(event);
}
