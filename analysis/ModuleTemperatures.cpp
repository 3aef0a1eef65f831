#include "ModuleTemperatures.h"

#include "ArchiveSchema.h"

#include <QSqlError>
#include <QSqlQuery>

#include "ArchiveStore.h"

std::optional<int> ModuleTempOfCode(std::uint32_t code) {
  if (code == 0 || code >= 120) return std::nullopt;
  return int(code) - 20;
}

std::optional<std::map<ArchiveDate, int>> DailyModuleTemperatureMax(ArchiveStore& store, const QString& plant,
                                                                    const ArchiveDate& from, const ArchiveDate& to,
                                                                    QString* error) {
  QSqlQuery q(store.Database());
  q.setForwardOnly(true);
  const bool ok =
      q.prepare(QStringLiteral("SELECT day, value FROM settings WHERE " ARCHIVE_PLANT_IS " AND word = ? AND day >= ? AND day <= ?"));
  if (ok) {
    q.addBindValue(plant);
    q.addBindValue(kModuleTempMaxSetting);
    q.addBindValue(QString::fromStdString(ArchiveDateText(from)));
    q.addBindValue(QString::fromStdString(ArchiveDateText(to)));
  }
  if (!ok || !q.exec()) {
    if (error) *error = GermanArchiveReason(q.lastError().text());
    return std::nullopt;
  }
  std::map<ArchiveDate, int> temps;
  while (q.next()) {
    const QDate d = QDate::fromString(q.value(0).toString().left(10), Qt::ISODate);
    const std::optional<int> temp = ModuleTempOfCode(std::uint32_t(q.value(1).toLongLong()));
    if (d.isValid() && temp) temps[ArchiveDate{d.year(), d.month(), d.day()}] = *temp;
  }
  return temps;
}
