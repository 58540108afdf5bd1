/*
 * Turns the events of a recorded run into a compact byte stream and back. On the writing side,
 * calls with predicted answers only raise a counter, and each record written through Tag first
 * flushes that counter, which keeps the records in the order of the calls. HeaderBytes and
 * AppendChunk frame bytes as checksummed chunks. On the reading side, Recording::Parse undoes the
 * framing, joins the payloads after the header into one stream and walks it once with
 * RecordReader, whose first error stops all further records. Writer and reader must agree field by
 * field, so a change to one needs the same change in the other.
 */
#include "host/replay/replay_format.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace bz::replay {

namespace {

// Record tags besides the calls' own numbers.
constexpr uint8_t kTagRunLong = 0x00;
// These tags lie above the calls' numbers and below 0x80, since Next takes a byte with the top bit
// set as a short run whatever its other bits say.
constexpr uint8_t kTagMark = 0x20;
constexpr uint8_t kTagCheck = 0x21;
constexpr uint8_t kTagNote = 0x22;
constexpr uint8_t kTagEnd = 0x23;
constexpr uint8_t kTagShortRun = 0x80;  // | (count - 1), counts 1..128
constexpr uint64_t kShortRunMax = 128;

constexpr size_t kMaxName = 255;
constexpr size_t kMaxNote = 1024;

// Seven bits go into each byte, lowest first, and the top bit says that more follow. 300 becomes
// 0xAC 0x02: the low seven bits 0x2C with the top bit set, then 300 >> 7 = 2. Zero still takes one
// byte.
void PutVarint(std::vector<uint8_t>& out, uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<uint8_t>(value));
}

// Folds the sign into the lowest bit so that small negative numbers stay short as varints: 0, -1,
// 1, -2 become 0, 1, 2, 3. Without it -1 would take ten bytes.
uint64_t Zigzag(int64_t v) {
  return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}
// The low bit picks the mask, 0 or -1: for 3, 1 ^ -1 gives -2 back.
int64_t Unzigzag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

void PutLe(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutText(std::vector<uint8_t>& out, std::string_view text, size_t max) {
  // Cutting to the limit Next applies to the same field keeps the reader from refusing a long
  // text; what lies beyond max is lost.
  text = text.substr(0, max);
  PutVarint(out, text.size());
  out.insert(out.end(), text.begin(), text.end());
}

// Relies on the answered calls being numbered without gaps from kTicks to kAllocate. The two waits
// come after that range, so their numbers in a stream are unknown records.
bool IsCall(uint8_t tag) {
  return tag >= static_cast<uint8_t>(Call::kTicks) && tag <= static_cast<uint8_t>(Call::kAllocate);
}

// The values an answer of each call can have.
bool ValueFits(Call call, int64_t v) {
  // Covers the calls whose record is a single zigzag number. Next decodes the mouse, open and
  // finish records itself and checks their fields there.
  switch (call) {
    case Call::kTicks:
    case Call::kSeconds:
      return v >= INT32_MIN && v <= INT32_MAX;  // wrapping differences
    case Call::kPeekKey:
    case Call::kReadKey:
      return v >= 0 && v <= 0xFFFF;
    case Call::kMousePresent:
    case Call::kAllocate:
      return v == 0 || v == 1;
    case Call::kWrite:
    case Call::kFreeMemory:
      return v >= 0 && v <= UINT32_MAX;
    default:
      return false;
  }
}

}  // namespace

uint32_t Fnv32(const uint8_t* data, size_t size, uint32_t hash) {
  // The exclusive or comes before the multiplication, which wraps by design. Passing an earlier
  // result as hash continues it over further bytes, and no bytes at all give hash back unchanged.
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  return hash;
}

uint64_t Fnv64(const uint8_t* data, size_t size, uint64_t hash) {
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
  return hash;
}

// The phrases are worded to fit inside a sentence, as in Next's message "an answer for ... is out
// of range".
const char* CallName(Call call) {
  switch (call) {
    case Call::kTicks: return "the clock (TicksMs)";
    case Call::kSeconds: return "the time of day (NowSeconds)";
    case Call::kPeekKey: return "a look at the keyboard (PeekKey)";
    case Call::kReadKey: return "a key (ReadKey)";
    case Call::kMousePresent: return "whether a mouse driver is there";
    case Call::kMouse: return "the mouse driver";
    case Call::kOpenRead: return "a file to read";
    case Call::kOpenWrite: return "a file to write";
    case Call::kWrite: return "a write to a file";
    case Call::kFinish: return "the end of a written file";
    case Call::kFreeMemory: return "the free memory";
    case Call::kAllocate: return "memory";
    case Call::kDelay: return "a wait (DelayMs)";
    case Call::kWaitUntil: return "a wait (WaitUntilMs)";
  }
  return "an unknown call";
}

