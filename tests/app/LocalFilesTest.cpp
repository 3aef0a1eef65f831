// The address file, the display settings record and snapshots: exact bytes,
// the first start in an empty folder, and what opening a snapshot may change.

#include "LocalFiles.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "AppTestSupport.h"
#include "B_START.h"
#include "ChartScales.h"
#include "PlantData.h"
#include "Snapshot.h"
#include "TestSupport.h"

namespace {
// Checks the address file, the settings record and snapshots down to their bytes. A test that
// touches files first creates a TempCurrentDir, so relative names resolve in a folder of its own,
// and writes its input before constructing TStart, which reads or creates the address and settings
// files. Settings, plant data and chart scales are globals; SetUp resets the settings so that
// bytes read by one test do not reach the next one's file. Snapshot tests use a different random
// seed for the saved and the live plant, which tells loaded words from untouched ones.
class LocalFilesTest : public PlantTest {
 protected:
  void SetUp() override {
    PlantTest::SetUp();
    DisplaySettings = DisplaySettingsRecord{};
  }
  // The hook is global, and those set by the tests capture a local folder object that no longer
  // exists here.
  void TearDown() override {
    RunFileDialog = defaultDialog_;
    PlantTest::TearDown();
  }

  static std::string Path(const TempCurrentDir& dir, const char* name) {
    return dir.Path(QString::fromUtf8(name)).toStdString();
  }
  static QByteArray SettingsBytes(std::initializer_list<int> bytes) {
    QByteArray out;
    for (const int b : bytes) out.append(char(b));
    return out;
  }
  // Bytes 4..19 of a settings file: 16 recognisable reserved bytes.
  static QByteArray Reserved() {
    QByteArray out;
    // The values run from 0xA0 to 0xAF, all different and none zero, so a byte that is cleared or
    // moved shows up.
    for (int i = 0; i < 16; ++i) out.append(char(0xA0 + i));
    return out;
  }
  // Uses isHidden because the window itself is never shown here, and isVisible would be false for
  // every child. It is not the opposite of StatusDisplayHidden: with only some of the four widgets
  // hidden, both return false.
  static bool StatusDisplayShown(const TStart& window) {
    return !window.Edit1->isHidden() && !window.Edit2->isHidden() && !window.Label1->isHidden() &&
           !window.Label2->isHidden();
  }
  static bool StatusDisplayHidden(const TStart& window) {
    return window.Edit1->isHidden() && window.Edit2->isHidden() && window.Label1->isHidden() &&
           window.Label2->isHidden();
  }

  FakeLogger logger;  // no window of these tests reaches the network

