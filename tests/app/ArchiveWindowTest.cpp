// "Archiv...": the window of past days over an archive of the simulated
// plant. The calendar marks the days with data, every page equals what
// quorvan-render draws from the same archive and date, the exports are the
// archive's CSV, and nothing the live pages draw from changes. Also
// quorvan-render --archive against the image the archive was written from.

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QTextCharFormat>
#include <cstring>
#include <memory>

#include "AppTestSupport.h"
#include "ArchiveTestSupport.h"
#include "ArchiveWindow.h"
#include "B_START.h"
#include "ChartScales.h"
#include "LocalFiles.h"
#include "LoopbackAddresses.h"
#include "PastPage.h"
#include "PlantTables.h"
#include "ScratchText.h"
#include "TestSupport.h"
#include "Unit11.h"
#include "Unit8.h"
#include "ViewImages.h"
#include "ViewTable.h"

namespace {
// Nothing answers there; the tests stop the cycle.
constexpr const char* kNoLogger = Loopback("ArchiveWindowTest", "logger nobody serves");
const QDate kDay20(2024, 6, 20), kDay21(2024, 6, 21);

// Returns the renderer's exit code, or -1 when it does not finish within 60 s or crashes, so a
// test that expects 1 cannot take a crash for an orderly failure. On a timeout err stays as it
// was.
int Render(const QStringList& args, QString* err = nullptr) {
  QProcess p;
  p.start(QStringLiteral(QUORVAN_BIN_DIR "/quorvan-render"), args);
  if (!p.waitForFinished(60000)) return -1;
  if (err) *err = QString::fromUtf8(p.readAllStandardError());
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// View 3 is read from view-03.png. The format is converted because QImage's comparison also
// compares formats; callers convert the other picture likewise. A missing file gives a null image,
// which equals no drawn page.
QImage Png(const QString& dir, int viewId) {
  return QImage(QDir(dir).filePath(QString::asprintf("view-%02d.png", viewId))).convertToFormat(QImage::Format_RGB32);
}

// Fixture with an archive of two days and a real main window, from whose menu handler the archive
// window is opened. Texts reported by event handlers are collected in errors, so a test can demand
// that there were none. Both hooks it replaces are global and are put back after each test.
class ArchiveWindowTest : public PlantTest {
 protected:
  // Both files have to be in place before OpenArchiveWindow builds the main window, which takes
  // the logger's address from one and the archive's path from MonitorOptions. The address file has
  // a relative name and lands in the temporary folder because dir, a member, is constructed before
  // SetUp runs.
  void SetUp() override {
    PlantTest::SetUp();
    DisplaySettings = DisplaySettingsRecord{};
    WriteFile(kAddressFileName, QByteArray(kNoLogger) + "\r\n");
    ReportHandlerError = [this](const QString& text) { errors.push_back(text); };
    ArchiveDirectly(archive, June2024(20, 18, 40));
    ArchiveDirectly(archive, June2024(21, 13, 0));
  }
  // The window goes first, while the hook that records errors is still installed. That hook
  // captures this fixture and must not outlive it.
  void TearDown() override {
    window.reset();
    ReportHandlerError = defaultReport_;
    RunFileDialog = defaultDialog_;
    PlantTest::TearDown();
  }

  // Waits until view 1 is current before stopping Timer2, so the main window has got through its
  // start. After that the live side changes only by what a test does to it.
  ArchiveWindow& OpenArchiveWindow() {
    window = std::make_unique<TStart>(MonitorOptions{archive, kDefaultPlant});
    window->show();
    EXPECT_TRUE(QTest::qWaitFor([] { return ViewId == 1; }, 30000));
    window->Timer2->stop();
    window->Archiv1Click();
    Settle(*window->ArchiveForm);
    return *window->ArchiveForm;
  }

  // The window reads the archive in the background: waits for its answers.
  static void Settle(ArchiveWindow& w) {
    EXPECT_TRUE(QTest::qWaitFor([&w] { return w.Reading() == 0; }, 30000));
  }

  // Reads the day straight from the archive, without the window, to give the tests an independent
  // source for the expected page. On failure it records the error and returns an empty image, so
  // the test goes on to a failing comparison instead of reading an empty optional.
  PlantDataImage RebuiltDay(const QDate& day) const {
    QString error;
    const auto store = ArchiveStore::Open(archive, true, &error);
    EXPECT_TRUE(store) << error.toStdString();
    const std::optional<PlantDataImage> image = store ? store->RebuildDay(kDefaultPlant, day, &error) : std::nullopt;
    EXPECT_TRUE(image) << error.toStdString();
    return image.value_or(PlantDataImage{});
  }

  static void Choose(ArchiveWindow& w, const QDate& day, int viewId) {
    w.Calendar->setSelectedDate(day);
    // The page is looked up by the view id stored with the entry, not by its position in the list.
    w.PageChoice->setCurrentIndex(w.PageChoice->findData(viewId));
    Settle(w);
  }

  // Declared before archive, whose initialiser uses it; members are initialised in the order of
  // declaration.
  TempCurrentDir dir;
  QString archive = dir.Path("quorvan-archive.sqlite");
  std::unique_ptr<TStart> window;
  std::vector<QString> errors;

 private:
  // Copied while the fixture is constructed, before SetUp or a test replaces the hooks.
  std::function<void(const QString&)> defaultReport_ = ReportHandlerError;
  std::function<QString(QFileDialog&)> defaultDialog_ = RunFileDialog;
};

TEST_F(ArchiveWindowTest, OpensOnTheNewestDayAndMarksTheDaysWithData) {
  ArchiveWindow& w = OpenArchiveWindow();
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.isWindow());
  EXPECT_EQ(w.Calendar->selectedDate(), kDay21);
  EXPECT_EQ(w.Calendar->monthShown(), 6);

  // The pages as in the "Anlagendaten" menu, in its order.
  ASSERT_EQ(w.PageChoice->count(), 11);
  // Entries are compared one by one with the menu's actions, so text, view id and order all have
  // to agree.
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(w.PageChoice->itemText(i), window->Ansicht1->actions()[i]->text());
    EXPECT_EQ(w.PageChoice->itemData(i).toInt(), window->Ansicht1->actions()[i]->data().toInt());
  }

