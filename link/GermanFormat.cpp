/*
 * Turns numbers, dates, minutes and counts into display texts; the functions share no state.
 */
#include "GermanFormat.h"

#include <QRegularExpression>

QString GermanNumber(double value, int decimals) {
  // QString::number writes a point and no grouping whatever the locale, so swapping one character
  // is enough: 1234.5 with one decimal gives 1234,5.
  return QString::number(value, 'f', decimals).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString GermanDate(const QDate& date) { return date.toString(QStringLiteral("dd.MM.yyyy")); }

QString GermanTime(const std::string& isoMinute) {
  // Checks the shape only, not the ranges; \z refuses a trailing newline that $ would let pass.
  static const QRegularExpression form(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}:[0-9]{2})\\z"));
  const QString text = QString::fromStdString(isoMinute);
  const QRegularExpressionMatch m = form.match(text);
  if (!m.hasMatch()) return text;
  return QStringLiteral("%1.%2.%3 %4").arg(m.captured(3), m.captured(2), m.captured(1), m.captured(4));
}

QString Counted(long long n, const char* one, const char* many) {
  return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? one : many));
}
