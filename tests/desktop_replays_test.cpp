// Recordings on the desktop: the file a run is recorded into, and the
// launcher's replays/ folder that keeps the last runs and, for good, the
// runs that set a new high score.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "desktop/game_watch.h"
#include "desktop/replay_files.h"
#include "host/replay/replay_format.h"
#include "input/keys.h"
#include "support/replay_support.h"

namespace bz {
namespace {

namespace fs = std::filesystem;

// A recording of nothing but notes, and its end.
std::vector<uint8_t> RecordingWithNotes(const std::vector<std::string>& notes) {
  replay::Header header;
  header.program = "blokzap";
  header.watched = true;
  std::vector<uint8_t> bytes = replay::HeaderBytes(header);
  // The notes gather in the writer first and then go behind the header as a single chunk, in the
  // order given and closed by the end record.
  replay::RecordWriter records;
  for (const std::string& note : notes) records.Note(note);
  records.End(0);
  replay::AppendChunk(bytes, records.bytes());
  return bytes;
}

// An empty vector gives an empty file, enough where only the name matters. The stream closes on
// return, so the bytes are written out before the code under test looks at the folder.
void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A set, because directory iteration has no fixed order and the tests compare whole folders.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

class ReplaysFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name keeps the tests of one run apart. The seed can come up again in a later run,
    // so anything left under the same name is removed before the folder is made.
    folder_ = fs::temp_directory_path() /
              ("blokzap-replays-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(ReplaysFolderTest, NamesSayWhenWhatAndWho) {
  const std::time_t when = 1797330600;  // some afternoon in 2026
  const std::string run = RunFileName("blokzap-editor", when);
  // The length is a stamp of 15 characters (date, dash, time), a dash, 14 for "blokzap-editor" and
  // 6 for ".bzrec", 36 in all. It is asserted because the next lines cut the name at 15. The
  // stamp's digits are not compared with fixed ones, only reused below.
  ASSERT_EQ(run.size(), 15 + 1 + 14 + 6u) << run;
  EXPECT_EQ(run.substr(15), "-blokzap-editor.bzrec");
  // The space and the percent sign leave a single underscore. A name with nothing usable becomes
  // NONAME, as with "../.." below, so the slash never reaches the path.
  EXPECT_EQ(RecordFileName(when, "ZED %1", 12345), "record-" + run.substr(0, 15) + "-ZED_1-12345.bzrec");
  EXPECT_EQ(RecordFileName(when, "", 7), "record-" + run.substr(0, 15) + "-NONAME-7.bzrec");
  EXPECT_EQ(RecordFileName(when, "../..", 7), "record-" + run.substr(0, 15) + "-NONAME-7.bzrec");
  // A second run in the same second gets a name of its own.
  WriteFile(folder_ / RunFileName("blokzap", when), {});
  // The first name is taken, so "-2" goes between the stamp and the program. The stamp cut from
  // the editor's name serves here too, as both come from the same time.
  const std::string second = NewRunPath(folder_, "blokzap", when);
  EXPECT_EQ(fs::path(second).filename(), run.substr(0, 15) + "-2-blokzap.bzrec");
}

TEST_F(ReplaysFolderTest, ARecordRunIsKeptForGoodAndOnlyTheLastTwentyRunsStay) {
  // 22 older runs, two kept records, a file of the player's own.
  for (int i = 0; i < 22; ++i) {
    // Day numbers run from 01 to 22, so the order of the names is also the order in which the
    // files are written.
    char name[64];
    std::snprintf(name, sizeof name, "202612%02d-100000-blokzap.bzrec", i + 1);
    WriteFile(folder_ / name, {1, 2, 3});
  }
  WriteFile(folder_ / "record-20260101-100000-ANNA-900.bzrec", {});
  WriteFile(folder_ / "record-20260102-100000-BOB-800.bzrec", {});
  WriteFile(folder_ / "my-best.bzrec", {});
  // This run set two records; the better one names it.
  const fs::path run = folder_ / "20261231-235959-blokzap.bzrec";
  // The first name contains ", place 9", words that also belong to the note's own format, and its
  // 900 points must lose to the 4100 of the second.
  WriteFile(run, RecordingWithNotes({"game 1: set 1, zone 1, points 900, lines 0, blocks 3",
                                     RecordNote({"ZED, place 9", 900, 9}),
                                     RecordNote({"ZED", 4100, 2})}));

  // The run is renamed, keeping its stamp and gaining the "record-" prefix. It then no longer
  // counts as an ordinary run, so all twenty places go to older ones.
  const std::string kept = KeepRecordAndPrune(folder_, run);
  EXPECT_EQ(fs::path(kept).filename(), "record-20261231-235959-ZED-4100.bzrec");

  std::set<std::string> expected = {"record-20260101-100000-ANNA-900.bzrec",
                                    "record-20260102-100000-BOB-800.bzrec", "my-best.bzrec",
                                    "record-20261231-235959-ZED-4100.bzrec"};
  // Index 2 is 20261203 and index 21 is 20261222: twenty names, with the first two days missing.
  for (int i = 2; i < 22; ++i) {  // the two oldest runs are gone
    char name[64];
    std::snprintf(name, sizeof name, "202612%02d-100000-blokzap.bzrec", i + 1);
    expected.insert(name);
  }
  EXPECT_EQ(Names(folder_), expected);
}

TEST_F(ReplaysFolderTest, ARunWithoutARecordIsOneOfTheLastRuns) {
  // Twenty editor runs and one of the game make 21. The two programs share one limit, so the new
  // game run pushes out the oldest editor run.
  for (int i = 0; i < 20; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "202612%02d-100000-blokzap-editor.bzrec", i + 1);
    WriteFile(folder_ / name, {});
  }
  const fs::path run = folder_ / "20261231-235959-blokzap.bzrec";
  WriteFile(run, RecordingWithNotes({"game 1: set 1, zone 1, points 20, lines 0, blocks 2"}));
  // Without a record note the file keeps its name, and the same path comes back.
  EXPECT_EQ(KeepRecordAndPrune(folder_, run), run.string());
  EXPECT_TRUE(fs::exists(run));
  EXPECT_FALSE(fs::exists(folder_ / "20261201-100000-blokzap-editor.bzrec"));
  EXPECT_EQ(Names(folder_).size(), 20u);
  // A run that left no recording at all changes nothing but the count.
  EXPECT_EQ(KeepRecordAndPrune(folder_, (folder_ / "gone.bzrec").string()), (folder_ / "gone.bzrec").string());
  EXPECT_EQ(Names(folder_).size(), 20u);
}

TEST(RecordNoteTest, ReadsBackWhateverTheNameHolds) {
  // The first odd name imitates the fields that follow it, so a reader that stops at the first ",
  // place" would go wrong. 4294967295 is the largest unsigned 32-bit number and would not fit a
  // signed one.
  for (const NewRecord& r : {NewRecord{"ANNA", 12345, 1}, NewRecord{"A, place 3, points 9", 0, 10},
                             NewRecord{"", 4294967295u, 5}}) {
    std::optional<NewRecord> back = ParseRecordNote(RecordNote(r));
    ASSERT_TRUE(back) << RecordNote(r);
    EXPECT_EQ(back->name, r.name);
    EXPECT_EQ(back->points, r.points);
    EXPECT_EQ(back->place, r.place);
  }
  EXPECT_FALSE(ParseRecordNote("game 1: set 1, zone 1, points 20, lines 0, blocks 2"));
  // A place that is not a number rejects the whole note instead of yielding a partly filled
  // record.
  EXPECT_FALSE(ParseRecordNote("record: X, place one, points 5"));
}

// A recording that cannot be written is one line on the standard error and
// changes nothing of the run.
TEST(FileSinkTest, AFailedRecordingIsOneLineAndTheRunGoesOn) {
  if (!replay_support::GameDataBuilt()) GTEST_SKIP() << "the data files have not been built";
  // Plays the same keys on a fresh host each time, from the high-score screen through one game to
  // Esc on the menu. Only the sink differs, so screen and tones can be compared between runs.
  auto game = [](replay::Sink* sink) {
    HeadlessHost h;
    h.LoadFolder(BLOKZAP_DATA_DIR);
    h.After(1000).Key(KEY_SPACE).Keys({0x0231, KEY_ENTER});
    for (int i = 0; i < 30; ++i) h.Key(KEY_DOWN);
    h.After(500).Key(KEY_ESC).After(3000).Key(KEY_SPACE).After(1000).Key(KEY_SPACE).Key(KEY_ESC);
    return replay_support::Record("blokzap", h, sink);
  };
  replay::MemorySink memory;
  const replay_support::RecordedRun recorded = game(&memory);
  EXPECT_FALSE(recorded.sink_failed);

  // On Linux /dev/full opens normally but refuses every write, so this recording fails after it
  // has begun; the second path cannot be opened at all.
  struct Case {
    const char* path;
    const char* said;
  } cases[] = {
      {"/dev/full", "blokzap: the recording /dev/full stops here: No space left on device\n"},
      {"/nonexistent-folder/run.bzrec",
       "blokzap: the run is not recorded: /nonexistent-folder/run.bzrec: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Capturing starts before the sink exists, and the inner block destroys the sink before the
    // text is read, so messages from opening and closing are both caught. The exact comparison
    // also rules out a second line.
    testing::internal::CaptureStderr();
    replay_support::RecordedRun run;
    {
      FileSink sink(c.path, "blokzap");
      run = game(&sink);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
    EXPECT_TRUE(run.sink_failed);
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.screen, recorded.screen);
    EXPECT_EQ(run.tones, recorded.tones);
  }
}

}  // namespace
}  // namespace bz
