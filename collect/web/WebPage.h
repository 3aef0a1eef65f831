#pragma once
// The web view's start page: the live figures, the problems, the data's age
// and the eleven pages as pictures, in German. Self-contained HTML (inline
// style and script), built from the service's figures. Pure code.

#include <QString>
#include <string>

#include "CollectService.h"

// `fleet`: the service shows every plant of its archive on /fleet.
std::string LivePage(const QString& plant, const CollectState& state, bool fleet);

// The start of each page of the web view: the <head> with the title
// (escaped), `extra` as it stands and the style all pages share followed by
// the page's own rules, and the opening <body>.
QString PageHead(const QString& title, const QString& ownRules = {}, const QString& extra = {});
