/*
 * Runs the game without hardware, on a virtual clock that moves on as host calls charge or skip
 * time. Scripted input waits in a queue; Feed moves it on one event at a time, into the keyboard
 * buffer or the mouse driver, and holds the next back until the program has taken the last. Looks
 * at the keyboard, questions to the mouse and delays therefore drive both clock and script. Once
 * the script has run dry, a blocking key read throws at once and polling throws after the idle
 * limit. Files and allocations are kept in maps that a test can inspect or make fail.
 */
#include "support/headless_host.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace bz {

// Scan codes of the US keyboard for the characters Type() knows: each row of
// keys starts at its first scan code; the shifted characters share them.
uint16_t KeyWordForChar(char ch) {
  struct Row {
    const char* plain;
    const char* shifted;
    int first_scan;
  };
  // The scan code is the row's first code plus the position in the string: 'a' gives 0x1E61 and
  // 'A' 0x1E41, the same key with another character byte.
  static const Row rows[] = {{"1234567890-=", "!@#$%^&*()_+", 0x02},
                             {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
                             {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
                             {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B}};
  // Taken as unsigned, so that a character above 127 does not spread sign bits into the scan code
  // half.
  uint8_t c = static_cast<uint8_t>(ch);
  if (ch == ' ') return 0x3920;
  if (ch == '\n') return 0x1C0D;
  // Must come before the search: strchr also finds the terminating zero, which would give index 12
  // on the first row and so the word 0x0E00.
  if (ch == '\0') return 0;
  for (const Row& r : rows) {
    const char* p = std::strchr(r.plain, ch);
    int index = p ? static_cast<int>(p - r.plain) : -1;
    if (index < 0) {
      const char* q = std::strchr(r.shifted, ch);
      index = q ? static_cast<int>(q - r.shifted) : -1;
    }
    if (index < 0) continue;
    // The backslash key (0x2B) stands before z (0x2C) on the last row.
    int scan = r.first_scan + index;
    return static_cast<uint16_t>((scan << 8) | c);
  }
  return c;
}

namespace {

// Virtual time one look at an empty keyboard costs, so that busy loops move
// the clock on.
constexpr uint32_t kPollCostUs = 10;

class MemoryFile : public HostFile {
 public:
  // Reading: a copy of the bytes. Writing: commits into *target on Finish.
  MemoryFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  // Both pointers must outlive the file. The flag is read at Finish, not at open, so a test can
  // still change it while the file is being written.
  MemoryFile(std::vector<uint8_t>* target, const bool* fail_finish)
      : target_(target), fail_finish_(fail_finish) {}

  // Gives fewer bytes than asked for near the end, and 0 once everything has been read.
  size_t Read(void* buffer, size_t size) override {
    size_t n = std::min(size, bytes_.size() - pos_);
    if (n) std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  // Only gathers the bytes; the target stays as it was until Finish.
  size_t Write(const void* buffer, size_t size) override {
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    bytes_.insert(bytes_.end(), p, p + size);
    return size;
  }
  // A failed Finish keeps the target, so a later one can still commit. After a success the target
  // is dropped, and further calls return true without copying again.
  bool Finish() override {
    if (target_ == nullptr) return true;
    if (*fail_finish_) return false;
    *target_ = bytes_;
    target_ = nullptr;
    return true;
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
  std::vector<uint8_t>* target_ = nullptr;
  const bool* fail_finish_ = nullptr;
};

}  // namespace

// A fixed seed gives every test the same random sequence unless it seeds anew.
HeadlessHost::HeadlessHost() { SeedRandom(1); }

HeadlessHost::~HeadlessHost() {
  for (auto& [p, size] : allocations_) std::free(p);
}

// ---- Script ---------------------------------------------------------------------------

HeadlessHost& HeadlessHost::Key(uint16_t word) {
  // Each scripting call clears exhausted_, so that the idle limit starts afresh when the longer
  // script runs out in its turn.
  script_.push_back({Kind::Key, word});
  exhausted_ = false;
  return *this;
}

HeadlessHost& HeadlessHost::Keys(std::initializer_list<uint16_t> words) {
  for (uint16_t w : words) Key(w);
  return *this;
}

HeadlessHost& HeadlessHost::Type(const std::string& text) {
  for (char ch : text) Key(KeyWordForChar(ch));
  return *this;
}

HeadlessHost& HeadlessHost::MoveTo(int x, int y) {
  script_.push_back({Kind::Move, x * 2, y});
  exhausted_ = false;
  return *this;
}

HeadlessHost& HeadlessHost::Press(int button) {
  script_.push_back({Kind::Press, button});
  exhausted_ = false;
  return *this;
}

HeadlessHost& HeadlessHost::Release(int button) {
  script_.push_back({Kind::Release, button});
  exhausted_ = false;
  return *this;
}

HeadlessHost& HeadlessHost::Click(int x, int y, int button) {
  return MoveTo(x, y).Press(button).Release(button);
}

HeadlessHost& HeadlessHost::After(uint32_t ms) {
  script_.push_back({Kind::Delay, static_cast<int>(ms)});
  exhausted_ = false;
  return *this;
}

// Goes round the script, so several words can wait at once. Scripted events are held back until
// all of them have been read.
void HeadlessHost::TypeAhead(std::initializer_list<uint16_t> words) {
  for (uint16_t w : words) keyboard_.Push(w);
}

bool HeadlessHost::Consumed() const { return keyboard_.Empty() && !mouse_event_unseen_; }

// Releases at most one key or mouse event per call, because each one leaves Consumed() false until
// the program takes it. Delays ahead of it are worked off in the same loop.
void HeadlessHost::Feed(bool wait) {
  while (!script_.empty()) {
    if (!Consumed()) return;
    Event e = script_.front();
    if (e.kind == Kind::Delay) {
      // Counted from when the last event was consumed, not from now: consumed at 2,000,000 us with
      // After(500), the next event is due at 2,500,000 us.
      uint64_t due = pending_since_us_ + static_cast<uint64_t>(e.a) * 1000;
      if (now_us < due) {
        if (!wait) return;
        now_us = due;
      }
      script_.pop_front();
      // The next delay starts here, so two After() calls in a row add up.
      pending_since_us_ = now_us;
      continue;
    }
    script_.pop_front();
    switch (e.kind) {
      case Kind::Key:
        keyboard_.Push(static_cast<uint16_t>(e.a));
        break;
      case Kind::Move:
        mouse.Move(e.a, e.b);
        mouse_event_unseen_ = true;
        break;
      case Kind::Press:
        mouse.Press(e.a);
        mouse_event_unseen_ = true;
        break;
      case Kind::Release:
        mouse.Release(e.a);
        mouse_event_unseen_ = true;
        break;
      case Kind::Delay:
        break;
    }
    pending_since_us_ = now_us;
    if (e.kind == Kind::Key || e.kind == Kind::Press || e.kind == Kind::Release) return;
  }
  // Stamps the moment of running out just once; stamping again on later calls would push the idle
  // limit ahead of the clock for ever.
  if (script_.empty() && Consumed()) {
    if (!exhausted_) {
      exhausted_ = true;
      exhausted_at_us_ = now_us;
    }
  }
}

void HeadlessHost::Idle(uint32_t us) {
  now_us += us;
  // Keys put in by TypeAhead after the script ran out still count as input, so the limit does not
  // strike while one is unread.
  if (exhausted_ && script_.empty() && keyboard_.Empty() &&
      now_us > exhausted_at_us_ + static_cast<uint64_t>(idle_limit_ms) * 1000) {
    throw ScriptExhausted{};
  }
}

// ---- Display ------------------------------------------------------------------------------

void HeadlessHost::SetGraphicsMode() {
  std::memset(screen, 0, sizeof screen);
  graphics_mode = true;
  text_mode = false;
}

void HeadlessHost::SetTextMode() {
  text_mode = true;
  graphics_mode = false;
}

void HeadlessHost::SetDacBlock(int first, int count, const uint8_t* table) {
  ++dac_uploads;
  // The entries that exist of first .. first + count - 1, in one copy.
  const int from = std::max(first, 0);
  const int to = std::min(first + count, 256);
  // With first = -2 and count = 5, from is 0 and to is 3: the copy skips two table entries and
  // writes nine bytes.
  if (from < to) std::memcpy(dac + 3 * from, table + 3 * (from - first), static_cast<size_t>(3 * (to - from)));
}

bool HeadlessHost::DumpPng(const std::string& path) const {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error in the calls below by jumping back here. The file is closed but not
  // deleted.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(kScreenWidth * 3);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const uint8_t* e = dac + 3 * screen[y * kScreenWidth + x];
      for (int k = 0; k < 3; ++k) {
        int v = std::min<int>(e[k], 63);
        // Scales 0..63 to 0..255, rounded to nearest: 32 gives 8191 / 63 = 130, and 63 gives 255.
        row[3 * x + k] = static_cast<uint8_t>((v * 255 + 31) / 63);
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}

// ---- Keyboard and mouse --------------------------------------------------------------------

uint16_t HeadlessHost::PeekKey() {
  Feed(false);
  if (keyboard_.Empty()) {
    Idle(kPollCostUs);
    // The time just charged may have made a delayed key due; feeding again lets this same look
    // find it.
    Feed(false);
  }
  return keyboard_.Peek();
}

// Waits without polling: Feed(true) jumps the clock over scripted delays, so the idle limit plays
// no part. With nothing left to release, no key can ever come, and it throws at once.
uint16_t HeadlessHost::ReadKey() {
  Feed(false);
  while (keyboard_.Empty()) {
    if (script_.empty() && Consumed()) throw ScriptExhausted{};
    if (!Consumed()) {
      // A mouse event nobody looks at: a key-only wait moves past it.
      mouse_event_unseen_ = false;
    }
    Feed(true);
  }
  uint16_t w = keyboard_.Pop();
  // After() counts from the moment the buffer is emptied, not from when the key was released into
  // it.
  if (keyboard_.Empty()) pending_since_us_ = now_us;
  return w;
}

void HeadlessHost::MouseCall(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx) {
  // The driver answers in the same registers, so the number is saved before the call can overwrite
  // ax.
  const uint16_t function = ax;
  ++mouse_calls;
  ++mouse_calls_by_function[ax];
  // Without an answer to reset the call is counted but never reaches the driver, and a waiting
  // mouse event stays unseen.
  if (ax == 0 && !mouse_answers_reset) {
    ax = 0;
    return;
  }
  if (mouse_event_unseen_) {
    mouse_event_unseen_ = false;
    pending_since_us_ = now_us;
  }
  mouse.Call(ax, bx, cx, dx);
  // Feeds only after the driver has answered, so that the answer shows a press before the release
  // scripted behind it is applied.
  if (ax != 0) Feed(false);
  // A question to the driver costs virtual time like a look at the keyboard,
  // so a loop that only asks the driver (a button held down) moves the clock
  // on, and ends like a wait for keys once the script has run out.
  if (function == 3 || function == 5 || function == 6) {
    Idle(kPollCostUs);
    Feed(false);
  }
}

// ---- Speaker and time ----------------------------------------------------------------------

void HeadlessHost::ToneOn(uint16_t hz) {
  speaker_on = true;
  speaker_hz = hz;
  tones.push_back({Ms(), hz});
}

void HeadlessHost::ToneOff() {
  speaker_on = false;
  tones.push_back({Ms(), 0});
}

// Does not check the idle limit itself, but the time it adds counts at the next Idle.
void HeadlessHost::DelayMs(uint32_t ms) {
  now_us += static_cast<uint64_t>(ms) * 1000;
  Feed(false);
}

void HeadlessHost::WaitUntilMs(uint32_t ticks) {
  uint64_t t = static_cast<uint64_t>(ticks) * 1000;
  // The clock never goes back; a time already past costs nothing.
  if (now_us < t) now_us = t;
  // Charges no time but checks the limit, so a loop that does nothing but wait for ticks also ends
  // after the script has run out.
  Idle(0);
  Feed(false);
}

int32_t HeadlessHost::NowSeconds() {
  return epoch_seconds + static_cast<int32_t>(now_us / 1000000);
}

uint16_t HeadlessHost::Random() {
  ++random_calls;
  // Scripted values leave the generator untouched: its own sequence goes on where it stood once
  // they are used up.
  if (!random_script.empty()) {
    uint16_t v = random_script.front();
    random_script.pop_front();
    return v;
  }
  return Host::Random();
}

void HeadlessHost::SeedRandom(uint32_t seed) { Host::SeedRandom(seed); }

// ---- Files ----------------------------------------------------------------------------------

std::string HeadlessHost::FindFile(const std::string& name) const {
  // An exact match wins over one that differs in case. The result is the spelling stored in the
  // map, which the callers need as its key.
  if (files.count(name)) return name;
  for (const auto& [n, bytes] : files) {
    if (n.size() == name.size() &&
        std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
          return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
        })) {
      return n;
    }
  }
  return "";
}

std::unique_ptr<HostFile> HeadlessHost::OpenRead(const char* name) {
  open_log.push_back(std::string("r ") + name);
  std::string found = FindFile(name);
  if (found.empty()) return nullptr;
  // The file gets its own copy, so writing the same name meanwhile does not change what is being
  // read.
  return std::make_unique<MemoryFile>(files[found]);
}

std::unique_ptr<HostFile> HeadlessHost::OpenWrite(const char* name) {
  open_log.push_back(std::string("w ") + name);
  if (fail_open_write) return nullptr;
  std::string found = FindFile(name);
  if (found.empty()) found = name;
  // A new name gets an empty entry already here, while an existing file keeps its old bytes until
  // Finish succeeds. Map entries do not move when others are added, so the pointer stays valid as
  // long as this entry is not erased.
  return std::make_unique<MemoryFile>(&files[found], &fail_finish);
}

// Subfolders are skipped, and a file already held under the same name is replaced.
void HeadlessHost::LoadFolder(const std::string& path) {
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    files[entry.path().filename().string()] = std::move(bytes);
  }
}

// ---- Memory and process -----------------------------------------------------------------------

void HeadlessHost::FailAllocation(int nth_from_now, bool fail_all_after) {
  fail_countdown_ = nth_from_now;
  fail_all_after_ = fail_all_after;
}

// The countdown is -1 when off. After FailAllocation(2) two calls succeed and the third fails;
// with fail_all_after the count stays at 0, so every later call fails too.
void* HeadlessHost::Allocate(size_t size) {
  if (fail_countdown_ >= 0) {
    if (fail_countdown_ == 0) {
      if (!fail_all_after_) fail_countdown_ = -1;
      return nullptr;
    }
    --fail_countdown_;
  }
  // malloc(0) may return null, which the caller would take for a failure, so at least one byte is
  // requested.
  void* p = std::malloc(size == 0 ? 1 : size);
  allocations_[p] = size;
  return p;
}

// Null, foreign or already released pointers are not in the map and are ignored.
void HeadlessHost::Release(void* buffer) {
  auto it = allocations_.find(buffer);
  if (it == allocations_.end()) return;
  std::free(buffer);
  allocations_.erase(it);
}

void HeadlessHost::Exit(int code) { throw ExitCalled{code}; }

}  // namespace bz
