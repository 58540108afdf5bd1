#include "host/sdl/sdl_audio.h"

#include <algorithm>
#include <cmath>

namespace bz {

namespace {
// How fast the clock offset may fall, in samples per sample: a sound card's
// clock is never 0.5% slower than ours, and the buffers a device fills in a
// hurry when it starts are forgotten within seconds.
constexpr double kOffsetFall = 0.005;
}  // namespace

bool SdlAudio::Open() {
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
