// The headless host of the whole-program targets: the program runs as it
// does for a player, and whenever it looks at the keyboard or the mouse the
// host hands it the next event of the fuzz input (input_stream.h). A watcher
// sees every look, the play loop's pace calls, the game screen being set up
// and every file written, and checks the program's state there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "input_stream.h"
#include "support/headless_host.h"

namespace bz::fuzz {

// Thrown by the host when the run is over without a fault: the input is used
// up (and what it did has played out), or a bound of the run is reached.
struct StreamEnded {};

// What the host reports to the checks.
class ProgramWatcher {
 public:
  enum class Look { Keyboard, Buttons, Position };
  virtual ~ProgramWatcher() = default;
  // A look at the keyboard (PeekKey, ReadKey) or the mouse (press and
  // release counts, position and buttons).
  virtual void Looked(Look look) = 0;
  // The play loop's clock read at the start of a fall step (or after a
  // pause), and its wait at the end of a poll.
  virtual void FallStepClock() = 0;
  virtual void PollEnded() = 0;
  // The game screen was drawn (the backdrop sets the fast key repeat): a
  // game begins.
  virtual void GameScreen() = 0;
  virtual void FileWritten(const std::string& name, const std::vector<uint8_t>& bytes) = 0;
};

class StreamHost : public HeadlessHost {
 public:
  // An event comes at a look no sooner than this after the one before, so a
  // flush of the keyboard takes at most one event of the stream.
  static constexpr uint32_t kEventGapMs = 1;
  // As the real hosts do, a look without news after three such looks in a
  // row sleeps until the next event is due, at most this long.
  static constexpr int kBusyLooks = 3;
  static constexpr uint32_t kIdleSleepMs = 10;
  // Once the input is used up, the program runs this long before the run
  // ends, so what the last events started plays out.
  static constexpr uint32_t kTailMs = 2000;
  // Bounds of one run: virtual time and looks. Reaching one ends the run.
  static constexpr uint64_t kMaxRunMs = 600000;
  static constexpr uint64_t kMaxLooks = 3000000;
  // The longest the program may go without looking at its input; the
  // longest stretch it has (the start-up) is a few seconds.
  static constexpr uint64_t kMaxSilenceMs = 60000;

  StreamHost(const uint8_t* data, size_t size) : stream_(data, size) { idle_limit_ms = UINT32_MAX; }

  void Watch(ProgramWatcher* watcher) { watcher_ = watcher; }
  bool InputLeft() const { return !stream_.Done(); }
  uint64_t looks() const { return looks_; }

  uint16_t PeekKey() override {
    BeginLook();
    const uint16_t word = HeadlessHost::PeekKey();
    if (word != 0) {
      Busy();
    } else {
      Quiet();
    }
    watcher_->Looked(ProgramWatcher::Look::Keyboard);
    return word;
  }

  uint16_t ReadKey() override {
    BeginLook();
    Busy();
    // A wait for a key: the clock runs on to each event until a key comes.
    while (!KeysWaiting()) {
      if (stream_.Done()) throw StreamEnded{};
      if (now_us < due_us_) now_us = due_us_;
      last_look_us_ = now_us;  // still looking
      TakeEvent();
      CheckTime();
    }
    watcher_->Looked(ProgramWatcher::Look::Keyboard);
    return HeadlessHost::ReadKey();
  }

  void MouseCall(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx) override {
    const uint16_t function = ax;
    const bool look = function == 3 || function == 5 || function == 6;
    if (look) BeginLook();
    const uint16_t held = mouse.Buttons();
    HeadlessHost::MouseCall(ax, bx, cx, dx);
    if (!look) return;
    if (((function == 5 || function == 6) && bx != 0) || (function == 3 && bx != held)) {
      Busy();
    } else {
      Quiet();
    }
    watcher_->Looked(function == 3 ? ProgramWatcher::Look::Position : ProgramWatcher::Look::Buttons);
  }

  uint32_t TicksMs() override {
    Busy();
    watcher_->FallStepClock();
    return HeadlessHost::TicksMs();
  }

