/*
 * Passes calls on to the inner host and turns the answers the program gets into a stream of
 * records. A recorded call asks the inner host first, then runs Before, writes its answer, and
 * last brings expect_ up to date. The order matters: an answer is compared with what was known
 * before the call, and a run that ends inside the inner host's call leaves no half-written record.
 * Records gather in out_ until WriteChunk hands them to the sink. After the end or a failure
 * Recording() is false: calls still work, but write no records.
 */
#include "host/replay/recording_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/replay/bytes_file.h"

namespace bz::replay {

namespace {

// The records are handed to the sink once this many bytes wait, or after
// this much of the run's time (at the next check).
constexpr size_t kChunkBytes = 16 * 1024;
constexpr uint64_t kChunkEveryMs = 5000;

}  // namespace

// A file being written: every write and the end go through the host (which
// records their answers) to the inner host's file.
class RecordingHost::WrittenFile final : public HostFile {
 public:
  WrittenFile(RecordingHost& host, std::unique_ptr<HostFile> inner, std::string name)
      : host_(host), inner_(std::move(inner)), name_(std::move(name)) {}

  size_t Read(void*, size_t) override { return 0; }

  size_t Write(const void* buffer, size_t size) override {
    const size_t written = inner_->Write(buffer, size);
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    // Keeps only what the inner file took, and never more than the buffer holds: if 60 of 100
    // bytes were written, 60 are kept and the count goes into a record of its own.
    bytes_.insert(bytes_.end(), p, p + std::min(written, size));
    if (host_.Recording()) {
      host_.Before(Call::kWrite, true);
      host_.Answer(Call::kWrite, written == size, static_cast<int64_t>(written));
    }
    return written;
  }

  bool Finish() override {
    const bool ok = inner_->Finish();
    if (host_.Recording()) {
      host_.Before(Call::kFinish, true);
      host_.out_.Finish(ok, Fnv64(bytes_.data(), bytes_.size()));
      // A later OpenRead of this file with the same content can then be recorded as kSame, without
      // its bytes. A failed finish leaves the earlier entry, as the content on disk is then
      // uncertain.
      if (ok) host_.known_[UpperName(name_)] = bytes_;
      host_.ChunkIfLarge();
    }
    return ok;
  }

