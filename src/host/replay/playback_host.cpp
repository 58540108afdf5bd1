/*
 * Plays a recorded run again by answering the program's input calls from a stream of records and
 * comparing what the program does with what was recorded. Such a call goes through Begin, which
 * uses up the marks, checks and notes that come before it, then Answer, which gives a record or
 * nothing when the prediction held, and then brings expect_ up to date for the next prediction.
 * Drawing and sound go to an optional output host, whose clock Pace follows so that a viewer sees
 * the run at the chosen speed. Every ending, good or bad, goes through Finish, which does not
 * return.
 */
#include "host/replay/playback_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/replay/bytes_file.h"

namespace bz::replay {

namespace {

// How often the viewer's keys are looked at (ms of the output's clock), and
// the longest wait between two looks.
constexpr uint32_t kViewerLookMs = 15;
constexpr uint32_t kLongestPaceWaitMs = 50;
constexpr uint32_t kPauseStepMs = 20;

// Built piece by piece: GCC 12 at -O3 takes "\"" + std::string for an
// overlapping copy (-Wrestrict) and fails the Release build.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  quoted += text;
  quoted += '"';
  return quoted;
}

}  // namespace

// A file the program writes: kept in memory; its writes and its end take
// their answers from the recording.
class PlaybackHost::MemoryWrite final : public HostFile {
 public:
  MemoryWrite(PlaybackHost& host, std::string name) : host_(host), name_(std::move(name)) {}

  size_t Read(void*, size_t) override { return 0; }

  size_t Write(const void* buffer, size_t size) override {
    host_.Begin(Call::kWrite);
    std::optional<Record> r = host_.Answer(Call::kWrite);
    // Without a record the write is predicted to have taken all its bytes. A recorded short count
    // is handed back as it was and only that many bytes are kept, so the hash in Finish covers the
    // same bytes. A count above size must stop here, or the insert would read past the buffer.
    const uint64_t written = r ? static_cast<uint64_t>(r->value) : size;
    if (written > size) host_.Desync("the recording wrote more to " + name_ + " than the program gave");
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    bytes_.insert(bytes_.end(), p, p + written);
    return static_cast<size_t>(written);
  }

  bool Finish() override {
    host_.Begin(Call::kFinish);
    std::optional<Record> r = host_.Answer(Call::kFinish);
    if (!r) host_.Desync("the program finished writing " + name_ + " where the recording did not");
    if (Fnv64(bytes_.data(), bytes_.size()) != r->hash) {
      host_.Desync("the program wrote " + name_ + " otherwise than the recorded run");
    }
    // A later opening recorded as Kept::kSame takes its bytes from known_. A save that failed in
    // the recorded run leaves the earlier entry alone.
    if (r->value != 0) host_.known_[UpperName(name_)] = bytes_;
    return r->value != 0;
  }

 private:
  PlaybackHost& host_;
  std::string name_;
  std::vector<uint8_t> bytes_;
};

PlaybackHost::PlaybackHost(const Recording& recording, PlaybackOptions options)
    : recording_(recording), options_(std::move(options)), reader_(recording.stream()) {
  // The run's clock is still 0 here, so the min in Anchor ties run time 0 to the output's present
  // time.
  if (options_.output) Anchor();
}

// What the program never let go of (it keeps its pictures to its end) goes
// with the host.
PlaybackHost::~PlaybackHost() {
  for (void* buffer : allocated_) std::free(buffer);
}

// ---- Following the records ------------------------------------------------------------

const Record* PlaybackHost::Peek() {
  if (!next_) next_ = reader_.Next();
  return next_ ? &*next_ : nullptr;
}

// The call is hashed last, because a check found by MarksAndChecks covers only the calls before
// this one. Hashing it earlier would make every such check differ.
void PlaybackHost::Begin(Call call, uint16_t a, uint16_t b) {
  MarksAndChecks();
  TakeNotes(false);
  expect_.Called(call, a, b);
}

