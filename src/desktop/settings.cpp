/*
 * Turns the text of a "key = value" file into settings and back, and does the disk work around
 * that. On the way in, LoadSettings reads the bytes and ParseSettings cuts them into lines, gives
 * each pair to Apply and checks the halves of pairs at the end; one failure anywhere gives back
 * plain defaults and a reason. On the way out, SaveSettings writes what FormatSettings makes. Both
 * directions walk the same kWindows table, so the key prefixes of the two windows stand in one
 * place. WindowToOpen lays the command line's choices over what was remembered.
 */
#include "desktop/settings.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "desktop/data_folder.h"
#include "host/disk/disk_files.h"

namespace bz {

namespace {

// A settings file is a few hundred bytes; anything far larger is not one.
constexpr size_t kLargestFile = 64 * 1024;

// The newline is not stripped here because ParseSettings has already cut at it; '\r' is, so a file
// with CRLF line ends reads the same. A text of blanks alone becomes empty.
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// Both limits are allowed values. std::from_chars skips no blanks and takes no plus sign, so "+5"
// is refused, and a number too big for int comes back as an error instead of wrapping.
std::optional<int> WholeNumber(const std::string& text, int low, int high) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, value);
  // The test of at against end refuses trailing text: "640px" stops at the p, before the end.
  if (text.empty() || error != std::errc() || at != end || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

// The spelling must match exactly, in lower case: "Yes" gives nullopt, which Apply reports as an
// error.
std::optional<bool> YesNo(const std::string& text) {
  if (text == "yes" || text == "on" || text == "true" || text == "1") return true;
  if (text == "no" || text == "off" || text == "false" || text == "0") return false;
  return std::nullopt;
}

// The keys of one window: "window_width" for the game, "editor_window_width"
// for the zone editor.
struct WindowKeys {
  const char* prefix;
  WindowSettings Settings::*window;
};
constexpr WindowKeys kWindows[] = {{"", &Settings::game}, {"editor_", &Settings::editor}};

// Reads one value into the settings; an error text when it is bad.
std::string Apply(Settings& settings, const std::string& key, const std::string& value) {
  if (key == "sound") {
    std::optional<bool> on = YesNo(value);
    if (!on) return "sound is '" + value + "', not yes or no";
    settings.sound = *on;
    return "";
  }
  // Whole keys are compared, so the game's empty prefix cannot catch an editor key:
  // "editor_window_x" differs from "window_x" and matches only in the second round.
  for (const WindowKeys& w : kWindows) {
    const std::string p = w.prefix;
    WindowSettings& window = settings.*(w.window);
    auto number = [&](std::optional<int>& field, int low, int high) -> std::string {
      // A bad value empties the field; ParseSettings then drops all the settings, so the
      // half-changed state does not get out.
      field = WholeNumber(value, low, high);
      if (!field) {
        return key + " is '" + value + "', not a whole number from " + std::to_string(low) +
               " to " + std::to_string(high);
      }
      return "";
    };
    if (key == p + "window_width") {
      return number(window.width, WindowSettings::kMinWidth, WindowSettings::kMaxSide);
    }
    if (key == p + "window_height") {
      return number(window.height, WindowSettings::kMinHeight, WindowSettings::kMaxSide);
    }
    if (key == p + "window_x") {
      // Places may be negative, as for a window on a monitor left of the main one, so the lower
      // limit mirrors the upper one.
      return number(window.x, -WindowSettings::kMaxPlace, WindowSettings::kMaxPlace);
    }
    if (key == p + "window_y") {
      return number(window.y, -WindowSettings::kMaxPlace, WindowSettings::kMaxPlace);
    }
    if (key == p + "fullscreen") {
      std::optional<bool> on = YesNo(value);
      if (!on) return key + " is '" + value + "', not yes or no";
      window.fullscreen = *on;
      return "";
    }
  }
  return "";  // a key of another version: passed over
}

// Can only be asked once the last line is read, because the two halves may stand in any order and
// far apart.
std::string PairError(const WindowSettings& w, const std::string& prefix) {
  if (w.width.has_value() != w.height.has_value()) {
    return prefix + "window_width and " + prefix + "window_height come only together";
  }
  if (w.x.has_value() != w.y.has_value()) {
    return prefix + "window_x and " + prefix + "window_y come only together";
  }
  return "";
}

// The folder of the settings file, and its name in it.
std::pair<std::string, std::string> Split(const std::string& path) {
  const size_t slash = path.rfind('/');
  // A bare file name lies in the current folder.
  if (slash == std::string::npos) return {".", path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

ParsedSettings ParseSettings(const std::string& text) {
  ParsedSettings parsed;
  // Puts the defaults back, so values taken from earlier good lines do not survive a later bad
  // one.
  auto damaged = [&](int line, const std::string& why) {
    parsed.settings = Settings{};
    parsed.error = "line " + std::to_string(line) + ": " + why;
    return parsed;
  };
  if (text.find('\0') != std::string::npos) return damaged(1, "not a text file");
  // Holds unknown keys too, so a key that Apply would pass over still may not come twice.
  std::map<std::string, int> seen;
  size_t start = 0;
  // Blank and comment lines are counted as well, so the number in an error matches what a text
  // editor shows.
  for (int number = 1; start < text.size(); ++number) {
    size_t end = text.find('\n', start);
    // A last line without a newline ends at the end of the text; start then becomes size + 1,
    // which ends the loop.
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    // Only the first = divides: "a = b = c" has the key "a" and the value "b = c".
    size_t eq = line.find('=');
    if (eq == std::string::npos) return damaged(number, "no key = value");
    const std::string key = Trim(line.substr(0, eq));
    const std::string value = Trim(line.substr(eq + 1));
    if (key.empty()) return damaged(number, "no key before =");
    if (!seen.emplace(key, number).second) return damaged(number, key + " is given twice");
    if (std::string why = Apply(parsed.settings, key, value); !why.empty()) {
      return damaged(number, why);
    }
  }
  for (const WindowKeys& w : kWindows) {
    if (std::string why = PairError(parsed.settings.*(w.window), w.prefix); !why.empty()) {
      parsed.settings = Settings{};
      parsed.error = why;
      return parsed;
    }
  }
  return parsed;
}

std::string FormatSettings(const Settings& settings) {
  std::string text =
      "# BLOKZAP remembers here how its windows were left and whether the speaker\n"
      "# sounds. Written anew when the game or the zone editor ends; options on\n"
      "# the command line win over it.\n";
  for (const WindowKeys& w : kWindows) {
    const WindowSettings& window = settings.*(w.window);
    const std::string p = w.prefix;
    // Half a pair is left out, because PairError would reject the whole file at the next start.
    if (window.width && window.height) {
      text += p + "window_width = " + std::to_string(*window.width) + "\n";
      text += p + "window_height = " + std::to_string(*window.height) + "\n";
    }
    if (window.x && window.y) {
      text += p + "window_x = " + std::to_string(*window.x) + "\n";
      text += p + "window_y = " + std::to_string(*window.y) + "\n";
    }
    text += p + "fullscreen = " + (window.fullscreen ? "yes" : "no") + "\n";
  }
  text += std::string("sound = ") + (settings.sound ? "yes" : "no") + "\n";
  return text;
}

WindowSettings WindowToOpen(const WindowSettings& saved, const CommandLine& line) {
  constexpr int kDefaultScale = 3;
  WindowSettings open = saved;
  // A size with one half missing is replaced as a whole, so the result has both.
  if (!open.width || !open.height) {
    open.width = 320 * kDefaultScale;
    open.height = 240 * kDefaultScale;
  }
  // With --scale 2 a remembered full screen becomes a 640 x 480 window; the remembered place
  // stays.
  if (line.scale) {
    open.width = 320 * *line.scale;
    open.height = 240 * *line.scale;
    open.fullscreen = false;
  }
  // Must come after the scale, which has just cleared fullscreen: given both options, --fullscreen
  // wins.
  if (line.fullscreen) open.fullscreen = *line.fullscreen;
  return open;
}

std::string SettingsPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return std::string(config) + "/blokzap/blokzap.ini";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config/blokzap/blokzap.ini";
  return "";
}

LoadedSettings LoadSettings(const std::string& path) {
  LoadedSettings loaded;
  if (path.empty()) return loaded;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    // A missing file is normal at a first start and gives defaults without a warning.
    if (errno != ENOENT) loaded.warning = path + " cannot be read: " + std::strerror(errno);
    return loaded;
  }
  std::string text;
  char buffer[4096];
  size_t n;
  bool failed = false;
  // Stops soon after the limit is passed, so a huge file is not read whole; a file of exactly
  // 65536 bytes is still accepted.
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() <= kLargestFile) {
    text.append(buffer, n);
  }
  // fread returns 0 both at the end and on an error; only ferror tells them apart, and it must be
  // asked before fclose.
  failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    loaded.warning = path + " cannot be read";
    return loaded;
  }
  if (text.size() > kLargestFile) {
    loaded.warning = path + " is damaged: far too large";
    return loaded;
  }
  ParsedSettings parsed = ParseSettings(text);
  loaded.settings = parsed.settings;
  if (!parsed.error.empty()) loaded.warning = path + " is damaged (" + parsed.error + ")";
  return loaded;
}

std::string SaveSettings(const std::string& path, const Settings& settings) {
  if (path.empty()) return "the settings have no place: neither XDG_CONFIG_HOME nor HOME is set";
  const auto [folder, name] = Split(path);
  if (std::string error; !MakeFolders(folder, &error)) {
    return path + " cannot be written: " + error;
  }
  auto file = DiskFolder(folder).OpenWrite(name.c_str());
  const std::string text = FormatSettings(settings);
  // The order matters: Finish is reached only when every byte was taken, so a short write is not
  // completed as a good file.
  if (!file || file->Write(text.data(), text.size()) != text.size() || !file->Finish()) {
    return path + " cannot be written";
  }
  return "";
}

void RemoveSettingsLeftovers(const std::string& path) {
  if (path.empty()) return;
  const auto [folder, name] = Split(path);
  DiskFolder(folder).RemoveLeftoversOf(name.c_str());
}

}  // namespace bz
