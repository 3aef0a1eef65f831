// Qt's standard dialogs speak German once the translation is installed; the
// pages' own texts are untouched by it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>

#include "Translations.h"

namespace {

TEST(TranslationsTest, StandardDialogTextsBecomeGerman) {
  ASSERT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
  ASSERT_TRUE(InstallGermanTranslations(*QCoreApplication::instance()));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:"), "Datei&name:");
  QDialogButtonBox buttons(QDialogButtonBox::Open | QDialogButtonBox::Cancel);
  EXPECT_EQ(buttons.button(QDialogButtonBox::Open)->text().remove('&'), QString::fromUtf8("Öffnen"));
  // Texts that are no translation source stay as they are.
  EXPECT_EQ(QCoreApplication::translate("TStart", "Gesamtleistung"), "Gesamtleistung");
}

}  // namespace
