// The whole-program fuzz targets: the game, or the zone editor, from its
// start-up on the headless host with the built data files, driven by the
// fuzz input as a player's keys, mouse and pauses (input_stream.h), with
// the checks of program_checks.h at every step. A program that ends (Esc on
// the title menu, the editor left) starts again while input is left, in the
// same folder, so it reads what the last run wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "editor/zone_editor.h"
#include "fuzz_support.h"
#include "game/cycle.h"
#include "program/reset.h"
#include "program_checks.h"
#include "stream_host.h"

namespace bz::fuzz {

// The data files the build makes, read once.
inline const std::map<std::string, std::vector<uint8_t>>& BuiltDataFolder() {
  static const std::map<std::string, std::vector<uint8_t>> folder = [] {
    if (!std::filesystem::exists(BLOKZAP_DATA_DIR "/BOARDS.DAT")) {
      std::fprintf(stderr, "no data files in %s: build the target blokzap_data first\n", BLOKZAP_DATA_DIR);
      std::abort();
    }
    HeadlessHost scratch;
    scratch.LoadFolder(BLOKZAP_DATA_DIR);
    return scratch.files;
  }();
  return folder;
}

struct ProgramRun {
  Outcome outcome;
  RunStats stats;
};

// The game's input starts with a byte of set-up: bit 0 installs a mouse
// driver. The editor needs its mouse and has no set-up byte. tamper is for
// the checks' own tests (see ProgramChecker).
inline ProgramRun RunProgram(Program program, const uint8_t* data, size_t size,
                             std::function<void()> tamper = {}) {
  ProgramRun run;
  bool mouse = true;
  if (program == Program::Game) {
    mouse = size > 0 && (data[0] & 1);
    if (size > 0) ++data, --size;
  }
  StreamHost h(data, size);
  h.files = BuiltDataFolder();
  h.mouse_installed = mouse;
  ProgramChecker checker(program, run.stats, std::move(tamper));
  h.Watch(&checker);
  SetHost(&h);
  for (;;) {
    ResetAllState();
    h.stdout_text.clear();
    checker.Started();
    try {
      if (program == Program::Game) {
        RunBlokzap();
      } else {
        RunZoneEditorProgram();
      }
      run.outcome.fault = "the program returned";
    } catch (const ExitCalled& e) {
      run.outcome.exited = true;
      run.outcome.code = e.code;
      run.outcome.output = h.stdout_text;
      const char* farewell =
          program == Program::Game ? "Thanks for playing BLOKZAP from Drumvale\nHave a nice day...\n" : "";
      if (e.code != 0) {
        run.outcome.fault = "ended with code " + std::to_string(e.code) + ": " + h.stdout_text;
      } else if (h.stdout_text != farewell || !h.text_mode) {
        run.outcome.fault = "ended without its farewell in text mode: " + h.stdout_text;
      } else if (h.InputLeft()) {
        continue;  // started again with the rest of the input
      }
    } catch (const StreamEnded&) {
    } catch (const Broken& b) {
      run.outcome.fault = b.what;
    } catch (const ScriptExhausted&) {
      run.outcome.fault = "the host had no input to give";
    }
    break;
  }
  run.stats.virtual_ms = h.Ms();
  run.stats.looks = h.looks();
  SetHost(nullptr);
  return run;
}

inline Outcome FuzzGame(const uint8_t* data, size_t size) { return RunProgram(Program::Game, data, size).outcome; }
inline Outcome FuzzEditor(const uint8_t* data, size_t size) { return RunProgram(Program::Editor, data, size).outcome; }

}  // namespace bz::fuzz
