#pragma once
// The web view's start page: the live figures, the problems, the data's age
// and the eleven pages as pictures, in German. Self-contained HTML (inline
// style and script), built from the payloads. Pure code.

#include <QJsonObject>
#include <QString>
#include <string>

#include "WebSources.h"

std::string LivePage(const QString& plant, const QJsonObject& state, const QJsonObject& health,
                     const WebProblems& problems);
