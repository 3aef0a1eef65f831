// The main window on the offscreen platform, in a temporary current folder,
// over an in-memory logger: start-up, menus and views, the panels, the
// connection error, the counter page, and errors that escape a handler.

#include "B_START.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "AcquisitionState.h"
#include "AppTestSupport.h"
#include "ChartPage.h"
#include "ChartScales.h"
#include "ConnectionPanel.h"
#include "LocalFiles.h"
#include "LoopbackAddresses.h"
#include "ViewImages.h"
#include "ViewTable.h"
#include "TestSupport.h"

namespace {
// Each test drives a real TStart by hand. Open() lets start-up finish and stops Timer2, after
// which a test sets CycleSecond to the second it needs and calls Timer2Timer() itself. Outcomes
// are read from the globals that the window shares with the drawing code (ViewId, CounterPage,
// LoggerAddress), from the hidden state of the widgets, and from a canvas trace of what was drawn.
// FakeLogger records the requests and can be told to fail or to answer, and errors leaving a
// handler collect in `errors` instead of reaching the user.
constexpr const char* kLoggerAddress = Loopback("MainWindowTest", "logger");

class MainWindowTest : public PlantTest {
 protected:
  void SetUp() override {
    PlantTest::SetUp();
    // The display settings are global, so values left by an earlier test would otherwise show up
    // in the next window.
    DisplaySettings = DisplaySettingsRecord{};
    // The lambda holds `this`, so TearDown() has to put the default reporter back before the
    // fixture goes away.
    ReportHandlerError = [this](const QString& text) { errors.push_back(text); };
    // Must exist before a window is built, as start-up reads it. The first line is the address in
    // use; the second gives ComboBox1 a second entry, whose loss shows that saving rewrites the
    // whole file.
    WriteFile(kAddressFileName, QByteArray(kLoggerAddress) + "\r\nsecond line\r\n");
  }
  void TearDown() override {
    // The window goes first, while the reporter and the fake logger it may still use are in place.
    window.reset();
    ReportHandlerError = defaultReport_;
    PlantTest::TearDown();
  }

  // Builds and shows the window; runs start-up unless told not to.
  TStart& Open(bool runStartUp = true, const MonitorOptions& options = {}) {
    // With `runStartUp` false the window is returned before its start-up timer has run, so a test
    // can look at the bare form or change the program folder first. Such a test has to wait for
    // start-up itself, and Timer2 is then left running.
    window = std::make_unique<TStart>(options);
    window->show();
    if (runStartUp) {
      // EXPECT, not ASSERT: the fatal macros return without a value and do not compile in a
      // function that returns a reference.
      EXPECT_TRUE(QTest::qWaitFor([] { return ViewId == 1; }, 30000));
      // A real tick between setting CycleSecond and calling Timer2Timer() would move the second on
      // and make the checks depend on timing.
      window->Timer2->stop();  // the tests drive the cycle themselves
    }
    return *window;
  }

  // The image controls shown, by their object's drawing.
  std::vector<const TImage*> ShownImages() const {
    std::vector<const TImage*> shown;
    // isHidden() reports a control's own hide flag, so the answer does not depend on whether its
    // parents are on screen. Image8 serves three views (10, 11 and 12), which is why callers check
    // ViewId as well.
    for (ImageControl* c : {window->Image1, window->Image12, window->Image3, window->Image4, window->Image5,
                            window->Image6, window->Image11, window->Image8, window->Image9})
      if (!c->isHidden()) shown.push_back(&c->Image());
    return shown;
  }

  // Keeps the order of loading, so front() is the first bitmap a drawing loads, and comparing the
  // whole list also proves that nothing else was loaded.
  static std::vector<std::string> LoadedBitmaps(const CanvasTrace& trace) {
    std::vector<std::string> files;
    for (const TraceOp& op : OpsOf(trace, "load")) files.push_back(op.file);
    return files;
  }

  // The address and settings files are opened by relative name, so the temporary current folder
  // keeps them apart from real ones.
  TempCurrentDir dir;
  FakeLogger logger;
  std::vector<QString> errors;
  // Declared after the logger and the folder, so it would be destroyed before them even without
  // the reset in TearDown().
  std::unique_ptr<TStart> window;

