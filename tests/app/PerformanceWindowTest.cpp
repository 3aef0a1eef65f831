// "Auswertung...": the performance window over an archive filled by the
// simulator. Its pages equal what quorvan-render --performance draws from the
// same archive, for a month and for a day's inverter table; the menu item
// opens it; the PDF export adds the four pages.
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "AppTestSupport.h"
#include "ArchiveStore.h"
#include "B_START.h"
#include "LocalFiles.h"
#include "LoopbackAddresses.h"
#include "PerformancePages.h"
#include "PerformanceWindow.h"
#include "SimArchiveFill.h"
#include "TestSupport.h"
#include "ViewTable.h"

namespace {
// Nothing answers there; the tests stop the cycle.
constexpr const char* kNoLogger = Loopback("PerformanceWindowTest", "logger nobody serves");

// Seven weeks of a plant with 14 inverters, one of them failed.
const QString& FilledArchive() {
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString file = dir.filePath("performance.sqlite");
    QString error;
    const auto store = ArchiveStore::Open(file, false, &error);
    EXPECT_TRUE(store) << error.toStdString();
    PlantConfig plant{14, 12.5, true, 3, {5}};
    EXPECT_TRUE(FillArchive(*store, kDefaultPlant, plant, LoggerTime{2025, 5, 1, 0, 0},
                            LoggerTime{2025, 6, 20, 0, 0}, &error))
        << error.toStdString();
    return file;
  }();
  return path;
}

int Render(const QStringList& args, QString* err) {
  QProcess p;
  p.start(QStringLiteral(QUORVAN_BIN_DIR "/quorvan-render"), args);
  if (!p.waitForFinished(60000)) return -1;
  *err = QString::fromUtf8(p.readAllStandardError());
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

class PerformanceWindowTest : public PlantTest {
 protected:
  static bool Answered(PerformanceWindow& w) { return QTest::qWaitFor([&w] { return w.Ready(); }, 30000); }
};

TEST_F(PerformanceWindowTest, PagesEqualTheRenderersOfTheSameMonthAndDay) {
  PerformanceWindow w(FilledArchive(), kDefaultPlant);
  w.show();
  for (const char* choice : {"2025-06", "2025-06-15"}) {
    SCOPED_TRACE(choice);
    const QDate day = QDate::fromString(QString(choice).left(7) + "-01", Qt::ISODate);
    w.ShowMonth(day.year(), day.month());
    if (QString(choice).size() == 10) w.DayChoice->setCurrentIndex(w.DayChoice->findData(15));
    ASSERT_TRUE(Answered(w));
    ASSERT_TRUE(w.Data()) << w.Message->text().toStdString();

    QTemporaryDir out;
    QString err;
    ASSERT_EQ(Render({"--archive", FilledArchive(), "--performance", choice, "--out-dir", out.path(), "--bitmaps",
                      QUORVAN_ASSET_DIR},
                     &err),
              0)
        << err.toStdString();
    for (int page = 0; page < 4; ++page) {
      SCOPED_TRACE(page);
      w.PageChoice->setCurrentIndex(page);
      ASSERT_FALSE(w.Page().isNull());
      const QImage rendered(QDir(out.path()).filePath(QString("performance-%1.png").arg(page + 1)));
      EXPECT_EQ(w.Page().convertToFormat(QImage::Format_RGB32), rendered.convertToFormat(QImage::Format_RGB32));
    }
  }
  // An inverter failed from the start never learns a normal share: no
  // expected energy and no loss, while the others have both.
  w.DayChoice->setCurrentIndex(0);
  ASSERT_TRUE(Answered(w));
  ASSERT_TRUE(w.Data());
  const auto& inverters = w.Data()->inverters;
  ASSERT_EQ(inverters.size(), 14u);
  EXPECT_EQ(inverters[4].energyKwh.value_or(-1), 0.0);
  EXPECT_FALSE(inverters[4].expectedKwh);
  EXPECT_FALSE(inverters[4].lostKwh);
  EXPECT_TRUE(inverters[0].expectedKwh);
  EXPECT_LT(inverters[0].lostKwh.value_or(99), 5.0);
}

TEST_F(PerformanceWindowTest, AnArchiveThatCannotBeReadIsSaid) {
  TempCurrentDir dir;
  PerformanceWindow w(dir.Path("missing/none.sqlite"), kDefaultPlant);
  w.ShowMonth(2025, 6);
  ASSERT_TRUE(Answered(w));
  EXPECT_FALSE(w.Data());
  EXPECT_TRUE(w.Page().isNull());
  EXPECT_TRUE(w.Message->text().startsWith("Das Archiv kann nicht gelesen werden")) << w.Message->text().toStdString();
}

// The page box shows each caption whole, also the longer ones of a plant
// judged by the clear sky that come with the archive's answer.
TEST_F(PerformanceWindowTest, PageChoiceShowsItsLongestEntryWhole) {
  TempCurrentDir dir;
  PerformanceWindow w(dir.Path("none.sqlite"), kDefaultPlant);
  w.show();
  const int width = w.width();
  for (const bool clearSky : {false, true}) {
    SCOPED_TRACE(clearSky);
    for (int i = 0; i < w.PageChoice->count(); ++i)
      w.PageChoice->setItemText(i, QString::fromStdString(PerformancePageCaption(
                                       PerformancePage(w.PageChoice->itemData(i).toInt()), clearSky)));
    w.layout()->activate();
    QStyleOptionComboBox option;
    option.initFrom(w.PageChoice);
    const QRect field =
        w.PageChoice->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, w.PageChoice);
    for (int i = 0; i < w.PageChoice->count(); ++i)
      EXPECT_LE(w.PageChoice->fontMetrics().horizontalAdvance(w.PageChoice->itemText(i)), field.width())
          << w.PageChoice->itemText(i).toStdString();
    EXPECT_EQ(w.width(), width);  // the window keeps its width
  }
}

TEST_F(PerformanceWindowTest, MenuOpensItAndThePdfGainsTheFourPages) {
  TempCurrentDir dir;
  WriteFile(kAddressFileName, QByteArray(kNoLogger) + "\r\n");
  std::vector<QString> errors;
  const auto defaultReport = ReportHandlerError;
  const auto defaultDialog = RunFileDialog;
  ReportHandlerError = [&](const QString& text) { errors.push_back(text); };
  const QString pdf = dir.Path("bericht.pdf");
  RunFileDialog = [&](QFileDialog&) { return pdf; };
  {
    TStart window(MonitorOptions{FilledArchive(), kDefaultPlant});
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([] { return ViewId == 1; }, 30000));
    window.Timer2->stop();
    ASSERT_TRUE(window.Auswertung1->isEnabled());
    window.Auswertung1->trigger();
    ASSERT_NE(window.PerformanceForm, nullptr);
    EXPECT_TRUE(window.PerformanceForm->isVisible());
    window.PerformanceForm->MonthChoice->setDate(QDate(2025, 6, 1));
    ASSERT_TRUE(Answered(*window.PerformanceForm));

    window.AlsPDFspeichern1->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(pdf); }, 30000));
    EXPECT_EQ(PdfPageCount(pdf), int(AllViews().size()) + 4);
  }
  EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
  ReportHandlerError = defaultReport;
  RunFileDialog = defaultDialog;

  TStart without;
  EXPECT_FALSE(without.Auswertung1->isEnabled());  // no archive, nothing to evaluate
}

}  // namespace
