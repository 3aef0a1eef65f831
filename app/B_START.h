#pragma once
// The main window TStart: one image control per view stacked on the client
// area, the status line and address field, the settings and info panels, the
// 48 counter check boxes of the minute course, the menus and the timers of the
// minute cycle. Handlers keep the names of the form (Bild11Click, Timer2Timer).

#include <QMainWindow>
#include <QString>
#include <array>
#include <functional>
#include <memory>

#include "AutoResume.h"
#include "Calendar.h"
#include "Canvas.h"
#include "CounterControls.h"
#include "MonitorOptions.h"
#include "Translations.h"

class ArchiveWindow;
class ArchiveReader;
class PerformanceWindow;
class ArchiveWriter;
class WindowProblems;
class QAction;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class ConnectionPanel;
struct ViewEntry;

// The view in front: 1..7 and 9..12 a view, 8 the settings panel, 13 the
// connection panel, 0 before start-up has run.
extern int ViewId;
inline constexpr int kConnectionPanelViewId = 13;

// Shows the text of an error that escaped a handler; a standard error message
// box unless replaced (tests replace it so nothing blocks).
extern std::function<void(const QString&)> ReportHandlerError;
// Runs a file dialog (snapshots, exports) and returns the chosen file, empty when the user
// cancels; replaceable like ReportHandlerError.
extern std::function<QString(QFileDialog&)> RunFileDialog;

// An image control: shows the picture of one of the views' drawings, centred.
class ImageControl final : public QWidget {
 public:
  ImageControl(TImage& image, QWidget* parent);
  TImage& Image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TImage& image_;
};

class TStart final : public QMainWindow, public CounterControls {
 public:
  // Archives every block sequence when options.archive names an archive.
  explicit TStart(const MonitorOptions& options = {});
  ~TStart() override;
  TStart(const TStart&) = delete;
  TStart& operator=(const TStart&) = delete;

  // Views and panels.
  void HideAll();
  void RefreshView();

  // Menu handlers.
  void ffnen1Click();
  void Speichernunter1Click();
  void Bildspeichern1Click();     // the page in front as a PNG file
  void AlsPDFspeichern1Click();   // every page into one PDF, with an archive also the performance pages
  void Beenden1Click();
  void Archiv1Click();  // "Archiv...": the window of past days
  void Auswertung1Click();  // "Auswertung...": the window of the plant's performance
  void Bild11Click();
  void Bild21Click();
  void Bild31Click();
  void Bild41Click();
  void ErtragderAnlage1Click();
  void Tagesenergiebilanz1Click();
  void Bild61Click();
  void Stundenverlauf1Click();
  void Einzelleistung1Click();
  void Einzeltagesertrag1Click();
  void Einzeljahresertrag1Click();
  void Optionen1Click();
  void Info1Click();
  void Verbindung1Click();

  // Control and timer handlers.
  void Button1Click();  // "Weiter"
  void Button2Click();  // "Speichern"
  void Button3Click();  // "weitere Zähler"
  void CheckBox1Click();
  void ResumeBoxClick();    // "Automatisch weiter"
  void ResumeTimerTimer();  // the next try after a connection error
  void CheckBox2Click();
  void CheckBox3Click();
  void Timer2Timer();
  void Timer3Timer();
  void Timer4Timer();
  void ConnectionFailedActions();

  // The address field Edit2 and the logger address of every exchange, together.
  void SetLoggerAddress(const QString& address);
  // Edit3 and the folder the pages read their bitmaps from, together.
  void SetProgramFolder(const QString& folder);

  // CounterControls over the check boxes CheckBox2..CheckBox49 and Button3.
  bool CounterTicked(int k) const override;
  void ShowCounterBox(int k) override;
  void ShowMoreCountersButton() override;

  // The image control showing a drawing.
  ImageControl* ImageControlOf(const TImage& image) const;

  // Controls, by the names of the form.
  QWidget* Client;
  ImageControl *Image1, *Image12, *Image3, *Image4, *Image5, *Image6, *Image11, *Image8, *Image9;
  QLineEdit *Edit1, *Edit2, *Edit3, *TXT_ServerIP;
  QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6;
  QComboBox* ComboBox1;  // its items are the address list
  QFrame *Panel1, *Panel2, *Panel3, *Bevel1;
  ConnectionPanel* ConnectionPanel1;  // "Verbindung": the link's health
  QCheckBox* CheckBox1;
  // "Automatisch weiter" beside "Weiter": kept for the session, never written to a file.
  QCheckBox* ResumeBox;
  std::array<QCheckBox*, kCounters> CounterBoxes;  // CheckBox2 (counter 1) .. CheckBox49 (counter 48)
  QPushButton *Button1, *Button2, *Button3;
  QTimer *Timer2, *Timer3, *Timer4;
  QTimer* ResumeTimer;  // single shot, the resume interval
  QFileDialog *OpenDialog1, *SaveDialog1;
  QMenu *FileMenu, *Ansicht1, *Hilfe1;
  QAction *ffnen1, *Speichernunter1, *Bildspeichern1, *AlsPDFspeichern1, *Archiv1, *Auswertung1, *Beenden1;
  // Below the client area while the archive cannot be written, hidden otherwise.
  QLabel* ArchiveProblem;
  // Below it, with an archive, the plant's open problems in German, one a line; hidden while there is none.
  QLabel* ProblemLines;
  ArchiveWindow* ArchiveForm = nullptr;  // made on the first "Archiv..."
  PerformanceWindow* PerformanceForm = nullptr;  // made on the first "Auswertung..."
  QAction *Bild11, *Bild21, *Bild31, *ErtragderAnlage1, *Bild41, *Tagesenergiebilanz1, *Bild61,
      *Stundenverlauf1, *Einzelleistung1, *Einzeltagesertrag1, *Einzeljahresertrag1;
  QAction *Optionen1, *Verbindung1, *Info1;

 private:
  void BuildControls();
  void BuildMenus();
  void ApplyDisplaySettings();
  void ChooseView(int viewId);
  void ShowViewImage(const ViewEntry& view);
  QString AskPageFile(const char* filter, const char* suffix);
  void DrawViewPage(const ViewEntry& view);
  void SetStatusDisplayVisible(bool visible);
  void SetMenusVisible(bool visible);
  void OnAction(QAction* action, void (TStart::*handler)());
  void FitWindowSize();
  void StartArchive();
  void ArchiveSequence();
  void ShowArchiveProblem(const QString& text);
  // The plant's problem flags on the one-second tick; their changes archived.
  void CheckProblems();
  void ShowProblems();
  // Whether the plant was below its expectation after `yesterday`, read off the window's thread.
  void ReadPlantProblem(const CalendarDate& yesterday);
  void FitStatusLines();
  // The minute cycle from second 0, as "Weiter" starts it.
  void RestartCycle();
  void ApplyResume(ResumeAction action);
  // Whether the second-28 refresh leaves the connection error's panel in front.
  bool ResumeKeepsPanel();

  MonitorOptions options_;
  AutoResume resume_;
  std::unique_ptr<ArchiveWriter> archiveWriter_;
  std::unique_ptr<ArchiveReader> performanceReader_;  // the PDF export's performance pages
  std::unique_ptr<WindowProblems> problems_;  // recorded with an archive only
};