// Inside a run of predicted calls there is nothing to take, so the loop waits until run_left_ is
// 0. It stops at the first record that belongs to somebody else: an answer, a run, the end, or a
// note that TakeNotes has to compare.
void PlaybackHost::MarksAndChecks() {
  while (run_left_ == 0) {
    const Record* r = Peek();
    if (!r) break;
    if (r->kind == Record::Kind::kMark) {
      // The clock moves before the call is answered, since the answer of TicksMs is a difference
      // from the clock as it then stands.
      expect_.Advance(static_cast<uint32_t>(r->value));
      Take();
      Pace();
    } else if (r->kind == Record::Kind::kCheck) {
      const std::string since = " (they agreed at " + RunTime(agreed_ms_) + ")";
      if (ScreenHash(DisplayMemory(), kScreenBytes, dac_) != r->screen) {
        Desync("the screen or its colours are not the recorded run's" + since);
      }
      if (expect_.CallsHash() != r->calls) {
        Desync("the program asked other questions than the recorded run" + since);
      }
      expect_.Checked();
      agreed_ms_ = expect_.run_ms();
      Take();
    } else if (r->kind == Record::Kind::kNote && !(options_.watcher && recording_.header().watched)) {
      Take();  // notes nobody compares
    } else {
      break;
    }
  }
}

// The watcher looks at each call even when the recording holds no notes, and only the comparison
// is left out. A recorded note that the replay does not make is not found here: Answer meets it
// and passes it on to Ended.
void PlaybackHost::TakeNotes(bool end) {
  if (!options_.watcher) return;
  notes_.clear();
  options_.watcher->Look(notes_);
  if (end) options_.watcher->End(notes_);
  if (!recording_.header().watched) return;
  for (const std::string& note : notes_) {
    const Record* r = run_left_ == 0 ? Peek() : nullptr;
    if (run_left_ == 0 && !r) Ended(std::nullopt);  // cut short
    if (!r || r->kind != Record::Kind::kNote) {
      Desync("the replay notes " + Quoted(note) + " where the recording notes nothing");
    }
    if (r->text != note) {
      Desync("the replay notes " + Quoted(note) + " where the recording notes " + Quoted(r->text));
    }
    Take();
  }
}

// Returns nullopt when the prediction holds, which the caller must then work out from expect_. A
// run of 3 sets run_left_ to 2 and serves this call; the next two calls count it down to 0, and
// the fourth looks at the next record.
std::optional<Record> PlaybackHost::Answer(Call call, uint16_t a, uint16_t b) {
  if (run_left_ > 0) {
    --run_left_;
    return std::nullopt;
  }
  const Record* r = Peek();
  if (!r) Ended(std::nullopt);
  switch (r->kind) {
    case Record::Kind::kRun:
      run_left_ = r->count - 1;
      Take();
      return std::nullopt;
    case Record::Kind::kAnswer:
      if (r->call == call && (call != Call::kMouse || (r->function == a && r->button == b))) {
        // Copied before Take, because r points into next_, the slot of the one record looked
        // ahead.
        Record answer = *r;
        Take();
        return answer;
      }
      if (r->call == call) {
        Desync("the program asked the mouse driver for function " + std::to_string(a) +
               " where the recording answers function " + std::to_string(r->function));
      }
      Desync(std::string("the program asked for ") + CallName(call) + " where the recording answers " +
             CallName(r->call));
    case Record::Kind::kNote:
    case Record::Kind::kEnd:
      Ended(std::nullopt);  // the run ended during this call
    default:
      Desync("the recording is out of order");
  }
}

// Takes the exit code when the program ended by itself, and nullopt when the recording stopped
// inside a call. In the second case there is no code to compare, and the recorded one is passed
// on.
void PlaybackHost::Ended(std::optional<int> code) {
  if (!Peek()) {
    Finish({PlaybackEnd::Kind::kCutShort, 0,
            "the recording ends at " + RunTime(expect_.run_ms()) +
                ", before the run did (it was cut short); the replay agreed with it up to there",
            expect_.run_ms()});
  }
  TakeNotes(true);
  const Record* r = Peek();
  // TakeNotes may have used up the last record. The inner call then finds no record at its first
  // test and finishes as cut short, so this goes no deeper.
  if (!r) Ended(std::nullopt);
  if (r->kind == Record::Kind::kNote) {
    Desync("the recording notes " + Quoted(r->text) + " where the replay notes nothing");
  }
  if (r->kind != Record::Kind::kEnd) {
    Desync("the program ended (exit code " + std::to_string(code.value_or(0)) +
           ") where the recorded run goes on");
  }
  if (code && *code != r->value) {
    Desync("the program ended with exit code " + std::to_string(*code) + ", the recorded run with " +
           std::to_string(r->value));
  }
  Finish({PlaybackEnd::Kind::kAgreed, static_cast<int>(r->value), "", expect_.run_ms()});
}

