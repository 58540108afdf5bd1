// Recording a run at the seam and playing it again: the recording host
// writes what each input call gave the program, the playback host gives it
// back and checks that the program goes the same way, verifying only or
// showing the run on an output host at its pace.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/replay/replay_format.h"
#include "input/keys.h"
#include "support/replay_support.h"

namespace bz {
namespace {

using namespace replay_support;
using Kind = replay::PlaybackEnd::Kind;

// A short game: high scores, set 1, zone 1, pieces dropped, Esc, the
// game-over wait, then Esc on the next title menu.
void ShortGame(HeadlessHost& h) {
  h.After(1000).Key(KEY_SPACE);
  h.Keys({0x0231, KEY_ENTER});
  for (int i = 0; i < 25; ++i) h.Key(KEY_DOWN);
  h.After(500).Key(KEY_LEFT).Key(KEY_LEFT);
  h.After(600).Key(KEY_ESC);
  h.After(3000).Key(KEY_SPACE);
  h.After(1000).Key(KEY_SPACE).Key(KEY_ESC);
}

// A longer one, with a mouse driver, whose pieces fall by themselves for a
// while.
void LongGame(HeadlessHost& h) {
  h.mouse_installed = true;
  h.After(1000).Key(KEY_SPACE);
  h.Keys({0x0332, KEY_ENTER});
  h.After(20000).Key(KEY_ESC);
  h.After(3000).Key(KEY_SPACE);
  h.After(1000).Key(KEY_SPACE).Key(KEY_ESC);
}

std::vector<uint8_t> ReadGolden(const std::string& name) {
  std::ifstream in(std::string(BLOKZAP_SOURCE_DIR) + "/tests/replays/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GameDataBuilt()) GTEST_SKIP() << "the data files have not been built";
    h.LoadFolder(BLOKZAP_DATA_DIR);
  }
  HeadlessHost h;
};

TEST_F(ReplayTest, ARecordedGamePlaysBackWithEveryCheckAgreeing) {
  ShortGame(h);
  RecordedRun run = Record("blokzap", h);
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exit_code, 0);
  ASSERT_EQ(run.notes.size(), 1u);
  EXPECT_EQ(run.notes[0].rfind("game 1: set 1, zone 1, points ", 0), 0u) << run.notes[0];

  PlayedRun played = Play("blokzap", run.bytes, {nullptr, FolderFiles()});
  ASSERT_TRUE(played.played) << played.problem_message;
  EXPECT_EQ(played.end.kind, Kind::kAgreed) << played.end.message;
  EXPECT_EQ(played.end.exit_code, 0);
  EXPECT_EQ(played.notes, run.notes);
  EXPECT_EQ(played.screen, run.screen);
}

// A host whose window is closed during its nth call of one kind: the run
// ends there, from outside the program, as the SDL host's Exit does when the
// window is closed (it gives the recording its end first).
class ClosedHost final : public HeadlessHost {
 public:
  enum class During { kDelay, kWaitUntil, kPeekKey };
  ClosedHost(During during, int nth) : during_(during), nth_(nth) {}
  std::function<void()> closed;
  bool ends = true;  // else only closed is called, and the run goes on
  bool happened = false;  // the nth call was made

  void DelayMs(uint32_t ms) override {
    Close(During::kDelay);
    HeadlessHost::DelayMs(ms);
  }
  void WaitUntilMs(uint32_t ticks) override {
    Close(During::kWaitUntil);
    HeadlessHost::WaitUntilMs(ticks);
  }
  uint16_t PeekKey() override {
    Close(During::kPeekKey);
    return HeadlessHost::PeekKey();
  }

