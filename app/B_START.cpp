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
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <stdexcept>

#include "AcquisitionSchedule.h"
#include "AcquisitionState.h"
#include "ArchiveRecords.h"
#include "ArchiveWindow.h"
#include "ArchiveWriter.h"
#include "ChartPage.h"
#include "ChartScales.h"
#include "LinkHealth.h"
#include "ConnectionPanel.h"
#include "LocalFiles.h"
#include "PlantData.h"
#include "PageExport.h"
#include "ArchiveReader.h"
#include "PerformanceQueries.h"
#include "WindowProblems.h"
#include "PerformanceReader.h"
#include "PerformanceWindow.h"
#include "StartWindowParts.h"
#include "UdpExchange.h"
#include "ViewImages.h"
#include "ViewTable.h"
#include "WindowPlacement.h"

int ViewId = 0;

namespace {
constexpr int kCounterPageSize = 24;

bool IsCounterView(int viewId) { return viewId >= 10 && viewId <= 12; }
}  // namespace

std::function<void(const QString&)> ReportHandlerError = [](const QString& text) {
  QMessageBox::critical(QApplication::activeWindow(), QString::fromUtf8(kCaption), text);
};

std::function<QString(QFileDialog&)> RunFileDialog = [](QFileDialog& dialog) {
  return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
};

// ---- Views

void TStart::HideAll() {
  TXT_ServerIP->hide();
  CheckBox1->hide();
  Button2->hide();
  for (QCheckBox* box : CounterBoxes) box->hide();
  Button3->hide();
  for (ImageControl* image : {Image1, Image11, Image3, Image12, Image5, Image4, Image6, Image9, Image8}) image->hide();
  Panel1->hide();
  Panel3->hide();
  ConnectionPanel1->hide();
}

ImageControl* TStart::ImageControlOf(const TImage& image) const {
  for (ImageControl* control : {Image1, Image12, Image3, Image4, Image5, Image6, Image11, Image8, Image9})
    if (&control->Image() == &image) return control;
  return nullptr;
}

void TStart::ShowViewImage(const ViewEntry& view) {
  HideAll();
  ImageControlOf(*view.image)->show();
}

void TStart::DrawViewPage(const ViewEntry& view) {
  // A view not built yet shows its background alone.
  if (view.draw) view.draw();
  else LoadPageBackground(*view.image, view.bitmap);
  ImageControlOf(*view.image)->update();
}

void TStart::ChooseView(int viewId) {
  const ViewEntry* view = FindView(viewId);
  if (!view) return;
  ShowViewImage(*view);
  ViewId = viewId;
  if (IsCounterView(viewId)) CounterPage = 0;
  DrawViewPage(*view);
}

void TStart::RefreshView() {
  if (ViewId == 8) {
    Panel1->show();
    return;
  }
  const ViewEntry* view = FindView(ViewId);
  if (!view) return;
  ShowViewImage(*view);
  DrawViewPage(*view);
}

void TStart::Bild11Click() { ChooseView(1); }
void TStart::Bild21Click() { ChooseView(2); }
void TStart::Bild31Click() { ChooseView(3); }
void TStart::Bild41Click() { ChooseView(4); }
void TStart::ErtragderAnlage1Click() { ChooseView(5); }
void TStart::Tagesenergiebilanz1Click() { ChooseView(6); }
void TStart::Bild61Click() { ChooseView(7); }
void TStart::Stundenverlauf1Click() { ChooseView(9); }
void TStart::Einzelleistung1Click() { ChooseView(10); }
void TStart::Einzeltagesertrag1Click() { ChooseView(11); }
void TStart::Einzeljahresertrag1Click() { ChooseView(12); }
void TStart::CheckBox2Click() { ChooseView(9); }
void TStart::CheckBox3Click() { ChooseView(9); }

void TStart::Button3Click() {
  CounterPage = CounterPage == 0 ? kCounterPageSize : 0;
  HideAll();
  Image8->show();
  if (IsCounterView(ViewId)) DrawViewPage(*FindView(ViewId));
}

bool TStart::CounterTicked(int k) const {
  return k >= 1 && k <= kCounters && CounterBoxes[std::size_t(k - 1)]->isChecked();
}

