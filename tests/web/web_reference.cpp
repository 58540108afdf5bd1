// Reference screens for the browser tests: the game on the headless host,
// stopped where it waits for the player at moments whose screen holds
// nothing random (the high-score screen, the title menu, the FIRST ZONE
// prompt), and where only a part is fixed (the PAUSED box, the GAME OVER
// picture in the well, the name prompt of a new record, the zone editor's
// column of blocks). Each screen is written as the page's canvas holds
// it: 320 x 200 pixels of red, green, blue and alpha bytes, through the DAC
// as every host converts it; a PNG beside it is for a person to look at.
// Also written: a high-score table of low scores for the test that enters
// a new record, and moments.json, which says where each part lies.
//
//   blokzap-web-reference OUT_FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "data/high_scores.h"
#include "editor/zone_editor.h"
#include "game/board.h"
#include "game/cycle.h"
#include "host/shared/video_out.h"
#include "input/keys.h"
#include "program/reset.h"
#include "support/headless_host.h"

namespace bz {
namespace {

namespace fs = std::filesystem;

struct Rect {
  int x, y, w, h;
};

class Writer {
 public:
  explicit Writer(fs::path out) : out_(std::move(out)) { fs::create_directories(out_); }

  // Runs the program (the game unless said) from its start with the script
  // until it waits for input that the script does not give, then keeps the
  // screen as name.
  void Moment(const std::string& name, const std::function<void(HeadlessHost&)>& script,
              Rect rect = {0, 0, Host::kScreenWidth, Host::kScreenHeight},
              const std::vector<uint8_t>* scores = nullptr, void (*program)() = RunBlokzap) {
    HeadlessHost h;
    SetHost(&h);
    ResetAllState();
    h.LoadFolder(BLOKZAP_DATA_DIR);
    if (scores) h.PutFile("BLOKZAP.SCO", *scores);
    h.mouse_installed = true;  // the page always has a mouse driver
    h.idle_limit_ms = 5000;
    script(h);
    try {
      program();
    } catch (const ScriptExhausted&) {
    }
    if (!h.ScriptDone()) Fail(name + ": the game did not take the whole script");
    if (rect.w < 0) {
      // The well of the game that ran: 15 columns and 20 rows of cells.
      cell_ = CellX(2) - CellX(1);
      well_ = Rect{CellX(1), CellY(0), 15 * cell_, 20 * cell_};
      rect = well_;
    }

    uint32_t argb[256];
    DacToArgb(h.dac, argb);
    std::vector<uint32_t> frame(Host::kScreenBytes);
    ConvertFrame(h.screen, argb, frame.data());
    if (h.mouse.PointerVisible()) DrawPointer(frame.data(), h.mouse.x() / 2, h.mouse.y());
    std::vector<uint8_t> rgba;
    rgba.reserve(frame.size() * 4);
    for (uint32_t p : frame) {
      rgba.push_back(static_cast<uint8_t>(p >> 16));
      rgba.push_back(static_cast<uint8_t>(p >> 8));
      rgba.push_back(static_cast<uint8_t>(p));
      rgba.push_back(static_cast<uint8_t>(p >> 24));
    }
    Write(name + ".rgba", rgba);
    h.DumpPng((out_ / (name + ".png")).string());
    SetHost(nullptr);
    char entry[160];
    std::snprintf(entry, sizeof entry, "    \"%s\": {\"file\": \"%s.rgba\", \"rect\": [%d, %d, %d, %d]}",
                  name.c_str(), name.c_str(), rect.x, rect.y, rect.w, rect.h);
    moments_.push_back(entry);
  }

  // A table of ten rows whose scores any landed piece beats.
  std::vector<uint8_t> LowScores() {
    HeadlessHost h;
    SetHost(&h);
    ResetAllState();
    for (int i = 0; i < 10; ++i) {
      HighScoreEntry& row = hs.high_scores[i];
      std::snprintf(row.score_text, sizeof row.score_text, "%d", 5);
      std::snprintf(row.name, sizeof row.name, "SLOW STARTER");
      row.zone_no = 1;
      row.set_no = 0;
    }
    SaveHighScores();
    SetHost(nullptr);
    std::vector<uint8_t> bytes = h.files.at("BLOKZAP.SCO");
    Write("low_scores.sco", bytes);
    return bytes;
  }

  void Finish() {
    std::string json = "{\n  \"moments\": {\n";
    for (size_t i = 0; i < moments_.size(); ++i) {
      json += moments_[i] + (i + 1 < moments_.size() ? ",\n" : "\n");
    }
    char well[200];
    std::snprintf(well, sizeof well,
                  "  },\n  \"well\": {\"x\": %d, \"y\": %d, \"cell\": %d, \"columns\": 15, "
                  "\"rows\": 20},\n  \"lowScores\": \"low_scores.sco\"\n}\n",
                  well_.x, well_.y, cell_);
    json += well;
    std::vector<uint8_t> bytes(json.begin(), json.end());
    Write("moments.json", bytes);
  }

 private:
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream f(out_ / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) Fail("cannot write " + (out_ / name).string());
  }
  [[noreturn]] static void Fail(const std::string& why) {
    std::fprintf(stderr, "blokzap-web-reference: %s\n", why.c_str());
    std::exit(1);
  }

  fs::path out_;
  std::vector<std::string> moments_;
  Rect well_{};
  int cell_ = 0;
};

constexpr Rect kTheWell{0, 0, -1, -1};

// The keys of a game in set 1 from zone 1, up to the first piece's fall.
void StartGame(HeadlessHost& h) { h.Keys({KEY_ENTER, '1', KEY_ENTER}); }

}  // namespace
}  // namespace bz

int main(int argc, char** argv) {
  using namespace bz;
  if (argc != 2) {
    std::fprintf(stderr, "usage: blokzap-web-reference OUT_FOLDER\n");
    return 2;
  }
  Writer w(argv[1]);
  w.Moment("high_scores", [](HeadlessHost&) {});
  w.Moment("title_menu", [](HeadlessHost& h) { h.Key(KEY_ENTER); });
  w.Moment("first_zone", [](HeadlessHost& h) { h.Keys({KEY_ENTER, '1'}); });
  // The PAUSED box left of the well (play.cpp draws it at 15, 127, 71 x 24).
  w.Moment("paused", [](HeadlessHost& h) {
    StartGame(h);
    h.After(1500).Key(KEY_SMALL_P);
  }, Rect{15, 127, 72, 25});
  // GAME OVER in the well, once the sweep has drawn it whole.
  w.Moment("game_over", [](HeadlessHost& h) {
    StartGame(h);
    h.After(1500).Key(KEY_ESC);
  }, kTheWell);
  std::vector<uint8_t> low = w.LowScores();
  w.Moment("low_scores", [](HeadlessHost&) {}, Rect{0, 0, 320, 200}, &low);
  // A piece lands on its own, which beats the low scores: the name prompt
  // below the score, once the GAME OVER picture has taken its key.
  w.Moment("name_prompt", [](HeadlessHost& h) {
    StartGame(h);
    h.After(15000).Key(KEY_ESC);
    h.After(3000).Key(KEY_ENTER);
  }, Rect{0, 75, 320, 125}, &low);
  // The editor's column of blocks, left of the pointer's first place.
  w.Moment("editor", [](HeadlessHost&) {}, Rect{0, 0, 45, 200}, nullptr, RunZoneEditorProgram);
  w.Finish();
  return 0;
}
