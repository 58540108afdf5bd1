// A host that records the run: it wraps any host, hands every call on to it,
// and writes down what each input call gave the program (see
// replay_format.h), with a check of the screen once a second of the run.
//
// Random numbers are not handed on: the recording host makes them with the
// seam's own generator, which the program seeds from the recorded time of
// day, so a playback makes the same ones without a record of them.
//
// The records go to a sink in chunks, a few times a minute and at the end;
// a sink that fails stops the recording and nothing else: the program
// plays on. Cheap: an input call costs a look at the clock and a compare.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/replay/expectations.h"
#include "host/replay/replay_format.h"
#include "platform/platform.h"

namespace bz::replay {

// Where the chunks go (a file on the desktop, memory in a test or a page).
class Sink {
 public:
  virtual ~Sink() = default;
  // False when the bytes could not all be written; nothing more is then
  // written to this sink.
  virtual bool Write(const uint8_t* data, size_t size) = 0;
  // The recording stops for another reason (a file too large to keep).
  virtual void Stopped(const std::string& why) { (void)why; }
};

class MemorySink final : public Sink {
 public:
  bool Write(const uint8_t* data, size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  std::vector<uint8_t> bytes;
};

struct RecordingOptions {
  std::string program;          // "blokzap" or "blokzap-editor"
  std::string program_version;
  Watcher* watcher = nullptr;   // notes are taken when there is one
  // The files kept whole in the recording (the player's own: the high
  // scores and the zones); the others are kept as their hash and found
  // again on playback. Without it, every file is kept whole.
  std::function<bool(const char* name)> kept_whole;
};

class RecordingHost final : public Host {
 public:
  // Writes the header at once. inner and sink outlive this host.
  RecordingHost(Host& inner, Sink& sink, RecordingOptions options);
  ~RecordingHost() override;

  // The run ends with code: for a program that returned, or one the inner
  // host ended from outside (a closed window) during a call. Writes the
  // last check, the watcher's last notes and the end; later calls do
  // nothing. Exit calls it too.
  void End(int code);
  // Whether the sink failed (the recording stopped there).
  bool failed() const { return failed_; }
  // The records the sink has not yet been given, then the end the run would
  // have if it ended now with code (in the inner host's call under way), as
  // a chunk: after what the sink holds, a whole recording of the run so far
  // that plays to its end. The recording goes on unchanged. Empty once the
  // run has ended or the sink failed. Only for a recording without a
  // watcher, whose end would take the watcher's last notes.
  std::vector<uint8_t> EndedCopy(int code);

  uint8_t* DisplayMemory() override { return inner_.DisplayMemory(); }
  void SetGraphicsMode() override { inner_.SetGraphicsMode(); }
  void SetTextMode() override { inner_.SetTextMode(); }
  void SetDacBlock(int first, int count, const uint8_t* table) override;

  uint16_t PeekKey() override;
  uint16_t ReadKey() override;
  void SetFastRepeat() override { inner_.SetFastRepeat(); }

  bool MouseDriverPresent() override;
  void MouseCall(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx) override;

  void ToneOn(uint16_t hz) override { inner_.ToneOn(hz); }
  void ToneOff() override { inner_.ToneOff(); }
  void DelayMs(uint32_t ms) override;
  int32_t NowSeconds() override;
  uint32_t TicksMs() override;
  void WaitUntilMs(uint32_t ticks) override;

  void SeedRandom(uint32_t seed) override;

  std::unique_ptr<HostFile> OpenRead(const char* name) override;
  std::unique_ptr<HostFile> OpenWrite(const char* name) override;

  void* Allocate(size_t size) override;
  void Release(void* buffer) override { inner_.Release(buffer); }
  uint32_t FreeMemory() override;

  void BreakCheckOn() override { inner_.BreakCheckOn(); }
  [[noreturn]] void Exit(int code) override;
  void PrintText(const char* text) override { inner_.PrintText(text); }

 private:
  class WrittenFile;
  friend class WrittenFile;

  // Before an input call's answer is written: the time mark (unless the
  // call is the clock itself), the check when due, the watcher's notes.
  void Before(Call call, bool mark, uint16_t a = 0, uint16_t b = 0);
  // The time mark, the check and the notes, written into out with expect
  // (the host's own, or copies for an ended copy).
  void MarkInto(RecordWriter& out, Expectations& expect);
  void CheckInto(RecordWriter& out, Expectations& expect);
  void NotesInto(RecordWriter& out, bool end);
  // The check when due, handing a chunk to the sink when one is due.
  void CheckNow();
  // The end of the run with code: the last mark, check and notes, the end.
  void WriteEnd(RecordWriter& out, Expectations& expect, int code);
  // An answer that was predicted, or a record of its own.
  void Answer(Call call, bool predicted, int64_t value);
  // Hands the records written so far to the sink as a chunk.
  void WriteChunk();
  void ChunkIfLarge();
  bool Recording() const { return !ended_ && !failed_; }
  bool KeptWhole(const char* name) const;

  Host& inner_;
  Sink& sink_;
  RecordingOptions options_;
  RecordWriter out_;
  Expectations expect_;
  uint8_t dac_[768] = {};
  uint64_t chunk_written_ms_ = 0;  // the run's time of the last chunk
  std::vector<std::string> notes_;
  // The last bytes read or written of each file kept whole, by upper-case name.
  std::map<std::string, std::vector<uint8_t>> known_;
  bool ended_ = false;
  bool failed_ = false;
};

}  // namespace bz::replay