void TStart::ShowCounterBox(int k) {
  if (k >= 1 && k <= kCounters) CounterBoxes[std::size_t(k - 1)]->show();
}

void TStart::ShowMoreCountersButton() { Button3->show(); }

// ---- Panels

void TStart::Optionen1Click() {
  HideAll();
  Panel1->show();
  Button2->show();
  TXT_ServerIP->show();
  Label4->hide();
  Button1->hide();
  CheckBox1->show();
  ViewId = 8;
}

// "Speichern", "Weiter", "Öffnen" and "Beenden" touch the link or the image:
// they wait behind a pending exchange, in order.
void TStart::Button2Click() {
  const QString address = TXT_ServerIP->text();
  if (address.isEmpty()) return;
  resume_.ByHand();
  ResumeTimer->stop();
  RunOnLink([this, address] {
    Guarded([&] {
      ComboBox1->clear();
      ComboBox1->addItem(address);
      SetLoggerAddress(address);
      WriteAddressList(kAddressFileName, {address.toLocal8Bit().toStdString()});
      SetTimerEnabled(Timer2, true);
      CycleSecond = kWaitingForSync;
    });
  });
}

void TStart::Button1Click() {
  resume_.ByHand();
  ResumeTimer->stop();
  RunOnLink([this] {
    HideAll();
    Image1->show();
    ViewId = 1;
    // A page that cannot be drawn is reported; the acquisition starts all the same.
    Guarded([this] { DrawViewPage(*FindView(1)); });
    RestartCycle();
  });
}

void TStart::RestartCycle() {
  SetTimerEnabled(Timer2, true);
  CycleSecond = 0;
}

// ---- Going on by itself after a connection error

void TStart::ResumeBoxClick() { ApplyResume(resume_.Ticked(ResumeBox->isChecked())); }

void TStart::ResumeTimerTimer() { ApplyResume(resume_.TimerFired()); }

void TStart::ApplyResume(ResumeAction action) {
  switch (action) {
    case ResumeAction::StartTimer: ResumeTimer->start(); return;
    case ResumeAction::StopTimer: ResumeTimer->stop(); return;
    case ResumeAction::StartCycle:
      // Behind a pending exchange like "Weiter"; "Weiter" or unticking meanwhile wins.
      RunOnLink([this] {
        if (resume_.Now() == AutoResume::State::Trying) RestartCycle();
      });
      return;
    case ResumeAction::StopCycle: SetTimerEnabled(Timer2, false); return;
    default: return;
  }
}

bool TStart::ResumeKeepsPanel() {
  const bool panelInFront = !Panel1->isHidden() && !Label4->isHidden();
  const ResumeAction action = resume_.SequenceEnded(LinkHealth.DataBlocksReceived(), panelInFront);
  if (action == ResumeAction::ShowFirstPage) ViewId = 1;  // the refresh then shows it as "Weiter" does
  return action == ResumeAction::KeepPanel;
}

void TStart::CheckBox1Click() {
  const bool checked = CheckBox1->isChecked();
  SetStatusDisplayVisible(checked);
  SaveDisplaySettings(kSettingsFileName, checked);
}

void TStart::Info1Click() {
  HideAll();
  const QRect outer = frameGeometry();
  Panel3->move(outer.width() / 2 - Panel3->width() / 2, outer.height() / 2 - Panel2->height());
  Panel3->show();
}

// The connection panel stays in front over the minute's refresh (its ViewId
// draws nothing) and keeps itself up to date.
void TStart::Verbindung1Click() {
  HideAll();
  ConnectionPanel1->show();
  ViewId = kConnectionPanelViewId;
}

void TStart::ConnectionFailedActions() {
  HideAll();
  TXT_ServerIP->show();
  Panel1->show();
  Button1->show();
  Button2->show();
  SetTimerEnabled(Timer2, false);
  Label4->show();
  CheckBox1->hide();
  for (QCheckBox* box : CounterBoxes) box->hide();
  Button3->hide();
  ApplyResume(resume_.ConnectionFailed());
}

// ---- Files

void TStart::ffnen1Click() {
  const QString path = RunFileDialog(*OpenDialog1);
  if (path.isEmpty()) return;
  RunOnLink([this, path] {
    Guarded([&] {
      if (!OpenSnapshot(path.toLocal8Bit().toStdString())) return;
      SaveDialog1->selectFile(path);
      OpenDialog1->selectFile(QString());
    });
  });
}

