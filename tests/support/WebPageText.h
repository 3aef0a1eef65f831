#pragma once
// What a German HTML page of the web view must not show: a number with a
// unit, or alone in a table cell, written with a decimal point, and an ISO
// date or time. Scripts, styles and attributes are not shown and not looked at.

#include <QRegularExpression>
#include <QString>
#include <string>
#include <vector>

inline std::vector<std::string> NonGermanFigures(const std::string& html) {
  static const QRegularExpression hidden(QStringLiteral("<(script|style)\\b.*?</\\1>"),
                                         QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
  static const QRegularExpression pointCell(QStringLiteral("<td>-?[0-9]+\\.[0-9]+</td>"));
  static const QRegularExpression shownFigure(
      QStringLiteral("[0-9]\\.[0-9]+ ?(%|kWh?|W/m²|kWh/m²|°C)|[0-9]{4}-[0-9]{2}-[0-9]{2}"));
  QString page = QString::fromStdString(html).remove(hidden);
  std::vector<std::string> found;
  for (auto it = pointCell.globalMatch(page); it.hasNext();) found.push_back(it.next().captured().toStdString());
  page.remove(tag);
  for (auto it = shownFigure.globalMatch(page); it.hasNext();) found.push_back(it.next().captured().toStdString());
  return found;
}