  // The two sequences kept three days of ten-minute samples each: the 18th to
  // the 21st have pages; the daily energies alone draw none.
  const auto marked = [&w](const QDate& day) { return w.Calendar->dateTextFormat(day).fontWeight() == QFont::Bold; };
  for (const int day : {18, 19, 20, 21}) EXPECT_TRUE(marked(QDate(2024, 6, day))) << day;
  for (const int day : {1, 17, 22, 30}) EXPECT_FALSE(marked(QDate(2024, 6, day))) << day;
  // Each month shown is marked anew.
  w.Calendar->setCurrentPage(2024, 5);
  Settle(w);
  EXPECT_FALSE(marked(QDate(2024, 6, 21)));  // beyond what May shows
  EXPECT_FALSE(marked(QDate(2024, 5, 30)));
  w.Calendar->setCurrentPage(2024, 6);
  Settle(w);
  EXPECT_TRUE(marked(QDate(2024, 6, 21)));

  // A day without data draws nothing and says so.
  w.Calendar->setSelectedDate(QDate(2024, 6, 25));
  Settle(w);
  EXPECT_TRUE(w.Page().isNull());
  EXPECT_TRUE(w.Message->text().contains("25.06.2024")) << w.Message->text().toStdString();
  EXPECT_TRUE(errors.empty());
}

