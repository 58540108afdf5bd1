#include "host/web/web_host.h"

#include <emscripten.h>
#include <emscripten/heap.h>
#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/web/web_keys.h"

// The page's side (web_host.js).
extern "C" {
void bzweb_open();
// The next input of the page: 0 when there is none, else its kind with the
// time it happened (page clock, ms), two numbers and, for keys, the key's
// code and key names.
int bzweb_next_event(double* time, double* a, double* b, char* code, char* key, int size);
int bzweb_frame_due();
// The picture's place on the canvas (canvas pixels).
void bzweb_picture(int x, int y, int width, int height);
// Puts the part (x, y, width, height) of pixels (red, green, blue, alpha
// bytes; a whole canvas of canvas_width x canvas_height) on the canvas.
void bzweb_put(const uint32_t* pixels, int canvas_width, int canvas_height, int x, int y,
               int width, int height);
// A picture was given: the next is due with the next animation frame.
void bzweb_presented();
// Sleeps up to ms; the sleep ends early on input (wake_on_input) or on the
// next animation frame (wake_on_frame).
void bzweb_wait(double ms, int wake_on_input, int wake_on_frame);
void bzweb_text_mode(int on);
void bzweb_text(const char* text);
// Stores the saved folder in the browser's storage; 0 when that failed.
int bzweb_store_files();
void bzweb_exit(int code);
// Stops and starts the page's sound (the program goes on meanwhile).
void bzweb_sound_pause();
void bzweb_sound_resume();
// What the program waits for now (InputHost::Awaiting).
void bzweb_awaiting(int what);
// A recording of program: downloaded as a file now, or kept for the end.
void bzweb_recording(const uint8_t* bytes, int size, const char* program, int download);
void bzweb_new_row(const char* name, uint32_t points, int place);
// The replay the page was given: its file's name (empty for none).
void bzweb_replay_name(char* name, int size);
void bzweb_show_replay();
}

namespace bz {

namespace {

WebHost* the_host = nullptr;

// The kinds of input the page reports.
enum Event {
  kNone = 0, kKeyDown, kKeyUp, kMouseMove, kMouseDown, kMouseUp, kFocusLost, kResize,
  kButton,  // a touch button: its name in the code, a 1 down, 0 up
  kTyped,   // characters of the phone's own keyboard, in the code
  kRecordingAsked,  // the page's "Download recording" button
};

// Where the page leaves the recording it was given to play (web_host.js).
constexpr char kGivenRecording[] = "/replay.bzrec";

// The longest sleep without a look at the page.
constexpr double kLongestSleepMs = 250;
// The play loop's paced waits end no sooner than this (two pictures of a
// 60 Hz display), unless input comes.
constexpr double kPacedStepMs = 2000.0 / 60;
// The shortest time between two looks at display memory: one picture of a
// 60 Hz display.
constexpr double kLookIntervalMs = 1000.0 / 60;
// A tone change is heard this many sound buffers after it is made.
constexpr int kLatencyBuffers = 2;
// The sound is stopped after this long without an audible tone, so that a
// silent page does not keep the browser's sound running.
constexpr double kSoundPauseAfterMs = 1000;
// Sound asked for longer ago than this has stopped (a hidden tab): changes
// are then placed from the synth's own position.
constexpr double kStalledSoundMs = 250;

double Now() { return emscripten_get_now(); }

// A written file of the saved folder is kept in the browser's storage as
// soon as it is complete.
class StoredFile : public HostFile {
 public:
  explicit StoredFile(std::unique_ptr<HostFile> file) : file_(std::move(file)) {}
  size_t Read(void* buffer, size_t size) override { return file_->Read(buffer, size); }
  size_t Write(const void* buffer, size_t size) override { return file_->Write(buffer, size); }
  bool Finish() override {
    if (!file_->Finish()) return false;
    if (!bzweb_store_files()) {
      emscripten_log(EM_LOG_WARN, "BLOKZAP: the browser did not keep the saved files");
    }
    return true;
  }