void TStart::Speichernunter1Click() {
  const QString path = RunFileDialog(*SaveDialog1);
  if (!path.isEmpty()) SaveSnapshot(path.toLocal8Bit().toStdString());
}

void TStart::Archiv1Click() {
  if (options_.archive.isEmpty()) return;
  if (!ArchiveForm) {
    std::vector<ArchivePageChoice> pages;
    for (QAction* item : Ansicht1->actions()) pages.push_back({item->data().toInt(), item->text()});
    ArchiveForm = new ArchiveWindow(options_.archive, options_.plant, std::move(pages), this);
  }
  ArchiveForm->show();
  ArchiveForm->raise();
  ArchiveForm->activateWindow();
  ArchiveForm->Refresh();
}

// The month of the logger's date; the computer's when the logger gave none.
static std::pair<int, int> LoggerOrTodaysMonth() {
  const QDate logger(int(LoggerYearWord()) + 1900, int(LoggerMonth()), int(LoggerDay()));
  const QDate day = LoggerYearWord() > 0 && logger.isValid() ? logger : QDate::currentDate();
  return {day.year(), day.month()};
}

void TStart::Auswertung1Click() {
  if (options_.archive.isEmpty()) return;
  const bool first = !PerformanceForm;
  if (first) {
    PerformanceForm = new PerformanceWindow(options_.archive, options_.plant, this);
    // Beside the main window, so neither hides the other; its frame as thick as the main window's.
    PerformanceForm->adjustSize();
    const QSize frame = frameGeometry().size() - geometry().size();
    if (const QScreen* shown = screen())
      PerformanceForm->move(PlaceBeside(frameGeometry(), PerformanceForm->size() + frame, shown->availableGeometry()));
  }
  PerformanceForm->show();
  PerformanceForm->raise();
  PerformanceForm->activateWindow();
  if (first) {
    const auto [year, month] = LoggerOrTodaysMonth();
    PerformanceForm->ShowMonth(year, month);
  } else {
    PerformanceForm->Refresh();
  }
}

// A save dialog of its own for each kind of page file (the snapshot dialogs
// keep their folder and filter).
QString TStart::AskPageFile(const char* filter, const char* suffix) {
  QFileDialog dialog(this, QString(), QString(), QString::fromUtf8(filter));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QString::fromUtf8(suffix));
  return RunFileDialog(dialog);
}

void TStart::Bildspeichern1Click() {
  const ViewEntry* view = FindView(ViewId);
  if (!view) throw std::runtime_error("Es wird keine Seite angezeigt.");
  const QString path = AskPageFile("PNG-Bild (*.png)", "png");
  if (!path.isEmpty()) SavePagePng(view->image->Bitmap, path);
}

void TStart::AlsPDFspeichern1Click() {
  const QString path = AskPageFile("PDF-Dokument (*.pdf)", "pdf");
  if (path.isEmpty()) return;
  std::vector<QImage> pages = DrawAllPages();
  // Views 10 to 12 share their picture: the page in front is drawn again.
  if (const ViewEntry* view = FindView(ViewId)) DrawViewPage(*view);
  if (options_.archive.isEmpty()) {
    SavePagesPdf(pages, path);
    return;
  }
  // The performance pages of the month the "Auswertung" window shows, else of
  // the logger's month, read on the reader's thread; the file is written when
  // they come. Without them the live pages are written alone, and it is said.
  PerformanceChoice choice;
  if (PerformanceForm) {
    choice = PerformanceForm->Choice();
  } else {
    const auto [year, month] = LoggerOrTodaysMonth();
    choice = {year, month, std::nullopt};
  }
  if (!performanceReader_) performanceReader_ = std::make_unique<ArchiveReader>(options_.archive, options_.plant);
  ReadPerformancePagesLater(*performanceReader_, choice, [pages, path](std::optional<PerformancePageData> data, QString error) mutable {
    Guarded([&] {
      if (data)
        for (const QImage& page : DrawPerformancePages(*data)) pages.push_back(page);
      SavePagesPdf(pages, path);
      if (!data)
        throw std::runtime_error(
            QStringLiteral("Die Auswertung fehlt im PDF: %1").arg(error).toLocal8Bit().toStdString());
    });
  });
}