// The renderer writes all views of a day in one run, then the window is stepped through the same
// views. Both read the same archive by separate ways, so the pictures have to agree pixel by
// pixel.
TEST_F(ArchiveWindowTest, EveryPageEqualsTheRenderersPageOfTheSameDay) {
  ArchiveWindow& w = OpenArchiveWindow();
  for (const QDate& day : {kDay20, kDay21}) {
    QTemporaryDir out;
    QString err;
    ASSERT_EQ(Render({"--archive", archive, "--date", day.toString(Qt::ISODate), "--all", "--out-dir", out.path(),
                      "--bitmaps", QUORVAN_ASSET_DIR},
                     &err),
              0)
        << err.toStdString();
    for (const ViewEntry& view : AllViews()) {
      SCOPED_TRACE(day.toString(Qt::ISODate).toStdString() + " view " + std::to_string(view.viewId));
      Choose(w, day, view.viewId);
      ASSERT_FALSE(w.Page().isNull()) << w.Message->text().toStdString();
      EXPECT_EQ(w.Page().convertToFormat(QImage::Format_RGB32), Png(out.path(), view.viewId));
    }
  }
}

// Everything the live pages draw from, as bytes.
QByteArray LiveState() {
  QByteArray bytes;
  // Appends the raw bytes of an object. The result serves only for comparison with another
  // LiveState of the same process.
  const auto add = [&bytes](const void* data, std::size_t size) {
    bytes.append(static_cast<const char*>(data), qsizetype(size));
  };
  add(&PlantData, sizeof PlantData);
  for (const std::uint32_t v : {DayPowerFullScale, MonthEnergyFullScale, YearEnergyFullScale, DayEnergyFullScale,
                                MinuteScale, CounterBarPeak})
    add(&v, sizeof v);
  add(&RatedPowerScale, sizeof RatedPowerScale);
  add(&RecordingStartYear, sizeof RecordingStartYear);
  add(&CounterBarScale, sizeof CounterBarScale);
  add(&CounterPage, sizeof CounterPage);
  add(CounterYearEnergy.data(), sizeof CounterYearEnergy);
  bytes.append(QByteArray::fromStdString(ScratchText));
  for (const TImage* image : {&Image1, &Image12, &Image3, &Image4, &Image5, &Image9, &Image6, &Image11, &Image8}) {
    bytes.append(reinterpret_cast<const char*>(image->Bitmap.constBits()), image->Bitmap.sizeInBytes());
    // The pen position counts as state too: a line drawn on from a moved pen would start somewhere
    // else.
    const int pen[2] = {image->Canvas.PenX(), image->Canvas.PenY()};
    add(pen, sizeof pen);
  }
  return bytes;
}

TEST_F(ArchiveWindowTest, UsingItLeavesEverythingTheLivePagesDrawFromAsItWas) {
  ArchiveWindow& w = OpenArchiveWindow();
  // A live plant unlike the archived one, every live page drawn, a page of 25..48.
  FillRandomWords(11);
  // Word 38 of block 5 is the rated power in tenths of a kWp, so 77 means 7.7 kWp. It is set after
  // the random fill, which would overwrite it, and before the scales are derived from it.
  PlantData.SetWord(5, 38, 77);
  DeriveChartScales();
  for (const ViewEntry& view : AllViews()) view.draw();
  CounterPage = 24;
  window->CounterBoxes[4]->setChecked(true);  // switches to the live minute course
  // Taken after the last change to the live side, so a later difference can only come from what is
  // done with the archive window.
  const QByteArray before = LiveState();
  // Compared by address below: the same set of controls has to be in force afterwards, not merely
  // an equal one.
  const CounterControls* controls = &Controls();

  // Answers at once with a path, so the export runs without a dialog waiting for input.
  RunFileDialog = [&](QFileDialog&) { return dir.Path("export.csv"); };
  // 25 June has no data, so the case in which no page can be drawn is exercised as well.
  for (const QDate& day : {kDay20, kDay21, QDate(2024, 6, 25)})
    for (const ViewEntry& view : AllViews()) {
      Choose(w, day, view.viewId);
      if (w.MoreCounters->isVisible()) w.MoreCounters->click();
    }
  w.Export->click();
  Settle(w);
  w.Refresh();
  Settle(w);

  EXPECT_EQ(LiveState(), before);
  EXPECT_EQ(&Controls(), controls);
  EXPECT_TRUE(window->Image11->isVisible());
  // k counts counters from 1, the boxes count from 0. Only counter 1, which this test never
  // touches, and counter 5, ticked above as CounterBoxes[4], may be on.
  for (int k = 1; k <= kCounters; ++k) EXPECT_EQ(window->CounterBoxes[std::size_t(k - 1)]->isChecked(), k == 1 || k == 5);
  EXPECT_TRUE(errors.empty());
}

