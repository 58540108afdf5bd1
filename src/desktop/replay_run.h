// Recorded runs on the desktop: recording the game or the editor, showing
// a recording in the window and verifying one without a window.
#pragma once

#include <optional>
#include <string>

#include "desktop/game_watch.h"
#include "host/replay/playback_host.h"
#include "host/replay/recording_host.h"
#include "host/replay/replay_format.h"

namespace bz {

// How program records: its name and version in the header, the player's own
// files kept whole and the delivered ones as their hash, the watcher's notes.
replay::RecordingOptions DesktopRecordingOptions(const std::string& program, replay::Watcher* watch);

// The recording in path, for program ("blokzap" or "blokzap-editor"), ready
// to be played; nothing when it cannot be (it is missing, damaged, of
// another kind or another program's), said in one line on the standard
// error (exit code 2 then).
std::optional<replay::Recording> LoadRecordingFor(const std::string& path,
                                                  const std::string& program);

// The exit code of a playback that ended so: the run's own code when it
// agreed (verify: 0), 1 for a desync, 2 when the recording could not be
// followed to its end, 0 when the viewer stopped it. Anything but an
// agreement is said in one line on the standard error.
int PlaybackExitCode(const replay::PlaybackEnd& end, const std::string& program, bool verify);

// --verify: plays the recording with no window, no sound and no waits, in
// the current folder's data files, printing each game's line and then
// "replay verified". Returns (or exits with) the exit code.
int VerifyRecording(const std::string& path, const std::string& program, void (*run)());

}  // namespace bz