std::string UpperName(std::string_view name) {
  std::string upper(name);
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF, which a plain char above 0x7F can be.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

std::string RunTime(uint64_t ms) {
  char text[48];
  // 62345 ms gives 1 minute, 62 % 60 = 2 seconds and 345 ms: "1:02.345". Minutes are not carried
  // into hours, so an hour reads "60:00.000".
  std::snprintf(text, sizeof text, "%llu:%02llu.%03llu",
                static_cast<unsigned long long>(ms / 60000),
                static_cast<unsigned long long>(ms / 1000 % 60),
                static_cast<unsigned long long>(ms % 1000));
  return text;
}

// ---- Writing ------------------------------------------------------------------------------

void RecordWriter::FlushRun() {
  // A run longer than kMaxRun is split, because Next refuses a larger count. 5000 pending calls
  // become a long record of 4096 and another of 904; 3 calls become the single byte 0x82. With
  // nothing pending no byte is written.
  while (run_ > 0) {
    const uint64_t n = std::min(run_, kMaxRun);
    if (n <= kShortRunMax) {
      bytes_.push_back(static_cast<uint8_t>(kTagShortRun | (n - 1)));
    } else {
      bytes_.push_back(kTagRunLong);
      PutVarint(bytes_, n);
    }
    run_ -= n;
  }
}

void RecordWriter::Tag(uint8_t tag) {
  // The pending run happened before this record, so it has to be written before the tag. Playback
  // would otherwise see the answers in the wrong order.
  FlushRun();
  bytes_.push_back(tag);
}

void RecordWriter::Answer(Call call, int64_t value) {
  Tag(static_cast<uint8_t>(call));
  PutVarint(bytes_, Zigzag(value));
}

void RecordWriter::Mouse(uint16_t function, uint16_t button, const MouseRegs& regs) {
  Tag(static_cast<uint8_t>(Call::kMouse));
  for (uint16_t v : {function, button, regs.ax, regs.bx, regs.cx, regs.dx}) PutVarint(bytes_, v);
}

// Only kBytes and kHash carry anything after the kept byte; for the other ways bytes, size and
// hash are ignored. With kBytes the length written is that of the span, not size.
void RecordWriter::OpenRead(std::string_view name, Kept kept, std::span<const uint8_t> bytes,
                            uint64_t size, uint64_t hash) {
  Tag(static_cast<uint8_t>(Call::kOpenRead));
  PutText(bytes_, name, kMaxName);
  bytes_.push_back(static_cast<uint8_t>(kept));
  if (kept == Kept::kBytes) {
    PutVarint(bytes_, bytes.size());
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  } else if (kept == Kept::kHash) {
    PutVarint(bytes_, size);
    PutLe(bytes_, hash, 8);
  }
}

void RecordWriter::OpenWrite(std::string_view name, bool ok) {
  Tag(static_cast<uint8_t>(Call::kOpenWrite));
  PutText(bytes_, name, kMaxName);
  bytes_.push_back(ok ? 1 : 0);
}

void RecordWriter::Finish(bool ok, uint64_t hash) {
  Tag(static_cast<uint8_t>(Call::kFinish));
  bytes_.push_back(ok ? 1 : 0);
  PutLe(bytes_, hash, 8);
}

void RecordWriter::Mark(uint32_t ms) {
  Tag(kTagMark);
  PutVarint(bytes_, ms);
}

void RecordWriter::Check(uint32_t screen, uint16_t calls) {
  // Both values have a fixed width here, six bytes after the tag, and Next reads them back with
  // the same widths.
  Tag(kTagCheck);
  PutLe(bytes_, screen, 4);
  PutLe(bytes_, calls, 2);
}

void RecordWriter::Note(std::string_view text) {
  Tag(kTagNote);
  PutText(bytes_, text, kMaxNote);
}

// Has to be the last record, since Parse rejects a stream in which anything follows it. Next takes
// only codes from 0 to 255. A pending run needs no flush of its own beforehand.
void RecordWriter::End(int code) {
  Tag(kTagEnd);
  PutVarint(bytes_, Zigzag(code));
}

std::vector<uint8_t> HeaderBytes(const Header& header) {
  std::vector<uint8_t> out(std::begin(kMagic), std::end(kMagic));
  std::vector<uint8_t> payload;
  // Parse reads the fields in this order, and the version has to stay in front so that it can be
  // judged before the rest is interpreted.
  PutVarint(payload, header.version);
  PutText(payload, header.program, kMaxName);
  PutText(payload, header.program_version, kMaxName);
  PutVarint(payload, header.watched ? 1 : 0);
  AppendChunk(out, payload);
  return out;
}

// The payload must not be part of out, whose storage may move as it grows. Its size is not checked
// here, but Parse refuses chunks above kMaxChunk. A payload of records should end on a record
// boundary; otherwise a file cut after this chunk reads as damaged instead of cut short.
void AppendChunk(std::vector<uint8_t>& out, std::span<const uint8_t> payload) {
  PutVarint(out, payload.size());
  out.insert(out.end(), payload.begin(), payload.end());
  PutLe(out, Fnv32(payload.data(), payload.size()), 4);
}

// ---- Reading --------------------------------------------------------------------------------

bool RecordReader::Fail(const std::string& why) {
  // The first reason is kept, as it is the one nearest the cause. Returning false lets callers
  // write "check || Fail(...)" inside a condition.
  if (error_.empty()) error_ = why;
  return false;
}

bool RecordReader::Byte(uint8_t* out) {
  if (at_ >= stream_.size()) return Fail("a record is cut off");
  *out = stream_[at_++];
  return true;
}

bool RecordReader::Varint(uint64_t* out) {
  uint64_t value = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    uint8_t b;
    if (!Byte(&b)) return false;
    // Nine bytes have filled 63 bits, so the tenth may add only one. A larger value, or one that
    // asks for an eleventh byte, would not fit in 64 bits.
    if (shift == 63 && b > 1) break;
    value |= static_cast<uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) {
      *out = value;
      return true;
    }
  }
  return Fail("a number is too long");
}