// Callers count on this never returning: several read an optional straight after a Desync that
// ruled out its being empty. The tone is stopped first, as nothing after the callback would do it.
void PlaybackHost::Finish(PlaybackEnd end) {
  if (tone_ != 0 && options_.output) options_.output->ToneOff();
  if (options_.finished) options_.finished(end);
  std::abort();  // the callback must not return
}

void PlaybackHost::Desync(const std::string& what) {
  Finish({PlaybackEnd::Kind::kDesync, 1,
          "the replay differs from the recording at " + RunTime(expect_.run_ms()) + " (call " +
              std::to_string(expect_.calls()) + "): " + what,
          expect_.run_ms()});
}

void PlaybackHost::NeedsData(const std::string& what) {
  Finish({PlaybackEnd::Kind::kNeedsData, 2,
          "this recording needs other data files: " + what, expect_.run_ms()});
}

void PlaybackHost::Returned(int code) { Exit(code); }

void PlaybackHost::Exit(int code) {
  // A check written just before the end is compared here. The notes are left to Ended, which takes
  // them together with the watcher's last ones.
  MarksAndChecks();
  Ended(code);
}

// ---- Pace and the viewer -------------------------------------------------------------------

// From now on the run is shown from where it is shown now, at the speed
// set after this.
void PlaybackHost::Anchor() {
  const uint32_t now = options_.output->TicksMs();
  // With 300 ms gone at speed 4 since run time 1000, 2200 would be shown; if the run has only come
  // to 1500, the min gives 1500. Without it the subtraction in Pace could go below zero and wrap
  // to a huge wait.
  const uint64_t shown = anchor_run_ + uint64_t{now - anchor_output_} * static_cast<uint64_t>(speed_);
  anchor_run_ = std::min(shown, expect_.run_ms());
  anchor_output_ = now;
}

void PlaybackHost::Pace() {
  Host* out = options_.output;
  if (!out) return;
  for (;;) {
    ServeViewer();
    // Worked out anew in each round, since ServeViewer may have changed the speed or the anchor. A
    // run 2000 ms past the anchor at speed 4 is due after 500 ms; with 100 gone, the wait goes to
    // 150 and the keys are looked at again.
    const uint64_t due = (expect_.run_ms() - anchor_run_) / static_cast<uint64_t>(speed_);
    const uint32_t elapsed = out->TicksMs() - anchor_output_;
    if (elapsed >= due) return;
    const uint64_t until = std::min<uint64_t>(due, uint64_t{elapsed} + kLongestPaceWaitMs);
    out->WaitUntilMs(anchor_output_ + static_cast<uint32_t>(until));
  }
}

void PlaybackHost::ServeViewer() {
  Host* out = options_.output;
  if (out->TicksMs() - viewer_looked_ < kViewerLookMs) return;
  viewer_looked_ = out->TicksMs();
  bool paused = false;
  for (;;) {
    while (out->PeekKey() != 0) {
      const uint8_t ch = static_cast<uint8_t>(out->ReadKey() & 0xFF);
      if (ch == 0x1B) {
        Finish({PlaybackEnd::Kind::kStopped, 0, "the replay was stopped at " + RunTime(expect_.run_ms()),
                expect_.run_ms()});
      } else if (ch == ' ') {
        paused = !paused;
        if (paused) {
          // Fixes the run time shown when the pause starts, so resuming has only to renew
          // anchor_output_. The tone is silenced at the output while tone_ keeps its pitch for the
          // resume.
          Anchor();  // where it stands
          if (tone_ != 0) out->ToneOff();
        } else {
          anchor_output_ = out->TicksMs();  // the pause does not count
          if (tone_ != 0) out->ToneOn(tone_);
        }
      } else if (ch == '1' || ch == '2' || ch == '4' || ch == '8') {
        // Must come before the new speed is set, or the time already shown would be counted at
        // that speed. During a pause the anchor already stands at the right place.
        if (!paused) Anchor();
        speed_ = ch - '0';
      }
    }
    if (!paused) return;
    out->DelayMs(kPauseStepMs);
  }
}

// ---- Display, sound, time -----------------------------------------------------------------

uint8_t* PlaybackHost::DisplayMemory() {
  return options_.output ? options_.output->DisplayMemory() : vga_;
}

