// The two files the game writes, written on a real disk that fails them: a
// full disk or a write-protected file. The old file stays whole, no
// temporary file is left beside it, and the save still ends the program
// with its "Writting" report.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "data/high_scores.h"
#include "data/zones.h"
#include "game/cycle.h"
#include "host/disk/disk_files.h"
#include "program/reset.h"
#include "support/fixture_files.h"
#include "support/headless_host.h"

namespace bz {
namespace {

namespace fs = std::filesystem;

// The headless host with its files in a real folder.
class DiskHost : public HeadlessHost {
 public:
  explicit DiskHost(const std::string& path) : folder(path) {}
  std::unique_ptr<HostFile> OpenRead(const char* name) override { return folder.OpenRead(name); }
  std::unique_ptr<HostFile> OpenWrite(const char* name) override { return folder.OpenWrite(name); }
  DiskFolder folder;
};

// While it lives, no file of this process may grow past a few bytes: the
// disk is full for every write. The signal such a write raises is ignored,
// so the write simply fails.
class FullDisk {
 public:
  FullDisk() {
    getrlimit(RLIMIT_FSIZE, &old_limit_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit full = old_limit_;
    full.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &full);
  }
  ~FullDisk() {
    setrlimit(RLIMIT_FSIZE, &old_limit_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_limit_{};
  void (*old_handler_)(int) = nullptr;
};

class HostileFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "blokzap-hostile-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    host = std::make_unique<DiskHost>(dir.string());
    SetHost(host.get());
    ResetAllState();
  }
  void TearDown() override {
    SetHost(nullptr);
    fs::remove_all(dir);
  }

  void Put(const std::string& name, const fixture::Bytes& bytes) {
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      static_cast<std::streamsize>(bytes.size()));
  }
  fixture::Bytes Get(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    return fixture::Bytes(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
  }

  fs::path dir;
  std::unique_ptr<DiskHost> host;
};

TEST_F(HostileFilesTest, ASaveThatTheDiskFailsKeepsTheOldFileAndEndsWithWritting) {
  struct Case {
    const char* what;
    const char* file;
    bool full_disk;  // else the file is write-protected
    std::function<void()> save;
  };
  const Case cases[] = {
      {"high scores on a full disk", "BLOKZAP.SCO", true, [] { SaveHighScores(); }},
      {"high scores write-protected", "BLOKZAP.SCO", false, [] { SaveHighScores(); }},
      {"zones on a full disk", "BOARDS.DAT", true, [] { SaveZones(); }},
      {"zones write-protected", "BOARDS.DAT", false, [] { SaveZones(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directory(dir);
    host->stdout_text.clear();
    Put("BLOKZAP.SCO", fixture::ScoreFile(fixture::DefaultScores()));
    Put("BOARDS.DAT", fixture::ZonesFile(3));
    LoadHighScores();
    LoadZones();
    const fixture::Bytes old = Get(c.file);
    // Tables that differ from the files, so that a save would change them.
    hs.high_scores[0] = HighScoreEntry{"123456789", "NEW", 7, 2};
    zt.zone_count = 1;
    zt.zones[0][0][0] = 9;
    if (!c.full_disk) fs::permissions(dir / c.file, fs::perms(0444));
    int code = -1;
    try {
      if (c.full_disk) {
        FullDisk full;
        c.save();
      } else {
        c.save();
      }
      ADD_FAILURE() << "the save returned";
    } catch (const ExitCalled& e) {
      code = e.code;
    }
    EXPECT_EQ(code, 1);
    EXPECT_EQ(host->stdout_text, std::string("FILE OPERATION ERROR\nWritting file ") + c.file + "\nProgram aborted");
    EXPECT_EQ(Get(c.file), old);
    EXPECT_EQ(Names().size(), 2u) << "a temporary file was left";
  }
}

TEST_F(HostileFilesTest, TheSameSavesOnAWorkingDiskReplaceTheFilesWhole) {
  Put("BLOKZAP.SCO", fixture::ScoreFile(fixture::DefaultScores()));
  Put("BOARDS.DAT", fixture::ZonesFile(3));
  LoadHighScores();
  LoadZones();
  hs.high_scores[0] = HighScoreEntry{"123456789", "NEW", 7, 2};
  zt.zone_count = 1;
  zt.zones[0][0][0] = 9;
  SaveHighScores();
  SaveZones();
  EXPECT_EQ(Names().size(), 2u);
  EXPECT_EQ(Get("BOARDS.DAT").size(), 302u);
  const HighScoreTable saved = hs;
  LoadHighScores();
  EXPECT_STREQ(hs.high_scores[0].name, "NEW");
  EXPECT_STREQ(hs.high_scores[0].score_text, saved.high_scores[0].score_text);
  LoadZones();
  EXPECT_EQ(zt.zone_count, 1);
  EXPECT_EQ(zt.zones[0][0][0], 9);
}

}  // namespace
}  // namespace bz
