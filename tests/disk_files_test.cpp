// Real files in a folder: DOS names found whatever their case, and writes
// that replace the old file whole or not at all.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/disk/disk_files.h"
#include "host/disk/fault_point.h"
#include "platform/dos.h"
#include "support/headless_host.h"

namespace bz {
namespace {

namespace fs = std::filesystem;

class DiskFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "blokzap-disk-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    folder = DiskFolder(dir.string());
  }
  void TearDown() override { fs::remove_all(dir); }

  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  std::string Get(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string ReadAll(const char* name) {
    auto f = folder.OpenRead(name);
    if (!f) return "<none>";
    std::string s;
    char c;
    while (f->Read(&c, 1) == 1) s += c;
    return s;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir;
  DiskFolder folder;
};

TEST_F(DiskFilesTest, NamesAreFoundAsWrittenFirstThenWhateverTheirCase) {
  Put("boards.dat", "lower");
  Put("Title.Spr", "mixed");
  Put("BLOKZAP.FNT", "upper");
  Put("blokzap.fnt", "lower twin");
  EXPECT_EQ(ReadAll("BOARDS.DAT"), "lower");
  EXPECT_EQ(ReadAll("TITLE.SPR"), "mixed");
  EXPECT_EQ(ReadAll("BLOKZAP.FNT"), "upper");  // the exact name wins
  EXPECT_EQ(ReadAll("Blokzap.Fnt"), "upper");  // else the first in name order
  EXPECT_EQ(ReadAll("BLOKZAP.PAL"), "<none>");
  fs::create_directory(dir / "APPLE.SPR");
  EXPECT_EQ(ReadAll("APPLE.SPR"), "<none>");  // a folder is no file
  EXPECT_EQ(ReadAll(""), "<none>");
}

TEST_F(DiskFilesTest, AWrittenFileAppearsOnlyWhenFinished) {
  auto f = folder.OpenWrite("BLOKZAP.SCO");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Write("\x01\x00", 2), 2u);
  EXPECT_FALSE(fs::exists(dir / "BLOKZAP.SCO"));
  EXPECT_EQ(folder.OpenRead("BLOKZAP.SCO"), nullptr);  // the work file is not found as it
  EXPECT_TRUE(f->Finish());
  EXPECT_EQ(Get("BLOKZAP.SCO"), std::string("\x01\x00", 2));
  EXPECT_EQ(Names(), std::vector<std::string>{"BLOKZAP.SCO"});
  EXPECT_FALSE(f->Finish());  // once only
}

TEST_F(DiskFilesTest, AnAbandonedWriteLeavesTheOldFileAndNoTrace) {
  Put("BOARDS.DAT", "old zones");
  {
    auto f = folder.OpenWrite("BOARDS.DAT");
    ASSERT_TRUE(f);
    f->Write("new", 3);
  }
  EXPECT_EQ(Get("BOARDS.DAT"), "old zones");
  EXPECT_EQ(Names(), std::vector<std::string>{"BOARDS.DAT"});

  // A program that ends while writing (the window closed) discards it too.
  auto g = folder.OpenWrite("BOARDS.DAT");
  g->Write("half", 4);
  DiscardUnfinishedWrites();
  EXPECT_EQ(Names(), std::vector<std::string>{"BOARDS.DAT"});
  EXPECT_FALSE(g->Finish());
  EXPECT_EQ(Get("BOARDS.DAT"), "old zones");
}

TEST_F(DiskFilesTest, WritingReplacesTheFileOfAnyCaseAndKeepsItsPermissions) {
  Put("blokzap.sco", "old");
  fs::permissions(dir / "blokzap.sco", fs::perms(0640));
  auto f = folder.OpenWrite("BLOKZAP.SCO");
  ASSERT_TRUE(f);
  f->Write("new", 3);
  ASSERT_TRUE(f->Finish());
  EXPECT_EQ(Names(), std::vector<std::string>{"blokzap.sco"});  // no twin beside it
  EXPECT_EQ(Get("blokzap.sco"), "new");
  struct stat st;
  ASSERT_EQ(stat((dir / "blokzap.sco").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(DiskFilesTest, FilesThatCannotBeWrittenGiveNoFile) {
  Put("LOCKED.SCO", "kept");
  fs::permissions(dir / "LOCKED.SCO", fs::perms(0444));
  EXPECT_EQ(folder.OpenWrite("LOCKED.SCO"), nullptr);
  EXPECT_EQ(Get("LOCKED.SCO"), "kept");
  fs::create_directory(dir / "BOARDS.DAT");
  EXPECT_EQ(folder.OpenWrite("BOARDS.DAT"), nullptr);
  EXPECT_EQ(folder.OpenWrite("SUB/X.DAT"), nullptr);
  EXPECT_EQ(DiskFolder((dir / "missing").string()).OpenWrite("X.DAT"), nullptr);
}

TEST(DiskLeftoversTest, OnlyTheExactNamesOfOurTemporaryFilesCount) {
  EXPECT_EQ(LeftoverOf(".BLOKZAP.SCO.Ab12Cd"), "BLOKZAP.SCO");
  EXPECT_EQ(LeftoverOf(".blokzap-20260101-120000.png.zzzzzz"), "blokzap-20260101-120000.png");
  for (const char* other : {"BLOKZAP.SCO.Ab12Cd", ".BLOKZAP.SCO.Ab12C", ".BLOKZAP.SCO.Ab12Cde",
                            ".BLOKZAP.SCO.Ab-2Cd", ".BLOKZAP.SCO-Ab12Cd", "..Ab12Cd", ".Ab12Cd"}) {
    EXPECT_EQ(LeftoverOf(other), std::nullopt) << other;
  }
}

// A save killed midway leaves its temporary file: the next save of that file,
// or a program's start, removes it, but nothing else, and no temporary file
// of a save that is still under way.
TEST_F(DiskFilesTest, LeftoversOfSavesCutShortGoAtTheNextSave) {
  Put("BLOKZAP.SCO", "old");
  Put(".BLOKZAP.SCO.Ab12Cd", "cut short");
  Put(".BLOKZAP.SCO.zz99ZZ", "cut short too");
  Put(".BLOKZAP.SCO.Ab12C", "not our name");
  Put(".BOARDS.DAT.Ab12Cd", "another file's");
  Put("victim", "a file of the player's");
  fs::create_symlink("victim", dir / ".BLOKZAP.SCO.Lnk123");
  fs::create_directory(dir / ".BLOKZAP.SCO.Dir123");
  const std::vector<std::string> kept = {".BLOKZAP.SCO.Ab12C", ".BLOKZAP.SCO.Dir123",
                                         ".BLOKZAP.SCO.Lnk123", ".BOARDS.DAT.Ab12Cd",
                                         "BLOKZAP.SCO", "victim"};

  auto f = folder.OpenWrite("BLOKZAP.SCO");
  ASSERT_TRUE(f);
  std::vector<std::string> with_temp = Names();
  ASSERT_EQ(with_temp.size(), kept.size() + 1);  // its own temporary file only
  f->Write("first", 5);

  // A save under way (another instance's, say) keeps its temporary file.
  auto g = folder.OpenWrite("BLOKZAP.SCO");
  ASSERT_TRUE(g);
  g->Write("second", 6);
  ASSERT_TRUE(g->Finish());
  EXPECT_EQ(Get("BLOKZAP.SCO"), "second");
  EXPECT_EQ(Names(), with_temp);
  ASSERT_TRUE(f->Finish());
  EXPECT_EQ(Get("BLOKZAP.SCO"), "first");
  EXPECT_EQ(Names(), kept);
  EXPECT_EQ(Get("victim"), "a file of the player's");

  // A program's start does the same without a save, for the file the name
  // stands for, whatever its case.
  Put("BOARDS.DAT", "zones");
  folder.RemoveLeftoversOf("boards.dat");
  EXPECT_EQ(Names(), (std::vector<std::string>{".BLOKZAP.SCO.Ab12C", ".BLOKZAP.SCO.Dir123",
                                                ".BLOKZAP.SCO.Lnk123", "BLOKZAP.SCO",
                                                "BOARDS.DAT", "victim"}));
}

#ifdef BLOKZAP_TEST_HOOKS
TEST(FaultPointTest, ParsesFileStepAndCount) {
  std::string error;
  auto point = ParseFaultPoint("BLOKZAP.SCO:rename", &error);
  ASSERT_TRUE(point) << error;
  EXPECT_EQ(point->file, "BLOKZAP.SCO");
  EXPECT_EQ(point->step, SaveStep::kRenamed);
  EXPECT_EQ(point->nth, 1);
  point = ParseFaultPoint("blokzap-*.png:write:30", &error);
  ASSERT_TRUE(point) << error;
  EXPECT_EQ(point->file, "blokzap-*.png");
  EXPECT_EQ(point->step, SaveStep::kWrite);
  EXPECT_EQ(point->nth, 30);
  for (const char* bad : {"", "BLOKZAP.SCO", ":rename", "X:explode", "X:write:0", "X:write:",
                          "X:write:3x", "X:rename:1:2"}) {
    EXPECT_FALSE(ParseFaultPoint(bad, &error)) << bad;
  }
}
#endif

// Players keep their tables in a synced folder and link them into the data
// folder: a save writes the file the link points to and leaves the link.
TEST_F(DiskFilesTest, SavesThroughALinkWriteItsTargetAndKeepTheLink) {
  fs::create_directory(dir / "synced");
  std::ofstream(dir / "synced" / "scores.bin") << "old table";
  std::ofstream(dir / "synced" / ".scores.bin.Ab12Cd") << "a save cut short";
  fs::permissions(dir / "synced" / "scores.bin", fs::perms(0600));
  fs::create_symlink("synced/scores.bin", dir / "BLOKZAP.SCO");          // relative
  fs::create_symlink(dir / "synced" / "zones.bin", dir / "boards.dat");  // dangling, absolute
  fs::create_symlink("BLOKZAP.SCO", dir / "LINK.SCO");                   // a chain of two

  auto save = [&](const char* name, const std::string& bytes) {
    auto f = folder.OpenWrite(name);
    ASSERT_TRUE(f) << name;
    f->Write(bytes.data(), bytes.size());
    EXPECT_TRUE(f->Finish()) << name;
  };
  save("BLOKZAP.SCO", "new table");
  EXPECT_TRUE(fs::is_symlink(dir / "BLOKZAP.SCO"));
  EXPECT_EQ(Get("synced/scores.bin"), "new table");
  EXPECT_EQ(ReadAll("BLOKZAP.SCO"), "new table");
  struct stat st;
  ASSERT_EQ(stat((dir / "synced" / "scores.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // the target keeps its permissions

  save("LINK.SCO", "via two links");
  EXPECT_EQ(Get("synced/scores.bin"), "via two links");

  save("BOARDS.DAT", "zones");  // the link's missing target is made
  EXPECT_TRUE(fs::is_symlink(dir / "boards.dat"));
  EXPECT_EQ(Get("synced/zones.bin"), "zones");

  // An abandoned save leaves the target as it was and no trace in either folder.
  {
    auto f = folder.OpenWrite("BLOKZAP.SCO");
    ASSERT_TRUE(f);
    f->Write("half", 4);
  }
  EXPECT_EQ(Get("synced/scores.bin"), "via two links");
  EXPECT_EQ(Names(), (std::vector<std::string>{"BLOKZAP.SCO", "LINK.SCO", "boards.dat", "synced"}));
  std::vector<std::string> synced;
  for (auto& e : fs::directory_iterator(dir / "synced")) synced.push_back(e.path().filename());
  std::sort(synced.begin(), synced.end());
  EXPECT_EQ(synced, (std::vector<std::string>{"scores.bin", "zones.bin"}));

  // A write-protected target is refused, as the file itself would be.
  fs::permissions(dir / "synced" / "scores.bin", fs::perms(0444));
  EXPECT_EQ(folder.OpenWrite("BLOKZAP.SCO"), nullptr);
}

// Runs fn in a child process that the system treats as an ordinary user
// (root's writes pass over permissions); true when fn returned true.
bool AsOrdinaryUser(const std::function<bool()>& fn) {
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
      _exit(3);
    }
    _exit(fn() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A data folder that takes no new file, with tables in it that may be
// written: they are saved in place.
TEST_F(DiskFilesTest, AFolderThatTakesNoNewFileHasItsWritableFilesRewrittenInPlace) {
  Put("BLOKZAP.SCO", "the old, longer table");
  Put("BOARDS.DAT", "zones");
  fs::permissions(dir / "BLOKZAP.SCO", fs::perms(0666));
  fs::permissions(dir / "BOARDS.DAT", fs::perms(0666));
  fs::permissions(dir, fs::perms(0555));
  auto save = [&](const char* name, std::string bytes, bool finish) {
    return AsOrdinaryUser([&] {
      auto f = folder.OpenWrite(name);
      if (!f || f->Write(bytes.data(), bytes.size()) != bytes.size()) return false;
      return !finish || f->Finish();
    });
  };
  EXPECT_TRUE(save("BLOKZAP.SCO", "short", true));
  EXPECT_EQ(Get("BLOKZAP.SCO"), "short");
  EXPECT_TRUE(save("BOARDS.DAT", "more zones than before", true));
  EXPECT_EQ(Get("BOARDS.DAT"), "more zones than before");
  EXPECT_TRUE(save("BOARDS.DAT", "unfinished", false));  // the file is untouched until Finish
  EXPECT_EQ(Get("BOARDS.DAT"), "more zones than before");
  EXPECT_FALSE(save("NEW.DAT", "a new file", true));  // no new file can be made there
  EXPECT_EQ(Names(), (std::vector<std::string>{"BLOKZAP.SCO", "BOARDS.DAT"}));
  fs::permissions(dir, fs::perms(0700));
}

// The game's own file reads over a real file: words, bytes and the end.
class DiskHost : public HeadlessHost {
 public:
  explicit DiskHost(const DiskFolder& f) : folder(f) {}
  std::unique_ptr<HostFile> OpenRead(const char* name) override { return folder.OpenRead(name); }
  std::unique_ptr<HostFile> OpenWrite(const char* name) override { return folder.OpenWrite(name); }
  const DiskFolder& folder;
};

TEST_F(DiskFilesTest, GameFileOperationsRoundTripThroughTheDisk) {
  DiskHost host(folder);
  SetHost(&host);
  auto w = bz::OpenWrite("boards.dat");
  ASSERT_TRUE(w);
  w->WriteWord(0x0102);
  w->WriteText("AB");
  EXPECT_TRUE(w->Close());
  EXPECT_EQ(Get("boards.dat"), "\x02\x01" "AB");

  auto r = bz::OpenRead("BOARDS.DAT");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->ReadWord(), 0x0102);
  EXPECT_EQ(r->ReadByte(), 'A');
  EXPECT_EQ(r->ReadWord(), 0xFFFF);  // one byte is no word
  EXPECT_TRUE(r->AtEnd());
  EXPECT_TRUE(r->Close());
  SetHost(nullptr);
}

}  // namespace
}  // namespace bz
