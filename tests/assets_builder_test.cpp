// The data builder itself: the same sources give the same bytes, and a
// broken source stops the build with a message that names its line.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "support/file_text.h"

namespace {

namespace fs = std::filesystem;
using bz::ReadText;

// The builder is made beside the data folder it fills.
fs::path Builder() { return fs::path(BLOKZAP_DATA_DIR).parent_path() / "blokzap-assets"; }
fs::path Sources() { return fs::path(BLOKZAP_SOURCE_DIR) / "assets"; }

class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name)
      : path_(fs::temp_directory_path() / ("blokzap_assets_" + name + "_" + std::to_string(::getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Runs the builder; returns its exit code and leaves its error text in `log`.
int RunBuilder(const fs::path& sources, const fs::path& output, std::string* log) {
  fs::path log_file = output.parent_path() / (output.filename().string() + ".log");
  // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict, a false alarm
  // inside std::string) about `"literal" + std::string`.
  std::string command;
  for (const fs::path& part : {Builder(), sources, output}) {
    command += '"';
    command += part.string();
    command += "\" ";
  }
  command += "2>\"";
  command += log_file.string();
  command += '"';
  int status = std::system(command.c_str());
  if (log) *log = ReadText(log_file);
  fs::remove(log_file);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(AssetsBuilder, RebuildsTheSameBytes) {
  ASSERT_TRUE(fs::exists(Builder())) << Builder();
  ScratchDir scratch("again");
  std::string log;
  ASSERT_EQ(RunBuilder(Sources(), scratch.path() / "data", &log), 0) << log;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(BLOKZAP_DATA_DIR)) {
    std::string name = entry.path().filename().string();
    if (name[0] == '.') continue;  // the build's stamp
    ++files;
    EXPECT_EQ(ReadText(entry.path()), ReadText(scratch.path() / "data" / name)) << name;
  }
  EXPECT_EQ(files, 18);
}

TEST(AssetsBuilder, StopsAtABrokenSourceAndNamesTheLine) {
  ASSERT_TRUE(fs::exists(Builder())) << Builder();
  const struct {
    const char* file;
    const char* find;      // a line of the source ...
    const char* replace;   // ... changed into a mistake
    const char* message;   // what the builder says about it
  } cases[] = {
      {"palette.txt", "14         (63,60,36)", "14         (63,60,36", "unclosed colour"},
      {"palette.txt", "150        (40,63,63)\n", "", "entry 150 is not given"},
      {"font.txt", "char A\n..........", "char A\n.........", "exactly 10 characters"},
      {"zones.txt", "0000.0000000000", "000000000000000", "full row"},
      {"scores.txt", "   36790   11  1  KWENTOLA", "   96790   11  1  KWENTOLA", "from the best down"},
      {"title_strokes.txt", "0 20 15 20 184", "0 20 15 20 5", "styles are"},
      {"blocks.txt", "set 4 glass", "set 4 marble", "unknown style"},
  };
  for (const auto& c : cases) {
    ScratchDir scratch("broken");
    fs::copy(Sources(), scratch.path() / "assets");
    fs::path source = scratch.path() / "assets" / c.file;
    std::string text = ReadText(source);
    size_t at = text.find(c.find);
    ASSERT_NE(at, std::string::npos) << c.file << " no longer has: " << c.find;
    text.replace(at, std::string(c.find).size(), c.replace);
    std::ofstream(source, std::ios::binary | std::ios::trunc) << text;

    std::string log;
    EXPECT_EQ(RunBuilder(scratch.path() / "assets", scratch.path() / "data", &log), 1) << c.file;
    EXPECT_NE(log.find(c.file), std::string::npos) << log;
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    if (c.replace[0] != '\0') {
      // the message points at the changed line
      int line = 1 + int(std::count(text.begin(), text.begin() + long(at), '\n'));
      auto names = [&log](int n) { return log.find(':' + std::to_string(n) + ':') != std::string::npos; };
      bool names_line = names(line) || names(line + 1);
      EXPECT_TRUE(names_line) << "line " << line << ": " << log;
    }
  }
}

}  // namespace
