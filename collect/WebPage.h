#pragma once
// The web view's start page: the live figures, the problems, the data's age
// and the eleven pages as pictures, in German. Self-contained HTML (inline
// style and script), built from the service's figures. Pure code.

#include <QString>
#include <string>

#include "CollectService.h"

std::string LivePage(const QString& plant, const CollectState& state);
