// Every program makes itself a private runtime folder where no session made
// one, so Qt has no reason to warn; a folder that is not private is not used.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "RuntimeFolder.h"

namespace {
// Checks which folder EnsureRuntimeFolder leaves in XDG_RUNTIME_DIR. SetUp clears that variable
// and points TMPDIR at a fresh folder, so each test starts without a session and finds the results
// below a path it knows. TearDown puts both variables back, since the environment belongs to the
// whole process.
class RuntimeFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* v = std::getenv("XDG_RUNTIME_DIR")) saved_ = v;
    if (const char* v = std::getenv("TMPDIR")) savedTmp_ = v;
    ::setenv("TMPDIR", QFile::encodeName(temp_.path()).constData(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  void TearDown() override {
    if (saved_) ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
    if (savedTmp_) ::setenv("TMPDIR", savedTmp_->c_str(), 1);
    else ::unsetenv("TMPDIR");
  }
  std::string Own() const { return QFile::encodeName(temp_.path()).toStdString() + "/runtime-" + std::to_string(::getuid()); }
  static std::string Set() { return std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : ""; }
  // Reads the entry with lstat, so a symbolic link to a folder gives 0, just as a missing path
  // does.
  static unsigned Mode(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? st.st_mode & 0777 : 0;
  }

  QTemporaryDir temp_;
  std::optional<std::string> saved_, savedTmp_;
};
}  // namespace

TEST_F(RuntimeFolderTest, AMissingFolderIsMadePrivateAndKeptForTheNextStart) {
  EnsureRuntimeFolder();
  EXPECT_EQ(Set(), Own());
  EXPECT_EQ(Mode(Own()), 0700u);
  ::unsetenv("XDG_RUNTIME_DIR");
  // The folder from the first call is still there, so this call has to accept it and not pick
  // another name.
  EnsureRuntimeFolder();
  EXPECT_EQ(Set(), Own());
}

TEST_F(RuntimeFolderTest, AFolderOthersCanReadIsNotUsed) {
  // The umask can take bits from mkdir's mode; the chmod sets exactly 0755.
  ASSERT_EQ(::mkdir(Own().c_str(), 0755), 0);
  ::chmod(Own().c_str(), 0755);
  EnsureRuntimeFolder();
  ASSERT_NE(Set(), Own());
  EXPECT_EQ(Set().rfind(Own() + "-", 0), 0u) << Set();
  EXPECT_EQ(Mode(Set()), 0700u);
  EXPECT_EQ(Mode(Own()), 0755u);  // left as it was
}

TEST_F(RuntimeFolderTest, AFolderTheSessionSetIsLeftAlone) {
  ::setenv("XDG_RUNTIME_DIR", "/run/user/4711", 1);
  EnsureRuntimeFolder();
  EXPECT_EQ(Set(), "/run/user/4711");
}
