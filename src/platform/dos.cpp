#include "platform/dos.h"

#include <cstdio>

namespace bz {

uint8_t* Vga() { return host().DisplayMemory(); }
void SetGraphicsMode() { host().SetGraphicsMode(); }
void SetTextMode() { host().SetTextMode(); }
void SetDacBlock(int first, int count, const uint8_t* table) {
  host().SetDacBlock(first, count, table);
}

uint16_t PeekKey() { return host().PeekKey(); }
uint16_t ReadKey() { return host().ReadKey(); }
void SetFastRepeat() { host().SetFastRepeat(); }

bool MouseDriverPresent() { return host().MouseDriverPresent(); }

void ToneOn(uint16_t hz) {
  if (hz <= 18) return;  // the timer cannot divide down that far: no change
  host().ToneOn(hz);
}
void ToneOff() { host().ToneOff(); }
void DelayMs(uint32_t ms) { host().DelayMs(ms); }
int32_t NowSeconds() { return host().NowSeconds(); }
double SecondsBetween(int32_t later, int32_t earlier) {
  return static_cast<double>(later) - static_cast<double>(earlier);
}

uint16_t Random() { return host().Random(); }
void SeedRandom(uint32_t seed) { host().SeedRandom(seed); }

// ---- Files ------------------------------------------------------------------

DosFile::DosFile(std::unique_ptr<HostFile> file) : file_(std::move(file)) {}

// A file dropped without Close (a fatal exit unwinding in the headless host)
// is abandoned: a half-written file never replaces the old one.
DosFile::~DosFile() = default;

uint16_t DosFile::ReadWord() {
  uint8_t b[2];
  if (ReadBlock(b, 2) != 2) {
    at_end_ = true;
    return 0xFFFF;
  }
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

int DosFile::ReadByte() {
  uint8_t b;
  if (ReadBlock(&b, 1) != 1) {
    at_end_ = true;
    return -1;
  }
  return b;
}

size_t DosFile::ReadBlock(void* buffer, size_t size) {
  if (!file_ || size == 0) return 0;
  size_t got = file_->Read(buffer, size);
  if (got < size) at_end_ = true;
  return got;
}

char* DosFile::ReadText(char* buffer, int n) {
  if (n < 1) return buffer;
  int i = 0;
  while (i < n - 1) {
    int c = ReadByte();
    if (c < 0) break;
    buffer[i++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[i] = '\0';
  return buffer;
}

void DosFile::WriteWord(uint16_t value) {
  uint8_t b[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
  WriteBlock(b, 2);
}

void DosFile::WriteText(const char* text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  WriteBlock(text, n);
}

void DosFile::WriteBlock(const void* buffer, size_t size) {
  if (!file_ || size == 0) return;
  if (file_->Write(buffer, size) != size) write_failed_ = true;
}

bool DosFile::Close() {
  if (!file_) return !write_failed_;
  bool ok = file_->Finish();
  file_.reset();
  return ok && !write_failed_;
}

std::unique_ptr<DosFile> OpenRead(const char* name) {
  auto f = host().OpenRead(name);
  if (!f) return nullptr;
  return std::make_unique<DosFile>(std::move(f));
}

std::unique_ptr<DosFile> OpenWrite(const char* name) {
  auto f = host().OpenWrite(name);
  if (!f) return nullptr;
  return std::make_unique<DosFile>(std::move(f));
}

// ---- Memory and process ---------------------------------------------------------

void* Allocate(size_t size) { return host().Allocate(size); }
void Release(void* buffer) {
  if (buffer) host().Release(buffer);
}
uint32_t FreeMemory() { return host().FreeMemory(); }
void BreakCheckOn() { host().BreakCheckOn(); }
void Exit(int code) {
  host().Exit(code);
  __builtin_unreachable();  // every host ends the program or unwinds
}

int FormatInto(char* buffer, size_t size, const char* format, va_list args) {
  return std::vsnprintf(buffer, size, format, args);
}

void PrintText(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  FormatInto(text, sizeof text, format, args);
  va_end(args);
  host().PrintText(text);
  for (const char* c = text; *c != '\0'; ++c)
    if (*c == '\a') Bell();
}

// The BIOS writes character 7 to the console as a beep: the timer divided
// by 1331 (896 Hz) for 31/64 of a second, then the speaker as it was and
// 1/64 of a second more. It knows nothing of the game's sound switch.
void Bell() {
  host().ToneOn(896);
  host().DelayMs(484);
  host().ToneOff();
  host().DelayMs(16);
}

}  // namespace bz
