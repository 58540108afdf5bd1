// src/host/replay/ -- recorded runs: the file format (replay_format.h), the
// recording host that wraps any host and writes down what each input call
// gave the program (recording_host.h), and the playback host that gives it
// back and checks the run (playback_host.h). Plain C++ for every host (the
// window, the page, the tests); may use only the seam (platform/).
//
// The file a recorded run is kept in, read and written by the recording and
// playback hosts. Plain C++ over bytes in memory: no files, no clock.
//
// A recording is the magic, then chunks: a length (varint), that many bytes,
// and their FNV-1a 32 checksum (4 bytes, little-endian). The first chunk is
// the header; the payloads of the others, one after the other, are the
// records. A chunk is written whole at a time, so a run that was killed
// leaves a file whose complete chunks still read.
//
// The records say, in the order the program asked, what each input call of
// the host answered. Every input call has a predicted answer (the last key
// word peeked, the clock where the run's waits left it, the mouse driver's
// last answer to the same question, a file write that wrote all): a row of
// calls that got their predicted answers is one run record; any other answer
// is a record of its own. Besides there are time marks (the run's clock moved
// on while the program waited in a call), checks (a hash of display memory
// and the DAC, and of the calls since the last check), notes (what a watcher
// of the program saw: a game ended, a new high score) and the end (the exit
// code).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bz::replay {

inline constexpr uint8_t kMagic[8] = {0x89, 'B', 'Z', 'R', 'E', 'C', '\r', '\n'};
inline constexpr uint32_t kFormatVersion = 1;
// No chunk and no file kept in a recording is larger.
inline constexpr size_t kMaxChunk = 64u << 20;
// Nor is any recording a reader takes.
inline constexpr size_t kMaxRecording = 256u << 20;
// A run record counts at most this many calls (longer runs take several),
// so that what a playback does is bounded by the size of its recording.
inline constexpr uint64_t kMaxRun = 4096;

// ---- Hashes -----------------------------------------------------------------------
inline constexpr uint32_t kFnv32Start = 2166136261u;
inline constexpr uint64_t kFnv64Start = 14695981039346656037ull;
uint32_t Fnv32(const uint8_t* data, size_t size, uint32_t hash = kFnv32Start);
uint64_t Fnv64(const uint8_t* data, size_t size, uint64_t hash = kFnv64Start);

// ---- The input calls ---------------------------------------------------------------
// Their numbers are also the tags of their answer records.
enum class Call : uint8_t {
  kTicks = 1,         // TicksMs
  kSeconds = 2,       // NowSeconds
  kPeekKey = 3,
  kReadKey = 4,
  kMousePresent = 5,  // MouseDriverPresent
  kMouse = 6,         // MouseCall: function and button in, four registers out
  kOpenRead = 7,
  kOpenWrite = 8,
  kWrite = 9,         // HostFile::Write of a file open for writing
  kFinish = 10,       // HostFile::Finish of it
  kFreeMemory = 11,
  kAllocate = 12,
  // The waits: they answer nothing, so they are always predicted and have
  // no record of their own; they are calls all the same, because the run
  // can end inside one (a window closed while the program waited) and their
  // lengths are part of what the checks compare.
  kDelay = 13,      // DelayMs
  kWaitUntil = 14,  // WaitUntilMs
};
const char* CallName(Call call);

// How the bytes of a file that was read are kept.
enum class Kept : uint8_t {
  kMissing = 0,  // the file could not be opened
  kBytes = 1,    // its bytes follow (the files the player changes)
  kSame = 2,     // the same bytes as the last read or written file of that name
  kHash = 3,     // its size and FNV-1a 64 hash (the delivered files, found on playback)
};

struct MouseRegs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  bool operator==(const MouseRegs&) const = default;
};

// One record of the stream.
struct Record {
  enum class Kind { kRun, kAnswer, kMark, kCheck, kNote, kEnd };
  Kind kind = Kind::kRun;
  size_t at = 0;  // where it starts in the record stream

