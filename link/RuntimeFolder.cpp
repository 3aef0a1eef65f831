#include "RuntimeFolder.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A folder (not a link to one) of this user, readable by nobody else.
bool Private(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 0777) == 0700;
}

std::string TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}
}  // namespace

void EnsureRuntimeFolder() {
  if (const char* set = std::getenv("XDG_RUNTIME_DIR"); set && *set) return;
  std::string path = TempFolder() + "/runtime-" + std::to_string(::getuid());
  if (!Private(path)) {
    ::mkdir(path.c_str(), 0700);  // fails harmlessly when something is there already
    if (!Private(path)) {
      std::string fresh = TempFolder() + "/runtime-" + std::to_string(::getuid()) + "-XXXXXX";
      if (!::mkdtemp(fresh.data())) return;  // Qt falls back and says so itself
      path = fresh;
    }
  }
  ::setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
}