  void WaitUntilMs(uint32_t ticks) override {
    Busy();
    watcher_->PollEnded();
    HeadlessHost::WaitUntilMs(ticks);
    CheckTime();
  }

  void DelayMs(uint32_t ms) override {
    Busy();
    HeadlessHost::DelayMs(ms);
    CheckTime();
  }

  void SetFastRepeat() override {
    HeadlessHost::SetFastRepeat();
    watcher_->GameScreen();
  }

  std::unique_ptr<HostFile> OpenWrite(const char* name) override {
    std::unique_ptr<HostFile> file = HeadlessHost::OpenWrite(name);
    if (!file) return file;
    return std::make_unique<WatchedFile>(std::move(file), name, *watcher_);
  }

 private:
  // A written file that reports its bytes once it is complete.
  class WatchedFile : public HostFile {
   public:
    WatchedFile(std::unique_ptr<HostFile> file, std::string name, ProgramWatcher& watcher)
        : file_(std::move(file)), name_(std::move(name)), watcher_(watcher) {}
    size_t Read(void* buffer, size_t size) override { return file_->Read(buffer, size); }
    size_t Write(const void* buffer, size_t size) override {
      const uint8_t* p = static_cast<const uint8_t*>(buffer);
      bytes_.insert(bytes_.end(), p, p + size);
      return file_->Write(buffer, size);
    }
    bool Finish() override {
      if (!file_->Finish()) return false;
      watcher_.FileWritten(name_, bytes_);
      return true;
    }

   private:
    std::unique_ptr<HostFile> file_;
    std::string name_;
    ProgramWatcher& watcher_;
    std::vector<uint8_t> bytes_;
  };

  // Every look: the bounds, then the next event when it is due. With the
  // input used up, the run ends once the tail has passed.
  void BeginLook() {
    if (++looks_ > kMaxLooks) throw StreamEnded{};
    CheckTime();
    last_look_us_ = now_us;
    if (now_us < due_us_) return;
    if (!stream_.Done()) {
      TakeEvent();
    } else if (now_us >= due_us_ + uint64_t{kTailMs} * 1000) {
      throw StreamEnded{};
    }
  }

  void TakeEvent() {
    StreamEvent e;
    if (!stream_.Next(e)) return;
    uint32_t gap_ms = kEventGapMs;
    switch (e.kind) {
      case StreamEvent::Kind::Key:
        TypeAhead({e.word});  // a full buffer drops it, as the BIOS does
        break;
      case StreamEvent::Kind::Move:
        mouse.Move(2 * e.x, e.y);
        break;
      case StreamEvent::Kind::Press:
        mouse.Press(e.button);
        break;
      case StreamEvent::Kind::Release:
        mouse.Release(e.button);
        break;
      case StreamEvent::Kind::Click:
        mouse.Move(2 * e.x, e.y);
        mouse.Press(e.button);
        mouse.Release(e.button);
        break;
      case StreamEvent::Kind::Pause:
        gap_ms = e.ms;
        break;
    }
    due_us_ = now_us + uint64_t{gap_ms} * 1000;
    Busy();
  }

  void Busy() { empty_looks_ = 0; }

  // A look without news; after a few in a row the program is waiting, and
  // sleeps until the next event (or the end of the tail) is due.
  void Quiet() {
    if (++empty_looks_ <= kBusyLooks) return;
    uint64_t wake = now_us + uint64_t{kIdleSleepMs} * 1000;
    uint64_t news = stream_.Done() ? due_us_ + uint64_t{kTailMs} * 1000 : due_us_;
    if (news > now_us && news < wake) wake = news;
    now_us = wake;
  }

  void CheckTime() {
    if (now_us > kMaxRunMs * 1000) throw StreamEnded{};
    if (now_us > last_look_us_ + kMaxSilenceMs * 1000) {
      Fail("the program looked at no input for " + std::to_string((now_us - last_look_us_) / 1000) + " ms");
    }
  }

  InputStream stream_;
  ProgramWatcher* watcher_ = nullptr;
  uint64_t due_us_ = 0;  // when the next event may come
  uint64_t last_look_us_ = 0;
  uint64_t looks_ = 0;
  int empty_looks_ = 0;
};

}  // namespace bz::fuzz
