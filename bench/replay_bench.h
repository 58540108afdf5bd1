// Recorded runs measured: a long session of the real game recorded as a
// player's would be, and the verify of a recording.
#pragma once

namespace bench {

// The real game on the SDL host for `seconds`, played by a thread that
// presses keys at a player's pace through every screen (never Esc), and
// recorded into file; then the window is closed. Never returns.
int RecordSession(double seconds, const char* file, bool show_window);

// Verifies the recording in file against the current folder's data files
// five times: what the recording holds, and each verify's wall time,
// processor time and the peak memory.
int ReplayBench(const char* file);

}  // namespace bench
