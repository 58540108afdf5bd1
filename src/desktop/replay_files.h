// Recordings on the desktop: the file a run is recorded into, reading one
// back, and the launcher's folder of recordings (replays/ in the data
// folder) that keeps the last runs and, for good, the runs that set a new
// high score.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "host/replay/recording_host.h"
#include "host/replay/replay_format.h"

namespace bz {

// Chunks written straight to a file (no buffer of its own: the recording
// host writes whole chunks a few times a minute). A file that cannot be
// made or written is one line on the standard error, once; the run goes on.
class FileSink final : public replay::Sink {
 public:
  FileSink(std::string path, std::string program);
  ~FileSink() override;
  bool Write(const uint8_t* data, size_t size) override;
  void Stopped(const std::string& why) override;
  bool ok() const { return fd_ >= 0; }

 private:
  void Fail(const std::string& why);
  std::string path_;
  std::string program_;
  int fd_ = -1;
};

// The bytes of a recording file; nothing, with the reason, when it cannot
// be read or is far too large to be one.
std::optional<std::vector<uint8_t>> ReadRecordingFile(const std::string& path, std::string* error);

// ---- The folder of recordings ------------------------------------------------------
inline constexpr int kKeptRuns = 20;
inline constexpr char kRecordingSuffix[] = ".bzrec";

// "20261215-103000-blokzap.bzrec": a run of program at the local time when.
std::string RunFileName(const std::string& program, std::time_t when);
// "record-20261215-103000-ANNA-12345.bzrec": a run that set a new high
// score, for good; the name keeps letters and digits.
std::string RecordFileName(std::time_t when, const std::string& name, uint32_t points);
// A path in folder for program's run at when that no file has yet.
std::string NewRunPath(const std::string& folder, const std::string& program, std::time_t when);

// After a run: when the recording at path noted a new high score, it is
// renamed for good (the new path is given back); then the runs of the
// folder beyond the last kKeptRuns are removed. Kept recordings and files
// of other names are never touched.
std::string KeepRecordAndPrune(const std::string& folder, const std::string& path);

}  // namespace bz
