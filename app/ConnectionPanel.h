#pragma once
// The connection panel ("Verbindung"): per block 1..31 the logger's clock at
// its last good reply, and its replies, resends and misses; below, the age of
// the newest complete block sequence. Everything comes from LinkHealth; the
// panel only shows it, refreshed every second while it is visible.

#include <QFrame>
#include <QString>
#include <optional>
#include <vector>

#include "LinkHealth.h"

class QLabel;
class QTableWidget;
class QTimer;

// One row of the table, as text-free figures.
struct ConnectionRow {
  int block = 0;
  std::optional<LoggerStamp> lastGood;
  long replies = 0, resends = 0, misses = 0;
};

// The rows of blocks 1..31 from a health record.
std::vector<ConnectionRow> ConnectionRows(const LinkHealthState& health);
// "21.06.2024 12:05" (year word counted from 1900); "-" for none.
QString LoggerStampText(const std::optional<LoggerStamp>& stamp);
// "vor 42 s" / "vor 3 min 5 s"; "noch keine" when no sequence was complete yet.
QString DataAgeText(std::optional<double> seconds);

class ConnectionPanel final : public QFrame {
 public:
  explicit ConnectionPanel(QWidget* parent);

  // Fills the table and the summary from LinkHealth as it stands.
  void Refresh();

  QTableWidget* Table;  // rows: blocks 1..31
  QLabel* Summary;      // sequences and the data's age

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QTimer* timer_;
};
