// The base of every test that runs game code: a fresh headless host and a
// program whose state is back at its start values.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/cycle.h"
#include "platform/platform.h"
#include "program/reset.h"
#include "support/headless_host.h"

namespace bz {

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetHost(&h);
    ResetAllState();
  }
  void TearDown() override { SetHost(nullptr); }

  // Puts the game's built data files into the host's folder.
  void UseGameData() { h.LoadFolder(BLOKZAP_DATA_DIR); }

  // Writes the screen to <build>/screens/<name>.png for a person to look at.
  std::string Dump(const std::string& name) {
    auto dir = std::filesystem::path(BLOKZAP_DATA_DIR).parent_path() / "screens";
    std::filesystem::create_directories(dir);
    std::string path = (dir / (name + ".png")).string();
    h.DumpPng(path);
    return path;
  }

  HeadlessHost h;
};

}  // namespace bz
