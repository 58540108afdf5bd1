// Screenshots: the picture through the DAC at 1600 x 1200, every pixel a
// block of 5 x 6, in the pictures folder under a name of date and time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "desktop/screenshot.h"
#include "support/png_read.h"

namespace bz {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own with an empty home inside, so the pictures settings of the
// person running the tests have no effect and no shot lands in their folders.
class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so it needs a writable string, and dir can be set only
    // afterwards.
    std::string tmpl = (fs::temp_directory_path() / "blokzap-shot-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_PICTURES_DIR"}) {
      const char* v = std::getenv(name);
      // An unset variable is kept as nullopt, apart from an empty one, so that TearDown can unset
      // it again.
      saved[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    setenv("HOME", (dir / "home").c_str(), 1);
    // Without this variable the settings are looked up in $HOME/.config, where UserDirs writes its
    // file.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_PICTURES_DIR");
    fs::create_directories(dir / "home" / ".config");
    fs::create_directories(dir / "data");
  }
  void TearDown() override {
    for (auto& [name, v] : saved) {
      if (v) {
        setenv(name.c_str(), v->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    fs::remove_all(dir);
  }
  void UserDirs(const std::string& text) {
    std::ofstream(dir / "home" / ".config" / "user-dirs.dirs") << text;
  }

  fs::path dir;
  std::map<std::string, std::optional<std::string>> saved;
};


TEST_F(ScreenshotTest, ThePictureIsTheScreenThroughTheDacInBlocksOfFiveBySix) {
  std::vector<uint8_t> vga(320 * 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) vga[y * 320 + x] = static_cast<uint8_t>(x * 3 + y * 7);
  uint8_t dac[768];
  // The levels are multiples of 5 from 0 to 65, so 65, first reached at i = 13, is the one that
  // lies above the DAC's top level of 63.
  for (int i = 0; i < 768; ++i) dac[i] = static_cast<uint8_t>(i * 5 % 70);  // some above 63
  setenv("XDG_PICTURES_DIR", (dir / "pics").c_str(), 1);

  std::string error;
  const std::time_t when = 1'800'000'000;
  const std::string path = SaveScreenshot(vga.data(), dac, when, (dir / "data").string(), &error);
  ASSERT_EQ(path, (dir / "pics" / "blokzap" / ScreenshotName(when)).string()) << error;
  int w = 0, h = 0;
  const std::vector<uint8_t> rgb = ReadPngRgb(path, &w, &h);
  // Both sizes are asserted because the loops below run over them, and a larger picture would read
  // past the end of vga.
  ASSERT_EQ(w, 1600);
  ASSERT_EQ(h, 1200);
  // Scales a level of 0 to 63 to 0 to 255 with rounding: 5 gives 20.2 and so 20, 63 gives 255, and
  // 65 is first cut to 63 and also gives 255.
  auto eight = [](int v) { return static_cast<int>(std::lround(std::min(v, 63) * 255.0 / 63)); };
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Integer division finds the source pixel: x 0 to 4 and y 0 to 5 share index 0, and the last
      // point (1599, 1199) comes from 199 * 320 + 319 = 63999, the last byte.
      const uint8_t index = vga[(y / 6) * 320 + x / 5];
      for (int c = 0; c < 3; ++c) {
        // Mismatches are counted and reported once, since a wrong picture could otherwise print
        // millions of failures.
        if (rgb[(size_t(y) * w + x) * 3 + c] != eight(dac[index * 3 + c])) ++wrong;
      }
    }
  EXPECT_EQ(wrong, 0);

  // The empty text screen is black.
  const std::string text = SaveScreenshot(nullptr, dac, when, (dir / "data").string(), &error);
  const std::vector<uint8_t> black = ReadPngRgb(text, &w, &h);
  // The size comes first, because an empty vector would pass the count below with 0 equal to 0.
  ASSERT_EQ(black.size(), size_t(1600) * 1200 * 3);
  EXPECT_EQ(std::count(black.begin(), black.end(), 0), static_cast<long>(black.size()));
}

TEST_F(ScreenshotTest, ShotsTakeTheirNameFromTheTimeAndNeverReplaceOne) {
  // Only the length is compared, so the result does not hang on the time zone.
  EXPECT_EQ(ScreenshotName(0).size(), std::string("blokzap-19700101-000000.png").size());
  setenv("XDG_PICTURES_DIR", (dir / "pics").c_str(), 1);
  uint8_t vga[320 * 200] = {}, dac[768] = {};
  std::string error;
  const std::time_t when = 1'800'000'000;
  const std::string name = ScreenshotName(when), stem = name.substr(0, name.size() - 4);
  const std::string data = (dir / "data").string();
  // Three shots with the same time: the first takes the plain name, and the later ones count up
  // from 2.
  EXPECT_EQ(fs::path(SaveScreenshot(vga, dac, when, data, &error)).filename(), name);
  EXPECT_EQ(fs::path(SaveScreenshot(vga, dac, when, data, &error)).filename(), stem + "-2.png");
  EXPECT_EQ(fs::path(SaveScreenshot(vga, dac, when, data, &error)).filename(), stem + "-3.png");
  // Nothing else in the folder: no temporary file is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "pics" / "blokzap"), {}), 3);
}

TEST_F(ScreenshotTest, TheNextShotClearsWhatShotsCutShortLeftAndNothingElse) {
  for (const char* name : {"blokzap-20260101-120000.png", "blokzap-20260101-120000-12.png"}) {
    EXPECT_TRUE(IsScreenshotName(name)) << name;
  }
  // Each name breaks one part of the pattern: seven digits in the date, a dash with no number
  // after it, the extension, the prefix, and the separator between date and time.
  for (const char* name : {"blokzap-2026010-120000.png", "blokzap-20260101-120000-.png",
                           "blokzap-20260101-120000.jpg", "holiday-20260101-120000.png",
                           "blokzap-20260101_120000.png"}) {
    EXPECT_FALSE(IsScreenshotName(name)) << name;
  }
  const fs::path shots = dir / "pics" / "blokzap";
  fs::create_directories(shots);
  // A leftover is a full screenshot name between a leading dot and a six-character ending. The
  // second file has the same wrapping, but the name inside is not a screenshot's, so it has to
  // stay.
  std::ofstream(shots / ".blokzap-20260101-120000.png.Ab12Cd") << "cut short";
  std::ofstream(shots / ".holiday.png.Ab12Cd") << "another program's";
  setenv("XDG_PICTURES_DIR", (dir / "pics").c_str(), 1);
  uint8_t vga[320 * 200] = {}, dac[768] = {};
  std::string error;
  // Clearing is part of saving and happens in the folder the shot goes to, so the save itself has
  // to succeed first.
  ASSERT_NE(SaveScreenshot(vga, dac, 1'800'000'000, (dir / "data").string(), &error), "");
  EXPECT_FALSE(fs::exists(shots / ".blokzap-20260101-120000.png.Ab12Cd"));
  EXPECT_TRUE(fs::exists(shots / ".holiday.png.Ab12Cd"));
}

TEST_F(ScreenshotTest, TheFolderIsThePicturesFolderElseTheDataFolder) {
  const std::string home = (dir / "home").string();
  struct Case {
    const char* env;        // XDG_PICTURES_DIR, or nullptr
    const char* user_dirs;  // user-dirs.dirs, or nullptr
    std::string folder;
  };
  // The variable wins over the file, but only with an absolute path. From the file, $HOME is
  // expanded and a closing slash dropped, while a value of just "$HOME/" counts as no pictures
  // folder. An empty result means there is none.
  const Case cases[] = {
      {"/shots", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/shots/blokzap"},
      {nullptr, "# made by xdg-user-dirs\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
       home + "/Bilder/blokzap"},
      {nullptr, "XDG_PICTURES_DIR=\"/srv/pics/\"\n", "/srv/pics/blokzap"},
      {nullptr, "XDG_PICTURES_DIR=\"$HOME/\"\n", ""},  // switched off
      {nullptr, "XDG_MUSIC_DIR=\"$HOME/Music\"\n", ""},
      {nullptr, nullptr, ""},
      {"relative", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env ? c.env : c.user_dirs ? c.user_dirs : "nothing");
    if (c.env) {
      setenv("XDG_PICTURES_DIR", c.env, 1);
    } else {
      unsetenv("XDG_PICTURES_DIR");
    }
    // Removes the file of the row before, which would otherwise answer for a row that expects
    // none.
    fs::remove(dir / "home" / ".config" / "user-dirs.dirs");
    if (c.user_dirs) UserDirs(c.user_dirs);
    EXPECT_EQ(ScreenshotFolder(), c.folder);
  }

  // No pictures folder, or one that cannot be made: the data folder.
  unsetenv("XDG_PICTURES_DIR");
  fs::remove(dir / "home" / ".config" / "user-dirs.dirs");
  uint8_t vga[320 * 200] = {}, dac[768] = {};
  std::string error;
  // In the data folder the shot lies directly, without the "blokzap" subfolder used under the
  // pictures folder.
  EXPECT_EQ(fs::path(SaveScreenshot(vga, dac, 0, (dir / "data").string(), &error)).parent_path(),
            dir / "data");
  // A plain file stands where the pictures folder should be, so no subfolder can be made in it and
  // the save falls back.
  std::ofstream(dir / "file") << "";
  setenv("XDG_PICTURES_DIR", (dir / "file").c_str(), 1);
  EXPECT_EQ(fs::path(SaveScreenshot(vga, dac, 1, (dir / "data").string(), &error)).parent_path(),
            dir / "data");
  // The pictures folder is still the unusable one and this data folder does not exist. It is not
  // created; the call returns an empty path and gives a reason.
  EXPECT_EQ(SaveScreenshot(vga, dac, 2, (dir / "nowhere").string(), &error), "");
  EXPECT_NE(error, "");
}

}  // namespace
}  // namespace bz