TEST_F(ArchiveWindowTest, MinuteCourseShowsTheCountersTickedInTheMainWindow) {
  ArchiveWindow& w = OpenArchiveWindow();
  window->CounterBoxes[1]->setChecked(true);
  Choose(w, kDay21, 9);
  std::array<bool, kCounters> ticked{};
  // Counter 1 is already ticked in the main window and counter 2 was ticked above as
  // CounterBoxes[1]; the expected page is drawn with just these two.
  ticked[0] = ticked[1] = true;
  EXPECT_EQ(w.Page(), DrawPastPage(RebuiltDay(kDay21), 9, 0, ticked).picture);
}

TEST_F(ArchiveWindowTest, MoreCountersShowsCounters25To48OfALargerPlant) {
  // Archived before the window opens. The larger plant exists only on the 22nd, so the 21st still
  // serves as the day on which one page is enough.
  ArchiveDirectly(archive, June2024(22, 10, 0), PlantConfig{30, 60.0, true, 5});
  ArchiveWindow& w = OpenArchiveWindow();
  Choose(w, kDay21, 10);  // 14 counters: one page
  EXPECT_TRUE(w.MoreCounters->isHidden());
  // Sets the first element only; the others are value-initialised to false.
  const std::array<bool, kCounters> ticked{true};
  for (const int viewId : {10, 11, 12}) {
    SCOPED_TRACE(viewId);
    Choose(w, QDate(2024, 6, 22), viewId);
    ASSERT_FALSE(w.MoreCounters->isHidden());
    // The first click moves on by 24 counters, hence the offset 24 in the expected page, and the
    // second returns to offset 0.
    w.MoreCounters->click();
    EXPECT_EQ(w.Page(), DrawPastPage(RebuiltDay(QDate(2024, 6, 22)), viewId, 24, ticked).picture);
    w.MoreCounters->click();
    EXPECT_EQ(w.Page(), DrawPastPage(RebuiltDay(QDate(2024, 6, 22)), viewId, 0, ticked).picture);
  }
}

// One entry of the window's record list with the query and file name it should lead to. The cases
// stand in the order of that list, since their index is also used to select the entry.
struct ExportCase {
  const char* caption;
  ArchiveRecord record;
  // True for the whole calendar year of the selected day, false for that day alone.
  bool wholeYear;
  const char* suggested;
};

