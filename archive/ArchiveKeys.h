#pragma once
// How the archive's tables spell their keys and values: dates "YYYY-MM-DD",
// times "YYYY-MM-DDTHH:MM", months "YYYY-MM", energies integer Wh, NULL for
// no value.

#include <QDate>
#include <QString>
#include <QVariant>
#include <cmath>
#include <cstdint>
#include <optional>

#include "ArchiveRecords.h"

namespace ArchiveKeys {
inline QString Text(const std::string& s) { return QString::fromStdString(s); }
inline QString DateKey(const ArchiveDate& d) { return Text(ArchiveDateText(d)); }
inline QString DateKey(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
inline QString TimeKey(const ArchiveTime& t) { return Text(ArchiveTimeText(t)); }
inline QString MonthKey(int year, int month) {
  return QStringLiteral("%1-%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
}
// Bounds below and above every date the archive holds.
inline const QString kFirstDateKey = QStringLiteral("0001-01-01");
inline const QString kLastDateKey = QStringLiteral("9999-12-31");
inline ArchiveDate ToArchive(const QDate& d) { return {d.year(), d.month(), d.day()}; }
inline QDate DateOfKey(const QString& key) { return QDate::fromString(key, QStringLiteral("yyyy-MM-dd")); }
// The key of the day after `d`, to bound times of a day: stamp >= d and < next.
inline QString NextDayKey(const ArchiveDate& d) { return DateKey(ShiftDays(d, 1)); }

// A time column's text as read back: "YYYY-MM-DDTHH:MM" from either database
// (PostgreSQL writes "YYYY-MM-DD HH:MM:SS").
inline QString StampKey(const QString& text) {
  QString key = text.left(16);
  if (key.size() > 10 && key[10] == QLatin1Char(' ')) key[10] = QLatin1Char('T');
  return key;
}

// "YYYY-MM-DD" (the start of a key) as a date; read by hand, as thousands are read at once.
inline std::optional<ArchiveDate> ParseDate(const QString& key) {
  if (key.size() < 10 || key[4] != QLatin1Char('-') || key[7] != QLatin1Char('-')) return std::nullopt;
  const auto number = [&](int from, int count) {
    int v = 0;
    for (int i = from; i < from + count; ++i) {
      const char16_t c = key[i].unicode();
      if (c < u'0' || c > u'9') return -1;
      v = 10 * v + (c - u'0');
    }
    return v;
  };
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  if (!ValidCalendarDate(year, month, day)) return std::nullopt;
  return ArchiveDate{year, month, day};
}
// A time column's text as a time.
inline std::optional<ArchiveTime> ParseTime(const QString& text) {
  const QString key = StampKey(text);
  const auto date = ParseDate(key);
  if (!date || key.size() != 16) return std::nullopt;
  bool hourOk = false, minuteOk = false;
  const int hour = key.mid(11, 2).toInt(&hourOk);
  const int minute = key.mid(14, 2).toInt(&minuteOk);
  if (!hourOk || !minuteOk) return std::nullopt;
  return ArchiveTime{*date, hour, minute};
}

inline qlonglong Wh(double kwh) { return qlonglong(std::llround(kwh * 1000.0)); }
inline QVariant Value(qlonglong v) { return QVariant(v); }
inline QVariant NoValue() { return QVariant(QMetaType::fromType<qlonglong>()); }
inline QVariant Optional(const std::optional<std::int64_t>& v) { return v ? Value(*v) : NoValue(); }
inline QVariant OptionalWh(const std::optional<double>& kwh) { return kwh ? Value(Wh(*kwh)) : NoValue(); }
}  // namespace ArchiveKeys
