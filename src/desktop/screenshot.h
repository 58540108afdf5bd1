// Screenshots: the 320 x 200 picture through the DAC, enlarged to 4:3 at
// 1600 x 1200 so that every pixel becomes a sharp block of 5 x 6, saved as a
// PNG file named with the date and time.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace bz {

constexpr int kScreenshotWidth = 1600, kScreenshotHeight = 1200;

// The screenshot as a PNG file: 1600 x 1200 pixels in the 256 colours of
// the DAC (an indexed PNG, whose palette is the DAC as 8-bit colours); a
// null vga is the empty (black) text screen. Empty when it cannot be made.
std::vector<uint8_t> ScreenshotPng(const uint8_t* vga, const uint8_t* dac);

// $XDG_PICTURES_DIR/blokzap, the pictures folder taken from the environment
// or else from the user-dirs.dirs file of the configuration folder; empty
// when neither names one (or it names the home folder itself, which means
// there is none).
std::string ScreenshotFolder();

// "blokzap-YYYYMMDD-HHMMSS.png" for a local time.
std::string ScreenshotName(std::time_t when);

// Whether a file name is one ScreenshotName gives (or its "-N" twin).
bool IsScreenshotName(const std::string& name);

// Saves the picture in the screenshot folder, else (when there is none or
// it cannot be written) in fallback_folder, under a name not yet taken,
// written whole or not at all. The path of the file, or empty with the
// reason in error.
std::string SaveScreenshot(const uint8_t* vga, const uint8_t* dac, std::time_t when,
                           const std::string& fallback_folder, std::string* error);

// F12 of a desktop program: the picture saved now, the data folder (the
// current one) as the fallback; says where on the standard output, or why
// not on the standard error.
void TakeScreenshot(const uint8_t* vga, const uint8_t* dac);

}  // namespace bz
