// Shared set-up of the fuzz targets: a fresh headless host and program state
// for every input, and small valid fixtures for the files a target does not
// fuzz but needs in order to draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/cycle.h"
#include "gfx/graphics.h"
#include "gfx/pictures.h"
#include "support/headless_host.h"
#include "text/font.h"

namespace bz::fuzz {

// How a run on outside data ended. Every one of these is a bounded
// behaviour; a crash, a hang or a sanitizer report is a finding.
struct Outcome {
  bool exited = false;   // the program ended through Exit...
  int code = 0;          // ...with this code
  std::string output;    // what it printed (a fatal report)
  bool waited = false;   // it waited for input the run did not give
};

// Runs body on a fresh host holding the file `name` with the fuzz input.
template <typename Body>
Outcome RunOnHost(const char* name, const uint8_t* data, size_t size, Body body) {
  Outcome outcome;
  HeadlessHost h;
  h.idle_limit_ms = 2000;
  SetHost(&h);
  ResetAllState();
  h.PutFile(name, std::vector<uint8_t>(data, data + size));
  try {
    body(h);
  } catch (const ExitCalled& e) {
    outcome.exited = true;
    outcome.code = e.code;
  } catch (const ScriptExhausted&) {
    outcome.waited = true;
  }
  outcome.output = h.stdout_text;
  SetHost(nullptr);
  return outcome;
}

// A fatal exit is the only way out a reader may take: code 1 with one of
// the two reports.
inline bool IsBounded(const Outcome& o) {
  if (!o.exited) return true;
  return o.code == 1 && (o.output.rfind("FILE OPERATION ERROR\n", 0) == 0 ||
                         o.output.rfind("MEMORY ALLOCATION ERROR\n", 0) == 0);
}

// A valid font of 10 x 10 glyphs (filled squares in shades 56..60), and
// valid .SPR files of count pictures of w x h.
inline void PutWord(std::vector<uint8_t>& v, uint16_t w) {
  v.push_back(static_cast<uint8_t>(w & 0xFF));
  v.push_back(static_cast<uint8_t>(w >> 8));
}

inline std::vector<uint8_t> FixtureFont() {
  std::vector<uint8_t> v;
  PutWord(v, 10);
  PutWord(v, 10);
  for (int g = 0; g < 224; ++g) {
    for (int r = 0; r < 10; ++r) {
      for (int c = 0; c < 10; ++c) v.push_back(g > 0 && r < 9 && c < 9 ? static_cast<uint8_t>(56 + r / 2) : 0);
    }
  }
  return v;
}

inline std::vector<uint8_t> FixtureSprites(int count, int w, int h, uint8_t colour) {
  std::vector<uint8_t> v;
  for (int i = 0; i < count; ++i) {
    PutWord(v, static_cast<uint16_t>(w));
    PutWord(v, static_cast<uint16_t>(h));
    for (int p = 0; p < w * h; ++p) v.push_back(static_cast<uint8_t>(colour + i));
  }
  return v;
}

inline void LoadFixtureFontAndBlocks(HeadlessHost& h) {
  h.PutFile("BLOKZAP.FNT", FixtureFont());
  for (int n = 0; n < 9; ++n) {
    h.PutFile("BLOCKS" + std::to_string(n) + ".SPR", FixtureSprites(15, 9, 9, static_cast<uint8_t>(16 * n)));
  }
  LoadFont("BLOKZAP.FNT", txt.font);
  SetFont(txt.font);
  txt.base_colour = 56;
  LoadBlockSprites(15);
}

}  // namespace bz::fuzz
