// A host that plays a recorded run again: it gives the program the recorded
// answers in order and checks that the program asks the same questions,
// draws the same screens (the recording's checks) and ends as the run did.
//
// With an output host the picture and the sound go there and the run is
// shown at its own pace (or faster); the viewer's keys on the output host
// never reach the program: Esc stops, Space pauses, 1, 2, 4 and 8 set the
// speed. Without one the playback only verifies: nothing is shown, no wait
// waits. Either way nothing is written anywhere: files the program writes
// stay in memory. The delivered data files are read where the recording
// says they were (checked against their hash).
//
// Every way a playback ends goes to the finished callback, which must not
// return (it ends the process, or throws in a test).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/replay/expectations.h"
#include "host/replay/replay_format.h"
#include "platform/platform.h"

namespace bz::replay {

struct PlaybackEnd {
  enum class Kind {
    kAgreed,     // the program ended as the run did, every check agreeing
    kDesync,     // the program went another way than the run
    kNeedsData,  // a delivered file is missing or not the one the run read
    kCutShort,   // the recording ends before the run did; it agreed up to there
    kStopped,    // the viewer pressed Esc
  };
  Kind kind = Kind::kAgreed;
  int exit_code = 0;    // kAgreed: the run's exit code
  std::string message;  // what happened, where, for a person
  uint64_t run_ms = 0;  // how far into the run
};

struct PlaybackOptions {
  Host* output = nullptr;  // the picture and the sound; none: verify only
  // Where the delivered data files are read.
  std::function<std::unique_ptr<HostFile>(const char* name)> data_files;
  Watcher* watcher = nullptr;  // takes its notes again, to compare them
  std::function<void(const PlaybackEnd&)> finished;
};

class PlaybackHost final : public Host {
 public:
  // The recording must be playable and outlive the host.
  PlaybackHost(const Recording& recording, PlaybackOptions options);
  ~PlaybackHost() override;

  // The program returned by itself (the zone editor does): its end must be
  // the recorded one.
  [[noreturn]] void Returned(int code);

  uint64_t run_ms() const { return expect_.run_ms(); }
  int speed() const { return speed_; }

  uint8_t* DisplayMemory() override;
  void SetGraphicsMode() override;
  void SetTextMode() override;
  void SetDacBlock(int first, int count, const uint8_t* table) override;

  uint16_t PeekKey() override;
  uint16_t ReadKey() override;
  void SetFastRepeat() override {}

  bool MouseDriverPresent() override;
  void MouseCall(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx) override;

  void ToneOn(uint16_t hz) override;
  void ToneOff() override;
  void DelayMs(uint32_t ms) override;
  int32_t NowSeconds() override;
  uint32_t TicksMs() override;
  void WaitUntilMs(uint32_t ticks) override;

  void SeedRandom(uint32_t seed) override;

  std::unique_ptr<HostFile> OpenRead(const char* name) override;
  std::unique_ptr<HostFile> OpenWrite(const char* name) override;

  void* Allocate(size_t size) override;
  void Release(void* buffer) override;
  uint32_t FreeMemory() override;

  void BreakCheckOn() override;
  [[noreturn]] void Exit(int code) override;
  void PrintText(const char* text) override;

 private:
  class MemoryWrite;
  friend class MemoryWrite;

  // Before the answer of an input call: the marks and checks recorded
  // there, and the watcher's notes.
  void Begin(Call call, uint16_t a = 0, uint16_t b = 0);
  void MarksAndChecks();
  // The answer of the call: nothing when it got its predicted answer, else
  // its record. The end of the run or of the recording ends here.
  std::optional<Record> Answer(Call call, uint16_t a = 0, uint16_t b = 0);
  const Record* Peek();
  void Take() { next_.reset(); }
  void TakeNotes(bool end);
  // The run ended: its end notes, then the end record with the code.
  [[noreturn]] void Ended(std::optional<int> code);

  [[noreturn]] void Finish(PlaybackEnd end);
  [[noreturn]] void Desync(const std::string& what);
  [[noreturn]] void NeedsData(const std::string& what);

  // Waits until the output has shown the run up to its clock; serves the
  // viewer's keys.
  void Pace();
  void ServeViewer();
  void Anchor();

  const Recording& recording_;
  PlaybackOptions options_;
  RecordReader reader_;
  std::optional<Record> next_;
  uint64_t run_left_ = 0;  // calls still to come of the current run
  Expectations expect_;
  uint64_t agreed_ms_ = 0;  // the run's time of the last check that agreed
  std::vector<std::string> notes_;
  std::map<std::string, std::vector<uint8_t>> known_;
  std::unordered_set<void*> allocated_;

  uint8_t vga_[kScreenBytes] = {};
  uint8_t dac_[768] = {};

  // Pacing: the output's clock and the run's at the last change of speed.
  uint32_t anchor_output_ = 0;
  uint64_t anchor_run_ = 0;
  uint32_t viewer_looked_ = 0;
  int speed_ = 1;
  uint16_t tone_ = 0;
  std::optional<std::pair<uint16_t, uint16_t>> pointer_shown_;  // where the output's pointer was put
};

}  // namespace bz::replay