// Each exported file is compared with CsvOf run directly on the archive with the matching query,
// byte for byte.
TEST_F(ArchiveWindowTest, ExportWritesTheChosenRecordOfTheDayOrItsYear) {
  ArchiveWindow& w = OpenArchiveWindow();
  w.Calendar->setSelectedDate(kDay20);
  Settle(w);
  const ExportCase cases[] = {
      {"Tageserträge des Jahres", ArchiveRecord::Days, true, "days-2024.csv"},
      {"Monatserträge des Jahres", ArchiveRecord::Months, true, "months-2024.csv"},
      {"Zehn-Minuten-Werte des Tages", ArchiveRecord::Samples, false, "samples-2024-06-20.csv"},
      {"Wechselrichter des Tages", ArchiveRecord::Inverters, false, "inverters-2024-06-20.csv"},
      {"Einzelleistungen des Tages", ArchiveRecord::Minutes, false, "minutes-2024-06-20.csv"},
      {"Abfragezyklen des Tages", ArchiveRecord::Cycles, false, "cycles-2024-06-20.csv"},
  };
  ASSERT_EQ(w.RecordChoice->count(), 6);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const ExportCase& c = cases[i];
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(w.RecordChoice->itemText(int(i)), QString::fromUtf8(c.caption));
    w.RecordChoice->setCurrentIndex(int(i));
    QString offered;
    const QString path = dir.Path(QString::fromUtf8(c.suggested));
    // Plays the user: notes the name the dialog proposes, then returns the path to write. It
    // captures variables of this pass by reference, so it must not be called later; the next pass,
    // or the line after the loop, replaces it.
    RunFileDialog = [&](QFileDialog& dialog) {
      offered = dialog.selectedFiles().value(0);
      return path;
    };
    w.Export->click();
    Settle(w);
    EXPECT_TRUE(offered.endsWith(QString::fromUtf8(c.suggested))) << offered.toStdString();
    CsvQuery query;
    query.record = c.record;
    if (c.wholeYear) {
      query.from = QDate(2024, 1, 1);
      query.to = QDate(2024, 12, 31);
    } else {
      query.date = kDay20;
    }
    const std::string expected = CsvOf(archive, query);
    // More than one line end means at least one row besides the header; two equal files with
    // nothing but a header would prove little.
    EXPECT_GT(std::count(expected.begin(), expected.end(), '\n'), 1);
    EXPECT_EQ(ReadFile(path).toStdString(), expected);
  }

  // Cancelled: nothing written. A file that cannot be written: said so.
  RunFileDialog = [](QFileDialog&) { return QString(); };
  // The loop's last case wrote this file and left cycles selected. It is removed so that its
  // absence shows that cancelling wrote nothing.
  QFile::remove(dir.Path("cycles-2024-06-20.csv"));
  w.Export->click();
  Settle(w);
  EXPECT_FALSE(QFile::exists(dir.Path("cycles-2024-06-20.csv")));
  // The folder does not exist, so the file cannot be created, and the message has to name the
  // path.
  RunFileDialog = [&](QFileDialog&) { return dir.Path("no/such/folder/x.csv"); };
  w.Export->click();
  Settle(w);
  EXPECT_TRUE(w.Message->text().contains("no/such/folder/x.csv")) << w.Message->text().toStdString();
}

TEST_F(ArchiveWindowTest, AMissingArchiveIsNamedAndReadOnceItExists) {
  // SetUp has already written the archive; it has to go before the window opens.
  QFile::remove(archive);
  ArchiveWindow& w = OpenArchiveWindow();
  EXPECT_TRUE(w.Page().isNull());
  EXPECT_FALSE(w.Message->text().isEmpty());
  EXPECT_FALSE(QFile::exists(archive));  // a reader creates nothing
  ArchiveDirectly(archive, June2024(21, 13, 0));
  // Calling the menu handler again is enough to have the new file read; the main window is not
  // rebuilt.
  window->Archiv1Click();
  Settle(w);
  Choose(w, kDay21, 1);
  EXPECT_FALSE(w.Page().isNull()) << w.Message->text().toStdString();
}

// A database server that accepts and never answers: the window's thread goes
// on handling events while the reader waits for it.
TEST_F(ArchiveWindowTest, ASilentDatabaseServerNeverHoldsTheWindow) {
  QTcpServer silent;
  // Port 0 lets the system pick a free port, so serverPort gives a usable number only after listen
  // has succeeded.
  ASSERT_TRUE(silent.listen(QHostAddress(Loopback("ArchiveWindowTest", "silent database")), 0));
  const QString url = QStringLiteral("postgresql://quorvan@%1:%2/archive").arg(silent.serverAddress().toString()).arg(silent.serverPort());
  ArchiveWindow w(url, kDefaultPlant, {{1, QStringLiteral("Bild 1")}});
  w.Refresh();
  // A read has to be pending here, otherwise the check below would say nothing about waiting.
  ASSERT_GT(w.Reading(), 0);
  bool handled = false;
  int readingThen = 0;
  // A zero timer fires only once control is back in the event loop, here inside qWaitFor. The
  // number of open reads is noted at that moment, because it could change before the check.
  QTimer::singleShot(0, [&] {
    handled = true;
    readingThen = w.Reading();
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return handled; }, 30000));
  EXPECT_GT(readingThen, 0);  // the read had not ended when the event was handled
  silent.close();
}

