// Game controllers on the SDL2 host, through SDL's game-controller API (so
// every pad SDL knows has A at the bottom, Start on the right...): pads
// plugged in before or during play are opened, each gives keys through the
// shared PadKeys, and a pad pulled out lets go of its keys.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "host/shared/pad_keys.h"
#include "host/shared/pc_keyboard.h"

namespace bz {

class SdlPads {
 public:
  explicit SdlPads(PcKeyboard& keyboard) : keyboard_(keyboard) {}
  ~SdlPads() { Close(); }
  SdlPads(const SdlPads&) = delete;
  SdlPads& operator=(const SdlPads&) = delete;

  // Starts SDL's game controllers; the pads plugged in now come as events
  // like those plugged in later. False when SDL has none to give.
  bool Open();
  void Close();

  // Handles an event of a pad (true) or leaves it (false). ms is the
  // keyboard's clock now; the key goes down when the event was made.
  bool HandleEvent(const SDL_Event& event, uint32_t ms);
  // Lets go of every key the pads hold (the window lost the keyboard; SDL
  // then tells nothing of the pads).
  void ReleaseAll();
  int Count() const { return static_cast<int>(pads_.size()); }

 private:
  struct Pad {
    SDL_GameController* controller;
    SDL_JoystickID id;
    std::unique_ptr<PadKeys> keys;
  };
  Pad* Find(SDL_JoystickID id);
  void Remove(SDL_JoystickID id);

  PcKeyboard& keyboard_;
  bool ready_ = false;
  std::vector<Pad> pads_;
};

}  // namespace bz
