/*
 * Turns the picture into a PNG in memory and saves it under a dated name. TakeScreenshot calls
 * SaveScreenshot, which encodes the picture once and then offers the same bytes to the pictures
 * folder and, if that fails, to the fallback folder. Failure travels upwards as an empty vector or
 * an empty path, and only TakeScreenshot prints. ScreenshotName and IsScreenshotName share one
 * pattern and must change together, because WriteUnder clears leftovers by it.
 */
#include "desktop/screenshot.h"

#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "desktop/data_folder.h"
#include "host/disk/disk_files.h"
#include "host/shared/video_out.h"
#include "platform/platform.h"

namespace bz {

namespace {

constexpr int kBlockWidth = kScreenshotWidth / Host::kScreenWidth;    // 5
constexpr int kBlockHeight = kScreenshotHeight / Host::kScreenHeight;  // 6
// The divisions above round down, so these make sure nothing is lost: 320 x 5 is 1600 and 200 x 6
// is 1200. Otherwise the row and column lookups in ScreenshotPng could run past the picture.
static_assert(kBlockWidth * Host::kScreenWidth == kScreenshotWidth);
static_assert(kBlockHeight * Host::kScreenHeight == kScreenshotHeight);
static_assert(kScreenshotWidth * 3 == kScreenshotHeight * 4);

// The value of XDG_PICTURES_DIR in a user-dirs.dirs text, with $HOME
// replaced: lines of NAME="VALUE", the value absolute or under "$HOME/".
std::string PicturesFromUserDirs(const std::string& text, const std::string& home) {
  // Overwritten by each usable line, so the last one in the text wins.
  std::string found;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    const std::string key = "XDG_PICTURES_DIR=\"";
    // The least length makes sure that the closing quote is not the opening one: a line that stops
    // right after the first quote also ends in a quote but holds no value.
    if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.rfind("$HOME", 0) == 0) {
      if (home.empty()) continue;
      // Skips the five characters of "$HOME": with a home of /home/user, "$HOME/Pictures" becomes
      // /home/user/Pictures.
      value = home + value.substr(5);
    }
    if (!value.empty() && value[0] == '/') found = value;
  }
  return found;
}

std::string Absolute(const std::string& folder) {
  if (!folder.empty() && folder[0] == '/') return folder;
  // realpath allocates its result with malloc, so it is released with free. If the folder cannot
  // be resolved, it is given back as it came.
  std::unique_ptr<char, decltype(&std::free)> cwd(realpath(folder.c_str(), nullptr), &std::free);
  return cwd ? std::string(cwd.get()) : folder;
}

// An empty text does not count as digits, which makes IsScreenshotName refuse a name with a bare
// dash before ".png".
bool AllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Writes the file in folder under name, or name-2, name-3... when taken.
// What earlier screenshots cut short by a crash left there goes first: no
// later one has their names.
std::string WriteUnder(const std::string& folder, const std::string& name,
                       const std::vector<uint8_t>& png) {
  RemoveLeftovers(folder, IsScreenshotName);
  const std::string stem = name.substr(0, name.rfind('.'));
  const DiskFolder disk(folder);
  // Tries the plain name and then -2 to -99; when all are taken the result is empty, as for a
  // failed write.
  for (int n = 1; n < 100; ++n) {
    const std::string candidate = n == 1 ? name : stem + "-" + std::to_string(n) + ".png";
    struct stat st;
    if (lstat(disk.Resolve(candidate.c_str()).c_str(), &st) == 0) continue;
    auto file = disk.OpenWrite(candidate.c_str());
    // A failed write ends the search at once instead of trying the next number; the caller goes on
    // to another folder. The path is given back only after Finish has succeeded.
    if (!file || file->Write(png.data(), png.size()) != png.size() || !file->Finish()) return "";
    return Absolute(folder) + "/" + candidate;
  }
  return "";
}

}  // namespace

