/*
 * Turns SDL's controller events into calls on the PadKeys of the pad they come from. A pad joins
 * pads_ on its added event, is found by its joystick instance id for buttons and axes, and leaves
 * on its removed event. Open starts the SDL subsystem these events need; Close undoes it and does
 * nothing more when called again.
 */
#include "host/sdl/sdl_pad.h"

#include <algorithm>
#include <optional>

namespace bz {

namespace {

// Buttons without a case, such as the shoulders, the sticks and the guide button, give nullopt and
// so no key.
std::optional<PadButton> ButtonOf(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return PadButton::kA;
    case SDL_CONTROLLER_BUTTON_B: return PadButton::kB;
    case SDL_CONTROLLER_BUTTON_X: return PadButton::kX;
    case SDL_CONTROLLER_BUTTON_Y: return PadButton::kY;
    case SDL_CONTROLLER_BUTTON_BACK: return PadButton::kBack;
    case SDL_CONTROLLER_BUTTON_START: return PadButton::kStart;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return PadButton::kUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return PadButton::kDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return PadButton::kLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return PadButton::kRight;
    default: return std::nullopt;
  }
}

}  // namespace

bool SdlPads::Open() {
  ready_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  return ready_;
}

void SdlPads::Close() {
  // The keys are let go while the PadKeys still exist, and the controllers are closed before their
  // subsystem quits.
  ReleaseAll();
  for (Pad& pad : pads_) SDL_GameControllerClose(pad.controller);
  pads_.clear();
  if (ready_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  ready_ = false;
}

SdlPads::Pad* SdlPads::Find(SDL_JoystickID id) {
  for (Pad& pad : pads_) {
    if (pad.id == id) return &pad;
  }
  return nullptr;
}

void SdlPads::Remove(SDL_JoystickID id) {
  auto it = std::find_if(pads_.begin(), pads_.end(), [&](const Pad& p) { return p.id == id; });
  if (it == pads_.end()) return;
  it->keys->ReleaseAll();
  SDL_GameControllerClose(it->controller);
  pads_.erase(it);
}

bool SdlPads::HandleEvent(const SDL_Event& event, uint32_t ms) {
  // The key went down when the event was made, not when it is read.
  uint32_t age = SDL_GetTicks() - event.common.timestamp;
  // An event stamped 5000 and read at 5012 has age 12, so with ms 800 the key is timed at 788. A
  // stamp later than SDL_GetTicks wraps to a huge age; that, like an age over a second, counts as
  // just now.
  if (age > 1000) age = 0;
  const uint32_t at = ms - age;
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      // Here which is a device index, while the other events carry an instance id, so the id is
      // fetched and kept for Find.
      SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which);
      if (!controller) return true;
      const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
      if (Find(id)) {
        SDL_GameControllerClose(controller);  // known already: SDL counts its openings
      } else {
        pads_.push_back({controller, id, std::make_unique<PadKeys>(keyboard_)});
      }
      return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED:
      Remove(event.cdevice.which);
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (Pad* pad = Find(event.cbutton.which)) {
        if (std::optional<PadButton> button = ButtonOf(event.cbutton.button)) {
          pad->keys->Button(*button, event.type == SDL_CONTROLLERBUTTONDOWN, at);
        }
      }
      return true;
    case SDL_CONTROLLERAXISMOTION:
      if (Pad* pad = Find(event.caxis.which)) {
        if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
          pad->keys->Axis(PadAxis::kLeftX, event.caxis.value, at);
        } else if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
          pad->keys->Axis(PadAxis::kLeftY, event.caxis.value, at);
        }
      }
      return true;
    default:
      return false;
  }
}

void SdlPads::ReleaseAll() {
  for (Pad& pad : pads_) pad.keys->ReleaseAll();
}

}  // namespace bz
