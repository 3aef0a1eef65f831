// Which room may include which: dependencies point one way (app -> views ->
// charts -> link; analysis -> archive -> link), the service's rooms lean on
// its cycle and never on each other (only its main wires them all), and
// nothing but the window's own folder includes a header of app/. SQL stays
// in archive/: no other room includes a Qt Sql header or names a database
// driver. Checked against the tree itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

const std::vector<std::string> kRooms = {
    "link",           "charts",        "views",        "archive",          "analysis",
    "performance",    "app",           "collect",      "collect/mqtt",     "collect/messages",
    "collect/relay",  "collect/web",   "collect/web/http", "tools/sim",    "tools/render",
    "tools/archive"};
const std::set<std::string> kShared = {"link", "charts", "views", "archive", "analysis", "performance"};
const std::set<std::string> kServiceRooms = {"collect/mqtt", "collect/messages", "collect/relay", "collect/web",
                                             "collect/web/http"};

// The rooms a file of `room` may include from (its own always).
std::set<std::string> Allowed(const std::string& room, const std::string& file) {
  static const std::map<std::string, std::set<std::string>> table = {
      {"link", {}},
      {"charts", {"link"}},
      {"views", {"charts", "link"}},
      {"archive", {"link"}},
      {"analysis", {"archive", "link"}},
      {"performance", {"analysis", "archive", "views", "charts", "link"}},
      {"collect/web/http", {}},
  };
  std::set<std::string> allowed = table.count(room) ? table.at(room) : kShared;
  // The service's wiring owns its publisher; its header keeps MQTT from the rooms that read the service.
  if (room == "collect" && file == "CollectService.cpp") allowed.insert("collect/mqtt");
  if (room.rfind("collect/", 0) == 0 && room != "collect/web/http") allowed.insert("collect");
  if (room == "collect/web") allowed.insert("collect/web/http");
  if (room == "collect" && file == "main.cpp") allowed.insert(kServiceRooms.begin(), kServiceRooms.end());
  allowed.insert(room);
  return allowed;
}

// The room of a file: the deepest room its folder lies in.
std::string RoomOf(const fs::path& relative) {
  std::string best;
  const std::string folder = relative.parent_path().generic_string();
  for (const std::string& room : kRooms)
    if ((folder == room || folder.rfind(room + "/", 0) == 0) && room.size() > best.size()) best = room;
  return best;
}

