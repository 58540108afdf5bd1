/*
 * Writes a run's recording to disk, reads recordings back and keeps their folder in order. A
 * sink's state is its descriptor: once fd_ is negative, writes are refused and nothing more is
 * reported. After a run, KeepRecordAndPrune reads the recording, looks through its notes for the
 * best new record and renames the file if there is one. The name alone then decides what may be
 * removed: names that begin with a stamp are runs, names that begin with "record-" are not.
 */
#include "desktop/replay_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "desktop/game_watch.h"

namespace bz {

// ---- The file of a recording ----------------------------------------------------------

FileSink::FileSink(std::string path, std::string program)
    : path_(std::move(path)), program_(std::move(program)) {
  fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    std::fprintf(stderr, "%s: the run is not recorded: %s: %s\n", program_.c_str(), path_.c_str(),
                 std::strerror(errno));
  }
}

FileSink::~FileSink() {
  if (fd_ >= 0) close(fd_);
}

// Needs an open descriptor, which both callers check first. Setting fd_ to -1 makes later writes
// return false, keeps the message to one and stops the destructor from closing the descriptor
// again.
void FileSink::Fail(const std::string& why) {
  std::fprintf(stderr, "%s: the recording %s stops here: %s\n", program_.c_str(), path_.c_str(),
               why.c_str());
  close(fd_);
  fd_ = -1;
}

bool FileSink::Write(const uint8_t* data, size_t size) {
  if (fd_ < 0) return false;
  // A write may take only part of the bytes: if 60 of 100 go out, the next round offers the other
  // 40. An interrupted call is simply tried again, while a result of zero ends the recording, so
  // the loop cannot spin.
  while (size > 0) {
    const ssize_t n = write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail(n < 0 ? std::strerror(errno) : "nothing could be written");
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void FileSink::Stopped(const std::string& why) {
  if (fd_ >= 0) Fail(why);
}

std::optional<std::vector<uint8_t>> ReadRecordingFile(const std::string& path, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = std::strerror(errno);
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  uint8_t block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) {
    bytes.insert(bytes.end(), block, block + n);
    // Checked after each block, so no more than one block (65536 bytes) is ever held beyond the
    // limit.
    if (bytes.size() > replay::kMaxRecording) break;
  }
  // A read of zero bytes means either the end or an error; only ferror tells them apart, and it
  // has to be asked before the file is closed.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    *error = "it cannot be read";
    return std::nullopt;
  }
  return bytes;
}

// ---- The folder of recordings -----------------------------------------------------------

namespace {

// "20261215-103000"
std::string Stamp(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// Checks the shape only, eight digits, a dash and six digits; 20269999-999999 passes too.
bool IsStamp(const std::string& text) {
  if (text.size() != 15 || text[8] != '-') return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i != 8 && !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A run's recording: a stamp, a dash, the rest, the suffix.
bool IsRunFile(const std::string& name) {
  // The length test comes first so that name[15] exists. Asking for a stamp at the start is what
  // keeps "record-" files out of the pruning.
  return name.size() > 16 && IsStamp(name.substr(0, 15)) && name[15] == '-' &&
         EndsWith(name, kRecordingSuffix);
}

std::string RecordFileNameAt(const std::string& stamp, const std::string& name, uint32_t points) {
  std::string safe;
  // A run of other characters becomes one underscore, with none at the start, and one at the end
  // is taken off below: " A. B!" becomes "A_B".
  for (char c : name) {
    const bool keep = std::isalnum(static_cast<unsigned char>(c)) != 0;
    if (keep || (!safe.empty() && safe.back() != '_')) safe += keep ? c : '_';
  }
  while (!safe.empty() && safe.back() == '_') safe.pop_back();
  if (safe.empty()) safe = "NONAME";
  return "record-" + stamp + "-" + safe + "-" + std::to_string(points) + kRecordingSuffix;
}

// lstat does not follow links, so a link that leads nowhere still counts as a taken name.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string RunFileName(const std::string& program, std::time_t when) {
  return Stamp(when) + "-" + program + kRecordingSuffix;
}

std::string RecordFileName(std::time_t when, const std::string& name, uint32_t points) {
  return RecordFileNameAt(Stamp(when), name, points);
}

std::string NewRunPath(const std::string& folder, const std::string& program, std::time_t when) {
  std::string path = folder + "/" + RunFileName(program, when);
  // The number goes behind the stamp, as in 20261215-103000-2-blokzap.bzrec, so IsRunFile still
  // knows the file as a run.
  for (int n = 2; Exists(path); ++n) {
    path = folder + "/" + Stamp(when) + "-" + std::to_string(n) + "-" + program + kRecordingSuffix;
  }
  return path;
}

std::string KeepRecordAndPrune(const std::string& folder, const std::string& path) {
  std::string kept = path;
  std::string error;
  if (std::optional<std::vector<uint8_t>> bytes = ReadRecordingFile(path, &error)) {
    const replay::Recording recording = replay::Recording::Parse(std::move(*bytes));
    std::optional<NewRecord> best;
    if (recording.Playable()) {
      replay::RecordReader reader(recording.stream());
      while (std::optional<replay::Record> r = reader.Next()) {
        if (r->kind != replay::Record::Kind::kNote) continue;
        std::optional<NewRecord> record = ParseRecordNote(std::string(r->text));
        // Only a higher score replaces the best, so of two equal ones the first noted gives the
        // name.
        if (record && (!best || record->points > best->points)) best = record;
      }
    }
    if (best) {
      // Without a slash rfind gives npos, and npos + 1 wraps to 0: the whole path is the base.
      const std::string base = path.substr(path.rfind('/') + 1);
      const std::string stamp = IsStamp(base.substr(0, 15)) ? base.substr(0, 15) : Stamp(std::time(nullptr));
      std::string target = folder + "/" + RecordFileNameAt(stamp, best->name, best->points);
      for (int n = 2; Exists(target); ++n) {
        target = folder + "/" + RecordFileNameAt(stamp + "-" + std::to_string(n), best->name, best->points);
      }
      if (std::rename(path.c_str(), target.c_str()) == 0) kept = target;
    }
  }

  // Listed after the rename, so a recording just kept no longer counts as one of the runs.
  std::vector<std::string> runs;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (IsRunFile(entry->d_name)) runs.emplace_back(entry->d_name);
    }
    closedir(dir);
  }
  // Stamps have a fixed width with the year first, so the order of the names is the order of time,
  // oldest first.
  std::sort(runs.begin(), runs.end());
  // The sum on the left avoids an unsigned subtraction that would wrap when there are fewer than
  // kKeptRuns files. With 23 runs, the entries 0, 1 and 2 go.
  for (size_t i = 0; i + kKeptRuns < runs.size(); ++i) {
    std::remove((folder + "/" + runs[i]).c_str());
  }
  return kept;
}

}  // namespace bz
