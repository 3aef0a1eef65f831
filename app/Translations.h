#pragma once
// Qt's own German texts for the standard dialogs and controls (file dialogs,
// message boxes, context menus), so they speak the language of the pages.

class QCoreApplication;

// Installs Qt's German translation from Qt's translations folder into `app`.
// False when it is not there (the package qt6-translations-l10n is missing);
// the standard dialogs then stay in English.
bool InstallGermanTranslations(QCoreApplication& app);