 private:
  std::unique_ptr<HostFile> file_;
};

}  // namespace

WebHost::WebHost(const char* data_path, const char* saved_path)
    : start_ms_(Now()), data_(data_path), saved_(saved_path) {
  the_host = this;
}

WebHost::~WebHost() {
  if (the_host == this) the_host = nullptr;
}

void WebHost::Open() {
  // emscripten's C library starts with a umask of 0777, which would make
  // every new file unreadable; 022 is what a desktop session has.
  umask(022);
  bzweb_open();
  Service();
}

// ---- Display ----------------------------------------------------------------

void WebHost::SetGraphicsMode() {
  std::memset(vga_, 0, sizeof vga_);
  text_mode_ = false;
  bzweb_text_mode(0);
  Service();
}

void WebHost::SetTextMode() {
  text_mode_ = true;
  bzweb_text_mode(1);
  Service();
}

void WebHost::SetDacBlock(int first, int count, const uint8_t* table) {
  Busy();
  if (first < 0 || first > 255 || count <= 0) return;
  count = std::min(count, 256 - first);
  std::memcpy(dac_ + 3 * first, table, static_cast<size_t>(3 * count));
  Service();
}

// Display memory is looked at no more often than a display shows pictures:
// a loop that polls every few milliseconds does not compare 64,000 bytes
// each time.
void WebHost::PresentIfDue() {
  const double now = Now();
  if (now < next_look_ms_ || !bzweb_frame_due()) return;
  next_look_ms_ = now + kLookIntervalMs;
  Present();
}

// The canvas is given the picture only when something on it changed, at
// most once an animation frame (the page says when the next is due), and
// then only the parts of the canvas that the changes reach.
void WebHost::Present() {
  const bool pointer = mouse_.PointerVisible() && !text_mode_;
  const ScreenState screen{vga_, dac_, text_mode_, pointer, mouse_.x() / 2, mouse_.y()};
  settled_ = true;
  if (scaler_.width() <= 0 || !shown_.Look(screen)) return;
  shown_.Take(screen);
  for (const Rect& change : shown_.changes()) {
    const Rect r = scaler_.Reach(change);
    if (r.Empty()) continue;
    scaler_.Scale(shown_.pixels(), r, canvas_.data(), scaler_.width());
    bzweb_put(canvas_.data(), scaler_.width(), scaler_.height(), r.x, r.y, r.w, r.h);
  }
  bzweb_presented();
}

// The canvas has a new size (its pixels are cleared): the picture goes to
// its 4:3 place in it, or fills it when the page shows the canvas at 4:3
// itself (whole), and is drawn anew.
void WebHost::Resize(int width, int height, bool whole) {
  if (width <= 0 || height <= 0) return;
  scaler_.Resize(width, height, whole ? PictureScaler::kFill : PictureScaler::kFourThree);
  canvas_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFF000000u);
  const Rect& p = scaler_.picture();
  bzweb_picture(p.x, p.y, p.w, p.h);
  shown_.Invalidate();
  next_look_ms_ = 0;
}

// ---- The page's news ---------------------------------------------------------

void WebHost::Service(bool present) {
  HandleEvents();
  keyboard_.Advance(TicksMs());
  if (static_cast<int>(awaiting()) != told_awaiting_) {
    told_awaiting_ = static_cast<int>(awaiting());
    bzweb_awaiting(told_awaiting_);
  }
  if (looked) looked();
  if (present) PresentIfDue();
  if (sound_running_ && !Audible(speaker_hz_) && synth_->pending() == 0 &&
      Now() - silent_since_ms_ > kSoundPauseAfterMs) {
    bzweb_sound_pause();
    sound_running_ = false;
  }
}

bool WebHost::Audible(uint16_t hz) {
  return hz != 0 && SpeakerSynth::TimerFrequency(hz) < SpeakerSynth::kHearingLimitHz;
}