// "file -> header (its room)" for every include the table forbids.
std::vector<std::string> Violations(const fs::path& root) {
  std::map<std::string, std::string> home;  // header name -> its room
  std::vector<fs::path> sources;
  for (const std::string& room : kRooms) {
    if (room.find('/') != std::string::npos && room.rfind("tools/", 0) != 0) continue;  // within a top room
    if (!fs::exists(root / room)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root / room)) {
      const auto ext = e.path().extension();
      if (ext != ".h" && ext != ".cpp") continue;
      const fs::path relative = fs::relative(e.path(), root);
      if (ext == ".h") home[e.path().filename().string()] = RoomOf(relative);
      sources.push_back(relative);
    }
  }
  std::vector<std::string> found;
  const std::regex include(R"re(#include "([^"]+)")re");
  for (const fs::path& relative : sources) {
    const std::set<std::string> allowed = Allowed(RoomOf(relative), relative.filename().string());
    std::ifstream in(root / relative);
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    for (std::sregex_iterator m(source.begin(), source.end(), include), end; m != end; ++m) {
      const auto it = home.find(fs::path((*m)[1].str()).filename().string());
      if (it != home.end() && !allowed.count(it->second))
        found.push_back(relative.generic_string() + " -> " + (*m)[1].str() + " (" + it->second + ")");
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

// "file: what" for every use of the SQL layer outside archive/: a Qt Sql
// header, or a driver's name in code (comments aside).
std::vector<std::string> SqlOutsideArchive(const fs::path& root) {
  std::vector<std::string> found;
  const std::regex sqlHeader(R"re(#include\s*<(QSql\w*|QtSql/\w+)>)re");
  const std::regex driver(R"re("Q(PSQL|SQLITE)")re");
  const std::regex comment(R"re(//[^\n]*)re");
  for (const std::string& room : kRooms) {
    if (room.find('/') != std::string::npos && room.rfind("tools/", 0) != 0) continue;  // within a top room
    if (room == "archive" || !fs::exists(root / room)) continue;  // tests/ and bench/ are no room
    for (const auto& e : fs::recursive_directory_iterator(root / room)) {
      const auto ext = e.path().extension();
      if (ext != ".h" && ext != ".cpp") continue;
      const fs::path relative = fs::relative(e.path(), root);
      std::ifstream in(e.path());
      std::stringstream text;
      text << in.rdbuf();
      const std::string code = std::regex_replace(text.str(), comment, "");
      std::smatch m;
      if (std::regex_search(code, m, sqlHeader)) found.push_back(relative.generic_string() + ": " + m[1].str());
      if (std::regex_search(code, m, driver)) found.push_back(relative.generic_string() + ": Q" + m[1].str());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

TEST(IncludeTableTest, TheTreeKeepsTheTable) {
  const fs::path root = fs::path(QUORVAN_TESTS_DIR).parent_path();
  ASSERT_TRUE(fs::exists(root / "link" / "PlantLayout.h")) << root;  // else nothing would be checked
  ASSERT_TRUE(fs::exists(root / "analysis")) << root;
  const std::vector<std::string> found = Violations(root);
  for (const std::string& v : found) ADD_FAILURE() << v;
  for (const std::string& v : SqlOutsideArchive(root)) ADD_FAILURE() << v;
}

TEST(IncludeTableTest, AForbiddenIncludeIsFound) {
  const fs::path root = fs::temp_directory_path() / "quorvan-include-table";
  fs::remove_all(root);
  const std::map<std::string, std::string> files = {
      {"app/LocalFiles.h", ""},
      {"link/PlantData.h", ""},
      {"archive/ArchiveStore.h", "#include \"PlantData.h\"\n#include \"Figures.h\"\n"},
      {"analysis/Figures.h", "#include \"ArchiveStore.h\"\n"},
      {"collect/CollectState.h", "#include \"Figures.h\"\n"},
      {"collect/Options.cpp", "#include \"PlantData.h\"\n#include \"LocalFiles.h\"\n#include \"WebPage.h\"\n"},
      {"collect/main.cpp", "#include \"WebPage.h\"\n#include \"Relay.h\"\n"},
      {"collect/mqtt/Publisher.h", "#include \"CollectState.h\"\n"},
      {"collect/relay/Relay.h", "#include \"CollectState.h\"\n#include \"WebPage.h\"\n"},
      {"collect/web/WebPage.h", "#include \"CollectState.h\"\n#include \"HttpServer.h\"\n"},
      {"collect/web/http/HttpServer.h", "#include \"CollectState.h\"\n"},
      {"link/Frames.cpp", "#include <vector>\n#include \"PlantData.h\"\n"},
      {"archive/Dialect.cpp", "#include <QSqlQuery>\nconst char* d = \"QPSQL\";\n"},
      {"analysis/Reads.cpp", "#include <QSqlQuery>\n// not \"QSQLITE\" in a comment\n"},
      {"collect/Kind.cpp", "bool pg = name == \"QPSQL\";\n"},
  };
  for (const auto& [path, text] : files) {
    fs::create_directories((root / path).parent_path());
    std::ofstream(root / path) << "#pragma once\n" << text;
  }
  EXPECT_EQ(Violations(root), (std::vector<std::string>{
                                  "archive/ArchiveStore.h -> Figures.h (analysis)",
                                  "collect/Options.cpp -> LocalFiles.h (app)",
                                  "collect/Options.cpp -> WebPage.h (collect/web)",
                                  "collect/relay/Relay.h -> WebPage.h (collect/web)",
                                  "collect/web/http/HttpServer.h -> CollectState.h (collect)",
                              }));
  EXPECT_EQ(SqlOutsideArchive(root), (std::vector<std::string>{"analysis/Reads.cpp: QSqlQuery", "collect/Kind.cpp: QPSQL"}));
  fs::remove_all(root);
}
}  // namespace
