// Which folder may include which: dependencies point one way (app -> views ->
// charts -> link; archive -> link only), and nothing but the window's own
// folder includes a header of app/. Checked against the tree itself.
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

// The order matters when a header name occurs in two folders: the scan below books it under the
// later one. A folder missing from the root is skipped, which lets the second test build a tree of
// only three.
const std::vector<std::string> kFolders = {"link", "charts", "views", "archive", "performance",
                                           "app", "collect", "tools/sim", "tools/render", "tools/archive"};
// What a folder without a row of its own in the table may include. app is left out, so its headers
// stay closed to collect and the tools.
const std::set<std::string> kShared = {"link", "charts", "views", "archive", "performance"};

// The folders each folder may include from (its own always).
std::set<std::string> Allowed(const std::string& folder) {
  static const std::map<std::string, std::set<std::string>> table = {
      {"link", {}},
      {"charts", {"link"}},
      {"views", {"charts", "link"}},
      {"archive", {"link"}},
      {"performance", {"archive", "views", "charts", "link"}},
  };
  // link, with an empty row, ends up with {link}; collect has no row and gets the five shared
  // folders plus collect.
  std::set<std::string> allowed = table.count(folder) ? table.at(folder) : kShared;
  allowed.insert(folder);
  return allowed;
}

// "file -> header (its folder)" for every include the table forbids.
std::vector<std::string> Violations(const fs::path& root) {
  // Filled from all folders before the first source is judged, since an include may point to a
  // folder that comes later in the list. Keyed by the bare file name.
  std::map<std::string, std::string> home;  // header name -> its folder
  for (const std::string& folder : kFolders)
    if (fs::exists(root / folder))
      for (const auto& e : fs::recursive_directory_iterator(root / folder))
        if (e.path().extension() == ".h") home[e.path().filename().string()] = folder;
  std::vector<std::string> found;
  // Quoted includes only; <vector> and the like never match. Group 1 is the path between the
  // quotes.
  const std::regex include(R"re(#include "([^"]+)")re");
  for (const std::string& folder : kFolders) {
    if (!fs::exists(root / folder)) continue;
    const std::set<std::string> allowed = Allowed(folder);
    for (const auto& e : fs::recursive_directory_iterator(root / folder)) {
      const auto ext = e.path().extension();
      if (ext != ".h" && ext != ".cpp") continue;
      std::ifstream in(e.path());
      std::stringstream text;
      text << in.rdbuf();
      const std::string source = text.str();
      for (std::sregex_iterator m(source.begin(), source.end(), include), end; m != end; ++m) {
        // Any directory part is dropped to match the keys of home. A name found in none of the
        // folders is not reported.
        const auto it = home.find(fs::path((*m)[1].str()).filename().string());
        if (it != home.end() && !allowed.count(it->second))
          found.push_back(fs::relative(e.path(), root).string() + " -> " + (*m)[1].str() + " (" + it->second + ")");
      }
    }
  }
  return found;
}

TEST(IncludeTableTest, TheTreeKeepsTheTable) {
  const fs::path root = fs::path(QUORVAN_TESTS_DIR).parent_path();
  ASSERT_TRUE(fs::exists(root / "link" / "PlantLayout.h")) << root;  // else nothing would be checked
  const std::vector<std::string> found = Violations(root);
  for (const std::string& v : found) ADD_FAILURE() << v;
}

TEST(IncludeTableTest, AForbiddenIncludeIsFound) {
  const fs::path root = fs::temp_directory_path() / "quorvan-include-table";
  // Leftovers of an aborted run could otherwise add headers or violations of their own.
  fs::remove_all(root);
  fs::create_directories(root / "app");
  fs::create_directories(root / "collect");
  fs::create_directories(root / "link");
  std::ofstream(root / "app" / "LocalFiles.h") << "#pragma once\n";
  std::ofstream(root / "link" / "PlantData.h") << "#pragma once\n";
  std::ofstream(root / "collect" / "Options.cpp") << "#include \"PlantData.h\"\n#include \"LocalFiles.h\"\n";
  std::ofstream(root / "link" / "Frames.cpp") << "#include <vector>\n#include \"PlantData.h\"\n";
  // Just one of the three quoted includes is refused: collect may use PlantData.h of link, and
  // link its own header.
  EXPECT_EQ(Violations(root), std::vector<std::string>{"collect/Options.cpp -> LocalFiles.h (app)"});
  fs::remove_all(root);
}
}  // namespace
