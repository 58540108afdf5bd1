// The player's data folder as the launcher prepares it: found through the
// environment, made when missing, the delivered files brought and refreshed,
// the player's scores and zones never replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "desktop/data_folder.h"

namespace bz {
namespace {

namespace fs = std::filesystem;

// Sets environment variables for the life of the object (nullptr: unset).
class Environment {
 public:
  void Set(const char* name, const char* value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~Environment() {
    for (auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(DataFolderTest, TheFolderComesFromBlokzapHomeElseXdgDataHomeElseHome) {
  struct Case {
    const char* blokzap_home;
    const char* xdg_data_home;
    const char* home;
    const char* folder;
  };
  const Case cases[] = {
      {"/games/bz", "/data", "/home/p", "/games/bz"},
      {"relative/bz", "/data", "/home/p", "relative/bz"},  // the player's choice, as given
      {"", "/data", "/home/p", "/data/blokzap"},
      {nullptr, "/data", "/home/p", "/data/blokzap"},
      {nullptr, "data", "/home/p", "/home/p/.local/share/blokzap"},  // not absolute: not used
      {nullptr, nullptr, "/home/p", "/home/p/.local/share/blokzap"},
      {nullptr, nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    Environment env;
    env.Set("BLOKZAP_HOME", c.blokzap_home);
    env.Set("XDG_DATA_HOME", c.xdg_data_home);
    env.Set("HOME", c.home);
    EXPECT_EQ(UserDataFolder(), c.folder);
  }
}

class PrepareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "blokzap-home-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    delivered = root / "share";
    home = root / "data" / "blokzap";
    fs::create_directories(delivered);
    Put(delivered / "BLOKZAP.SCO", "delivered scores");
    Put(delivered / "BOARDS.DAT", "delivered zones");
    Put(delivered / "TITLE.SPR", "new title");
    Put(delivered / "BLOKZAP.PAL", "palette");
    Put(delivered / ".stamp", "");  // the build's own mark
  }
  void TearDown() override { fs::remove_all(root); }

  static void Put(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
  }
  static std::string Get(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(home)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  bool Prepare() {
    warnings.clear();
    error.clear();
    return PrepareDataFolder(delivered, home, &warnings, &error);
  }

  fs::path root, delivered, home;
  std::vector<std::string> warnings;
  std::string error;
};

TEST_F(PrepareTest, ANewFolderIsMadeWithEveryDeliveredFile) {
  ASSERT_TRUE(Prepare()) << error;
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"BLOKZAP.PAL", "BLOKZAP.SCO", "BOARDS.DAT", "TITLE.SPR"}));
  EXPECT_EQ(Get(home / "BLOKZAP.SCO"), "delivered scores");
  EXPECT_EQ(Get(home / "TITLE.SPR"), "new title");
  EXPECT_TRUE(warnings.empty());
}

TEST_F(PrepareTest, ThePlayersScoresAndZonesAreNeverReplacedTheOtherFilesAreRefreshed) {
  fs::create_directories(home);
  Put(home / "blokzap.sco", "my scores");  // found by the game whatever its case
  fs::create_symlink(root / "synced" / "zones", home / "BOARDS.DAT");  // its target not there yet
  Put(home / "title.spr", "old title");
  Put(home / "BLOKZAP.PAL", "palette");
  struct stat before;
  ASSERT_EQ(stat((home / "BLOKZAP.PAL").c_str(), &before), 0);

  ASSERT_TRUE(Prepare()) << error;
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"BLOKZAP.PAL", "BOARDS.DAT", "blokzap.sco", "title.spr"}));
  EXPECT_EQ(Get(home / "blokzap.sco"), "my scores");
  EXPECT_TRUE(fs::is_symlink(home / "BOARDS.DAT"));
  EXPECT_FALSE(fs::exists(root / "synced" / "zones"));
  EXPECT_EQ(Get(home / "title.spr"), "new title");
  // A file that is already the same is not written again.
  struct stat after;
  ASSERT_EQ(stat((home / "BLOKZAP.PAL").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_TRUE(warnings.empty());
}

TEST_F(PrepareTest, WhatCannotBeDoneIsSaid) {
  // A data file that cannot be refreshed (a folder in its place) is named.
  fs::create_directories(home / "TITLE.SPR");
  EXPECT_TRUE(Prepare()) << error;
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("TITLE.SPR"), std::string::npos);

  // No folder can be made under a file; no files to bring.
  Put(root / "file", "");
  home = root / "file" / "blokzap";
  EXPECT_FALSE(Prepare());
  EXPECT_NE(error.find("data folder"), std::string::npos) << error;
  delivered = root / "missing";
  EXPECT_FALSE(Prepare());
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

}  // namespace
}  // namespace bz
