// The form of the main window: where each control sits, how it looks, the
// menus, and building it all; the handlers are in B_START.cpp.

#include "B_START.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "AcquisitionSchedule.h"
#include "AcquisitionState.h"
#include "ArchiveWriter.h"
#include "BitmapFolder.h"
#include "ChartPage.h"
#include "ChartScales.h"
#include "ConnectionPanel.h"
#include "LocalFiles.h"
#include "ArchiveReader.h"
#include "WindowProblems.h"
#include "PerformanceWindow.h"
#include "PlantData.h"
#include "StartWindowParts.h"
#include "UdpExchange.h"
#include "Unit11.h"
#include "ViewImages.h"

namespace {

// Places in pixels: left, top, width, height (0 x 0: the control's own size).
struct Place {
  int left, top, width, height;
};

constexpr int kClientWidth = 792;
constexpr int kClientHeight = 632;
constexpr int kFormFontHeight = 14;  // "MS Sans Serif", character height

constexpr Place kEdit1{136, 570, 425, 24};
constexpr Place kLabel2{8, 574, 0, 0};
constexpr Place kEdit2{632, 1, 152, 24};
constexpr Place kLabel1{550, 5, 0, 0};
constexpr Place kPanel1{136, 120, 465, 206};
constexpr Place kLabel3{96, 19, 0, 0};     // on Panel1
constexpr Place kLabel4{16, 80, 0, 0};     // on Panel1
constexpr Place kCheckBox1{144, 64, 281, 17};  // on Panel1
constexpr Place kButton1{224, 136, 75, 25};  // on Panel1
constexpr Place kResumeBox{310, 140, 0, 0};  // on Panel1, beside Button1
constexpr Place kPanel2{16, 41, 305, 152};   // on Panel1, never shown; its height places Panel3
constexpr Place kTXT_ServerIP{305, 136, 184, 24};
constexpr Place kButton2{495, 137, 75, 25};
constexpr Place kPanel3{16, 464, 241, 169};
constexpr Place kConnectionPanel{8, 28, 776, 536};
constexpr Place kLabel5{25, 24, 0, 0};    // on Panel3
constexpr Place kLabel6{64, 54, 0, 0};    // on Panel3
constexpr Place kBevel1{10, 0, 223, 100};  // on Panel3
constexpr Place kButton3{342, 464, 115, 25};

constexpr int kStatusFontHeight = 15;
constexpr int kStatusCaptionFontHeight = 13;
constexpr int kErrorFontHeight = 11;
constexpr int kInfoFontHeight = 19;

// Counter check boxes: three rows of 16.
constexpr int kCounterColumns = 16;
constexpr int kCounterBoxLeft = 8;
constexpr int kCounterBoxTop = 48;
constexpr int kCounterColumnPitch = 39;
constexpr int kCounterRowPitch = 18;
constexpr int kCounterBoxWidth = 33;
constexpr int kCounterBoxHeight = 12;
constexpr int kCounterFontHeight = 11;

constexpr int kCycleTimerMs = 1000;
constexpr int kStartTimerMs = 10;
constexpr int kBlockTimerMs = 600;

constexpr const char* kConnectionErrorText =
    "Kein Netzwerkanschluß oder die Quorvant IP-Adresse stimmt nicht!";

// The height is in pixels, like the places above, so text and controls keep their proportions
// whatever the screen's DPI. The style hint steers the choice of a fallback when the family cannot
// be found.
QFont FormFont(int height) {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(height);
  return font;
}

void Place_(QWidget* widget, const Place& place) {
  // Only the width decides: with 0 the height is ignored and the control takes the size its
  // content asks for. Its text and font must therefore be set before this call, or the size is
  // computed for the wrong content.
  if (place.width > 0) {
    widget->setGeometry(place.left, place.top, place.width, place.height);
  } else {
    widget->adjustSize();
    widget->move(place.left, place.top);
  }
}

void SetBackground(QWidget* widget, TColor color) {
  // Changes a copy of the widget's own palette, so colors set earlier for other roles survive.
  QPalette palette = widget->palette();
  palette.setColor(widget->backgroundRole(), QColor::fromRgb(ResolveColor(color)));
  widget->setPalette(palette);
  // A plain child widget lets its parent show through; without this flag the background color
  // would have no effect.
  widget->setAutoFillBackground(true);
}

void SetTextColor(QWidget* widget, QPalette::ColorRole role, TColor color) {
  QPalette palette = widget->palette();
  palette.setColor(role, QColor::fromRgb(ResolveColor(color)));
  widget->setPalette(palette);
}

QLabel* MakeLabel(QWidget* parent, const char* text, const Place& place, int fontHeight = 0) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  // The font comes before Place_, which measures the label when the place has no size of its own.
  // A fontHeight of 0 leaves the inherited form font.
  if (fontHeight) label->setFont(FormFont(fontHeight));
  Place_(label, place);
  return label;
}

