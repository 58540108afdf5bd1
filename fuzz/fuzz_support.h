// Shared set-up of the fuzz targets: a fresh headless host and program state
// for every input, a complete data folder of valid files around the one file
// a target fuzzes, the checks a run must pass, and small models of what the
// readers must make of any bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "game/cycle.h"
#include "gfx/graphics.h"
#include "program/reset.h"
#include "support/fixture_files.h"
#include "support/headless_host.h"

namespace bz::fuzz {

// How a run on outside data ended. fault is empty for a bounded run: the
// body finished with every scripted key used and every check met, or the
// program ended with one of the fatal reports the target allows. Anything
// else, like a crash, a hang or a sanitizer report, is a finding.
struct Outcome {
  bool exited = false;   // the program ended through Exit...
  int code = 0;          // ...with this code
  std::string output;    // what it printed (a fatal report)
  bool waited = false;   // it waited for input the script did not give
  std::string fault;     // what went wrong; empty when the run was bounded
};

// Thrown by Check: the run broke a promise of the program.
struct Broken {
  std::string what;
};

[[noreturn]] inline void Fail(const std::string& what) { throw Broken{what}; }
inline void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

// The valid data folder of the tests (every file the game opens), made once.
inline const std::map<std::string, std::vector<uint8_t>>& DataFolder() {
  static const std::map<std::string, std::vector<uint8_t>> folder = [] {
    HeadlessHost scratch;
    fixture::PutDataFolder(scratch);
    return scratch.files;
  }();
  return folder;
}

// Runs body on a fresh host whose folder holds the valid data files, with
// the fuzz input as every file named in `names`. `reports` are the whole
// outputs of the fatal exits the target allows.
template <typename Body>
Outcome RunOnHost(std::initializer_list<const char*> names, const uint8_t* data, size_t size,
                  std::initializer_list<const char*> reports, Body body) {
  Outcome outcome;
  HeadlessHost h;
  h.idle_limit_ms = 2000;
  SetHost(&h);
  ResetAllState();
  h.files = DataFolder();
  for (const char* name : names) h.PutFile(name, std::vector<uint8_t>(data, data + size));
  bool finished = false;
  try {
    body(h);
    finished = true;
  } catch (const ExitCalled& e) {
    outcome.exited = true;
    outcome.code = e.code;
  } catch (const ScriptExhausted&) {
    outcome.waited = true;
  } catch (const Broken& b) {
    outcome.fault = b.what;
  }
  outcome.output = h.stdout_text;
  if (outcome.fault.empty()) {
    if (outcome.waited) {
      outcome.fault = "waited for input the script does not give";
    } else if (finished && !h.ScriptDone()) {
      outcome.fault = "finished before every scripted key was used";
    } else if (outcome.exited) {
      bool allowed = false;
      for (const char* r : reports) allowed = allowed || (outcome.code == 1 && outcome.output == r);
      if (!allowed) outcome.fault = "ended with code " + std::to_string(outcome.code) + ": " + outcome.output;
    }
  }
  SetHost(nullptr);
  return outcome;
}

inline bool IsBounded(const Outcome& o) { return o.fault.empty(); }

// The verdict of a libFuzzer entry point: a run that was not bounded says
// why and aborts, which libFuzzer reports as a finding.
inline int Verdict(const Outcome& o) {
  if (!IsBounded(o)) {
    std::fprintf(stderr, "NOT BOUNDED: %s\n", o.fault.c_str());
    std::abort();
  }
  return 0;
}

// ---- What the DOS-style reads give on any bytes -----------------------------------
// A cursor over the fuzz input with the reads of the platform layer: a word
// needs two bytes and is 0xFFFF otherwise (the lone last byte is used up),
// a byte past the end is -1.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint16_t Word() {
    if (pos_ + 2 > size_) {
      pos_ = size_;
      return 0xFFFF;
    }
    uint16_t w = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return w;
  }
  int Byte() { return pos_ < size_ ? data_[pos_++] : -1; }
  size_t pos() const { return pos_; }
  size_t size() const { return size_; }
  const uint8_t* data() const { return data_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Checks that picture holds the next picture record of the input: the
// 16-bit product of its two words as its size, the bytes that follow as its
// pixels and colour 0 for those the input does not hold.
inline void CheckPictureRecord(Bytes& in, const Picture& picture, const std::string& what) {
  uint16_t first = in.Word();
  uint16_t second = in.Word();
  uint32_t size = static_cast<uint16_t>(uint32_t{first} * second);
  if (picture.size != size) Fail(what + ": size " + std::to_string(picture.size) + ", not " + std::to_string(size));
  if (size != 0 && picture.pixels == nullptr) Fail(what + ": no pixels");
  for (uint32_t k = 0; k < size; ++k) {
    int b = in.Byte();
    if (picture.pixels[k] != (b < 0 ? 0 : b)) Fail(what + ": pixel " + std::to_string(k) + " differs from the file");
  }
}

}  // namespace bz::fuzz