// ---- quorvan-render --archive

class RenderArchiveTest : public PlantTest {
 protected:
  QTemporaryDir dir;
  QString archive = dir.filePath("a.sqlite");
};

TEST_F(RenderArchiveTest, PagesOfAnArchivedEveningEqualThePagesOfTheImageItWasWrittenFrom) {
  const LoggerTime evening = June2024(21, 23, 50);
  ArchiveDirectly(archive, evening);
  // The expected pages are drawn from the image itself and never pass through the archive, so a
  // value lost in writing or rebuilding shows as a different picture.
  const PlantDataImage original = SimulatedImage(evening);
  QString err;
  ASSERT_EQ(Render({"--archive", archive, "--date", "2024-06-21", "--all", "--out-dir", dir.path(), "--bitmaps",
                    QUORVAN_ASSET_DIR},
                   &err),
            0)
      << err.toStdString();
  std::array<bool, kCounters> ticked{};
  // The renderer is told nothing about counters; the expected pages have counter 1 alone ticked.
  ticked[0] = true;
  for (const ViewEntry& view : AllViews()) {
    SCOPED_TRACE(view.viewId);
    EXPECT_EQ(DrawPastPage(original, view.viewId, 0, ticked).picture.convertToFormat(QImage::Format_RGB32),
              Png(dir.path(), view.viewId));
  }
}

TEST_F(RenderArchiveTest, ArchiveFaultsExitWithStatus1AndTheReason) {
  ArchiveDirectly(archive, June2024(21, 13, 0));
  WriteFile(dir.filePath("text.sqlite"), "no database\n");
  struct Case {
    QStringList args;
    const char* reason;
  };
  // In turn: no such file, a file that is no database, a plant the archive does not hold, and a
  // day without data. The error text has to name the culprit each time.
  for (const Case& c : {Case{{"--archive", dir.filePath("missing.sqlite"), "--date", "2024-06-21"}, "missing.sqlite"},
                        Case{{"--archive", dir.filePath("text.sqlite"), "--date", "2024-06-21"}, "text.sqlite"},
                        Case{{"--archive", archive, "--date", "2024-06-21", "--plant", "other"}, "other"},
                        Case{{"--archive", archive, "--date", "2024-06-25"}, "2024-06-25"}}) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    QString err;
    // Exactly 1 is demanded, which keeps an orderly failure apart from the -1 that Render returns
    // for a crash or timeout.
    EXPECT_EQ(Render(c.args + QStringList{"--view", "1", "--out", dir.filePath("x.png")}, &err), 1);
    EXPECT_TRUE(err.contains(c.reason)) << err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("x.png")));
  }
  EXPECT_FALSE(QFile::exists(dir.filePath("missing.sqlite")));
}

// Data options apply in the order snapshot, archive, logger, set.
TEST_F(RenderArchiveTest, WordsSetOnTheCommandLineWinOverTheArchive) {
  ArchiveDirectly(archive, June2024(21, 13, 0));
  QString err;
  // --set stands first on purpose of the check: applied in the order given, it would be
  // overwritten by the archive. Word 16 of block 2 is the logger's hour, so the archived 13:00 has
  // to appear as 09:00.
  ASSERT_EQ(Render({"--set", "2:16=9", "--archive", archive, "--date", "2024-06-21", "--view", "1", "--out",
                    dir.filePath("d.png"), "--trace", dir.filePath("t.jsonl")},
                   &err),
            0)
      << err.toStdString();
  EXPECT_TRUE(ReadFile(dir.filePath("t.jsonl")).contains(R"("text":"09:00")"));
}
}  // namespace
