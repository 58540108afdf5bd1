/*
 * Takes a desktop program from its command line to its exit code. Requests that need no window are
 * answered first; then leftovers are cleared, the settings read, the window opened and the program
 * run. The program reaches the SDL host through SetHost, either directly or with a playback or
 * recording host put before it. The window's place comes from the settings file and is written
 * back by the save function, which serves both a program that ends through the host and one that
 * returns.
 */
#include "app/desktop_program.h"

#include <cstdio>
#include <memory>

#include "desktop/command_line.h"
#include "desktop/game_watch.h"
#include "desktop/program_start.h"
#include "desktop/replay_files.h"
#include "desktop/replay_run.h"
#include "desktop/screenshot.h"
#include "desktop/settings.h"
#include "host/disk/disk_files.h"
#include "host/replay/playback_host.h"
#include "host/replay/recording_host.h"
#include "host/sdl/sdl_host.h"
#include "host/sdl/sdl_window_place.h"

namespace bz {

namespace {

// A width or height missing from the settings leaves WindowPlace's own default standing.
WindowPlace PlaceOf(const WindowSettings& w) {
  WindowPlace place;
  place.width = w.width.value_or(place.width);
  place.height = w.height.value_or(place.height);
  place.x = w.x;
  place.y = w.y;
  place.fullscreen = w.fullscreen;
  return place;
}

// The way back from PlaceOf: a size below the minimum is raised to it, and a position is stored
// only when both coordinates are known.
WindowSettings SettingsOf(const WindowPlace& place) {
  WindowSettings w;
  w.width = std::max(place.width, WindowSettings::kMinWidth);
  w.height = std::max(place.height, WindowSettings::kMinHeight);
  if (place.x && place.y) {
    w.x = *place.x;
    w.y = *place.y;
  }
  w.fullscreen = place.fullscreen;
  return w;
}

}  // namespace

int RunDesktopProgram(int argc, char** argv, const DesktopProgram& program) {
  CommandLine line = ParseCommandLine(argc, argv);
  if (std::optional<int> code = StartFromCommandLine(line, program.name)) return *code;
  if (line.submit) {
    std::fprintf(stderr, "%s: --submit is the %s command's (the launcher)\n", program.name, program.name);
    return 2;
  }
  if (line.verify) return VerifyRecording(*line.verify, program.name, program.run, line.json);
  std::optional<replay::Recording> recording;
  if (line.replay) {
    recording = LoadRecordingFor(*line.replay, program.name);
    if (!recording) return 2;
  }

  // What saves cut short by a crash left is cleared now, as the next save
  // would: a crash before any save leaves nothing to pile up.
  DiskFolder(".").RemoveLeftoversOf(program.saves);
  const std::string path = SettingsPath();
  RemoveSettingsLeftovers(path);
  const LoadedSettings loaded = LoadSettings(path);
  if (!loaded.warning.empty()) {
    std::fprintf(stderr, "%s: %s; ignored, it is written anew at the end\n", program.name,
                 loaded.warning.c_str());
  }
  // One pointer to member picks the window for both reading here and writing in save, so the other
  // program's entry is left as the file has it.
  WindowSettings Settings::*const mine = program.editor ? &Settings::editor : &Settings::game;
  const WindowPlace place = PlaceOf(WindowToOpen(loaded.settings.*mine, line));

  // At the end this program's window is written as it was left, into the
  // file as it is then (the other program may have ended meanwhile), and
  // the recording gets its end.
  std::unique_ptr<WindowPlaceKeeper> keeper;
  std::unique_ptr<replay::RecordingHost> recorder;
  // A null keeper means there is no place to write: the window has not opened yet, or an earlier
  // call has already saved it.
  auto save = [&](int code) {
    if (recorder) recorder->End(code);
    if (!keeper) return;
    Settings now = LoadSettings(path).settings;
    now.*mine = SettingsOf(keeper->Now());
    // Released while the window still exists: keeper is declared before host, so at scope end it
    // would outlive it.
    keeper.reset();
    if (std::string warning = SaveSettings(path, now); !warning.empty()) {
      std::fprintf(stderr, "%s: %s\n", program.name, warning.c_str());
    }
  };

  SdlHost host;
  SdlHost::Options options;
  const std::string replay_title = std::string(program.title) + " replay";
  options.title = recording ? replay_title.c_str() : program.title;
  options.place = place;
  // Muting lasts for this run only, since save starts from the file's settings and changes just
  // the window.
  options.sound = loaded.settings.sound && !line.mute;
  // The function holds keeper and recorder by reference; both are still null here and are filled
  // in later.
  options.before_exit = save;
  options.screenshot = TakeScreenshot;
  if (!host.Open(options)) return 1;
  keeper = std::make_unique<WindowPlaceKeeper>(host.window(), place);

  GameWatch watch;
  if (recording) {
    // The recorded run in the window; the player's keys are the viewer's.
    replay::PlaybackOptions playback;
    playback.output = &host;
    playback.data_files = [&host](const char* name) { return host.OpenRead(name); };
    playback.watcher = &watch;
    playback.finished = [&](const replay::PlaybackEnd& end) {
      host.Exit(PlaybackExitCode(end, program.name, false));
    };
    replay::PlaybackHost player(*recording, playback);
    SetHost(&player);
    program.run();
    player.Returned(0);
  }

  std::unique_ptr<FileSink> sink;
  if (line.record) {
    sink = std::make_unique<FileSink>(*line.record, program.name);
    // If the file cannot be used, recorder stays null and the run goes on unrecorded.
    if (sink->ok()) {
      recorder = std::make_unique<replay::RecordingHost>(
          host, *sink, DesktopRecordingOptions(program.name, &watch));
    }
  }
  // The cast gives both branches the common type Host*, without which the two pointers would not
  // mix.
  SetHost(recorder ? static_cast<Host*>(recorder.get()) : &host);
  program.run();
  save(0);
  return 0;
}

}  // namespace bz