 private:
  // Initialised while the fixture is constructed, before SetUp() replaces the reporter, so this
  // holds the original.
  std::function<void(const QString&)> defaultReport_ = ReportHandlerError;
};

// ---- Form

TEST_F(MainWindowTest, WindowAndMenus) {
  TStart& w = Open(false);
  EXPECT_EQ(w.windowTitle(), "QuorvanRozaruVarudazing");
  EXPECT_EQ(w.Client->size(), QSize(792, 632));
  EXPECT_EQ(w.minimumSize(), w.maximumSize());  // fixed border

  const QList<QAction*> top = w.menuBar()->actions();
  ASSERT_EQ(top.size(), 5);
  EXPECT_EQ(top[0]->text(), "Datei");
  EXPECT_EQ(top[1]->text(), "Anlagendaten");
  // Compared by pointer: these two entries are plain actions in the bar, not submenus like "Datei"
  // or "Hilfe".
  EXPECT_EQ(top[2], w.Optionen1);
  EXPECT_EQ(top[2]->text(), "Einstellungen");
  EXPECT_EQ(top[3], w.Verbindung1);
  EXPECT_EQ(top[3]->text(), "Verbindung");
  EXPECT_EQ(top[4]->text(), "Hilfe");
  QStringList file, views;
  for (QAction* a : w.FileMenu->actions()) file << a->text();
  for (QAction* a : w.Ansicht1->actions()) views << a->text();
  EXPECT_EQ(file, QStringList({"Öffnen", "Speichern unter..", "Bild speichern...", "Als PDF speichern...", "Archiv...", "Auswertung...", "Beenden"}));
  EXPECT_EQ(views, QStringList({"Gesamtleistung", "KWh-Monatsdaten", "KWh-Jahresdaten", "Ertrag der Anlage",
                                "Jahresenergiebilanz", "Tagesenergiebilanz", "Tageswerte",
                                "Minutenverlauf der Einzelleistungen", "Aktuelle Tageseinzelleistung",
                                "Aktueller Tageseinzelertrag", "Aktueller Jahreseinzelertrag"}));
  EXPECT_EQ(w.Info1->text(), "&Info");
}

TEST_F(MainWindowTest, CounterCheckBoxes) {
  TStart& w = Open(false);
  struct Box {
    int k;
    int left, top;
    TColor color;
    bool enabled;
  };
  // The samples cover a grid of 16 boxes a row, 39 pixels apart across and 18 down, starting at
  // (8, 48). Counter 30 is the 14th box of the second row: left 8 + 13 * 39 = 515, top 48 + 18 =
  // 66. Counters 16, 32 and 48, each the last of its row, are disabled and grey.
  for (const Box& b : {Box{1, 8, 48, clLime, true}, Box{2, 47, 48, clRed, true}, Box{16, 593, 48, clGrayText, false},
                       Box{17, 8, 66, clLime, true}, Box{30, 515, 66, clGradientActiveCaption, true},
                       Box{32, 593, 66, clGrayText, false}, Box{48, 593, 84, clGrayText, false}}) {
    SCOPED_TRACE(b.k);
    QCheckBox* box = w.CounterBoxes[std::size_t(b.k - 1)];
    // The object names run one ahead of the counter numbers, because CheckBox1 is the status
    // switch on the settings panel: counter 1 is "CheckBox2".
    EXPECT_EQ(box->objectName(), QStringLiteral("CheckBox%1").arg(b.k + 1));
    EXPECT_EQ(box->text(), QString::asprintf("%02d", b.k));
    EXPECT_EQ(box->geometry(), QRect(b.left, b.top, 33, 12));
    EXPECT_EQ(box->palette().color(box->backgroundRole()).rgb(), ResolveColor(b.color));
    EXPECT_EQ(box->isEnabled(), b.enabled);
    EXPECT_EQ(box->isChecked(), b.k == 1);
    EXPECT_TRUE(box->isHidden());
  }
  // The window itself must be the registered CounterControls, since other code asks for the ticks
  // through Controls(). CounterTicked() counts from 1, while CounterBoxes is indexed from 0.
  EXPECT_EQ(&Controls(), static_cast<CounterControls*>(&w));
  EXPECT_TRUE(Controls().CounterTicked(1));
  EXPECT_FALSE(Controls().CounterTicked(2));
}

// ---- Start-up

TEST_F(MainWindowTest, StartUp) {
  // No waiting here: the checks down to Edit3 need the state before the start-up timer fires.
  TStart& w = Open(false);
  EXPECT_EQ(ViewId, 0);
  EXPECT_EQ(CycleSecond, kWaitingForSync);
  EXPECT_FALSE(w.FileMenu->menuAction()->isVisible());
  EXPECT_FALSE(w.Ansicht1->menuAction()->isVisible());
  EXPECT_FALSE(w.Optionen1->isVisible());
  EXPECT_FALSE(w.Verbindung1->isVisible());
  EXPECT_FALSE(w.Hilfe1->menuAction()->isVisible());
  EXPECT_FALSE(w.Image8->isHidden());  // shown in the form until start-up hides it
  EXPECT_EQ(w.Edit3->text().toStdString(), ProgramFolder);
  EXPECT_TRUE(w.Edit3->isHidden());

  CanvasTrace trace;
  {
    // Start-up draws from a timer inside qWaitFor's event loop, so the recording has to span the
    // whole wait.
    TraceRecording recording(trace);
    ASSERT_TRUE(QTest::qWaitFor([] { return ViewId == 1; }, 30000));
  }
  EXPECT_TRUE(w.FileMenu->menuAction()->isVisible());
  EXPECT_TRUE(w.Ansicht1->menuAction()->isVisible());
  EXPECT_TRUE(w.Optionen1->isVisible());
  EXPECT_TRUE(w.Verbindung1->isVisible());
  EXPECT_TRUE(w.Hilfe1->menuAction()->isVisible());
  EXPECT_FALSE(w.Timer3->isActive());
  // Can be checked only because Open(false) did not stop Timer2.
  EXPECT_TRUE(w.Timer2->isActive());
  EXPECT_EQ(ShownImages(), std::vector<const TImage*>{&::Image1});
  EXPECT_EQ(w.Edit2->text(), kLoggerAddress);
  EXPECT_EQ(LoggerAddress, kLoggerAddress);
  EXPECT_EQ(w.TXT_ServerIP->text(), kLoggerAddress);
  // One entry for each of the two lines in the address file.
  EXPECT_EQ(w.ComboBox1->count(), 2);
  ASSERT_FALSE(OpsOf(trace, "load").empty());
  EXPECT_EQ(LoadedBitmaps(trace).front(), "b1.bmp");
  EXPECT_NE(TextAt(trace, 8, 375), nullptr);  // the day curve's time stamp

  // The one-second cycle asks the logger at that address for block 1.
  w.Timer2->stop();
  // Timer2 ran during the wait above and may already have sent requests; clearing them leaves just
  // the one from the tick below.
  logger.requested.clear();
  w.Timer2Timer();
  EXPECT_EQ(logger.requested, std::vector<int>{1});
  EXPECT_EQ(logger.hosts.back(), kLoggerAddress);
  EXPECT_EQ(w.Edit1->text(), "  ---------    System wartet PC Synchronisierung");
}

TEST_F(MainWindowTest, AddressFileWithoutALineStartsWithTheDefaultAddress) {
  // Replaces the fixture's file before start-up reads it. An empty file is no error: the default
  // address is used and the menus still appear.
  WriteFile(kAddressFileName, "");
  TStart& w = Open();
  EXPECT_EQ(w.Edit2->text(), kDefaultDeviceAddress);
  EXPECT_EQ(LoggerAddress, kDefaultDeviceAddress);
  EXPECT_TRUE(w.Ansicht1->menuAction()->isVisible());
}

// ---- Views

struct MenuCase {
  // A pointer to member, so the table names an action and the window under test supplies it
  // through `w.*c.item`.
  QAction* TStart::*item;
  int viewId;
  TImage* image;
};

TEST_F(MainWindowTest, EachMenuItemShowsAndDrawsItsView) {
  TStart& w = Open();
  // `::Image1` and its like are the global drawings, not the window's controls of the same name.
  // View 8 is absent because it is the settings panel, and image numbers do not follow view
  // numbers: view 6 draws on Image9, view 7 on Image6.
  const MenuCase cases[] = {
      {&TStart::Bild11, 1, &::Image1},           {&TStart::Bild21, 2, &::Image12},
      {&TStart::Bild31, 3, &::Image3},           {&TStart::Bild41, 4, &::Image4},
      {&TStart::ErtragderAnlage1, 5, &::Image5}, {&TStart::Tagesenergiebilanz1, 6, &::Image9},
      {&TStart::Bild61, 7, &::Image6},           {&TStart::Stundenverlauf1, 9, &::Image11},
      {&TStart::Einzelleistung1, 10, &::Image8}, {&TStart::Einzeltagesertrag1, 11, &::Image8},
      {&TStart::Einzeljahresertrag1, 12, &::Image8},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.viewId);
    w.Optionen1->trigger();  // something else in front first
    // Starts on the second counter page so that a reset can be seen: views 10 to 12 must go back
    // to page 0, the others must leave 24 alone.
    CounterPage = 24;
    const CanvasTrace trace = TraceOf([&] { (w.*c.item)->trigger(); });
    EXPECT_EQ(ViewId, c.viewId);
    EXPECT_EQ(ShownImages(), std::vector<const TImage*>{c.image});
    EXPECT_TRUE(w.Panel1->isHidden());
    EXPECT_EQ(CounterPage, c.viewId >= 10 ? 0 : 24);
    ASSERT_FALSE(OpsOf(trace, "load").empty());
    // Only the first load is compared with the view table, as a page may load further bitmaps
    // after its background.
    EXPECT_EQ(LoadedBitmaps(trace).front(), FindView(c.viewId)->bitmap);
    EXPECT_FALSE(c.image->Bitmap.isNull());
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(MainWindowTest, CounterCheckBoxShowsTheMinuteCourseFromAnyView) {
  TStart& w = Open();
  w.Bild21->trigger();
  // Index 4 is counter 5. The click both ticks the counter and switches from view 2 to view 9.
  w.CounterBoxes[4]->click();
  EXPECT_EQ(ViewId, 9);
  EXPECT_EQ(ShownImages(), std::vector<const TImage*>{&::Image11});
  EXPECT_TRUE(Controls().CounterTicked(5));
  // click() does nothing on a disabled button, so neither the tick nor the view can change this
  // way.
  w.CounterBoxes[15]->click();  // "16" is disabled
  EXPECT_FALSE(Controls().CounterTicked(16));
}

TEST_F(MainWindowTest, RefreshRedrawsTheCurrentViewButNotTheSettingsPanel) {
  TStart& w = Open();
  w.Bild31->trigger();
  // Hides the image first; otherwise it would count as shown even if RefreshView() did nothing.
  w.HideAll();
  CanvasTrace trace = TraceOf([&] { w.RefreshView(); });
  EXPECT_EQ(ShownImages(), std::vector<const TImage*>{&::Image3});
  EXPECT_EQ(LoadedBitmaps(trace), std::vector<std::string>{"b1.bmp"});

  w.Optionen1->trigger();
  EXPECT_EQ(ViewId, 8);
  w.HideAll();
  // With view 8 current the refresh brings back the bare panel and draws nothing, so the trace
  // stays empty.
  trace = TraceOf([&] { w.RefreshView(); });
  EXPECT_FALSE(w.Panel1->isHidden());
  EXPECT_TRUE(w.TXT_ServerIP->isHidden());  // nothing else is shown again
  EXPECT_TRUE(ShownImages().empty());
  EXPECT_TRUE(trace.ops.empty());

  // The same through the cycle's second 28.
  CycleSecond = 28;
  w.Timer2Timer();
  EXPECT_FALSE(w.Panel1->isHidden());
  EXPECT_TRUE(ShownImages().empty());
}

TEST_F(MainWindowTest, InfoPanelIsCentredAndReplacedByTheNextRefresh) {
  TStart& w = Open();
  w.Bild21->trigger();
  w.Info1->trigger();
  const QRect outer = w.frameGeometry();
  EXPECT_FALSE(w.Panel3->isHidden());
  // Centred on the outer frame, borders included, with integer division: an outer width of 800
  // gives 400 - 120 = 280 for the left edge.
  EXPECT_EQ(w.Panel3->pos(), QPoint(outer.width() / 2 - 241 / 2, outer.height() / 2 - 152));
  EXPECT_TRUE(ShownImages().empty());
  // The info panel has no view number of its own. ViewId still names the view beneath, which is
  // how the next refresh finds its way back to Image12.
  EXPECT_EQ(ViewId, 2);
  EXPECT_EQ(w.Label5->text(), "QuorvanMonitoring");
  EXPECT_EQ(w.Label6->text(), "Version 1.0");

  w.RefreshView();
  EXPECT_TRUE(w.Panel3->isHidden());
  EXPECT_EQ(ShownImages(), std::vector<const TImage*>{&::Image12});
}

// The connection panel stays in front over the minute's refresh; a view or
// another panel replaces it.
TEST_F(MainWindowTest, ConnectionPanelStaysOverTheRefresh) {
  TStart& w = Open();
  w.Verbindung1->trigger();
  EXPECT_FALSE(w.ConnectionPanel1->isHidden());
  EXPECT_TRUE(ShownImages().empty());
  // Unlike the info panel, this one takes a view number of its own, which lets RefreshView()
  // recognise it and leave it in front.
  EXPECT_EQ(ViewId, kConnectionPanelViewId);
  w.RefreshView();
  EXPECT_FALSE(w.ConnectionPanel1->isHidden());
  EXPECT_TRUE(ShownImages().empty());
  w.Bild31->trigger();
  EXPECT_TRUE(w.ConnectionPanel1->isHidden());
  EXPECT_EQ(ShownImages(), std::vector<const TImage*>{&::Image3});
  w.Verbindung1->trigger();
  w.Optionen1->trigger();
  EXPECT_TRUE(w.ConnectionPanel1->isHidden());
  EXPECT_FALSE(w.Panel1->isHidden());
}

// ---- Settings panel

TEST_F(MainWindowTest, SettingsPanel) {
  TStart& w = Open();
  w.Optionen1->trigger();
  EXPECT_EQ(ViewId, 8);
  // The casts give the braced list a single element type; with mixed widget pointers it could not
  // be deduced.
  for (QWidget* shown : {static_cast<QWidget*>(w.Panel1), static_cast<QWidget*>(w.Button2),
                         static_cast<QWidget*>(w.TXT_ServerIP), static_cast<QWidget*>(w.CheckBox1)})
    EXPECT_FALSE(shown->isHidden());
  // The red text and "Weiter" share Panel1 but belong to the connection error, so opening the
  // panel from the menu must keep them hidden.
  EXPECT_TRUE(w.Label4->isHidden());
  EXPECT_TRUE(w.Button1->isHidden());
  EXPECT_TRUE(ShownImages().empty());
}

TEST_F(MainWindowTest, SpeichernWithAnEmptyEntryDoesNothing) {
  TStart& w = Open();
  w.Optionen1->trigger();
  // Any second other than kWaitingForSync will do: had the empty entry been accepted, the wait for
  // synchronisation would have replaced it.
  CycleSecond = 12;
  w.TXT_ServerIP->clear();
  w.Button2->click();
  EXPECT_EQ(w.Edit2->text(), kLoggerAddress);
  EXPECT_EQ(ReadFile(kAddressFileName), QByteArray(kLoggerAddress) + "\r\nsecond line\r\n");
  EXPECT_EQ(CycleSecond, 12);
  EXPECT_FALSE(w.Timer2->isActive());
}

TEST_F(MainWindowTest, SpeichernStoresTheAddressAndWaitsForSynchronisation) {
  TStart& w = Open();
  w.Optionen1->trigger();
  CycleSecond = 12;
  w.TXT_ServerIP->setText("logger.local");
  w.Button2->click();
  EXPECT_EQ(w.Edit2->text(), "logger.local");
  EXPECT_EQ(LoggerAddress, "logger.local");
  // The file is rewritten with the new address alone, so the second line is gone and ComboBox1
  // drops from two entries to one.
  EXPECT_EQ(ReadFile(kAddressFileName), "logger.local\r\n");
  EXPECT_EQ(w.ComboBox1->count(), 1);
  EXPECT_EQ(CycleSecond, kWaitingForSync);
  EXPECT_TRUE(w.Timer2->isActive());
  EXPECT_FALSE(w.Panel1->isHidden());  // the panel stays

  // Saving started Timer2 again; it is stopped so that the next tick is the one made by hand,
  // which must already go to the new host.
  w.Timer2->stop();
  w.Timer2Timer();
  EXPECT_EQ(logger.hosts.back(), "logger.local");
  EXPECT_EQ(w.Edit1->text(), "  ---------    System wartet PC Synchronisierung");
}

TEST_F(MainWindowTest, ConnectionErrorShowsThePanelWithTheRedText) {
  TStart& w = Open();
  w.Stundenverlauf1->trigger();
  // Open() left Timer2 stopped, so it has to run here for the check that the error stops it to
  // mean anything.
  w.Timer2->start();
  logger.failSend = true;
  // In this state a tick sends the request for block 1, which is the send that fails.
  CycleSecond = kWaitingForSync;
  w.Timer2Timer();

  EXPECT_TRUE(ShownImages().empty());
  for (QWidget* shown : {static_cast<QWidget*>(w.Panel1), static_cast<QWidget*>(w.TXT_ServerIP),
                         static_cast<QWidget*>(w.Button1), static_cast<QWidget*>(w.Button2),
                         static_cast<QWidget*>(w.Label4)})
    EXPECT_FALSE(shown->isHidden());
  EXPECT_EQ(w.Label4->text(), "Kein Netzwerkanschluß oder die Quorvant IP-Adresse stimmt nicht!");
  EXPECT_EQ(w.Label4->palette().color(QPalette::WindowText), QColor(Qt::red));
  EXPECT_TRUE(w.CheckBox1->isHidden());
  EXPECT_TRUE(w.Button3->isHidden());
  for (QCheckBox* box : w.CounterBoxes) EXPECT_TRUE(box->isHidden());
  EXPECT_FALSE(w.Timer2->isActive());
  // The error panel covers the view without replacing it; ViewId changes only when "Weiter" is
  // pressed.
  EXPECT_EQ(ViewId, 9);
  EXPECT_TRUE(errors.empty());  // shown in the window, not in a message box

  // "Weiter" draws the day curve and starts a cycle at second 0, same address.
  logger.failSend = false;
  const CanvasTrace trace = TraceOf([&] { w.Button1->click(); });
  EXPECT_EQ(ViewId, 1);
  EXPECT_EQ(ShownImages(), std::vector<const TImage*>{&::Image1});
  EXPECT_TRUE(w.Panel1->isHidden());
  EXPECT_TRUE(w.Timer2->isActive());
  // "Weiter" begins at second 0 and not at kWaitingForSync, unlike saving an address, which waits
  // for synchronisation again.
  EXPECT_EQ(CycleSecond, 0);
  EXPECT_EQ(w.Edit2->text(), kLoggerAddress);
  ASSERT_FALSE(OpsOf(trace, "load").empty());
  EXPECT_EQ(LoadedBitmaps(trace).front(), "b1.bmp");
}

// "Automatisch weiter": each try runs the cycle behind the panel; a try that
// fails again schedules the next, a silent one keeps the panel, the first
// sequence with data shows what "Weiter" shows.
TEST_F(MainWindowTest, TickedBoxTriesAgainBehindThePanelUntilASequenceComes) {
  MonitorOptions options;
  // One second keeps the test short. Setting it also ticks the box from the start; with default
  // options it is unticked and the interval is 60000 ms.
  options.resumeAfterS = 1;
  TStart& w = Open(true, options);
  EXPECT_TRUE(w.ResumeBox->isChecked());
  EXPECT_EQ(w.ResumeTimer->interval(), 1000);
  // A child's geometry() is relative to its parent, so it is compared with the panel's rect() and
  // not with the panel's own geometry().
  EXPECT_TRUE(w.Panel1->rect().contains(w.ResumeBox->geometry()));
  EXPECT_FALSE(w.ResumeBox->geometry().intersects(w.Button1->geometry()));
  w.Stundenverlauf1->trigger();
  const auto panelInFront = [&] {
    return !w.Panel1->isHidden() && !w.Label4->isHidden() && !w.ResumeBox->isHidden() && ShownImages().empty();
  };
  const auto failNow = [&] {
    w.Timer2->start();
    logger.failSend = true;
    CycleSecond = kWaitingForSync;
    w.Timer2Timer();
  };
  // One block sequence of the cycle, driven by hand: second 4, block 2, second 28.
  const auto sequence = [&] {
    // Each new try starts Timer2 again, so it is stopped before the seconds are set by hand.
    w.Timer2->stop();
    CycleSecond = 4;
    w.Timer2Timer();
    // Timer4 steps through the blocks; with it stopped, the single call below is the only step
    // taken.
    w.Timer4->stop();
    w.Timer4Timer();
    CycleSecond = 28;
    w.Timer2Timer();
  };
  failNow();
  ASSERT_TRUE(panelInFront());
  EXPECT_FALSE(w.Timer2->isActive());
  EXPECT_TRUE(w.ResumeTimer->isActive());

  // The interval passes: the cycle starts from second 0 behind the panel.
  bool cycleStarted = false;
  // Qt calls slots in the order they were connected, so this one runs after the window's own and
  // finds Timer2 already started. It stops Timer2 at once, before a tick can move CycleSecond away
  // from 0.
  QObject::connect(w.ResumeTimer, &QTimer::timeout, &w, [&] {
    cycleStarted = w.Timer2->isActive();
    w.Timer2->stop();
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return cycleStarted; }, 30000));
  EXPECT_EQ(CycleSecond, 0);
  EXPECT_TRUE(panelInFront());

  sequence();  // the send fails again
  EXPECT_TRUE(panelInFront());
  EXPECT_FALSE(w.Timer2->isActive());
  EXPECT_TRUE(w.ResumeTimer->isActive());

  logger.failSend = false;
  // Calls the handler directly instead of waiting out another interval; the timer is stopped so
  // that it cannot fire a second time.
  w.ResumeTimer->stop();
  w.ResumeTimerTimer();
  sequence();  // nothing answers
  EXPECT_TRUE(panelInFront());
  // A sequence that sends without error but brings no data is not a success: the panel stays and
  // the view beneath is still 9.
  EXPECT_EQ(ViewId, 9);

  logger.answerData = true;
  const CanvasTrace trace = TraceOf(sequence);
  // The first data leads to view 1, just as "Weiter" does, and not back to view 9, which was open
  // when the connection failed.
  EXPECT_EQ(ViewId, 1);
  EXPECT_EQ(ShownImages(), std::vector<const TImage*>{&::Image1});
  EXPECT_TRUE(w.Panel1->isHidden());
  ASSERT_FALSE(OpsOf(trace, "load").empty());
  EXPECT_EQ(LoadedBitmaps(trace).front(), "b1.bmp");
  EXPECT_TRUE(errors.empty());
}

TEST_F(MainWindowTest, UntickingStopsTheTriesAndWeiterStillGoesOnAtOnce) {
  TStart& w = Open();
  EXPECT_FALSE(w.ResumeBox->isChecked());
  EXPECT_EQ(w.ResumeTimer->interval(), 60000);
  w.Optionen1->trigger();
  EXPECT_FALSE(w.ResumeBox->isHidden());
  const QByteArray settings = ReadFile(kSettingsFileName);
  w.ResumeBox->click();
  EXPECT_EQ(ReadFile(kSettingsFileName), settings);  // kept for the session only
  EXPECT_FALSE(w.ResumeTimer->isActive());  // nothing to resume yet

  w.Timer2->start();
  logger.failSend = true;
  CycleSecond = kWaitingForSync;
  w.Timer2Timer();
  // The box was ticked before the failure, so the failure itself starts the countdown. While the
  // panel stands, each further click stops or starts it at once.
  EXPECT_TRUE(w.ResumeTimer->isActive());
  w.ResumeBox->click();
  EXPECT_FALSE(w.ResumeTimer->isActive());
  w.ResumeBox->click();
  EXPECT_TRUE(w.ResumeTimer->isActive());

  logger.failSend = false;
  w.Button1->click();
  // Going on by hand must cancel the pending try, or it would set the running cycle back to second
  // 0 later.
  EXPECT_FALSE(w.ResumeTimer->isActive());
  EXPECT_EQ(ViewId, 1);
  EXPECT_TRUE(w.Timer2->isActive());
  EXPECT_EQ(CycleSecond, 0);
}

TEST_F(MainWindowTest, CheckBox1SwitchesTheStatusDisplayAndRewritesTheSettings) {
  // The length is given because the zero bytes would otherwise end the string after one character.
  // The 16 bytes added next all differ, so one lost or moved in a rewrite would show.
  QByteArray settings("\x01\0\0\0", 4);
  for (int i = 0; i < 16; ++i) settings.append(char(0x40 + i));
  WriteFile(kSettingsFileName, settings);
  TStart& w = Open();
  w.Optionen1->trigger();
  ASSERT_TRUE(w.CheckBox1->isChecked());

  w.CheckBox1->click();
  for (QWidget* control : {static_cast<QWidget*>(w.Edit1), static_cast<QWidget*>(w.Label2),
                           static_cast<QWidget*>(w.Edit2), static_cast<QWidget*>(w.Label1)})
    EXPECT_TRUE(control->isHidden());
  QByteArray expected = settings;
  // Only the first byte may change; the rest of the file has to come through the rewrite
  // untouched, and ticking again must give back the very same bytes.
  expected[0] = 0;
  EXPECT_EQ(ReadFile(kSettingsFileName), expected);

  w.CheckBox1->click();
  EXPECT_FALSE(w.Edit1->isHidden());
  EXPECT_FALSE(w.Edit2->isHidden());
  EXPECT_EQ(ReadFile(kSettingsFileName), settings);
}

// ---- Per-counter views

TEST_F(MainWindowTest, WeitereZaehlerPageSurvivesARefreshAndTheMenuResetsIt) {
  TStart& w = Open();
  w.Einzelleistung1->trigger();
  EXPECT_EQ(CounterPage, 0);
  EXPECT_EQ(w.Button3->text(), "weitere Zähler");

  // The button toggles between pages 0 and 24, so every second click returns to the start.
  CanvasTrace trace = TraceOf([&] { w.Button3->click(); });
  EXPECT_EQ(CounterPage, 24);
  EXPECT_EQ(ShownImages(), std::vector<const TImage*>{&::Image8});
  EXPECT_EQ(LoadedBitmaps(trace), std::vector<std::string>{"b1.bmp"});

  CycleSecond = 28;
  w.Timer2Timer();
  EXPECT_EQ(CounterPage, 24);
  EXPECT_EQ(ViewId, 10);

  w.Button3->click();
  EXPECT_EQ(CounterPage, 0);
  // Back to page 24 first, so that the reset by the menu item below can be seen.
  w.Button3->click();
  w.Einzeljahresertrag1->trigger();
  EXPECT_EQ(CounterPage, 0);

  // Outside the per-counter views the button only switches the page.
  w.Bild21->trigger();
  // The page is 0 here: the menu item above reset it and view 2 leaves it alone. The click moves
  // it to 24 without drawing anything.
  trace = TraceOf([&] { w.Button3->click(); });
  EXPECT_EQ(CounterPage, 24);
  EXPECT_TRUE(trace.ops.empty());
  EXPECT_EQ(ShownImages(), std::vector<const TImage*>{&::Image8});
}

// ---- Errors that escape a handler

TEST_F(MainWindowTest, MissingBitmapIsReportedAndTheProgramGoesOn) {
  TStart& w = Open();
  QTemporaryDir empty;
  // Changed only after start-up, which still found its bitmaps. The closing slash is part of the
  // value, as the folder is stored exactly as given.
  w.SetProgramFolder(empty.path() + "/");
  EXPECT_EQ(ProgramFolder, (empty.path() + "/").toStdString());

  w.Bild21->trigger();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].contains("b1.bmp")) << errors[0].toStdString();
  // The view is switched even though its drawing failed, so the refresh below tries the same page
  // again and adds a second error.
  EXPECT_EQ(ViewId, 2);

  // The second-28 refresh reports it too, and the cycle counts on.
  CycleSecond = 28;
  w.Timer2Timer();
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(CycleSecond, 29);
  EXPECT_EQ(w.Edit1->text(), "  29 Sekunden    Datenauswertung");

  w.SetProgramFolder(QString::fromUtf8(QUORVAN_ASSET_DIR) + "/");
  w.Bild31->trigger();
  // Still two: with the assets back, the next view draws without a report.
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_FALSE(::Image3.Bitmap.isNull());
}

