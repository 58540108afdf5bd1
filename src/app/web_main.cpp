// BLOKZAP in a browser tab: the game, or with the argument "editor" the zone
// editor, on the web host. The delivered data files are in /data, the files
// the program writes are kept in /saved (the browser's storage).
//
// Every run is recorded in memory, as the desktop records it; the page's
// "Download recording" button saves the run so far as a file that plays to
// its end (and verifies on the desktop). A recording the page was given
// (dropped on it or opened) is played instead of a run: shown at its pace,
// the viewer's keys steering the replay, nothing written. A game that puts
// a new row into the high-score table is told to the page, which may offer
// the run to the world table of the server it came from.
#include <cstring>
#include <string>

#include "data/players_files.h"
#include "desktop/game_watch.h"
#include "desktop/json_writer.h"
#include "editor/zone_editor.h"
#include "game/cycle.h"
#include "game/flow.h"
#include "host/disk/disk_files.h"
#include "host/replay/playback_host.h"
#include "host/replay/recording_host.h"
#include "host/web/web_host.h"

#ifndef BLOKZAP_VERSION
#define BLOKZAP_VERSION "0"
#endif

namespace {

void RunGame() { bz::RunBlokzap(); }
void RunEditor() { bz::RunZoneEditorProgram(); }

// What the page says when the replay of the file name has ended.
std::string EndLine(const bz::replay::PlaybackEnd& end, const std::string& name) {
  using Kind = bz::replay::PlaybackEnd::Kind;
  const std::string replay = "The replay of " + name;
  switch (end.kind) {
    case Kind::kAgreed:
      return replay + " has ended: the run went as it was recorded, to its end at " +
             bz::replay::RunTime(end.run_ms) + ".";
    case Kind::kStopped:
      return replay + " was stopped at " + bz::replay::RunTime(end.run_ms) + ".";
    default:
      return replay + " stopped: " + end.message + ".";
  }
}

// Plays the recording the page was given; never returns.
[[noreturn]] void PlayGiven(bz::WebHost& host, std::vector<uint8_t> bytes, const std::string& name,
                            const char* program, void (*run)()) {
  host.ShowReplay();
  const bz::replay::Recording recording = bz::replay::Recording::Parse(std::move(bytes));
  std::string wrong;
  if (!recording.Playable()) {
    wrong = recording.message();
  } else if (recording.header().program != program) {
    wrong = "a recording of " + recording.header().program + "; open it on " +
            (recording.header().program == "blokzap-editor" ? "the zone editor's page" : "the game's page");
  }
  if (!wrong.empty()) {
    host.PrintText((name + ": " + wrong + "\n").c_str());
    host.Exit(2);
  }
  bz::DiskFolder data("/data");
  bz::replay::PlaybackOptions options;
  options.output = &host;
  options.data_files = [&data](const char* file) { return data.OpenRead(file); };
  options.finished = [&host, &name](const bz::replay::PlaybackEnd& end) {
    host.PrintText((EndLine(end, name) + "\n").c_str());
    host.Exit(end.kind == bz::replay::PlaybackEnd::Kind::kDesync ? 1 : 0);
  };
  bz::replay::PlaybackHost player(recording, options);
  bz::SetHost(&player);
  run();
  player.Returned(0);
}

}  // namespace

int main(int argc, char** argv) {
  static bz::WebHost host("/data", "/saved");
  host.Open();
  const bool editor = argc > 1 && std::strcmp(argv[1], "editor") == 0;
  const char* program = editor ? "blokzap-editor" : "blokzap";
  void (*run)() = editor ? RunEditor : RunGame;

  std::string name;
  if (std::optional<std::vector<uint8_t>> given = host.GivenRecording(&name)) {
    PlayGiven(host, std::move(*given), name, program, run);
  }

  // The recording: the player's own files kept whole, the delivered ones
  // as their hash, as on the desktop (no watcher's notes: the checks of the
  // screen prove the run).
  static bz::replay::MemorySink sink;
  bz::replay::RecordingOptions options;
  options.program = program;
  options.program_version = BLOKZAP_VERSION;
  options.kept_whole = [](const char* file) { return bz::IsPlayersFile(file); };
  static bz::replay::RecordingHost recorder(host, sink, options);
  host.recording_asked = [program] {
    std::vector<uint8_t> copy = sink.bytes;
    const std::vector<uint8_t> end = recorder.EndedCopy(0);
    copy.insert(copy.end(), end.begin(), end.end());
    host.OfferRecording(copy, program, true);
  };
  host.before_exit = [program](int code) {
    recorder.End(code);
    host.OfferRecording(sink.bytes, program, false);
  };
  if (!editor) {
    // The page is told of a new row once its game is over and the name is in.
    static bz::NewRowWatch rows;
    static bool over = false;
    host.looked = [] {
      if (bz::flow.game_over != 0 && !over) rows.GameOver();
      over = bz::flow.game_over != 0;
      if (std::optional<bz::NewRecord> row = rows.Look()) {
        host.TellNewRow(bz::Cp437ToUtf8(row->name), row->points, row->place);
      }
    };
  }
  bz::SetHost(&recorder);
  run();
  recorder.Exit(0);
}