QFrame* MakePanel(QWidget* parent, const Place& place) {
  auto* panel = new QFrame(parent);
  panel->setFrameShape(QFrame::NoFrame);
  Place_(panel, place);
  return panel;
}

}  // namespace

// ---- ImageControl

ImageControl::ImageControl(TImage& image, QWidget* parent) : QWidget(parent), image_(image) {
  // Each image control covers the whole client area; the bitmap's position inside it is worked out
  // at paint time.
  setGeometry(0, 0, kClientWidth, kClientHeight);
}

// The control holds a reference to the image, not a copy, so each paint shows the bitmap as it is
// at that moment. A new bitmap therefore appears with the next repaint.
void ImageControl::paintEvent(QPaintEvent*) {
  if (image_.Bitmap.isNull()) return;
  QPainter painter(this);
  // Centers the bitmap: one 600 pixels wide starts at (792 - 600) / 2 = 96. A larger bitmap gets a
  // negative offset and is cut off on both sides.
  painter.drawImage((width() - image_.Bitmap.width()) / 2, (height() - image_.Bitmap.height()) / 2,
                    image_.Bitmap);
}

// ---- TStart: construction

TStart::TStart(const MonitorOptions& options) : options_(options) {
  // Registered before the controls get their fonts, so a system without "MS Sans Serif" uses
  // Liberation Sans for them.
  QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
  setWindowTitle(QString::fromUtf8(kCaption));
  setFont(FormFont(kFormFontHeight));
  BuildControls();
  BuildMenus();

  // A fixed client area of 792 x 632 below the menu bar, in the middle of the desktop.
  Client->setFixedSize(kClientWidth, kClientHeight);
  // Needs both build steps done: BuildMenus has fixed the height of the menu bar and BuildControls
  // has hidden the status bar. The centering below in turn needs the final window size.
  FitWindowSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));

  // The hooks capture this, so the destructor has to empty them again. They are set before the
  // start timer runs, so the handlers find them in place.
  ConnectionFailedHook = [this] { ConnectionFailedActions(); };
  Schedule.setBlockTimerEnabled = [this](bool on) { SetTimerEnabled(Timer4, on); };
  Schedule.blockSequenceEnded = [this] { ArchiveSequence(); };
  // A failed redraw is reported and the tick goes on, so the next try is a minute later.
  Schedule.deriveScalesAndRefresh = [this] {
    Guarded([this] {
      DeriveChartScales();
      // The scales are derived in either case; only the redraw is left out while
      // ResumeKeepsPanel() holds.
      if (!ResumeKeepsPanel()) RefreshView();
    });
  };
  Schedule.showStatus = [this](const std::string& text) { Edit1->setText(QString::fromStdString(text)); };
  SetControls(this);

  ViewId = 0;
  CounterPage = 0;
  SetProgramFolder(QString::fromStdString(DefaultProgramFolder()));
  CycleSecond = kWaitingForSync;
  ResetChartScales();
  EnsureAddressFile(kAddressFileName);
  // Reset before loading, because a short file leaves the remaining bytes as they are and a file
  // that cannot be opened is created from this record. A first start thus writes ShowStatus 0.
  DisplaySettings = DisplaySettingsRecord{};
  LoadDisplaySettings(kSettingsFileName);
  ApplyDisplaySettings();
  // The box is already connected, so an interval given on the command line runs ResumeBoxClick
  // here; with 0 the box stays unticked and no signal is sent.
  ResumeBox->setChecked(options_.resumeAfterS > 0);
  StartArchive();
  // Started last: its first tick needs the event loop, so the rest of the start-up runs on a fully
  // built window.
  Timer3->start();
}