bool RecordReader::Text(std::string_view* out, size_t max) {
  uint64_t length;
  if (!Varint(&length)) return false;
  if (length > max) return Fail("a text is too long");
  // Comparing with what is left, instead of adding length to at_, cannot overflow. The text handed
  // out is a view into the stream and is valid only as long as those bytes stay in place.
  if (length > stream_.size() - at_) return Fail("a text is cut off");
  *out = std::string_view(reinterpret_cast<const char*>(stream_.data() + at_), length);
  at_ += length;
  return true;
}

std::optional<Record> RecordReader::Next() {
  // An error is final: at_ may stand in the middle of a record, and reading on from there would
  // take data for tags.
  if (!error_.empty() || AtEnd()) return std::nullopt;
  Record r;
  r.at = at_;
  uint8_t tag;
  Byte(&tag);
  auto le = [this](int bytes, uint64_t* out) {
    if (stream_.size() - at_ < static_cast<size_t>(bytes)) return Fail("a record is cut off");
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(stream_[at_ + i]) << (8 * i);
    at_ += static_cast<size_t>(bytes);
    *out = v;
    return true;
  };
  uint64_t v = 0;
  bool ok = true;
  if (tag & kTagShortRun) {
    r.kind = Record::Kind::kRun;
    // The low seven bits hold the count less one, so 0x80 means 1 call and 0xFF means 128.
    r.count = (tag & 0x7F) + 1u;
  } else if (tag == kTagRunLong) {
    r.kind = Record::Kind::kRun;
    // A count of zero is refused as well as one above kMaxRun, so each run record stands for at
    // least one call.
    ok = Varint(&r.count) && ((r.count > 0 && r.count <= kMaxRun) || Fail("a run is out of range"));
  } else if (IsCall(tag)) {
    r.kind = Record::Kind::kAnswer;
    r.call = static_cast<Call>(tag);
    switch (r.call) {
      case Call::kMouse: {
        uint64_t f[6];
        for (uint64_t& x : f) {
          // Once ok is false the remaining reads are skipped and leave their entries unset, which
          // is why f is used only under the test below.
          ok = ok && Varint(&x) && (x <= 0xFFFF || Fail("a mouse register is out of range"));
        }
        if (ok) {
          r.function = static_cast<uint16_t>(f[0]);
          r.button = static_cast<uint16_t>(f[1]);
          r.regs = {static_cast<uint16_t>(f[2]), static_cast<uint16_t>(f[3]),
                    static_cast<uint16_t>(f[4]), static_cast<uint16_t>(f[5])};
        }
        break;
      }
      case Call::kOpenRead: {
        uint8_t kept = 0;
        ok = Text(&r.text, kMaxName) && Byte(&kept);
        if (!ok) break;
        // Checked before the cast, so that r.kept holds only named values.
        if (kept > static_cast<uint8_t>(Kept::kHash)) {
          ok = Fail("a file is kept in an unknown way");
          break;
        }
        r.kept = static_cast<Kept>(kept);
        if (r.kept == Kept::kBytes) {
          ok = Varint(&r.size) &&
               (r.size <= stream_.size() - at_ || Fail("the bytes of a file are cut off"));
          if (ok) {
            // A view and not a copy, tied to the stream's storage like the text.
            r.bytes = stream_.subspan(at_, r.size);
            at_ += r.size;
          }
        } else if (r.kept == Kept::kHash) {
          ok = Varint(&r.size) && le(8, &r.hash) &&
               (r.size <= kMaxChunk || Fail("a file is too large"));
        }
        break;
      }
      case Call::kOpenWrite: {
        uint8_t b = 0;
        ok = Text(&r.text, kMaxName) && Byte(&b) && (b <= 1 || Fail("a flag is neither 0 nor 1"));
        r.value = b;
        break;
      }
      case Call::kFinish: {
        uint8_t b = 0;
        ok = Byte(&b) && (b <= 1 || Fail("a flag is neither 0 nor 1")) && le(8, &r.hash);
        r.value = b;
        break;
      }
      default:
        ok = Varint(&v);
        r.value = Unzigzag(v);
        ok = ok && (ValueFits(r.call, r.value) || Fail(std::string("an answer for ") +
                                                        CallName(r.call) + " is out of range"));
        break;
    }
  } else if (tag == kTagMark) {
    r.kind = Record::Kind::kMark;
    // Marks are plain varints, not zigzag, because the clock only moves forward.
    ok = Varint(&v) && (v <= INT32_MAX || Fail("a time mark is out of range"));
    r.value = static_cast<int64_t>(v);
  } else if (tag == kTagCheck) {
    r.kind = Record::Kind::kCheck;
    uint64_t screen = 0, calls = 0;
    ok = le(4, &screen) && le(2, &calls);
    r.screen = static_cast<uint32_t>(screen);
    r.calls = static_cast<uint16_t>(calls);
  } else if (tag == kTagNote) {
    r.kind = Record::Kind::kNote;
    ok = Text(&r.text, kMaxNote);
  } else if (tag == kTagEnd) {
    r.kind = Record::Kind::kEnd;
    ok = Varint(&v);
    r.value = Unzigzag(v);
    ok = ok && ((r.value >= 0 && r.value <= 255) || Fail("an exit code is out of range"));
  } else {
    char why[48];
    std::snprintf(why, sizeof why, "an unknown record 0x%02X", tag);
    ok = Fail(why);
  }
  if (!ok) return std::nullopt;
  return r;
}

