// The speaker of the SDL2 host: a sound device fed by the shared speaker
// synth. A tone change is stamped with the sample the device plays at the
// moment it is made, plus a fixed latency, so changes keep their order and
// their spacing to the millisecond whatever the sound thread is doing.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "host/shared/speaker_synth.h"

namespace bz {

class SdlAudio {
 public:
  using Clock = std::chrono::steady_clock;

  SdlAudio() = default;
  ~SdlAudio() { Close(); }
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Opens the default sound device; false (the speaker stays silent) when
  // there is none.
  bool Open();
  void Close();
  bool IsOpen() const { return device_ != 0; }

  // From now on the speaker sounds hz (0: silent).
  void Tone(uint16_t hz);

 private:
  static void Callback(void* self, Uint8* stream, int len);
  // The sample the device plays at t, by the callbacks seen so far.
  double SampleAt(Clock::time_point t) const;

  bool ready_ = false;
  SDL_AudioDeviceID device_ = 0;
  std::unique_ptr<SpeakerSynth> synth_;
  int64_t latency_samples_ = 0;  // from a change to the sample it is heard at

  // The device's clock against the steady clock: sample = rate * seconds
  // since start_ + offset_. The sound thread runs late now and then, which
  // makes the offset it sees lower: the offset follows the highest one seen,
  // let down slowly so that a device clock a little slower than ours is
  // followed too.
  Clock::time_point start_{};
  double offset_ = 0;
  bool anchored_ = false;
};

}  // namespace bz