TStart::~TStart() {
  // The timers stop first, so no tick can run a handler while the hooks and the control pointer
  // are being taken away.
  Timer2->stop();
  Timer3->stop();
  Timer4->stop();
  ResumeTimer->stop();
  // The hooks hold lambdas that capture this and must not be called once the window is gone.
  ConnectionFailedHook = nullptr;
  Schedule = ScheduleHooks{};
  SetControls(nullptr);
}

void TStart::BuildControls() {
  Client = new QWidget(this);
  SetBackground(Client, clWhite);
  setCentralWidget(Client);

  // The images lie under every other control.
  Image1 = new ImageControl(::Image1, Client);
  // With the leading :: the name means the global image; without it, the member control that shows
  // that image.
  Image12 = new ImageControl(::Image12, Client);
  Image3 = new ImageControl(::Image3, Client);
  Image4 = new ImageControl(::Image4, Client);
  Image5 = new ImageControl(::Image5, Client);
  Image6 = new ImageControl(::Image6, Client);
  Image11 = new ImageControl(::Image11, Client);
  Image8 = new ImageControl(::Image8, Client);
  Image9 = new ImageControl(::Image9, Client);
  // Image8 is not in this list, so it is the one image control left unhidden here.
  for (ImageControl* image : {Image1, Image12, Image3, Image4, Image5, Image6, Image11, Image9}) image->hide();

  Edit1 = new QLineEdit(QStringLiteral(" "), Client);
  Edit1->setFont(FormFont(kStatusFontHeight));
  SetTextColor(Edit1, QPalette::Text, clBlue);
  Place_(Edit1, kEdit1);
  Label2 = MakeLabel(Client, "Verbindungsstatus:", kLabel2, kStatusCaptionFontHeight);
  Edit2 = new QLineEdit(Client);
  Edit2->setReadOnly(true);
  Place_(Edit2, kEdit2);
  Label1 = MakeLabel(Client, "IP-Adresse", kLabel1);
  Edit3 = new QLineEdit(Client);
  Edit3->hide();
  ComboBox1 = new QComboBox(Client);
  ComboBox1->hide();

  Panel1 = MakePanel(Client, kPanel1);
  SetBackground(Panel1, clBtnHighlight);
  Panel1->hide();
  Label3 = MakeLabel(Panel1, "IP-Adresse", kLabel3);
  Label4 = MakeLabel(Panel1, kConnectionErrorText, kLabel4, kErrorFontHeight);
  SetTextColor(Label4, QPalette::WindowText, clRed);
  Label4->hide();
  CheckBox1 = new QCheckBox(QStringLiteral("Verbindungsstatus / IP-Adresse anzeigen"), Panel1);
  // Ticked before the signal is connected, so no handler runs. When the settings are applied
  // later, a ShowStatus of 1 changes nothing, while any other value unticks the box and runs
  // CheckBox1Click.
  CheckBox1->setChecked(true);
  Place_(CheckBox1, kCheckBox1);
  Button1 = new QPushButton(QStringLiteral("Weiter"), Panel1);
  Place_(Button1, kButton1);
  ResumeBox = new QCheckBox(QStringLiteral("Automatisch weiter"), Panel1);
  Place_(ResumeBox, kResumeBox);
  Panel2 = MakePanel(Panel1, kPanel2);
  Panel2->hide();

  TXT_ServerIP = new QLineEdit(QStringLiteral(" "), Client);
  Place_(TXT_ServerIP, kTXT_ServerIP);
  TXT_ServerIP->hide();
  Button2 = new QPushButton(QStringLiteral("Speichern"), Client);
  Place_(Button2, kButton2);
  Button2->hide();

  Panel3 = MakePanel(Client, kPanel3);
  SetBackground(Panel3, clCaptionText);
  Panel3->hide();
  Bevel1 = new QFrame(Panel3);
  Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  Place_(Bevel1, kBevel1);
  Label5 = MakeLabel(Panel3, "QuorvanMonitoring", kLabel5, kInfoFontHeight);
  Label6 = MakeLabel(Panel3, "Version 1.0", kLabel6, kInfoFontHeight);

  ConnectionPanel1 = new ConnectionPanel(Client);
  Place_(ConnectionPanel1, kConnectionPanel);
  ConnectionPanel1->hide();

  for (int k = 1; k <= kCounters; ++k) {
    // Counters run from 1, rows and columns from 0. Counter 18 gives row 17 / 16 = 1 and column 17
    // % 16 = 1, so its box sits at left 8 + 39 = 47 and top 48 + 18 = 66.
    const int row = (k - 1) / kCounterColumns, column = (k - 1) % kCounterColumns;
    auto* box = new QCheckBox(QString::asprintf("%02d", k), Client);
    // The names are one ahead of the counters because CheckBox1 is the settings box: counter 1 is
    // "CheckBox2", which is also why its handler is CheckBox2Click.
    box->setObjectName(QStringLiteral("CheckBox%1").arg(k + 1));
    box->setFont(FormFont(kCounterFontHeight));
    box->setGeometry(kCounterBoxLeft + kCounterColumnPitch * column, kCounterBoxTop + kCounterRowPitch * row,
                     kCounterBoxWidth, kCounterBoxHeight);
    SetBackground(box, CounterColor(k));  // the boxes are the minute course's legend
    // Only counter 1 starts ticked. This is set before the connection below, so building the form
    // runs no click handler.
    box->setChecked(k == 1);
    box->setEnabled(CounterBoxEnabled(k));
    box->hide();
    // Like the form's click event, this also runs when the program changes the tick.
    connect(box, &QCheckBox::toggled, this, [this, k] { Guarded([this, k] { k == 1 ? CheckBox2Click() : CheckBox3Click(); }); });
    // The array index is one less than the counter number.
    CounterBoxes[std::size_t(k - 1)] = box;
  }
  Button3 = new QPushButton(QString::fromUtf8("weitere Zähler"), Client);
  Place_(Button3, kButton3);
  Button3->hide();

  connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });
  connect(Button2, &QPushButton::clicked, this, [this] { Guarded([this] { Button2Click(); }); });
  connect(Button3, &QPushButton::clicked, this, [this] { Guarded([this] { Button3Click(); }); });
  // toggled also fires when the program changes the tick, unlike clicked on the buttons, so
  // ApplyDisplaySettings can reach this handler.
  connect(CheckBox1, &QCheckBox::toggled, this, [this] { Guarded([this] { CheckBox1Click(); }); });
  connect(ResumeBox, &QCheckBox::toggled, this, [this] { Guarded([this] { ResumeBoxClick(); }); });

  // The cycle counts seconds of the logger's minute: no coarse timer drift.
  Timer2 = new QTimer(this);
  Timer2->setInterval(kCycleTimerMs);
  // Qt's default coarse timers may be off by about 5 percent, which at one second would add up
  // noticeably within a minute.
  Timer2->setTimerType(Qt::PreciseTimer);
  Timer3 = new QTimer(this);
  Timer3->setInterval(kStartTimerMs);
  Timer4 = new QTimer(this);
  Timer4->setInterval(kBlockTimerMs);
  Timer4->setTimerType(Qt::PreciseTimer);
  ResumeTimer = new QTimer(this);
  // Fires once per start, so each further try needs the timer to be started again.
  ResumeTimer->setSingleShot(true);
  // An interval of 30 seconds becomes 30000 ms; even the longest, 86400 seconds, gives 86400000
  // and fits in an int. Without an interval from the command line the default applies, so the
  // timer is usable when the box is ticked by hand.
  ResumeTimer->setInterval(1000 * (options_.resumeAfterS > 0 ? options_.resumeAfterS : kDefaultResumeS));
  // Guarded matters for the timers as well: Qt does not support exceptions that leave a slot and
  // pass through its event loop.
  connect(ResumeTimer, &QTimer::timeout, this, [this] { Guarded([this] { ResumeTimerTimer(); }); });
  connect(Timer2, &QTimer::timeout, this, [this] { Guarded([this] { Timer2Timer(); }); });
  connect(Timer3, &QTimer::timeout, this, [this] { Guarded([this] { Timer3Timer(); }); });
  connect(Timer4, &QTimer::timeout, this, [this] { Guarded([this] { Timer4Timer(); }); });

  const QString snapshotFilter = QString::fromUtf8(kSnapshotFilter);
  OpenDialog1 = new QFileDialog(this);
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog1->setFileMode(QFileDialog::ExistingFile);
  SaveDialog1 = new QFileDialog(this);
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog1->setFileMode(QFileDialog::AnyFile);
  SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite);
  for (QFileDialog* dialog : {OpenDialog1, SaveDialog1}) {
    dialog->setDefaultSuffix(QString::fromUtf8(kSnapshotSuffix));
    dialog->setNameFilter(snapshotFilter);
  }

  // Archive problems get a line of their own below the pages: the status line
  // is rewritten every second, and the pages stay as they are. The plant's
  // problems follow below it, each in a line of its own.
  auto* lines = new QWidget(statusBar());
  auto* stack = new QVBoxLayout(lines);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  ArchiveProblem = new QLabel(lines);
  SetTextColor(ArchiveProblem, QPalette::WindowText, clRed);
  ProblemLines = new QLabel(lines);
  SetTextColor(ProblemLines, QPalette::WindowText, clRed);
  for (QLabel* label : {ArchiveProblem, ProblemLines}) {
    stack->addWidget(label);
    label->hide();
  }
  // The stretch factor gives the lines the free width of the status bar.
  statusBar()->addWidget(lines, 1);
  statusBar()->setSizeGripEnabled(false);
  // Hidden until there is something to show. FitWindowSize counts its height only while it is not
  // hidden, so it has to be called again after the bar is shown or hidden.
  statusBar()->hide();
}

