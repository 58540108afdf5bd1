// Recorded runs on the desktop: recording the game or the editor, showing
// a recording in the window and verifying one without a window.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/game_watch.h"
#include "host/replay/playback_host.h"
#include "host/replay/recording_host.h"
#include "host/replay/replay_format.h"

namespace bz {

// How program records: its name and version in the header, the player's own
// files kept whole and the delivered ones as their hash, the watcher's notes.
replay::RecordingOptions DesktopRecordingOptions(const std::string& program, replay::Watcher* watch);

// Why a recording cannot be played: kind is "missing", "not_a_recording",
// "damaged", "cut_short" or "other_program"; message says it for a person.
struct RecordingTrouble {
  std::string kind;
  std::string message;
  std::optional<replay::Header> header;  // when it was read
};

// The recording in path, for program ("blokzap" or "blokzap-editor"), ready
// to be played; nothing, and why in trouble, when it cannot be (it is
// missing, damaged, of another kind or another program's).
std::optional<replay::Recording> ReadRecordingFor(const std::string& path, const std::string& program,
                                                  RecordingTrouble* trouble);
// The same, saying why not in one line on the standard error (exit code 2
// then).
std::optional<replay::Recording> LoadRecordingFor(const std::string& path,
                                                  const std::string& program);

// The exit code of a playback that ended so: the run's own code when it
// agreed (verify: 0), 1 for a desync, 2 when the recording could not be
// followed to its end, 0 when the viewer stopped it. Anything but an
// agreement is said in one line on the standard error.
int PlaybackExitCode(const replay::PlaybackEnd& end, const std::string& program, bool verify);

// --verify: plays the recording with no window, no sound and no waits, in
// the current folder's data files, printing each game's line and then
// "replay verified" -- or, with json, one JSON object that says it all
// (VerifyJson). Returns (or exits with) the exit code.
int VerifyRecording(const std::string& path, const std::string& program, void (*run)(),
                    bool json = false);

// What a verify found, for --json.
struct VerifyReport {
  int exit_code = 2;
  std::string program;          // the recording's, else the verifying program's
  std::string program_version;  // likewise
  // The delivered data files the run read, by their name as the recording
  // has it, and their hash (FNV-1a 64, 16 hex digits).
  std::vector<std::pair<std::string, std::string>> data_files;
  uint64_t length_ms = 0;                // how far the run went
  std::optional<int64_t> started_at;     // the wall clock (Unix seconds) the run read first
  std::vector<GameSeen> games;           // as the replay played them
  std::vector<NewRecord> records;        // likewise
  std::string error_kind;                // empty when verified
  std::optional<uint64_t> error_at_ms;   // where the playback stopped agreeing
  std::string error_message;
};

// What the recording itself says of the run: its data files and the wall
// clock it read first (filled into report).
void ReadRunFacts(const replay::Recording& recording, VerifyReport* report);

// The report as the one JSON object --verify --json prints:
// {"result", "exit_code", "program", "program_version", "data_files",
//  "length_ms", "started_at", "games", "records", "error"}.
std::string VerifyJson(const VerifyReport& report);

}  // namespace bz