 private:
  RecordingHost& host_;
  std::unique_ptr<HostFile> inner_;
  std::string name_;
  std::vector<uint8_t> bytes_;
};

RecordingHost::RecordingHost(Host& inner, Sink& sink, RecordingOptions options)
    : inner_(inner), sink_(sink), options_(std::move(options)) {
  Header header;
  header.program = options_.program;
  header.program_version = options_.program_version;
  header.watched = options_.watcher != nullptr;
  const std::vector<uint8_t> bytes = HeaderBytes(header);
  // The header goes straight to the sink, not through out_, so it stands before the first chunk.
  // If it cannot be written, recording never starts.
  failed_ = !sink_.Write(bytes.data(), bytes.size());
}

// A recording host let go before the run's end (a test that stopped half
// way) keeps what it has: a recording cut short.
RecordingHost::~RecordingHost() {
  if (!ended_) WriteChunk();
}

void RecordingHost::End(int code) {
  // Makes a second end harmless, such as Exit after the owner has already called End.
  if (ended_) return;
  if (!failed_) {
    WriteEnd(out_, expect_, code);
    WriteChunk();
  }
  ended_ = true;
}

std::vector<uint8_t> RecordingHost::EndedCopy(int code) {
  if (ended_ || failed_ || options_.watcher) return {};
  // The mark and the check change both the writer and the expectations, so the end is written into
  // copies. The pending records stay in out_ and still reach the sink later.
  RecordWriter out = out_;
  Expectations expect = expect_;
  WriteEnd(out, expect, code);
  std::vector<uint8_t> chunk;
  AppendChunk(chunk, out.bytes());
  return chunk;
}

void RecordingHost::WriteEnd(RecordWriter& out, Expectations& expect, int code) {
  MarkInto(out, expect);
  CheckInto(out, expect);
  NotesInto(out, true);
  out.End(code);
}

void RecordingHost::Exit(int code) {
  End(code);
  inner_.Exit(code);
  std::abort();  // no host's Exit returns
}

// ---- Writing the records ----------------------------------------------------------------

void RecordingHost::Before(Call call, bool mark, uint16_t a, uint16_t b) {
  // The mark comes first because it advances the run's clock, which can make the check due.
  if (mark) MarkInto(out_, expect_);
  if (expect_.CheckDue()) CheckNow();
  NotesInto(out_, false);
  // The call is counted after the check, so a check's CallsHash covers the calls before this one
  // and not the one about to be answered.
  expect_.Called(call, a, b);
}

// Records how far the inner clock has run ahead of the expected one. A lag of kMarkAfterMs or less
// is not written but stays in the difference, so small lags add up until one mark carries them.
// The signed 32-bit difference survives the clock's wrap: from 0xFFFFFFF0 to 0x10 it is 32.
void RecordingHost::MarkInto(RecordWriter& out, Expectations& expect) {
  const int32_t ahead = static_cast<int32_t>(inner_.TicksMs() - expect.now());
  if (ahead > kMarkAfterMs) {
    out.Mark(static_cast<uint32_t>(ahead));
    expect.Advance(static_cast<uint32_t>(ahead));
  }
}

void RecordingHost::CheckInto(RecordWriter& out, Expectations& expect) {
  // The palette comes from dac_, the copy SetDacBlock keeps, so a check also catches a change of
  // colours alone.
  out.Check(ScreenHash(inner_.DisplayMemory(), kScreenBytes, dac_), expect.CallsHash());
  expect.Checked();
}

void RecordingHost::CheckNow() {
  CheckInto(out_, expect_);
  if (out_.bytes().size() >= kChunkBytes || expect_.run_ms() - chunk_written_ms_ >= kChunkEveryMs) {
    WriteChunk();
  }
}

void RecordingHost::NotesInto(RecordWriter& out, bool end) {
  if (!options_.watcher) return;
  notes_.clear();
  options_.watcher->Look(notes_);
  if (end) options_.watcher->End(notes_);
  for (const std::string& note : notes_) out.Note(note);
}

void RecordingHost::Answer(Call call, bool predicted, int64_t value) {
  if (predicted) {
    out_.Predicted();
  } else {
    out_.Answer(call, value);
  }
}

void RecordingHost::WriteChunk() {
  // Set even when nothing is written, so the time limit in CheckNow counts from the last attempt.
  chunk_written_ms_ = expect_.run_ms();
  if (failed_ || out_.bytes().empty()) return;
  std::vector<uint8_t> chunk;
  chunk.reserve(out_.bytes().size() + 16);
  AppendChunk(chunk, out_.bytes());
  // Cleared before the sink answers: a chunk the sink refuses is dropped, not tried again.
  out_.bytes().clear();
  if (!sink_.Write(chunk.data(), chunk.size())) failed_ = true;
}

void RecordingHost::ChunkIfLarge() {
  if (out_.bytes().size() >= kChunkBytes) WriteChunk();
}

bool RecordingHost::KeptWhole(const char* name) const {
  return !options_.kept_whole || options_.kept_whole(name);
}

// ---- The calls --------------------------------------------------------------------------

void RecordingHost::SetDacBlock(int first, int count, const uint8_t* table) {
  CopyDacBlock(dac_, first, count, table);
  inner_.SetDacBlock(first, count, table);
}

uint16_t RecordingHost::PeekKey() {
  const uint16_t word = inner_.PeekKey();
  if (Recording()) {
    Before(Call::kPeekKey, true);
    // Polling an unchanged keyboard stays cheap: after a peek of 0, a peek of 0x1E61 gets a
    // record, and the same word peeked again is only predicted.
    Answer(Call::kPeekKey, word == expect_.peek, word);
  }
  expect_.peek = word;
  return word;
}

uint16_t RecordingHost::ReadKey() {
  const uint16_t word = inner_.ReadKey();
  if (Recording()) {
    Before(Call::kReadKey, true);
    Answer(Call::kReadKey, word == expect_.PredictedRead(), word);
  }
  expect_.read = word;
  expect_.peek = 0;  // the key that was waiting is taken
  return word;
}

bool RecordingHost::MouseDriverPresent() {
  const bool present = inner_.MouseDriverPresent();
  if (Recording()) {
    Before(Call::kMousePresent, true);
    Answer(Call::kMousePresent, present == expect_.mouse_present, present ? 1 : 0);
  }
  expect_.mouse_present = present;
  return present;
}

void RecordingHost::MouseCall(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx) {
  // The inner call overwrites the registers, so the function and button asked for are saved first;
  // they choose the slot and go into the record.
  const uint16_t function = ax;
  const uint16_t button = bx;
  inner_.MouseCall(ax, bx, cx, dx);
  if (!Recording()) return;
  Before(Call::kMouse, true, function, button);
  const MouseRegs regs{ax, bx, cx, dx};
  MouseRegs* slot = expect_.MouseSlot(function, button);
  // Where a function has no slot, nothing is remembered for it, and the answer counts as predicted
  // only if it equals a default MouseRegs.
  if (slot ? *slot == regs : regs == MouseRegs{}) {
    out_.Predicted();
  } else {
    out_.Mouse(function, button, regs);
  }
  if (slot) *slot = regs;
}

void RecordingHost::DelayMs(uint32_t ms) {
  inner_.DelayMs(ms);
  if (Recording()) {
    // No mark here: the inner clock already includes the wait, and Advance below would count it a
    // second time. The length is split into 16-bit halves, so 70000 ms is passed as 4464 and 1.
    Before(Call::kDelay, false, static_cast<uint16_t>(ms), static_cast<uint16_t>(ms >> 16));
    out_.Predicted();
  }
  expect_.Advance(ms);
}

void RecordingHost::WaitUntilMs(uint32_t ticks) {
  inner_.WaitUntilMs(ticks);
  if (Recording()) {
    Before(Call::kWaitUntil, false, static_cast<uint16_t>(ticks), static_cast<uint16_t>(ticks >> 16));
    out_.Predicted();
  }
  expect_.WaitUntil(ticks);
}

uint32_t RecordingHost::TicksMs() {
  const uint32_t ticks = inner_.TicksMs();
  if (Recording()) {
    Before(Call::kTicks, false);
    // Stored as a signed distance from the expected clock: with 1000 expected, 1016 gives 16 and
    // 990 gives -10. A mark beforehand would take up that distance itself, so none is made.
    Answer(Call::kTicks, ticks == expect_.now(), static_cast<int32_t>(ticks - expect_.now()));
  }
  expect_.MoveTo(ticks);
  return ticks;
}

int32_t RecordingHost::NowSeconds() {
  const int32_t seconds = inner_.NowSeconds();
  if (Recording()) {
    Before(Call::kSeconds, true);
    Answer(Call::kSeconds, seconds == expect_.seconds,
           static_cast<int32_t>(static_cast<uint32_t>(seconds) - static_cast<uint32_t>(expect_.seconds)));
  }
  expect_.seconds = seconds;
  return seconds;
}

void RecordingHost::SeedRandom(uint32_t seed) {
  Host::SeedRandom(seed);
  // Depends on ended_ alone, so the watcher still hears of a seed after the sink has failed.
  if (options_.watcher && !ended_) options_.watcher->Seeded();
}

std::unique_ptr<HostFile> RecordingHost::OpenRead(const char* name) {
  std::unique_ptr<HostFile> file = inner_.OpenRead(name);
  std::vector<uint8_t> bytes;
  // The file is read whole up front and the program is later given these same bytes, so what it
  // reads cannot differ from what was recorded.
  if (file) bytes = ReadWhole(*file, kMaxChunk);
  if (Recording()) {
    Before(Call::kOpenRead, true);
    if (!file) {
      out_.OpenRead(name, Kept::kMissing, {}, 0, 0);
    } else if (bytes.size() > kMaxChunk) {
      // No recording keeps a file this large: it stops here.
      failed_ = true;
      sink_.Stopped(std::string(name) + " is too large to be kept in a recording");
    } else if (KeptWhole(name)) {
      std::vector<uint8_t>& known = known_[UpperName(name)];
      // Compared before known is replaced. A name not seen before starts as an empty vector, so an
      // empty file counts as kSame even at its first opening.
      out_.OpenRead(name, known == bytes ? Kept::kSame : Kept::kBytes, bytes, 0, 0);
      known = bytes;
    } else {
      out_.OpenRead(name, Kept::kHash, {}, bytes.size(), Fnv64(bytes.data(), bytes.size()));
    }
    // A kept file can fill out_ at once, so the size is tested here without waiting for the next
    // check.
    ChunkIfLarge();
  }
  if (!file) return nullptr;
  return std::make_unique<BytesFile>(std::move(bytes));
}

std::unique_ptr<HostFile> RecordingHost::OpenWrite(const char* name) {
  std::unique_ptr<HostFile> file = inner_.OpenWrite(name);
  if (Recording()) {
    Before(Call::kOpenWrite, true);
    out_.OpenWrite(name, file != nullptr);
  }
  if (!file) return nullptr;
  // The written file holds a reference to this host and must not be used after the host is gone.
  return std::make_unique<WrittenFile>(*this, std::move(file), name);
}

void* RecordingHost::Allocate(size_t size) {
  void* buffer = inner_.Allocate(size);
  if (Recording()) {
    Before(Call::kAllocate, true);
    // Only success or failure is recorded, with success predicted; the address itself never enters
    // the recording.
    Answer(Call::kAllocate, buffer != nullptr, buffer ? 1 : 0);
  }
  return buffer;
}

uint32_t RecordingHost::FreeMemory() {
  const uint32_t bytes = inner_.FreeMemory();
  if (Recording()) {
    Before(Call::kFreeMemory, true);
    // Has no prediction, so each call writes the full value.
    out_.Answer(Call::kFreeMemory, bytes);
  }
  return bytes;
}

}  // namespace bz::replay