void TStart::Beenden1Click() {
  // The serial port of the form is never opened, so there is nothing to close.
  RunOnLink([this] { close(); });
}

// ---- Start-up and timers

void TStart::Timer3Timer() {
  HideAll();
  Timer3->stop();
  SetTimerEnabled(Timer2, true);
  const std::vector<std::string> lines = ReadAddressList(kAddressFileName).value_or(std::vector<std::string>{});
  ComboBox1->clear();
  for (const std::string& line : lines) ComboBox1->addItem(QString::fromLocal8Bit(line));
  SetLoggerAddress(QString::fromLocal8Bit(LoggerAddressOf(lines)));
  TXT_ServerIP->setText(Edit2->text());
  Image1->show();
  ViewId = 1;
  // A page that cannot be drawn is reported; the menus appear all the same,
  // or the program could not be used at all.
  Guarded([this] { DrawViewPage(*FindView(1)); });
  SetMenusVisible(true);
}

void TStart::Timer2Timer() {
  ::Timer2Timer();
  CheckProblems();
}
void TStart::Timer4Timer() { ::Timer4Timer(); }

// ---- Archive

void TStart::StartArchive() {
  // The problem lines show with or without an archive; only an archive records them.
  problems_ = std::make_unique<WindowProblems>(WindowProblems::Clock::now());
  if (options_.archive.isEmpty()) return;
  archiveWriter_ = std::make_unique<ArchiveWriter>(options_.archive, options_.plant);
  connect(archiveWriter_.get(), &ArchiveWriter::problem, this, [this](const QString& text) { ShowArchiveProblem(text); });
  connect(archiveWriter_.get(), &ArchiveWriter::recovered, this, [this] { ShowArchiveProblem(QString()); });
}

void TStart::ArchiveSequence() {
  // The writer works beside the cycle; a fault here is reported and the tick goes on.
  if (!archiveWriter_ && !problems_) return;
  Guarded([this] {
    ArchiveRecords records = RecordsOfSequence(PlantData, LinkHealth.sequenceReceived);
    if (problems_) problems_->Sequence(PlantData, LinkHealth.sequenceReceived, WindowProblems::Clock::now(), records);
    if (archiveWriter_) {
      archiveWriter_->Submit(std::move(records));
      // Yesterday's performance comes from the archive.
      if (problems_)
        if (const auto yesterday = problems_->PerformanceDue()) ReadPlantProblem(*yesterday);
    }
    ShowProblems();
  });
}

void TStart::ReadPlantProblem(const CalendarDate& yesterday) {
  if (!performanceReader_) performanceReader_ = std::make_unique<ArchiveReader>(options_.archive, options_.plant);
  performanceReader_->Query([this, yesterday](ArchiveStore* store, const QString& plant,
                                               QString* error) -> std::function<void()> {
    std::optional<bool> open;
    if (store)
      if (const auto days = PlantProblemDays(*store, plant, yesterday, error)) open = !days->empty() && days->back().open;
    return [this, open] {
      if (!problems_) return;
      // A failed read is tried again after the next sequence.
      open ? problems_->Performance(*open) : problems_->PerformanceFailed();
      ShowProblems();
    };
  });
}

void TStart::CheckProblems() {
  if (!problems_) return;
  ArchiveRecords records;
  records.alerts = problems_->Second(LinkHealth.lastSync, WindowProblems::Clock::now());
  if (!records.alerts.empty() && archiveWriter_) archiveWriter_->Submit(std::move(records));
  ShowProblems();
}

void TStart::ShowProblems() {
  if (!problems_) return;
  const QString text = QString::fromStdString(problems_->Lines(WindowProblems::Clock::now()));
  if (text == ProblemLines->text()) return;
  ProblemLines->setText(text);
  FitStatusLines();
}

void TStart::ShowArchiveProblem(const QString& text) {
  ArchiveProblem->setText(text);
  FitStatusLines();
}

void TStart::FitStatusLines() {
  for (QLabel* label : {ArchiveProblem, ProblemLines}) label->setVisible(!label->text().isEmpty());
  statusBar()->setVisible(!ArchiveProblem->text().isEmpty() || !ProblemLines->text().isEmpty());
  FitWindowSize();
}