Recording Recording::Parse(std::vector<uint8_t> file) {
  Recording rec;
  // Hands back a copy of rec as filled so far, with the problem and its message set.
  auto fail = [&rec](Problem p, std::string message) {
    rec.problem_ = p;
    rec.message_ = std::move(message);
    return rec;
  };
  if (file.empty()) return fail(Problem::kNotARecording, "not a BLOKZAP recording: the file is empty");
  if (file.size() > kMaxRecording) {
    return fail(Problem::kNotARecording, "not a BLOKZAP recording: the file is far too large");
  }
  // A file shorter than the magic is compared only as far as it goes. One that matches up to there
  // counts as a recording cut short, not as another kind of file.
  const size_t magic = std::min(file.size(), sizeof kMagic);
  if (std::memcmp(file.data(), kMagic, magic) != 0) {
    return fail(Problem::kNotARecording, "not a BLOKZAP recording");
  }

  // The chunks: the header, then the records.
  size_t at = sizeof kMagic;
  bool header_read = false;
  std::string cut;  // where the file was cut short, if it was
  while (at < file.size() || !header_read) {
    const size_t start = at;
    // After a partial magic, at already lies beyond the end of the file; the clamp makes that an
    // empty span, which then reads as cut off.
    RecordReader framing(std::span<const uint8_t>(file).subspan(std::min(at, file.size())));
    uint64_t length = 0;
    if (!framing.Varint(&length)) {
      // Tells a file that ends inside the length from a malformed length by the wording of the
      // error, so the text "cut off" in RecordReader::Byte must not change without this line.
      if (framing.error().find("cut off") == std::string::npos) {
        return fail(Problem::kDamaged,
                    "damaged recording: the chunk at byte " + std::to_string(start) + " has no length");
      }
      cut = "byte " + std::to_string(start);
      break;
    }
    at += framing.position();
    // Done before length is used in any sum: with a length near the top of 64 bits, length + 4
    // below would wrap and pass the test.
    if (length > kMaxChunk) {
      return fail(Problem::kDamaged, "damaged recording: the chunk at byte " +
                                         std::to_string(start) + " claims " + std::to_string(length) +
                                         " bytes");
    }
    // The four extra bytes are the checksum. An incomplete chunk is dropped whole, while the
    // records of the chunks before it stay in stream_.
    if (file.size() - at < length + 4) {
      cut = "byte " + std::to_string(start);
      break;
    }
    const uint8_t* payload = file.data() + at;
    uint32_t stored = 0;
    for (int i = 0; i < 4; ++i) stored |= static_cast<uint32_t>(file[at + length + i]) << (8 * i);
    if (Fnv32(payload, length) != stored) {
      return fail(Problem::kDamaged, "damaged recording: the bytes " + std::to_string(at) + " to " +
                                         std::to_string(at + length + 3) +
                                         " do not match their checksum");
    }
    at += length + 4;
    if (!header_read) {
      header_read = true;
      RecordReader h(std::span<const uint8_t>(payload, length));
      uint64_t version = 0, flags = 0;
      std::string_view program, program_version;
      // The version first: a later format may change everything after it.
      if (!h.Varint(&version)) {
        return fail(Problem::kDamaged, "damaged recording: its header is " + h.error());
      }
      if (version > kFormatVersion || version == 0) {
        return fail(Problem::kTooNew, "a recording of format " + std::to_string(version) +
                                          ", which this BLOKZAP does not read (it reads format " +
                                          std::to_string(kFormatVersion) + ")");
      }
      if (!h.Text(&program, kMaxName) || !h.Text(&program_version, kMaxName) || !h.Varint(&flags)) {
        return fail(Problem::kDamaged, "damaged recording: its header is " + h.error());
      }
      rec.header_.version = static_cast<uint32_t>(version);
      rec.header_.program = std::string(program);
      rec.header_.program_version = std::string(program_version);
      // Only the lowest bit is looked at; other bits in flags are ignored.
      rec.header_.watched = (flags & 1) != 0;
      rec.header_read_ = true;
    } else {
      rec.stream_.insert(rec.stream_.end(), payload, payload + length);
    }
  }
  if (!header_read) {
    return fail(Problem::kCutShort, "the recording is cut short before its header ends");
  }

  // Every record, once: each must be well formed, and the end comes last.
  RecordReader records(rec.stream_);
  bool ended = false;
  while (std::optional<Record> r = records.Next()) {
    // The flag still describes the record before this one, so any record read after an end is
    // caught here.
    if (ended) {
      return fail(Problem::kDamaged, "damaged recording: records follow its end (at record byte " +
                                         std::to_string(r->at) + ")");
    }
    ended = r->kind == Record::Kind::kEnd;
  }
  if (!records.error().empty()) {
    // Chunks hold whole records, so this is no cut but damage.
    return fail(Problem::kDamaged, "damaged recording: " + records.error() + " at record byte " +
                                       std::to_string(records.position()));
  }
  // cut is empty when the file stops exactly between two chunks, so there is no broken chunk whose
  // position could be named.
  if (!ended) {
    rec.problem_ = Problem::kCutShort;
    rec.message_ = cut.empty() ? "the recording is cut short: its end is missing"
                               : "the recording is cut short at " + cut;
  }
  return rec;
}

}  // namespace bz::replay
