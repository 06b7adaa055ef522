// The folders under src/ are the floors of the game: every include points to
// the file's own room or to a room on a lower floor, nothing includes the
// harness, and no two files include each other (a header and its source file
// count as one file).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Each room and its floor; a room may include rooms of lower floors only.
const std::map<std::string, int> kFloors = {
    {"engine/platform", 0}, {"engine", 1}, {"embedded", 2}, {"world", 2},  {"controls", 3}, {"scores", 3},
    {"objects", 4},         {"levels", 5}, {"screens", 6},  {"program", 7}, {"harness", 8},
};

// The file a line includes with quotes ("#include \"world/sounds.h\""), or "".
std::string QuotedInclude(const std::string& line) {
  const std::size_t hash = line.find_first_not_of(" \t");
  if (hash == std::string::npos || line[hash] != '#') return "";
  const std::size_t word = line.find_first_not_of(" \t", hash + 1);
  if (word == std::string::npos || line.compare(word, 7, "include") != 0) return "";
  const std::size_t open = line.find('"', word + 7);
  const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
  return close == std::string::npos ? "" : line.substr(open + 1, close - open - 1);
}

// "objects/rock.cpp" -> "objects/rock": a header and its source file as one.
std::string Stem(const std::string& path) { return path.substr(0, path.rfind('.')); }
std::string Room(const std::string& path) { return fs::path(path).parent_path().string(); }

TEST(Architecture, EveryIncludePointsDownAndNoTwoFilesIncludeEachOther) {
  const fs::path src = fs::path(ZX_SOURCE_DIR) / "src";
  std::map<std::string, std::set<std::string>> uses;  // stem -> stems it includes
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp" && ext != ".inl" && ext != ".inc") continue;
    ++files;
    const std::string file = fs::relative(entry.path(), src).string();
    const auto room = kFloors.find(Room(file));
    ASSERT_NE(room, kFloors.end()) << file << " is in a room without a floor; add it to kFloors and docs/architecture.md";
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      const std::string target = QuotedInclude(line);
      if (target.empty() || !fs::exists(src / target)) continue;  // none, or a library's header
      const auto to = kFloors.find(Room(target));
      ASSERT_NE(to, kFloors.end()) << file << " includes " << target;
      EXPECT_TRUE(to->first == room->first || to->second < room->second)
          << file << " (" << room->first << ", floor " << room->second << ") includes " << target << " ("
          << to->first << ", floor " << to->second << ")";
      if (Stem(target) != Stem(file)) uses[Stem(file)].insert(Stem(target));
    }
  }
  EXPECT_GT(files, 50) << "the source tree was not found at " << src;
  for (const auto& [a, targets] : uses) {
    for (const std::string& b : targets) {
      const auto back = uses.find(b);
      EXPECT_FALSE(back != uses.end() && back->second.count(a) != 0 && a < b) << a << " and " << b << " include each other";
    }
  }
}

}  // namespace
