#include "desktop/replay_run.h"

#include <cstdio>
#include <cstdlib>

#include "data/players_files.h"
#include "desktop/data_folder.h"
#include "desktop/replay_files.h"
#include "host/disk/disk_files.h"

#ifndef BLOKZAP_VERSION
#define BLOKZAP_VERSION "0"
#endif

namespace bz {

replay::RecordingOptions DesktopRecordingOptions(const std::string& program, replay::Watcher* watch) {
  replay::RecordingOptions options;
  options.program = program;
  options.program_version = BLOKZAP_VERSION;
  options.watcher = watch;
  options.kept_whole = [](const char* name) { return IsPlayersFile(name); };
  return options;
}

std::optional<replay::Recording> LoadRecordingFor(const std::string& path,
                                                  const std::string& program) {
  std::string error;
  std::optional<std::vector<uint8_t>> bytes = ReadRecordingFile(path, &error);
  if (!bytes) {
    std::fprintf(stderr, "%s: %s: %s\n", program.c_str(), path.c_str(), error.c_str());
    return std::nullopt;
  }
  replay::Recording recording = replay::Recording::Parse(std::move(*bytes));
  if (!recording.Playable()) {
    std::fprintf(stderr, "%s: %s: %s\n", program.c_str(), path.c_str(), recording.message().c_str());
    return std::nullopt;
  }
  if (recording.header().program != program) {
    std::fprintf(stderr, "%s: %s: a recording of %s; play it with %s\n", program.c_str(), path.c_str(),
                 recording.header().program.c_str(), recording.header().program.c_str());
    return std::nullopt;
  }
  return recording;
}

int PlaybackExitCode(const replay::PlaybackEnd& end, const std::string& program, bool verify) {
  using Kind = replay::PlaybackEnd::Kind;
  if (end.kind != Kind::kAgreed && end.kind != Kind::kStopped) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), end.message.c_str());
  }
  switch (end.kind) {
    case Kind::kAgreed:
      return verify ? 0 : end.exit_code;
    case Kind::kDesync:
      return 1;
    case Kind::kStopped:
      return 0;
    case Kind::kNeedsData:
    case Kind::kCutShort:
      return 2;
  }
  return 2;
}

int VerifyRecording(const std::string& path, const std::string& program, void (*run)()) {
  std::optional<replay::Recording> recording = LoadRecordingFor(path, program);
  if (!recording) return 2;
  DiskFolder folder(".");
  GameWatch watch;
  watch.on_note = [](const std::string& note) {
    if (IsGameNote(note)) std::printf("%s\n", note.c_str());
  };
  replay::PlaybackOptions options;
  options.data_files = [&folder](const char* name) { return folder.OpenRead(name); };
  options.watcher = &watch;
  options.finished = [&program](const replay::PlaybackEnd& end) {
    if (end.kind == replay::PlaybackEnd::Kind::kAgreed) std::printf("replay verified\n");
    std::fflush(stdout);
    std::exit(PlaybackExitCode(end, program, true));
  };
  replay::PlaybackHost player(*recording, options);
  SetHost(&player);
  run();
  player.Returned(0);
}

}  // namespace bz