void PlaybackHost::SetGraphicsMode() {
  if (options_.output) {
    options_.output->SetGraphicsMode();
  } else {
    std::memset(vga_, 0, sizeof vga_);
  }
}

void PlaybackHost::SetTextMode() {
  if (options_.output) options_.output->SetTextMode();
}

void PlaybackHost::SetDacBlock(int first, int count, const uint8_t* table) {
  // Kept even with an output, because the screen check hashes dac_.
  CopyDacBlock(dac_, first, count, table);
  if (options_.output) options_.output->SetDacBlock(first, count, table);
}

void PlaybackHost::ToneOn(uint16_t hz) {
  tone_ = hz;
  if (options_.output) options_.output->ToneOn(hz);
}

void PlaybackHost::ToneOff() {
  tone_ = 0;
  if (options_.output) options_.output->ToneOff();
}

// A wait has no answer of its own: the recording only says whether the
// run ended in it.
void PlaybackHost::DelayMs(uint32_t ms) {
  // Called takes 16-bit values, so the wait is hashed in two halves: 70000 goes in as 4464 and 1.
  Begin(Call::kDelay, static_cast<uint16_t>(ms), static_cast<uint16_t>(ms >> 16));
  Answer(Call::kDelay);
  expect_.Advance(ms);
  Pace();
}

void PlaybackHost::WaitUntilMs(uint32_t ticks) {
  Begin(Call::kWaitUntil, static_cast<uint16_t>(ticks), static_cast<uint16_t>(ticks >> 16));
  Answer(Call::kWaitUntil);
  expect_.WaitUntil(ticks);
  Pace();
}

uint32_t PlaybackHost::TicksMs() {
  Begin(Call::kTicks);
  std::optional<Record> r = Answer(Call::kTicks);
  // The record holds the difference from the predicted clock: at 5000 a value of 12 gives 5012,
  // and no record gives 5000.
  const uint32_t ticks = expect_.now() + static_cast<uint32_t>(r ? r->value : 0);
  expect_.MoveTo(ticks);
  Pace();
  return ticks;
}

int32_t PlaybackHost::NowSeconds() {
  Begin(Call::kSeconds);
  std::optional<Record> r = Answer(Call::kSeconds);
  if (r) {
    // Added as unsigned, since signed overflow would be undefined.
    expect_.seconds = static_cast<int32_t>(static_cast<uint32_t>(expect_.seconds) +
                                           static_cast<uint32_t>(r->value));
  }
  return expect_.seconds;
}

void PlaybackHost::SeedRandom(uint32_t seed) {
  Host::SeedRandom(seed);
  if (options_.watcher) options_.watcher->Seeded();
}

// ---- Keyboard and mouse ------------------------------------------------------------------

uint16_t PlaybackHost::PeekKey() {
  Begin(Call::kPeekKey);
  std::optional<Record> r = Answer(Call::kPeekKey);
  if (r) expect_.peek = static_cast<uint16_t>(r->value);
  return expect_.peek;
}

uint16_t PlaybackHost::ReadKey() {
  Begin(Call::kReadKey);
  std::optional<Record> r = Answer(Call::kReadKey);
  // Without a record the key is the one last peeked, or the last one read when the last peek gave
  // 0. Clearing peek below makes the next PeekKey predict that no key waits.
  const uint16_t word = r ? static_cast<uint16_t>(r->value) : expect_.PredictedRead();
  expect_.read = word;
  expect_.peek = 0;
  return word;
}

bool PlaybackHost::MouseDriverPresent() {
  Begin(Call::kMousePresent);
  std::optional<Record> r = Answer(Call::kMousePresent);
  if (r) expect_.mouse_present = r->value != 0;
  return expect_.mouse_present;
}