std::vector<uint8_t> ScreenshotPng(const uint8_t* vga, const uint8_t* dac) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<uint8_t> out;
  // No error handler is set, so libpng reports an error by jumping back to this setjmp, which then
  // returns nonzero. The branch therefore serves both a failed setup and a failure in any later
  // png call, and frees what was created.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return {};
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t size) {
        auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        bytes->insert(bytes->end(), data, data + size);
      },
      nullptr);
  png_set_IHDR(png, info, kScreenshotWidth, kScreenshotHeight, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  uint32_t argb[256] = {};  // the text screen: all black
  // dac is read only when there is a picture, so it does not matter when vga is null.
  if (vga) DacToArgb(dac, argb);
  png_color palette[256];
  for (int i = 0; i < 256; ++i) {
    // Each cast keeps the low eight bits: 0x00FF8000 gives red 255, green 128 and blue 0.
    palette[i] = {static_cast<png_byte>(argb[i] >> 16), static_cast<png_byte>(argb[i] >> 8),
                  static_cast<png_byte>(argb[i])};
  }
  png_set_PLTE(png, info, palette, 256);
  // Rows come six times over and runs of a colour are long: the fastest
  // setting packs them nearly as well as the best, in a fraction of the time.
  png_set_compression_level(png, 1);
  png_set_filter(png, 0, PNG_FILTER_NONE | PNG_FILTER_UP);
  png_write_info(png, info);
  // Starts as all zeros, so without a picture each row written is colour 0, black in the palette
  // above.
  uint8_t row[kScreenshotWidth] = {};
  for (int y = 0; y < kScreenshotHeight; ++y) {
    if (vga && y % kBlockHeight == 0) {
      const uint8_t* src = vga + (y / kBlockHeight) * Host::kScreenWidth;
      for (int x = 0; x < kScreenshotWidth; ++x) row[x] = src[x / kBlockWidth];
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::string ScreenshotFolder() {
  const char* home_env = std::getenv("HOME");
  // Here and below a value that is not an absolute path is treated as if it were not set.
  const std::string home = home_env && home_env[0] == '/' ? home_env : "";
  std::string pictures;
  if (const char* env = std::getenv("XDG_PICTURES_DIR"); env && env[0] == '/') {
    pictures = env;
  } else {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string dirs = config && config[0] == '/' ? std::string(config) + "/user-dirs.dirs"
                             : !home.empty()           ? home + "/.config/user-dirs.dirs"
                                                       : "";
    // A file that cannot be opened reads as an empty text, so a missing user-dirs.dirs simply
    // gives no folder.
    std::ifstream in(dirs);
    pictures = PicturesFromUserDirs(std::string(std::istreambuf_iterator<char>(in), {}), home);
  }
  while (pictures.size() > 1 && pictures.back() == '/') pictures.pop_back();
  // Trailing slashes have been taken off by now, so /home/user/ also matches a home of /home/user.
  if (pictures.empty() || pictures == home) return "";
  return pictures + "/blokzap";
}

std::string ScreenshotName(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char name[64];
  std::strftime(name, sizeof name, "blokzap-%Y%m%d-%H%M%S.png", &local);
  return name;
}

bool IsScreenshotName(const std::string& name) {
  // blokzap-YYYYMMDD-HHMMSS.png, or with -N before .png
  const std::string head = "blokzap-", tail = ".png";
  // The least length is 8 + 15 + 4 = 27 characters. It keeps the head and the tail from
  // overlapping and makes the fixed positions read below exist.
  if (name.size() < head.size() + 15 + tail.size() || name.rfind(head, 0) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  const std::string stamp = name.substr(head.size(), name.size() - head.size() - tail.size());
  if (!AllDigits(stamp.substr(0, 8)) || stamp[8] != '-' || !AllDigits(stamp.substr(9, 6))) {
    return false;
  }
  // Either the stamp ends here or a dash and at least one digit follow, as in the "-2" that
  // WriteUnder adds.
  return stamp.size() == 15 || (stamp[15] == '-' && AllDigits(stamp.substr(16)));
}

std::string SaveScreenshot(const uint8_t* vga, const uint8_t* dac, std::time_t when,
                           const std::string& fallback_folder, std::string* error) {
  const std::vector<uint8_t> png = ScreenshotPng(vga, dac);
  if (png.empty()) {
    *error = "the picture could not be made into a PNG file";
    return "";
  }
  const std::string name = ScreenshotName(when);
  std::string ignored;
  // What goes wrong with the pictures folder is not reported, since the fallback may still take
  // the file; error is set only when the result is empty.
  if (const std::string pictures = ScreenshotFolder();
      !pictures.empty() && MakeFolders(pictures, &ignored)) {
    if (std::string path = WriteUnder(pictures, name, png); !path.empty()) return path;
  }
  if (std::string path = WriteUnder(fallback_folder, name, png); !path.empty()) return path;
  *error = "no folder takes it";
  return "";
}

void TakeScreenshot(const uint8_t* vga, const uint8_t* dac) {
  std::string error;
  // The data folder is the current one.
  const std::string path = SaveScreenshot(vga, dac, std::time(nullptr), ".", &error);
  if (path.empty()) {
    std::fprintf(stderr, "BLOKZAP: the screenshot could not be saved: %s\n", error.c_str());
    return;
  }
  std::printf("Screenshot saved: %s\n", path.c_str());
  // Flushed so that the line appears at once even when the output goes to a pipe or a file.
  std::fflush(stdout);
}

}  // namespace bz
