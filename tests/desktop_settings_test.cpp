// The settings file: what is written is read back the same, damaged files
// are ignored with a warning, and the file is written whole or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "desktop/settings.h"

namespace bz {
namespace {

namespace fs = std::filesystem;

// Takes settings through text and file and compares what comes out with what went in. The first
// tests work on strings alone: formatted settings are parsed again, and hand-written or damaged
// texts go straight to the parser. Another overlays a command line on remembered window settings.
// The fixture tests load and save below a fresh temporary folder, where an empty warning or error
// string means success. Sample() supplies settings that include a negative x, full screen and
// sound off, so that a field lost on the way shows up in the comparison.
Settings Sample() {
  Settings s;
  s.game.width = 1280;
  s.game.height = 960;
  s.game.x = -40;
  s.game.y = 1100;
  s.game.fullscreen = true;
  s.editor.width = 640;
  s.editor.height = 480;
  s.sound = false;
  return s;
}

// The whole struct is compared with ==, so the test need not name the fields. A failure prints the
// text that was parsed.
TEST(SettingsTest, WhatIsWrittenIsReadBackTheSame) {
  for (const Settings& s : {Settings{}, Sample()}) {
    ParsedSettings parsed = ParseSettings(FormatSettings(s));
    EXPECT_EQ(parsed.error, "");
    EXPECT_TRUE(parsed.settings == s) << FormatSettings(s);
  }
}

TEST(SettingsTest, AHandWrittenFileIsReadWithItsCommentsBlanksAndOtherKeys) {
  ParsedSettings parsed = ParseSettings(
      "; by hand\r\n"
      "\n"
      "   window_width=960   \r\n"
      "window_height\t= 720\n"
      "  # full screen next time\n"
      "fullscreen = on\n"
      "colour_filter = crt\n"  // a key of a later version
      "sound = off");          // no line end
  EXPECT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.settings.game.width, 960);
  EXPECT_EQ(parsed.settings.game.height, 720);
  // The text names no window_x or window_y, so the optional position stays unset instead of
  // becoming 0.
  EXPECT_FALSE(parsed.settings.game.x);
  EXPECT_TRUE(parsed.settings.game.fullscreen);
  // A key without the editor_ prefix belongs to the game window, so fullscreen = on must not reach
  // the editor's.
  EXPECT_FALSE(parsed.settings.editor.fullscreen);
  EXPECT_FALSE(parsed.settings.sound);
}

TEST(SettingsTest, DamagedTextsGiveTheDefaultsAndSayWhy) {
  // Sizes and positions count only as pairs. The size bounds are tried one step outside: 319 is
  // refused for width, and so is 16385. The twenty-digit position exceeds 64 bits and must give an
  // error, not a wrapped number.
  const char* damaged[] = {
      "window_width 960\n",                         // no =
      "= 960\n",                                    // no key
      "[window]\nwindow_width = 960\n",             // sections are not ours
      "sound = loud\n",                             // no yes or no
      "fullscreen =\n",                             // nothing
      "window_width = 960\nwindow_width = 640\n",   // twice
      "window_width = 960\n",                       // without its height
      "editor_window_x = 10\n",                     // without its y
      "window_width = 319\nwindow_height = 240\n",  // smaller than the picture
      "window_width = 16385\nwindow_height = 240\n",
      "window_width = 0x400\nwindow_height = 300\n",
      "window_width = 960.5\nwindow_height = 300\n",
      "window_x = 70000\nwindow_y = 0\n",
      "window_x = 99999999999999999999\nwindow_y = 0\n",
  };
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    ParsedSettings parsed = ParseSettings(text);
    EXPECT_NE(parsed.error, "");
    // Nothing is half applied: where window_width comes twice, the first, valid 960 is dropped as
    // well.
    EXPECT_TRUE(parsed.settings == Settings{});
  }
  // A NUL byte: no text file.
  EXPECT_NE(ParseSettings(std::string("sound = yes\n\0\n", 14)).error, "");
  // The same sound line parses without the NUL, so the byte caused the error above. There the
  // length 14 is passed because a plain C string would end at the NUL.
  EXPECT_EQ(ParseSettings("sound = yes\nfullscreen = on\n").error, "");
}