void WebHost::HandleEvents() {
  double time = 0, a = 0, b = 0;
  char code[32], key[32];
  for (;;) {
    const int kind = bzweb_next_event(&time, &a, &b, code, key, sizeof code);
    if (kind == kNone) return;
    settled_ = false;
    if (kind == kResize) {
      Resize(static_cast<int>(a), static_cast<int>(b), std::strcmp(code, "whole") == 0);
      continue;
    }
    input_news_ = true;
    switch (kind) {
      case kKeyDown:
      case kKeyUp: {
        std::optional<PcKey> pc = PcKeyForWebKey(code, key);
        if (!pc) break;
        if (kind == kKeyUp) {
          KeyWentUp(*pc);
          break;
        }
        // a holds Caps Lock (1) and Num Lock (2) as the page last saw them.
        const int locks = static_cast<int>(a);
        // The key went down when the event was made, not when it is read.
        double age = Now() - time;
        if (age < 0 || age > 1000) age = 0;
        KeyWentDown(*pc, (locks & 1) != 0, (locks & 2) != 0, TicksMs() - static_cast<uint32_t>(age));
        break;
      }
      case kMouseMove:
      case kMouseDown:
      case kMouseUp: {
        // a and b: where the pointer is across the picture, 0..1 each way
        // (outside it below 0 or from 1 on); the driver's range spans it.
        mouse_.Move(static_cast<int>(std::floor(a * (MouseDriver::kMaxX + 1))),
                    static_cast<int>(std::floor(b * (MouseDriver::kMaxY + 1))));
        if (kind == kMouseMove) break;
        // The button is in the code: "0" left, "2" right.
        const int button = code[0] == '0' ? 0 : code[0] == '2' ? 1 : -1;
        if (kind == kMouseDown) {
          mouse_.Press(button);
        } else {
          mouse_.Release(button);
        }
        break;
      }
      case kButton:
        if (!touch_.Button(code, a != 0, TicksMs())) {
          emscripten_log(EM_LOG_WARN, "BLOKZAP: no touch button is named %s", code);
        }
        break;
      case kTyped:
        for (const char* c = code; *c != '\0'; ++c) keyboard_.Type(*c, TicksMs());
        break;
      case kRecordingAsked:
        recording_wanted_ = true;
        break;
      case kFocusLost:
        touch_.ReleaseAll();
        LetGoOfEverything();
        break;
      default:
        break;
    }
  }
}

// ---- Keyboard and mouse --------------------------------------------------------

void WebHost::SleepForInput(uint32_t ms) { WaitUntil(Now() + ms, true, false); }

// ---- Speaker and time ------------------------------------------------------------

float* WebHost::RenderSound(int rate, int count) {
  if (!synth_) {
    synth_ = std::make_unique<SpeakerSynth>(rate);
    latency_samples_ = kLatencyBuffers * static_cast<int64_t>(count);
    // The sound starts with the speaker as it is now; changes made before
    // the page could sound are not played late.
    synth_->Schedule(0, speaker_hz_);
    sound_running_ = true;
    silent_since_ms_ = Now();
  }
  if (count > sound_buffer_size_) {
    sound_buffer_ = std::make_unique<float[]>(static_cast<size_t>(count));
    sound_buffer_size_ = count;
  }
  anchor_ms_ = Now();
  anchor_sample_ = synth_->position();
  synth_->Render(sound_buffer_.get(), count);
  return sound_buffer_.get();
}

void WebHost::Tone(uint16_t hz) {
  Busy();
  if (Audible(speaker_hz_) && !Audible(hz)) silent_since_ms_ = Now();
  speaker_hz_ = hz;
  if (!synth_) return;
  if (!sound_running_ && Audible(hz)) {
    // The stopped sound goes on from where it stopped: this change is heard
    // as soon as the browser runs it again, the ones after it in step.
    bzweb_sound_resume();
    sound_running_ = true;
    anchor_ms_ = Now();
    anchor_sample_ = synth_->position();
  }
  const double since = Now() - anchor_ms_;
  int64_t at = synth_->position();
  if (since >= 0 && since < kStalledSoundMs) {
    at = anchor_sample_ + static_cast<int64_t>(since * synth_->sample_rate() / 1000.0);
  }
  synth_->Schedule(at + latency_samples_, hz);
}

void WebHost::ToneOn(uint16_t hz) { Tone(hz); }
void WebHost::ToneOff() { Tone(0); }

uint32_t WebHost::TicksMs() {
  return static_cast<uint32_t>(static_cast<uint64_t>(Now() - start_ms_));
}

int32_t WebHost::NowSeconds() { return static_cast<int32_t>(std::time(nullptr)); }

void WebHost::DelayMs(uint32_t ms) {
  Busy();
  WaitUntil(Now() + ms, false, false);
}

void WebHost::WaitUntilMs(uint32_t ticks) {
  Paced();
  const double now = Now();
  const int32_t ahead = static_cast<int32_t>(ticks - TicksMs());
  // ticks names a whole millisecond of the clock; it is reached at its start.
  const double now_ms = start_ms_ + std::floor(now - start_ms_);
  WaitUntil(ahead > 0 ? now_ms + ahead : now, false, true);
}

double WebHost::NextWake(double deadline) const {
  double wake = std::min(deadline, Now() + kLongestSleepMs);
  if (std::optional<uint32_t> repeat = keyboard_.NextRepeatMs()) {
    // Repeat times are on the wrapping millisecond clock.
    const int32_t ahead = static_cast<int32_t>(*repeat - static_cast<uint32_t>(Now() - start_ms_));
    wake = std::min(wake, Now() + std::max(ahead, 0));
  }
  return wake;
}

