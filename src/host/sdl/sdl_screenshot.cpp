// F12 on the SDL2 host: the picture as it is shown, saved as a PNG file.
#include <cstdio>
#include <ctime>
#include <string>

#include "desktop/screenshot.h"
#include "host/sdl/sdl_host.h"

namespace bz {

void SdlHost::TakeScreenshot() {
  std::string error;
  // The data folder is the current one.
  const std::string path =
      SaveScreenshot(text_mode_ ? nullptr : vga_, dac_, std::time(nullptr), ".", &error);
  if (path.empty()) {
    std::fprintf(stderr, "BLOKZAP: the screenshot could not be saved: %s\n", error.c_str());
    return;
  }
  std::printf("Screenshot saved: %s\n", path.c_str());
  std::fflush(stdout);
}

}  // namespace bz