 private:
  std::function<QString(QFileDialog&)> defaultDialog_ = RunFileDialog;
};

// ---- Start-up

TEST_F(LocalFilesTest, FirstStartInAnEmptyFolderCreatesBothFiles) {
  TempCurrentDir dir;
  TStart window;
  EXPECT_EQ(ReadFile(kAddressFileName), QByteArray(kDefaultDeviceAddress) + "\r\n");
  // Four bytes of ShowStatus and sixteen reserved ones, all zero for a fresh record.
  EXPECT_EQ(ReadFile(kSettingsFileName), QByteArray(20, '\0'));
  EXPECT_TRUE(StatusDisplayHidden(window));
  EXPECT_FALSE(window.CheckBox1->isChecked());
}

TEST_F(LocalFilesTest, DefaultDeviceAddressStaysOnThisMachine) {
  EXPECT_STREQ(kDefaultDeviceAddress, "127.0.0.1");
}

TEST_F(LocalFilesTest, ShowStatusOtherThan1HidesAndRewritesOnlyTheFirstField) {
  TempCurrentDir dir;
  // 5 is neither 0 nor 1: it counts as hidden and is normalised to 0 in the file, while the
  // reserved bytes have to survive the rewrite.
  WriteFile(kSettingsFileName, SettingsBytes({5, 0, 0, 0}) + Reserved());
  TStart window;
  EXPECT_TRUE(StatusDisplayHidden(window));
  EXPECT_EQ(ReadFile(kSettingsFileName), SettingsBytes({0, 0, 0, 0}) + Reserved());
}

TEST_F(LocalFilesTest, ShowStatus1ShowsAndLeavesTheFileUntouched) {
  TempCurrentDir dir;
  // A short file: any rewrite would make it 20 bytes long.
  WriteFile(kSettingsFileName, SettingsBytes({1, 0, 0, 0}));
  TStart window;
  EXPECT_TRUE(StatusDisplayShown(window));
  EXPECT_TRUE(window.CheckBox1->isChecked());
  EXPECT_EQ(ReadFile(kSettingsFileName), SettingsBytes({1, 0, 0, 0}));
}

TEST_F(LocalFilesTest, ExistingAddressFileIsKept) {
  TempCurrentDir dir;
  WriteFile(kAddressFileName, "logger.local\r\n");
  TStart window;
  EXPECT_EQ(ReadFile(kAddressFileName), "logger.local\r\n");
}

// ---- Address file

TEST_F(LocalFilesTest, AddressListLines) {
  TempCurrentDir dir;
  const std::string path = Path(dir, kAddressFileName);
  ASSERT_TRUE(WriteAddressList(path, {"192.168.178.20", "fe80::1"}));
  EXPECT_EQ(ReadFile(kAddressFileName), "192.168.178.20\r\nfe80::1\r\n");
  EXPECT_EQ(ReadAddressList(path), (std::vector<std::string>{"192.168.178.20", "fe80::1"}));

  WriteFile(kAddressFileName, "host-a\nhost-b");  // bare LF, no final line end
  EXPECT_EQ(ReadAddressList(path), (std::vector<std::string>{"host-a", "host-b"}));
  WriteFile(kAddressFileName, "");
  // An empty file is a list without entries, a missing one gives no list at all, so a caller can
  // tell the two apart.
  EXPECT_EQ(ReadAddressList(path), std::vector<std::string>{});
  EXPECT_EQ(ReadAddressList(Path(dir, "missing.dat")), std::nullopt);

  EXPECT_EQ(LoggerAddressOf({"a", "b"}), "a");
  // An empty list falls back to the default address.
  EXPECT_EQ(LoggerAddressOf({}), kDefaultDeviceAddress);
}

// ---- Settings record

TEST_F(LocalFilesTest, SaveDisplaySettingsKeepsTheReservedBytesRead) {
  TempCurrentDir dir;
  const std::string path = Path(dir, kSettingsFileName);
  WriteFile(kSettingsFileName, SettingsBytes({1, 0, 0, 0}) + Reserved());
  LoadDisplaySettings(path);
  EXPECT_EQ(DisplaySettings.ShowStatus, 1);
  // Only the status is passed in; the reserved bytes written come from the record filled by
  // LoadDisplaySettings, so loading has to come first.
  SaveDisplaySettings(path, false);
  EXPECT_EQ(ReadFile(kSettingsFileName), SettingsBytes({0, 0, 0, 0}) + Reserved());
  SaveDisplaySettings(path, true);
  EXPECT_EQ(ReadFile(kSettingsFileName), SettingsBytes({1, 0, 0, 0}) + Reserved());
}

TEST_F(LocalFilesTest, ShortSettingsFileFillsOnlyItsLeadingBytes) {
  TempCurrentDir dir;
  const std::string path = Path(dir, kSettingsFileName);
  // The first four bytes give 0 + 1 * 256 = 256, and the 7 lands in the first reserved byte. The
  // fifteen bytes the file lacks keep the record's zeros from SetUp, so saving writes 1, 0, 0, 0,
  // 7 and fifteen zeros.
  WriteFile(kSettingsFileName, SettingsBytes({0, 1, 0, 0, 7}));
  LoadDisplaySettings(path);
  EXPECT_EQ(DisplaySettings.ShowStatus, 256);  // little-endian
  SaveDisplaySettings(path, true);
  EXPECT_EQ(ReadFile(kSettingsFileName), SettingsBytes({1, 0, 0, 0, 7}) + QByteArray(15, '\0'));
}

// ---- Snapshots

// Every word of blocks 1..31 random.
PlantDataImage RandomPlant(unsigned seed) {
  FillRandomWords(seed);
  // The random words stay in the global PlantData as well; the returned copy is for later
  // comparison.
  PlantDataImage plant = PlantData;
  return plant;
}

bool SameBlock(const PlantDataImage& a, const PlantDataImage& b, int block) {
  for (int w = 0; w < kWordsPerBlock; ++w)
    if (a.Word(block, w) != b.Word(block, w)) return false;
  return true;
}

TEST_F(LocalFilesTest, SnapshotOfAFreshStartIsZeros) {
  TempCurrentDir dir;
  TStart window;
  RunFileDialog = [&](QFileDialog&) { return dir.Path("fresh.sol"); };
  window.Speichernunter1Click();
  EXPECT_EQ(ReadFile(dir.Path("fresh.sol")), QByteArray(5200, '\0'));
}

TEST_F(LocalFilesTest, SaveAndOpenRestoreBlocks2To21Only) {
  TempCurrentDir dir;
  const std::string path = Path(dir, "plant.sol");
  RandomPlant(1);
  // Set after the random fill, which would overwrite it. A known rated power makes the scale
  // derived on opening predictable: 100 gives the 12000 checked at the end.
  SetWord(5, 38, 100);  // 10 kWp
  const PlantDataImage saved = PlantData;
  ASSERT_TRUE(SaveSnapshot(path));
  EXPECT_EQ(ReadFile(dir.Path("plant.sol")).size(), 5200);

  // Replaces every saved word before opening, so blocks 2 to 21 can match only if they were
  // loaded, and the rest only if they were left alone.
  const PlantDataImage live = RandomPlant(2);
  ASSERT_TRUE(OpenSnapshot(path));
  for (int block = 2; block <= 21; ++block) EXPECT_TRUE(SameBlock(PlantData, saved, block)) << "block " << block;
  // The sync bytes are not taken from the file and keep the live plant's values.
  EXPECT_EQ(PlantData.SyncBytes, live.SyncBytes);
  for (int block = 22; block <= 31; ++block) EXPECT_TRUE(SameBlock(PlantData, live, block)) << "block " << block;
  EXPECT_EQ(DayPowerFullScale, 12000u);  // the scales follow the snapshot's rated power
}

TEST_F(LocalFilesTest, HundredByteSnapshotChangesBlock5Words0To49Only) {
  TempCurrentDir dir;
  WriteFile("short.sol", QByteArray(100, char(0xAB)));
  const PlantDataImage before = RandomPlant(3);
  ASSERT_TRUE(OpenSnapshot(Path(dir, "short.sol")));
  for (int block = 1; block <= 31; ++block)
    for (int w = 0; w < kWordsPerBlock; ++w) {
      // 100 bytes are 50 words of two bytes, and the file begins with block 5, so words 0 to 49
      // change. Both bytes of a word are 0xAB, which gives 0xABAB in either byte order.
      const bool loaded = block == 5 && w < 50;
      EXPECT_EQ(PlantData.Word(block, w), loaded ? 0xABABu : before.Word(block, w)) << block << ":" << w;
    }
}

TEST_F(LocalFilesTest, UnreadableSnapshotChangesNothing) {
  TempCurrentDir dir;
  // A folder by that name exists but cannot be read as a file, a different failure from the
  // missing one.
  QDir().mkdir("folder.sol");
  const PlantDataImage before = RandomPlant(4);
  for (const char* name : {"missing.sol", "folder.sol"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(OpenSnapshot(Path(dir, name)));
    EXPECT_EQ(SnapshotBytes(PlantData), SnapshotBytes(before));
    EXPECT_EQ(PlantData.Area16B, before.Area16B);
    EXPECT_EQ(DayPowerFullScale, 10u);  // not derived
  }
}

TEST_F(LocalFilesTest, LongerSnapshotIsReadFor5200BytesOnly) {
  TempCurrentDir dir;
  RandomPlant(5);
  const std::vector<std::uint8_t> bytes = SnapshotBytes(PlantData);
  QByteArray file(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  // These extra bytes must not end up anywhere in the plant; the checks below also cover Area16B
  // and the sync bytes, which lie outside the snapshot.
  file.append(QByteArray(300, char(0x5A)));
  WriteFile("long.sol", file);

  const PlantDataImage before = RandomPlant(6);
  ASSERT_TRUE(OpenSnapshot(Path(dir, "long.sol")));
  EXPECT_EQ(SnapshotBytes(PlantData), bytes);
  EXPECT_EQ(PlantData.Area16B, before.Area16B);
  EXPECT_EQ(PlantData.SyncBytes, before.SyncBytes);
}

TEST_F(LocalFilesTest, OpenMenuLoadsTheChosenFileAndOffersItForSaving) {
  TempCurrentDir dir;
  TStart window;
  RandomPlant(7);
  ASSERT_TRUE(SaveSnapshot(Path(dir, "menu.sol")));
  const std::vector<std::uint8_t> saved = SnapshotBytes(PlantData);
  // Emptied so that the cancelled dialog has to leave zeros, and the words found after the second
  // call can only come from the file.
  PlantData.Clear();

  RunFileDialog = [&](QFileDialog&) { return QString(); };  // cancelled
  window.ffnen1Click();
  EXPECT_EQ(SnapshotBytes(PlantData), std::vector<std::uint8_t>(5200, 0));

  RunFileDialog = [&](QFileDialog&) { return dir.Path("menu.sol"); };
  window.ffnen1Click();
  EXPECT_EQ(SnapshotBytes(PlantData), saved);
}
}  // namespace
