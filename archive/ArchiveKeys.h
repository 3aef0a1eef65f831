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

inline qlonglong Wh(double kwh) { return qlonglong(std::llround(kwh * 1000.0)); }
inline QVariant Value(qlonglong v) { return QVariant(v); }
inline QVariant NoValue() { return QVariant(QMetaType::fromType<qlonglong>()); }
inline QVariant Optional(const std::optional<std::int64_t>& v) { return v ? Value(*v) : NoValue(); }
inline QVariant OptionalWh(const std::optional<double>& kwh) { return kwh ? Value(Wh(*kwh)) : NoValue(); }
}  // namespace ArchiveKeys
