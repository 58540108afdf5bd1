// Recorded runs in the tests: a program run on the headless host through a
// recording host, and a recording played back (verified, or shown on an
// output host) in the same process.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/replay/playback_host.h"
#include "host/replay/recording_host.h"
#include "support/headless_host.h"

namespace bz::replay_support {

using Files = std::function<std::unique_ptr<HostFile>(const char* name)>;

// "blokzap" or "blokzap-editor".
using Program = void (*)();
Program ProgramNamed(const std::string& program);

struct RecordedRun {
  std::vector<uint8_t> bytes;      // the recording
  bool ended = false;              // the program ended (else the script ran out)
  int exit_code = 0;
  std::vector<std::string> notes;  // the watcher's notes
  std::vector<ToneEvent> tones;    // what the speaker played
  std::vector<uint8_t> screen;     // display memory at the end
  bool sink_failed = false;
};

// Runs program on h (its files and script made ready) through a recording
// host, from the program's start values, until it ends or the script runs
// out. sink: where the recording goes (memory when null).
// ready, when given, sees the recording host before the program starts.
// watched: the recording takes the watcher's notes (the desktop's do, the
// page's do not).
RecordedRun Record(const std::string& program, HeadlessHost& h, replay::Sink* sink = nullptr,
                   const std::function<void(replay::RecordingHost&)>& ready = {},
                   bool watched = true);

struct PlayedRun {
  replay::Problem problem = replay::Problem::kNone;  // what the reader found
  std::string problem_message;
  bool played = false;  // the recording could be played (then end says how that ended)
  replay::PlaybackEnd end;
  std::vector<std::string> notes;
  std::vector<uint8_t> screen;  // display memory at the end
};

// Plays bytes (a recording of program) in this process, from the program's
// start values: verified only, or shown on output. files: the delivered
// data files.
struct PlayOptions {
  Host* output = nullptr;
  Files files;
};
PlayedRun Play(const std::string& program, const std::vector<uint8_t>& bytes, const PlayOptions& options);

// The recording with its records changed: change may alter a record, or
// drop it by returning false. The result is well formed (checksums made
// anew): a forged run, not a damaged file.
std::vector<uint8_t> Rewrite(const std::vector<uint8_t>& recording,
                             const std::function<bool(replay::Record&)>& change);

// The delivered data files of a folder (the built ones by default).
Files FolderFiles(const std::string& path = BLOKZAP_DATA_DIR);
// Files of an in-memory folder.
Files MapFiles(const std::map<std::string, std::vector<uint8_t>>& files);

// Whether the game's data files have been built.
bool GameDataBuilt();

}  // namespace bz::replay_support