  uint64_t count = 0;  // kRun: that many calls got their predicted answers
  Call call = Call::kTicks;
  // kAnswer: Ticks: the difference from the prediction; Seconds: from the
  // last answer; PeekKey, ReadKey: the key word; MousePresent, OpenWrite,
  // Finish, Allocate: 0 or 1; Write: bytes written; FreeMemory: the count.
  // kMark: milliseconds the run's clock moved on. kEnd: the exit code.
  int64_t value = 0;
  uint16_t function = 0, button = 0;  // kMouse: ax and bx going in
  MouseRegs regs;                     // kMouse: the registers coming out
  std::string_view text;              // OpenRead, OpenWrite: the name; kNote: the note
  Kept kept = Kept::kMissing;         // OpenRead
  std::span<const uint8_t> bytes;     // OpenRead, kBytes
  uint64_t size = 0;                  // OpenRead, kHash
  uint64_t hash = 0;                  // OpenRead kHash, Finish: FNV-1a 64 of the bytes
  uint32_t screen = 0;                // kCheck: display memory and DAC
  uint16_t calls = 0;                 // kCheck: the calls since the last check
};

// ---- Writing -------------------------------------------------------------------------
struct Header {
  uint32_t version = kFormatVersion;
  std::string program;          // "blokzap" or "blokzap-editor"
  std::string program_version;  // "1.0.0"
  bool watched = false;         // notes were taken while recording
};

// Appends records to a buffer; runs are counted until something else comes.
class RecordWriter {
 public:
  std::vector<uint8_t>& bytes() { return bytes_; }
  // A call that got its predicted answer.
  void Predicted() { ++run_; }
  // Writes the pending run, then the record.
  void Answer(Call call, int64_t value);
  void Mouse(uint16_t function, uint16_t button, const MouseRegs& regs);
  void OpenRead(std::string_view name, Kept kept, std::span<const uint8_t> bytes, uint64_t size,
                uint64_t hash);
  void OpenWrite(std::string_view name, bool ok);
  void Finish(bool ok, uint64_t hash);
  void Mark(uint32_t ms);
  void Check(uint32_t screen, uint16_t calls);
  void Note(std::string_view text);
  void End(int code);
  void FlushRun();

 private:
  void Tag(uint8_t tag);
  std::vector<uint8_t> bytes_;
  uint64_t run_ = 0;
};

// The magic and the header chunk.
std::vector<uint8_t> HeaderBytes(const Header& header);
// payload framed as a chunk.
void AppendChunk(std::vector<uint8_t>& out, std::span<const uint8_t> payload);

// ---- Reading -------------------------------------------------------------------------
enum class Problem {
  kNone,
  kNotARecording,  // another kind of file
  kTooNew,         // a later format
  kDamaged,        // bytes changed or missing inside
  kCutShort,       // the file ends early: its records up to there are sound
};

// A whole recording taken apart: the header checked, every chunk checked
// against its checksum and every record read once, so that nothing can go
// wrong while it is played. A recording cut short keeps the records before
// the cut.
class Recording {
 public:
  // Takes the file's bytes (at most kMaxRecording).
  static Recording Parse(std::vector<uint8_t> file);

  Problem problem() const { return problem_; }
  // What is wrong, for a person: "not a BLOKZAP recording", ...
  const std::string& message() const { return message_; }
  // Whether its records can be played: sound, or cut short after its header.
  bool Playable() const {
    return problem_ == Problem::kNone || (problem_ == Problem::kCutShort && header_read_);
  }
  const Header& header() const { return header_; }
  const std::vector<uint8_t>& stream() const { return stream_; }

 private:
  Problem problem_ = Problem::kNone;
  std::string message_;
  bool header_read_ = false;
  Header header_;
  std::vector<uint8_t> stream_;
};

// Reads the records of a stream one after the other.
class RecordReader {
 public:
  explicit RecordReader(std::span<const uint8_t> stream) : stream_(stream) {}
  // The next record; nothing at the end of the stream or where the record
  // is malformed (then error() says why).
  std::optional<Record> Next();
  const std::string& error() const { return error_; }
  size_t position() const { return at_; }
  bool AtEnd() const { return at_ >= stream_.size(); }

  // The pieces records are made of; false (and error() says why) when the
  // stream has no such piece here.
  bool Byte(uint8_t* out);
  bool Varint(uint64_t* out);
  bool Text(std::string_view* out, size_t max);

 private:
  bool Fail(const std::string& why);

  std::span<const uint8_t> stream_;
  size_t at_ = 0;
  std::string error_;
};

// A file of a recorded run as a person reads it ("BLOKZAP.SCO") compared
// without regard to case, as the DOS names are.
std::string UpperName(std::string_view name);

// "1:02.345": milliseconds of a run.
std::string RunTime(uint64_t ms);

}  // namespace bz::replay