 private:
  void Close(During during) {
    if (during != during_ || ++count_ != nth_) return;
    happened = true;
    if (closed) closed();
    if (ends) throw ExitCalled{0};
  }
  During during_;
  int nth_;
  int count_ = 0;
};

// Calls of every kind of wait in which a run is ended or copied.
struct CallCase {
  const char* what;
  ClosedHost::During during;
  int nth;
};
const CallCase kCallCases[] = {
    {"in a fade of the start-up", ClosedHost::During::kDelay, 40},
    {"in a wait of the play loop", ClosedHost::During::kWaitUntil, 100},
    {"in a look at the keyboard", ClosedHost::During::kPeekKey, 150},
};

TEST_F(ReplayTest, ARunEndedFromOutsideInAnyCallPlaysBackToThatCall) {
  for (const CallCase& c : kCallCases) {
    SCOPED_TRACE(c.what);
    ClosedHost closing(c.during, c.nth);
    closing.LoadFolder(BLOKZAP_DATA_DIR);
    ShortGame(closing);
    RecordedRun run = Record("blokzap", closing, nullptr, [&closing](replay::RecordingHost& r) {
      closing.closed = [&r] { r.End(0); };
    });
    ASSERT_TRUE(closing.happened) << "the call was never made";
    ASSERT_TRUE(run.ended);
    PlayedRun played = Play("blokzap", run.bytes, {nullptr, FolderFiles()});
    EXPECT_EQ(played.end.kind, Kind::kAgreed) << played.end.message;
    EXPECT_EQ(played.screen, run.screen);
    EXPECT_EQ(played.notes, run.notes);
  }
}

// A run still going is offered as a file (the page's download): what the
// sink holds, followed by an ended copy, is a whole recording that plays to
// the call it was taken in, and the recording itself goes on unchanged.
TEST_F(ReplayTest, AnEndedCopyTakenInAnyCallPlaysToThatCall) {
  for (const CallCase& c : kCallCases) {
    SCOPED_TRACE(c.what);
    ClosedHost host(c.during, c.nth);
    host.ends = false;
    host.LoadFolder(BLOKZAP_DATA_DIR);
    ShortGame(host);
    replay::MemorySink sink;
    std::vector<uint8_t> copy, screen_then;
    RecordedRun run = Record(
        "blokzap", host, &sink,
        [&](replay::RecordingHost& r) {
          host.closed = [&] {
            copy = sink.bytes;
            const std::vector<uint8_t> end = r.EndedCopy(0);
            copy.insert(copy.end(), end.begin(), end.end());
            screen_then.assign(host.screen, host.screen + Host::kScreenBytes);
          };
        },
        false);
    ASSERT_TRUE(host.happened) << "the call was never made";
    ASSERT_TRUE(run.ended);

    PlayedRun played = Play("blokzap", copy, {nullptr, FolderFiles()});
    EXPECT_EQ(played.problem, replay::Problem::kNone) << played.problem_message;
    EXPECT_EQ(played.end.kind, Kind::kAgreed) << played.end.message;
    EXPECT_EQ(played.screen, screen_then);

    PlayedRun whole = Play("blokzap", sink.bytes, {nullptr, FolderFiles()});
    EXPECT_EQ(whole.end.kind, Kind::kAgreed) << whole.end.message;
    EXPECT_EQ(whole.screen, run.screen);
    EXPECT_GT(whole.end.run_ms, played.end.run_ms);
  }
}

// A recording changed into another run (its checksums made anew, so it reads
// as sound) is found out where it stops agreeing with the program.
TEST_F(ReplayTest, AChangedRunIsFoundOutAndSaidWhere) {
  ShortGame(h);
  const std::vector<uint8_t> game = Record("blokzap", h).bytes;
  const std::vector<uint8_t> record = ReadGolden("record.bzrec");  // writes BLOKZAP.SCO
  using replay::Call;
  using RK = replay::Record::Kind;
  struct Case {
    const char* what;
    const std::vector<uint8_t>& run;
    std::function<bool(replay::Record&)> change;
    Kind kind;
    const char* said;
  };
  int seen = 0;
  const Case cases[] = {
      {"another block set chosen", game,
       [](replay::Record& r) {
         if (r.kind == RK::kAnswer && r.call == Call::kReadKey && r.value == 0x0231) r.value = 0x0332;
         return true;
       },
       Kind::kDesync, "the screen or its colours are not the recorded run's"},
      {"a check of another screen", game,
       [&seen](replay::Record& r) {
         if (r.kind == RK::kCheck && ++seen == 3) r.screen ^= 1;
         return true;
       },
       Kind::kDesync, "the screen or its colours"},
      {"other points in the game's note", game,
       [](replay::Record& r) {
         static std::string note;
         if (r.kind == RK::kNote) {
           note = std::string(r.text) + "0";
           r.text = note;
         }
         return true;
       },
       Kind::kDesync, "where the recording notes \"game 1: set 1"},
      {"another exit code", game,
       [](replay::Record& r) {
         if (r.kind == RK::kEnd) r.value = 1;
         return true;
       },
       Kind::kDesync, "the program ended with exit code 0, the recorded run with 1"},
      {"a time of day too few", game,
       [](replay::Record& r) { return !(r.kind == RK::kAnswer && r.call == Call::kSeconds); },
       Kind::kDesync, "the program asked for the time of day (NowSeconds) where the recording"},
      {"another file read", game,
       [](replay::Record& r) {
         if (r.kind == RK::kAnswer && r.call == Call::kOpenRead && r.text == "TITLE.SQC") r.text = "TITLE.SPR";
         return true;
       },
       Kind::kDesync, "the program opened TITLE.SQC where the recording opened TITLE.SPR"},
      {"the high scores written otherwise", record,
       [](replay::Record& r) {
         if (r.kind == RK::kAnswer && r.call == Call::kFinish) r.hash ^= 1;
         return true;
       },
       Kind::kDesync, "the program wrote BLOKZAP.SCO otherwise than the recorded run"},
      {"the end cut off", game, [](replay::Record& r) { return r.kind != RK::kEnd; }, Kind::kCutShort,
       "the replay agreed with it up to there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> changed = Rewrite(c.run, c.change);
    ASSERT_NE(changed, c.run);
    PlayedRun played = Play("blokzap", changed, {nullptr, FolderFiles()});
    ASSERT_TRUE(played.played) << played.problem_message;
    EXPECT_EQ(played.end.kind, c.kind) << played.end.message;
    EXPECT_NE(played.end.message.find(c.said), std::string::npos) << played.end.message;
    if (c.kind == Kind::kDesync) {
      // Where: the time into the run and the count of calls.
      EXPECT_NE(played.end.message.find("differs from the recording at 0:0"), std::string::npos)
          << played.end.message;
    }
  }
}

TEST_F(ReplayTest, TheDeliveredFilesMustBeTheOnesTheRunRead) {
  ShortGame(h);
  const std::vector<uint8_t> run = Record("blokzap", h).bytes;
  HeadlessHost data;
  data.LoadFolder(BLOKZAP_DATA_DIR);
  std::map<std::string, std::vector<uint8_t>> files = data.files;
  files["TITLE.SQC"].push_back(0);
  PlayedRun changed = Play("blokzap", run, {nullptr, MapFiles(files)});
  EXPECT_EQ(changed.end.kind, Kind::kNeedsData);
  EXPECT_EQ(changed.end.message,
            "this recording needs other data files: TITLE.SQC here is not the one the run was "
            "recorded with");
  files.erase("TITLE.SQC");
  PlayedRun missing = Play("blokzap", run, {nullptr, MapFiles(files)});
  EXPECT_EQ(missing.end.kind, Kind::kNeedsData);
  EXPECT_EQ(missing.end.message, "this recording needs other data files: TITLE.SQC is missing");
}

// Any cut reads as a cut, any changed byte as a changed file: never as a
// sound recording.
TEST(RecordingFileTest, EveryCutAndEveryChangedByteIsFound) {
  const std::vector<uint8_t> whole = ReadGolden("editor.bzrec");
  ASSERT_EQ(replay::Recording::Parse(whole).problem(), replay::Problem::kNone);
  for (size_t n = 1; n < whole.size(); ++n) {
    const replay::Recording cut = replay::Recording::Parse({whole.begin(), whole.begin() + static_cast<long>(n)});
    ASSERT_EQ(cut.problem(), replay::Problem::kCutShort) << n << ": " << cut.message();
  }
  EXPECT_EQ(replay::Recording::Parse({}).problem(), replay::Problem::kNotARecording);
  for (size_t at = 0; at < whole.size(); ++at) {
    std::vector<uint8_t> changed = whole;
    changed[at] ^= static_cast<uint8_t>(1 + at % 255);
    const replay::Recording r = replay::Recording::Parse(changed);
    ASSERT_NE(r.problem(), replay::Problem::kNone) << at;
    // A changed length can only make the file look cut.
    if (r.problem() == replay::Problem::kCutShort) {
      ASSERT_NE(r.message().find("cut short at byte"), std::string::npos) << at;
    }
  }
}

// A sink that remembers where each chunk ended.
class ChunkSink final : public replay::Sink {
 public:
  bool Write(const uint8_t* data, size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    ends.push_back(bytes.size());
    return true;
  }
  std::vector<uint8_t> bytes;
  std::vector<size_t> ends;
};

// A run killed at any moment leaves the chunks written so far: each such
// prefix reads as cut short and plays as far as it goes.
TEST_F(ReplayTest, APrefixLeftByAKilledRunPlaysUpToItsCut) {
  LongGame(h);
  ChunkSink sink;
  RecordedRun run = Record("blokzap", h, &sink);
  ASSERT_TRUE(run.ended);
  ASSERT_GE(sink.ends.size(), 5u) << "chunks are written now and then, not only at the end";
  uint64_t last_cut = 0;
  for (size_t i = 1; i + 1 < sink.ends.size(); ++i) {
    SCOPED_TRACE("cut after chunk " + std::to_string(i));
    const std::vector<uint8_t> prefix(sink.bytes.begin(), sink.bytes.begin() + static_cast<long>(sink.ends[i]));
    PlayedRun played = Play("blokzap", prefix, {nullptr, FolderFiles()});
    ASSERT_TRUE(played.played) << played.problem_message;
    EXPECT_EQ(played.problem, replay::Problem::kCutShort);
    EXPECT_EQ(played.end.kind, Kind::kCutShort) << played.end.message;
    EXPECT_GT(played.end.run_ms, last_cut);
    last_cut = played.end.run_ms;
  }
  EXPECT_GT(last_cut, 20000u);
  PlayedRun whole = Play("blokzap", sink.bytes, {nullptr, FolderFiles()});
  EXPECT_EQ(whole.end.kind, Kind::kAgreed) << whole.end.message;
  EXPECT_EQ(whole.notes, run.notes);
}

// Shown on an output host (here a headless one, whose clock is virtual):
// the run's pictures and tones at the run's own pace; the viewer's keys
// pace it and never reach the program.
TEST_F(ReplayTest, ShownAtItsOwnPaceWithItsSoundAndTheViewersKeys) {
  LongGame(h);
  RecordedRun run = Record("blokzap", h);
  ASSERT_TRUE(run.ended);
  const double run_ms = h.Ms();

  HeadlessHost out;
  out.idle_limit_ms = 1000000;  // the viewer presses nothing
  PlayedRun shown = Play("blokzap", run.bytes, {&out, FolderFiles()});
  EXPECT_EQ(shown.end.kind, Kind::kAgreed) << shown.end.message;
  EXPECT_EQ(shown.screen, run.screen);
  EXPECT_NEAR(out.Ms(), run_ms, 100.0);
  // A tone still sounding when the run ended is stopped with the replay.
  if (!run.tones.empty() && run.tones.back().hz != 0) {
    ASSERT_FALSE(out.tones.empty());
    EXPECT_EQ(out.tones.back().hz, 0);
    out.tones.pop_back();
  }
  ASSERT_EQ(out.tones.size(), run.tones.size());
  for (size_t i = 0; i < run.tones.size(); ++i) {
    EXPECT_EQ(out.tones[i].hz, run.tones[i].hz) << i;
    EXPECT_NEAR(out.tones[i].ms, run.tones[i].ms, 60.0) << i;
  }

  struct Case {
    const char* what;
    std::function<void(HeadlessHost&)> keys;
    Kind kind;
    double ms;  // the output's time when the replay ended
  };
  const Case cases[] = {
      {"eight times as fast", [](HeadlessHost& o) { o.Key(0x0938); }, Kind::kAgreed, run_ms / 8.0},
      {"twice as fast after a second", [](HeadlessHost& o) { o.After(1000).Key(0x0332); }, Kind::kAgreed,
       1000 + (run_ms - 1000) / 2.0},
      {"paused for five seconds", [](HeadlessHost& o) { o.After(2000).Key(KEY_SPACE).After(5000).Key(KEY_SPACE); },
       Kind::kAgreed, run_ms + 5000.0},
      {"the game's keys", [](HeadlessHost& o) { o.After(3000).Keys({KEY_SMALL_P, KEY_LEFT, KEY_DOWN}); },
       Kind::kAgreed, run_ms},
      {"stopped", [](HeadlessHost& o) { o.After(4000).Key(KEY_ESC); }, Kind::kStopped, 4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessHost viewer;
    viewer.idle_limit_ms = 1000000;
    c.keys(viewer);
    PlayedRun played = Play("blokzap", run.bytes, {&viewer, FolderFiles()});
    EXPECT_EQ(played.end.kind, c.kind) << played.end.message;
    EXPECT_TRUE(viewer.ScriptDone());
    EXPECT_NEAR(viewer.Ms(), c.ms, 120.0);
  }
}

}  // namespace
}  // namespace bz
