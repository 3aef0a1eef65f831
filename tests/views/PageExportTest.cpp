// Pages out of the window: "Bild speichern..." writes the page in front as a
// PNG with its very pixels, "Als PDF speichern..." all eleven pages into one
// PDF, without disturbing the page in front or the window's controls.

#include "LoopbackAddresses.h"
#include "PageExport.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "AppTestSupport.h"
#include "B_START.h"
#include "LocalFiles.h"
#include "TestSupport.h"
#include "Unit11.h"
#include "ViewImages.h"
#include "ViewTable.h"

namespace {

bool SamePixels(const QImage& a, const QImage& b) {
  return a.size() == b.size() && a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

class PageExportTest : public PlantTest {
 protected:
  void SetUp() override {
    PlantTest::SetUp();
    DisplaySettings = DisplaySettingsRecord{};
    ReportHandlerError = [this](const QString& text) { errors.push_back(text); };
    RunFileDialog = [this](QFileDialog& dialog) {
      dialogs.push_back(dialog.defaultSuffix());
      return chosen;
    };
    WriteFile(kAddressFileName, QByteArray(Loopback("PageExportTest", "logger")) + "\r\n");
    FillRandomWords(11);
    SetWord(5, 37, 30);  // thirty counters: both pages of the per-inverter views
  }
  void TearDown() override {
    window.reset();
    ReportHandlerError = defaultReport_;
    RunFileDialog = defaultDialog_;
    PlantTest::TearDown();
  }

  TStart& Open() {
    window = std::make_unique<TStart>();
    window->show();
    EXPECT_TRUE(QTest::qWaitFor([] { return ViewId == 1; }, 30000));
    window->Timer2->stop();
    return *window;
  }

  TempCurrentDir dir;
  FakeLogger logger;
  QString chosen;
  std::vector<QString> dialogs;  // default suffix of every dialog run
  std::vector<QString> errors;
  std::unique_ptr<TStart> window;

 private:
  std::function<void(const QString&)> defaultReport_ = ReportHandlerError;
  std::function<QString(QFileDialog&)> defaultDialog_ = RunFileDialog;
};

TEST_F(PageExportTest, BildSpeichernWritesThePageInFront) {
  TStart& w = Open();
  for (QAction* view : {w.Bild21, w.Einzeltagesertrag1}) {
    SCOPED_TRACE(view->text().toStdString());
    view->trigger();
    chosen = dir.Path(view->text() + ".png");
    w.Bildspeichern1->trigger();
    const QImage saved(chosen, "PNG");
    ASSERT_FALSE(saved.isNull());
    EXPECT_TRUE(SamePixels(saved, FindView(ViewId)->image->Bitmap));
  }
  EXPECT_EQ(dialogs, (std::vector<QString>{"png", "png"}));
  EXPECT_TRUE(errors.empty());
}

TEST_F(PageExportTest, BildSpeichernCancelledOrWithoutAPageWritesNothing) {
  TStart& w = Open();
  chosen.clear();  // cancelled
  w.Bildspeichern1->trigger();
  EXPECT_TRUE(QDir(dir.Path(".")).entryList({"*.png"}).isEmpty());

  w.Optionen1->trigger();  // the settings panel is no page
  chosen = dir.Path("panel.png");
  w.Bildspeichern1->trigger();
  EXPECT_EQ(dialogs.size(), 1u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_FALSE(QFile::exists(chosen));
}

TEST_F(PageExportTest, AlsPdfSpeichernWritesElevenPagesAndLeavesTheWindowAsItWas) {
  TStart& w = Open();
  w.Einzelleistung1->trigger();  // view 10 in front: its picture is shared with 11 and 12
  w.Button3->click();            // the second page of counters
  const QImage front = ::Image8.Bitmap.copy();
  chosen = dir.Path("bericht.pdf");
  w.AlsPDFspeichern1->trigger();
  EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
  EXPECT_EQ(dialogs, std::vector<QString>{"pdf"});
  EXPECT_EQ(PdfPageCount(chosen), 11);
  EXPECT_TRUE(SamePixels(::Image8.Bitmap, front));
  EXPECT_EQ(ViewId, 10);
  EXPECT_EQ(CounterPage, 24);
  // The minute course was drawn for the PDF, but its check boxes stay hidden.
  for (QCheckBox* box : w.CounterBoxes) EXPECT_TRUE(box->isHidden());
}

TEST_F(PageExportTest, AFileThatCannotBeWrittenIsReported) {
  TStart& w = Open();
  chosen = dir.Path("no-such-folder/page.png");
  w.Bildspeichern1->trigger();
  chosen = dir.Path("no-such-folder/all.pdf");
  w.AlsPDFspeichern1->trigger();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_TRUE(errors[0].contains("page.png")) << errors[0].toStdString();
  EXPECT_TRUE(errors[1].contains("all.pdf")) << errors[1].toStdString();
}

// The minute course draws with the ticks of the controls in use.
TEST_F(PageExportTest, DrawnPagesFollowTheTicksAndLeaveTheControlsAlone) {
  PlainControls().ticked.fill(false);
  PlainControls().ticked[4] = true;
  std::vector<int> drawn;
  QImage course;
  const int views[] = {9, 10};
  DrawPages(views, [&](int id, const QImage& page) {
    drawn.push_back(id);
    if (id == 9) course = page;
  });
  EXPECT_EQ(drawn, (std::vector<int>{9, 10}));
  EXPECT_FALSE(course.isNull());
  EXPECT_EQ(PlainControls().visible, (std::array<bool, kCounters>{}));
  EXPECT_FALSE(PlainControls().moreCountersVisible);
  DrawMinuteCourse();
  EXPECT_TRUE(SamePixels(course, ::Image11.Bitmap));
  EXPECT_EQ(DrawAllPages().size(), 11u);
}

}  // namespace