void TStart::OnAction(QAction* action, void (TStart::*handler)()) {
  // The handler pointer is captured by value, since the parameter is gone by the time the action
  // is triggered.
  connect(action, &QAction::triggered, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
}

void TStart::BuildMenus() {
  QMenuBar* bar = menuBar();
  FileMenu = bar->addMenu(QStringLiteral("Datei"));
  ffnen1 = FileMenu->addAction(QString::fromUtf8("Öffnen"));
  Speichernunter1 = FileMenu->addAction(QStringLiteral("Speichern unter.."));
  Bildspeichern1 = FileMenu->addAction(QStringLiteral("Bild speichern..."));
  AlsPDFspeichern1 = FileMenu->addAction(QStringLiteral("Als PDF speichern..."));
  Archiv1 = FileMenu->addAction(QStringLiteral("Archiv..."));
  // An empty archive target means that no archive is kept, so this entry and the next have nothing
  // to read from.
  Archiv1->setEnabled(!options_.archive.isEmpty());
  Auswertung1 = FileMenu->addAction(QStringLiteral("Auswertung..."));
  Auswertung1->setEnabled(!options_.archive.isEmpty());
  Beenden1 = FileMenu->addAction(QStringLiteral("Beenden"));
  OnAction(ffnen1, &TStart::ffnen1Click);
  OnAction(Speichernunter1, &TStart::Speichernunter1Click);
  OnAction(Bildspeichern1, &TStart::Bildspeichern1Click);
  OnAction(AlsPDFspeichern1, &TStart::AlsPDFspeichern1Click);
  OnAction(Archiv1, &TStart::Archiv1Click);
  OnAction(Auswertung1, &TStart::Auswertung1Click);
  OnAction(Beenden1, &TStart::Beenden1Click);

  // Ties a menu entry to its view: the member that will hold the action, the view's number, the
  // caption and the click handler. Pointers to members let one loop fill the separate action
  // fields.
  struct ViewItem {
    QAction* TStart::*action;
    int viewId;
    const char* caption;
    void (TStart::*handler)();
  };
  // The order here is the order in the menu, not that of the view numbers: 5 stands before 4, and
  // 8 does not occur. The array size must match the number of rows, since a missing row would be
  // filled with null pointers.
  static constexpr std::array<ViewItem, 11> kViewItems{{
      {&TStart::Bild11, 1, "Gesamtleistung", &TStart::Bild11Click},
      {&TStart::Bild21, 2, "KWh-Monatsdaten", &TStart::Bild21Click},
      {&TStart::Bild31, 3, "KWh-Jahresdaten", &TStart::Bild31Click},
      {&TStart::ErtragderAnlage1, 5, "Ertrag der Anlage", &TStart::ErtragderAnlage1Click},
      {&TStart::Bild41, 4, "Jahresenergiebilanz", &TStart::Bild41Click},
      {&TStart::Tagesenergiebilanz1, 6, "Tagesenergiebilanz", &TStart::Tagesenergiebilanz1Click},
      {&TStart::Bild61, 7, "Tageswerte", &TStart::Bild61Click},
      {&TStart::Stundenverlauf1, 9, "Minutenverlauf der Einzelleistungen", &TStart::Stundenverlauf1Click},
      {&TStart::Einzelleistung1, 10, "Aktuelle Tageseinzelleistung", &TStart::Einzelleistung1Click},
      {&TStart::Einzeltagesertrag1, 11, "Aktueller Tageseinzelertrag", &TStart::Einzeltagesertrag1Click},
      {&TStart::Einzeljahresertrag1, 12, "Aktueller Jahreseinzelertrag", &TStart::Einzeljahresertrag1Click},
  }};
  Ansicht1 = bar->addMenu(QStringLiteral("Anlagendaten"));
  for (const ViewItem& item : kViewItems) {
    // Creates the action and stores it in the member the row names, so it has to come before the
    // two uses below.
    this->*item.action = Ansicht1->addAction(QString::fromUtf8(item.caption));
    (this->*item.action)->setData(item.viewId);
    OnAction(this->*item.action, item.handler);
  }

  Optionen1 = bar->addAction(QStringLiteral("Einstellungen"));
  OnAction(Optionen1, &TStart::Optionen1Click);
  // Beside "Einstellungen", which acts on a click itself and so holds no items.
  Verbindung1 = bar->addAction(QStringLiteral("Verbindung"));
  OnAction(Verbindung1, &TStart::Verbindung1Click);

  Hilfe1 = bar->addMenu(QStringLiteral("Hilfe"));
  Info1 = Hilfe1->addAction(QStringLiteral("&Info"));
  OnAction(Info1, &TStart::Info1Click);

  // The bar keeps the height it has with its entries, which start-up reveals.
  bar->setFixedHeight(bar->sizeHint().height());
  // Must follow the fixed height: with its entries hidden the bar would ask for less room, and the
  // window size computed from it would be too small once they appear.
  SetMenusVisible(false);
}

void TStart::SetMenusVisible(bool visible) {
  // A QMenu's own visibility is that of its popup; the entry in the bar is hidden through
  // menuAction().
  for (QAction* entry : {Optionen1, Verbindung1, Hilfe1->menuAction(), Ansicht1->menuAction(), FileMenu->menuAction()})
    entry->setVisible(visible);
}

void TStart::ApplyDisplaySettings() {
  // Exactly 1 shows the line; any other stored value, such as 2, hides it.
  const bool show = DisplaySettings.ShowStatus == 1;
  SetStatusDisplayVisible(show);
  CheckBox1->setChecked(show);  // a change runs CheckBox1Click, which rewrites the file
}

void TStart::FitWindowSize() {
  // isHidden() tells whether the bar was hidden explicitly. isVisible() would also be false for a
  // bar whose window is not yet shown, as during construction.
  const int statusHeight = statusBar()->isHidden() ? 0 : statusBar()->sizeHint().height();
  // With a menu bar of 22 pixels and no status bar the window is 792 x 654, which leaves the
  // client area its full 632.
  setFixedSize(kClientWidth, kClientHeight + menuBar()->height() + statusHeight);
}

void TStart::SetStatusDisplayVisible(bool visible) {
  // The casts give the mixed control types one common type, which the braced list needs.
  for (QWidget* control : {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Label2),
                           static_cast<QWidget*>(Edit2), static_cast<QWidget*>(Label1)})
    control->setVisible(visible);
}

void TStart::SetLoggerAddress(const QString& address) {
  Edit2->setText(address);
  // Compared before the new address is stored. A real change drops the exchange still pending from
  // the old address; setting the same address again leaves it running.
  if (LoggerAddress != address.toStdString()) DropPendingExchange();
  LoggerAddress = address.toStdString();
}

void TStart::SetProgramFolder(const QString& folder) {
  // Edit3 is a hidden field that mirrors the folder, so both are set together here.
  Edit3->setText(folder);
  ProgramFolder = folder.toStdString();
}