// A paced wait (the play loop's polls, a few milliseconds apart) sleeps
// for two display frames rather than to its own time, or until input comes:
// the program then runs in steps, and the polls whose time has passed
// meanwhile follow one another at once, each seeing the clock as it is (the
// fall keeps its pace: each poll's time is counted from its step's start).
// A wake for every poll would cost the browser an unwind and a rewind of the
// program each time.
void WebHost::WaitUntil(double deadline, bool wake_on_input, bool paced) {
  input_news_ = false;
  // The program may have drawn since the last look.
  settled_ = false;
  for (;;) {
    // A paced wait shows the picture as the frame's last poll left it, just
    // before it sleeps.
    Service(!paced);
    if (recording_wanted_) {
      recording_wanted_ = false;
      if (recording_asked) recording_asked();
    }
    if (wake_on_input && (input_news_ || !keys_.Empty())) return;
    const double now = Now();
    if (now >= deadline) return;
    if (paced) {
      // Once input has come, the poll whose time it is sees it.
      PresentIfDue();
      bzweb_wait(input_news_ ? deadline - now : std::max(deadline - now, kPacedStepMs), 1, 0);
      continue;
    }
    double wake = NextWake(deadline);
    // A picture not yet looked at is looked at when the next animation
    // frame is due, and not before the next look is.
    bool wake_on_frame = false;
    if (!settled_) {
      if (bzweb_frame_due()) {
        wake = std::min(wake, std::max(next_look_ms_, now));
      } else {
        wake_on_frame = true;
      }
    }
    if (wake <= now) continue;
    bzweb_wait(wake - now, wake_on_input, wake_on_frame);
  }
}

// ---- Files, memory, process -----------------------------------------------------

std::unique_ptr<HostFile> WebHost::OpenRead(const char* name) {
  Busy();
  if (std::unique_ptr<HostFile> saved = saved_.OpenRead(name)) return saved;
  return data_.OpenRead(name);
}

std::unique_ptr<HostFile> WebHost::OpenWrite(const char* name) {
  Busy();
  std::unique_ptr<HostFile> file = saved_.OpenWrite(name);
  if (!file) return nullptr;
  return std::make_unique<StoredFile>(std::move(file));
}

void* WebHost::Allocate(size_t size) { return std::malloc(size == 0 ? 1 : size); }

void WebHost::Release(void* buffer) { std::free(buffer); }

uint32_t WebHost::FreeMemory() {
  const size_t limit = emscripten_get_heap_max();
  const size_t used = static_cast<size_t>(mallinfo().uordblks);
  const size_t left = limit > used ? limit - used : 0;
  return left > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(left);
}

void WebHost::PrintText(const char* text) { bzweb_text(text); }

void WebHost::OfferRecording(const std::vector<uint8_t>& bytes, const char* program, bool download) {
  bzweb_recording(bytes.data(), static_cast<int>(bytes.size()), program, download ? 1 : 0);
}

void WebHost::TellNewRow(const std::string& name, uint32_t points, int place) {
  bzweb_new_row(name.c_str(), points, place);
}

std::optional<std::vector<uint8_t>> WebHost::GivenRecording(std::string* name) {
  char given[256];
  bzweb_replay_name(given, sizeof given);
  if (given[0] == '\0') return std::nullopt;
  *name = given;
  std::vector<uint8_t> bytes;
  if (std::FILE* f = std::fopen(kGivenRecording, "rb")) {
    uint8_t block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + n);
    std::fclose(f);
  }
  return bytes;
}

void WebHost::ShowReplay() { bzweb_show_replay(); }

void WebHost::Exit(int code) {
  if (before_exit) {
    auto hook = std::move(before_exit);
    before_exit = nullptr;
    hook(code);
  }
  DiscardUnfinishedWrites();
  bzweb_exit(code);
  emscripten_force_exit(code);
  __builtin_unreachable();
}

}  // namespace bz

// The page's sound asks for count samples at rate.
extern "C" EMSCRIPTEN_KEEPALIVE float* bzweb_render_sound(int rate, int count) {
  return bz::the_host ? bz::the_host->RenderSound(rate, count) : nullptr;
}

// Whether a key event has a place on the PC keyboard: the page keeps such
// keys from the browser (no scrolling, no leaving the page).
extern "C" EMSCRIPTEN_KEEPALIVE int bzweb_is_pc_key(const char* code, const char* key) {
  return bz::PcKeyForWebKey(code, key).has_value() ? 1 : 0;
}
