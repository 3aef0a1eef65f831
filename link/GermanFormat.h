#pragma once
// Figures as German texts for a person write them (the web view's HTML pages,
// the archive window): a decimal comma and no thousands separator, dates and
// times as "21.06.2026 12:08", counted nouns that agree with their number.
// CSV and JSON keep their points and ISO dates. Pure code.

#include <QDate>
#include <QString>
#include <string>

QString GermanNumber(double value, int decimals);
QString GermanDate(const QDate& date);
// "YYYY-MM-DDTHH:MM" (the logger's and the archive's minute) as
// "DD.MM.YYYY HH:MM"; any other text as it stands.
QString GermanTime(const std::string& isoMinute);
// "1 Anlage", "2 Anlagen", "0 Anlagen": `one` after 1, `many` after the rest.
QString Counted(long long n, const char* one, const char* many);
