#include "host/sdl/sdl_audio.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bz {

namespace {
// How fast the clock offset may fall, in samples per sample: a sound card's
// clock is never 0.5% slower than ours, and the buffers a device fills in a
// hurry when it starts are forgotten within seconds.
constexpr double kOffsetFall = 0.005;

// While it is alive, what is written to the standard error goes nowhere.
// The sound libraries SDL tries in turn say what they did not find in lines
// of their own ("ALSA lib confmisc.c: ... cannot find card '0'"); the host
// says it in one line of its own instead.
class QuietStandardError {
 public:
  QuietStandardError() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStandardError() {
    std::fflush(stderr);
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

bool SdlAudio::Open() {
  QuietStandardError quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  ready_ = true;
  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  // About 5 ms a buffer (SDL's drivers want a power of two).
  want.samples = 256;
  want.callback = &SdlAudio::Callback;
  want.userdata = this;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device_ == 0) {
    Close();
    return false;
  }
  synth_ = std::make_unique<SpeakerSynth>(have.freq);
  // A change is heard two buffers after it is made: late enough that the
  // buffer being filled never has to take it back, soon enough to be heard
  // with the picture.
  latency_samples_ = 2 * static_cast<int64_t>(have.samples);
  start_ = Clock::now();
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudio::Close() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
  if (ready_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  ready_ = false;
  synth_.reset();
  anchored_ = false;
}

double SdlAudio::SampleAt(Clock::time_point t) const {
  return std::chrono::duration<double>(t - start_).count() * synth_->sample_rate() + offset_;
}

void SdlAudio::Callback(void* self_ptr, Uint8* stream, int len) {
  auto* self = static_cast<SdlAudio*>(self_ptr);
  const int count = len / static_cast<int>(sizeof(float));
  // The first sample of this buffer is wanted about now.
  const double seconds = std::chrono::duration<double>(Clock::now() - self->start_).count();
  const double seen =
      static_cast<double>(self->synth_->position()) - seconds * self->synth_->sample_rate();
  if (!self->anchored_ || seen > self->offset_) {
    self->offset_ = seen;
    self->anchored_ = true;
  } else {
    self->offset_ -= kOffsetFall * count;
  }
  self->synth_->Render(reinterpret_cast<float*>(stream), count);
}

void SdlAudio::Tone(uint16_t hz) {
  if (device_ == 0) return;
  const auto now = Clock::now();
  SDL_LockAudioDevice(device_);
  int64_t at = synth_->position();
  if (anchored_) at = static_cast<int64_t>(std::llround(SampleAt(now)));
  synth_->Schedule(at + latency_samples_, hz);
  SDL_UnlockAudioDevice(device_);
}

}  // namespace bz