void PlaybackHost::MouseCall(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx) {
  const uint16_t function = ax;
  const uint16_t button = bx;
  Begin(Call::kMouse, function, button);
  std::optional<Record> r = Answer(Call::kMouse, function, button);
  MouseRegs* slot = expect_.MouseSlot(function, button);
  // A recorded answer comes first, then the last answer to the same question, then all zeros.
  // Storing it in the slot makes it the next prediction.
  const MouseRegs regs = r ? r->regs : slot ? *slot : MouseRegs{};
  if (slot) *slot = regs;
  ax = regs.ax;
  bx = regs.bx;
  cx = regs.cx;
  dx = regs.dx;
  // The viewer sees the pointer where the run's driver had it; the output's
  // driver is told only what changed (a question to it costs a look at the
  // output's input).
  if (Host* out = options_.output) {
    // Functions 0, 1 and 2 are passed on as they are, while a position from function 3 becomes
    // function 4, which sets the pointer. The output's replies land in these copies and are
    // dropped, as the program has its registers from the recording.
    uint16_t a = function, b = button, c = 0, d = 0;
    if (function == 0 || function == 1 || function == 2) {
      out->MouseCall(a, b, c, d);
      pointer_shown_ = {};
    } else if (function == 3 && pointer_shown_ != std::make_pair(regs.cx, regs.dx)) {
      pointer_shown_ = {regs.cx, regs.dx};
      a = 4;
      c = regs.cx;
      d = regs.dx;
      out->MouseCall(a, b, c, d);
    }
  }
}

// ---- Files, memory, process ----------------------------------------------------------------

std::unique_ptr<HostFile> PlaybackHost::OpenRead(const char* name) {
  Begin(Call::kOpenRead);
  std::optional<Record> r = Answer(Call::kOpenRead);
  if (!r) Desync(std::string("the program opened ") + name + " where the recording has no file");
  if (r->text != name) {
    Desync(std::string("the program opened ") + name + " where the recording opened " +
           std::string(r->text));
  }
  switch (r->kept) {
    case Kept::kMissing:
      return nullptr;
    case Kept::kBytes: {
      std::vector<uint8_t> bytes(r->bytes.begin(), r->bytes.end());
      known_[UpperName(name)] = bytes;
      return std::make_unique<BytesFile>(std::move(bytes));
    }
    case Kept::kSame: {
      auto known = known_.find(UpperName(name));
      if (known == known_.end()) {
        Desync(std::string("the recording reads ") + name + " again, but the replay never had it");
      }
      return std::make_unique<BytesFile>(known->second);
    }
    case Kept::kHash: {
      std::unique_ptr<HostFile> file = options_.data_files ? options_.data_files(name) : nullptr;
      if (!file) NeedsData(std::string(name) + " is missing");
      // ReadWhole takes up to one byte more than the recorded size, so a longer file fails the
      // size test instead of passing as its own beginning.
      std::vector<uint8_t> bytes = ReadWhole(*file, static_cast<size_t>(r->size));
      if (bytes.size() != r->size || Fnv64(bytes.data(), bytes.size()) != r->hash) {
        NeedsData(std::string(name) + " here is not the one the run was recorded with");
      }
      return std::make_unique<BytesFile>(std::move(bytes));
    }
  }
  return nullptr;
}

std::unique_ptr<HostFile> PlaybackHost::OpenWrite(const char* name) {
  Begin(Call::kOpenWrite);
  std::optional<Record> r = Answer(Call::kOpenWrite);
  if (!r || r->text != name) {
    Desync(std::string("the program writes ") + name + " where the recording does not");
  }
  // The recorded run could not open the file either, so the program meets the same failure again.
  if (r->value == 0) return nullptr;
  return std::make_unique<MemoryWrite>(*this, name);
}

void* PlaybackHost::Allocate(size_t size) {
  Begin(Call::kAllocate);
  std::optional<Record> r = Answer(Call::kAllocate);
  if (r && r->value == 0) return nullptr;
  // A size of 0 still asks for one byte, since malloc(0) may return null and would look like a
  // lack of memory.
  void* buffer = std::malloc(size == 0 ? 1 : size);
  if (!buffer) Desync("out of memory, where the recorded run was not");
  allocated_.insert(buffer);
  return buffer;
}

void PlaybackHost::Release(void* buffer) {
  // Only a buffer still in the set is freed, so null or a second release does nothing, and the
  // destructor frees just what is left.
  if (allocated_.erase(buffer) != 0) std::free(buffer);
}

uint32_t PlaybackHost::FreeMemory() {
  Begin(Call::kFreeMemory);
  std::optional<Record> r = Answer(Call::kFreeMemory);
  if (!r) Desync("the program asked for the free memory where the recording did not");
  return static_cast<uint32_t>(r->value);
}

void PlaybackHost::BreakCheckOn() {
  if (options_.output) options_.output->BreakCheckOn();
}

void PlaybackHost::PrintText(const char* text) {
  if (options_.output) options_.output->PrintText(text);
}

}  // namespace bz::replay
