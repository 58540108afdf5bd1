// What the desktop remembers between two starts: the window of the game and
// of the zone editor (size, place, full screen) and the host's sound switch,
// in a plain "key = value" file, $XDG_CONFIG_HOME/blokzap/blokzap.ini.
//
// The file never stops a program: a damaged or unreadable one is ignored
// with a one-line warning, and the whole file is written anew (atomically)
// when the program ends.
#pragma once

#include <optional>
#include <string>

#include "desktop/command_line.h"

namespace bz {

struct WindowSettings {
  static constexpr int kMinWidth = 320, kMinHeight = 240, kMaxSide = 16384;
  static constexpr int kMaxPlace = 65535;  // |x| and |y| at most this

  std::optional<int> width, height;  // both or neither
  std::optional<int> x, y;           // both or neither; none: centred
  bool fullscreen = false;
  bool operator==(const WindowSettings&) const = default;
};

struct Settings {
  WindowSettings game;
  WindowSettings editor;
  bool sound = true;  // the host's speaker, not the game's own S switch
  bool operator==(const Settings&) const = default;
};

// The settings in a file's text, or the reason the text is damaged: a line
// that is no "key = value", a key given twice, a value out of its range, or
// only one of a pair (width/height, x/y). Blank lines and lines starting
// with '#' or ';' are comments; keys of other versions are passed over.
struct ParsedSettings {
  Settings settings;
  std::string error;  // empty when the text is sound
};
ParsedSettings ParseSettings(const std::string& text);
std::string FormatSettings(const Settings& settings);

// The window a program opens: the one remembered, with the command line's
// choices over it. --scale gives a window of that scale (in full screen only
// with --fullscreen); --fullscreen and --window choose the state. The size
// is always given (960 x 720 when nothing says otherwise); the place only
// when it was remembered.
WindowSettings WindowToOpen(const WindowSettings& saved, const CommandLine& line);

// $XDG_CONFIG_HOME/blokzap/blokzap.ini, or ~/.config/... when that is unset
// or not absolute; empty when neither is known.
std::string SettingsPath();

// Reads the file: defaults when it is missing, and defaults with a warning
// (a line without the program's name, without its end) when it cannot be
// read or is damaged.
struct LoadedSettings {
  Settings settings;
  std::string warning;
};
LoadedSettings LoadSettings(const std::string& path);

// Writes the whole file through a temporary file beside it (making the
// folder when missing); a warning when it cannot, empty when it did.
std::string SaveSettings(const std::string& path, const Settings& settings);

// Removes what saves of the file cut short by a crash left beside it.
void RemoveSettingsLeftovers(const std::string& path);

}  // namespace bz