TEST_F(MainWindowTest, MissingBitmapAtStartUpStillShowsTheMenusAndPolls) {
  // The folder must be emptied before the start-up timer fires, so the window is opened without
  // waiting.
  TStart& w = Open(false);
  QTemporaryDir empty;
  w.SetProgramFolder(empty.path() + "/");
  // Waits for a menu entry and not for ViewId, because the menus are what a failed first drawing
  // might hold back.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Optionen1->isVisible(); }, 30000));
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(ViewId, 1);
  EXPECT_TRUE(w.Timer2->isActive());
  EXPECT_TRUE(w.FileMenu->menuAction()->isVisible());
}

TEST_F(MainWindowTest, WeiterRestartsTheCycleEvenWhenThePageCannotBeDrawn) {
  TStart& w = Open();
  QTemporaryDir empty;
  w.SetProgramFolder(empty.path() + "/");
  w.Timer2->stop();
  // A second other than 0, so that the restart is visible.
  CycleSecond = 17;
  // Called directly, as no error panel is open. The failed drawing is reported once, yet the timer
  // start and the reset to second 0 must still happen.
  w.Button1Click();
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_TRUE(w.Timer2->isActive());
  EXPECT_EQ(CycleSecond, 0);
}

TEST_F(MainWindowTest, BeendenClosesTheWindow) {
  TStart& w = Open();
  ASSERT_TRUE(w.isVisible());
  w.Beenden1->trigger();
  // Closing only hides the window; the fixture still owns the object, so `w` may be read here.
  EXPECT_FALSE(w.isVisible());
}
}  // namespace