// --scale n asks for a window of 320n x 240n, so 5 gives 1600 x 1200. It replaces the remembered
// size and full screen but keeps the position; --fullscreen turns full screen on in either order.
TEST(SettingsTest, TheWindowOpenedIsTheOneRememberedWithTheCommandLineOverIt) {
  WindowSettings saved;
  saved.width = 1000;
  saved.height = 700;
  saved.x = 30;
  saved.y = 40;
  saved.fullscreen = true;
  struct Case {
    std::vector<const char*> args;
    bool remembered;  // else nothing was
    int width, height;
    bool placed, fullscreen;
  };
  const Case cases[] = {
      {{}, true, 1000, 700, true, true},
      {{}, false, 960, 720, false, false},
      {{"--window"}, true, 1000, 700, true, false},
      {{"--fullscreen"}, false, 960, 720, false, true},
      {{"--scale", "2"}, true, 640, 480, true, false},  // a window of that scale
      {{"--scale", "5", "--fullscreen"}, true, 1600, 1200, true, true},
      {{"--fullscreen", "--scale", "1"}, false, 320, 240, false, true},
  };
  for (const Case& c : cases) {
    std::vector<const char*> args = c.args;
    // The parser is given an argc and argv as main gets them, so the program's name has to come
    // first.
    args.insert(args.begin(), "blokzap");
    const WindowSettings open = WindowToOpen(c.remembered ? saved : WindowSettings{},
                                             ParseCommandLine(int(args.size()), args.data()));
    SCOPED_TRACE(testing::PrintToString(c.args) + (c.remembered ? " remembered" : " new"));
    EXPECT_EQ(open.width, c.width);
    EXPECT_EQ(open.height, c.height);
    EXPECT_EQ(open.x.has_value(), c.placed);
    EXPECT_EQ(open.fullscreen, c.fullscreen);
  }
}

class SettingsFileTest : public ::testing::Test {
 protected:
  // mkdtemp writes the folder's real name over the X's, so it needs a writable string, and dir is
  // taken from it afterwards. The config/blokzap folders in path are not made here; saving has to
  // make them.
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "blokzap-settings-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    path = (dir / "config" / "blokzap" / "blokzap.ini").string();
  }
  void TearDown() override { fs::remove_all(dir); }
  // Reads in binary so that the comparison is byte for byte. A file that cannot be opened gives an
  // empty string.
  std::string Text() {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir;
  std::string path;
};

TEST_F(SettingsFileTest, AMissingFileGivesTheDefaultsQuietlyAndSavingMakesItsFolder) {
  LoadedSettings loaded = LoadSettings(path);
  EXPECT_EQ(loaded.warning, "");
  EXPECT_TRUE(loaded.settings == Settings{});
  EXPECT_EQ(SaveSettings(path, Sample()), "");
  EXPECT_EQ(Text(), FormatSettings(Sample()));
  loaded = LoadSettings(path);
  EXPECT_EQ(loaded.warning, "");
  EXPECT_TRUE(loaded.settings == Sample());
  // Nothing but the file beside it: the temporary file is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()), {}), 1);
}

TEST_F(SettingsFileTest, ADamagedOrUnreadableFileIsIgnoredWithAWarningAndRewrittenWhole) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "window_width = 800\nwindow_height = 600\nsound = maybe\n";
  LoadedSettings loaded = LoadSettings(path);
  // The warning names the file, the line and the key, here the third line, whose value is neither
  // yes nor no.
  EXPECT_NE(loaded.warning.find("blokzap.ini is damaged (line 3: sound"), std::string::npos)
      << loaded.warning;
  EXPECT_EQ(loaded.warning.find('\n'), std::string::npos);  // one line
  // The two good lines before the damage do not count either: 800 x 600 is dropped.
  EXPECT_TRUE(loaded.settings == Settings{});
  EXPECT_EQ(SaveSettings(path, loaded.settings), "");
  EXPECT_EQ(Text(), FormatSettings(Settings{}));

  std::ofstream(path, std::ios::binary) << std::string(100 * 1024, 'x');
  EXPECT_NE(LoadSettings(path).warning.find("too large"), std::string::npos);

  // The file has to go first, since a folder cannot be made under a name that a file holds.
  fs::remove(path);
  fs::create_directory(path);  // a folder where the file should be
  loaded = LoadSettings(path);
  EXPECT_NE(loaded.warning, "");
  EXPECT_TRUE(loaded.settings == Settings{});
  EXPECT_NE(SaveSettings(path, Sample()), "");  // cannot be written: said, not fatal
}

TEST_F(SettingsFileTest, TheFileIsFoundUnderXdgConfigHomeElseUnderHome) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // The values are copied because setenv and unsetenv may invalidate what getenv returned. From
  // here on the two pointers serve just to tell whether a variable was set.
  const std::string old_config = config ? config : "", old_home = home ? home : "";
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  setenv("HOME", "/home/player", 1);
  EXPECT_EQ(SettingsPath(), "/cfg/blokzap/blokzap.ini");
  setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: not used
  EXPECT_EQ(SettingsPath(), "/home/player/.config/blokzap/blokzap.ini");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(SettingsPath(), "/home/player/.config/blokzap/blokzap.ini");
  unsetenv("HOME");
  EXPECT_EQ(SettingsPath(), "");
  // An empty path is what SettingsPath gives when neither variable helps, and saving to it must
  // report an error.
  EXPECT_NE(SaveSettings("", Settings{}), "");
  // Both variables are unset by now, so one that was unset at the start needs no step. The checks
  // above are EXPECTs, so a failing one still reaches this restoring.
  if (config) setenv("XDG_CONFIG_HOME", old_config.c_str(), 1);
  if (home) setenv("HOME", old_home.c_str(), 1);
}

}  // namespace
}  // namespace bz
