// The platform operations under the names the game uses, on top of the
// current host: display, keyboard, mouse driver, speaker, time, random
// numbers, DOS-style files, memory and the process.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/platform.h"

namespace bz {

// ---- Display ---------------------------------------------------------------
uint8_t* Vga();  // display memory, 64,000 bytes
void SetGraphicsMode();
void SetTextMode();
void SetDacBlock(int first, int count, const uint8_t* table);

// ---- Keyboard ----------------------------------------------------------------
uint16_t PeekKey();
uint16_t ReadKey();
void SetFastRepeat();

// ---- Mouse driver --------------------------------------------------------------
bool MouseDriverPresent();

// ---- Speaker and timing --------------------------------------------------------
// Frequencies of 18 Hz and less leave the speaker as it is.
void ToneOn(uint16_t hz);
void ToneOff();
void DelayMs(uint32_t ms);
int32_t NowSeconds();
double SecondsBetween(int32_t later, int32_t earlier);

// ---- Random numbers --------------------------------------------------------------
uint16_t Random();  // 0..32767
void SeedRandom(uint32_t seed);

// ---- Files -------------------------------------------------------------------
// A file with the DOS-style reads: words are little-endian; a read that meets
// the end of the file gives 0xFFFF (word) or -1 (byte) and sets the end flag.
class DosFile {
 public:
  explicit DosFile(std::unique_ptr<HostFile> file);
  ~DosFile();
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;

  uint16_t ReadWord();
  int ReadByte();
  // Reads up to size bytes into buffer; returns the count read.
  size_t ReadBlock(void* buffer, size_t size);
  // Reads characters until n - 1 have been read, a newline has been read (it
  // is stored too) or the file ends, then adds a terminating zero. Nothing is
  // stored when n is below 1. Returns buffer.
  char* ReadText(char* buffer, int n);
  bool AtEnd() const { return at_end_; }

  void WriteWord(uint16_t value);
  void WriteText(const char* text);
  void WriteBlock(const void* buffer, size_t size);

  // Ends the use of the file; for a written file, false when any write failed
  // or the file could not be completed (the old file is then kept whole).
  bool Close();

 private:
  std::unique_ptr<HostFile> file_;
  bool at_end_ = false;
  bool write_failed_ = false;
};

std::unique_ptr<DosFile> OpenRead(const char* name);
std::unique_ptr<DosFile> OpenWrite(const char* name);

// ---- Memory and process ----------------------------------------------------------
void* Allocate(size_t size);
void Release(void* buffer);
uint32_t FreeMemory();
void BreakCheckOn();
[[noreturn]] void Exit(int code);
// Formatted output to the standard output (bounded to 1 KiB per call); each
// character 7 in it also sounds the Bell.
void PrintText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The console's bell: a short beep of the speaker near 900 Hz.
void Bell();

// Formats into a bounded buffer; never writes past size bytes and always
// terminates when size > 0. Returns the length the full text would have.
int FormatInto(char* buffer, size_t size, const char* format, va_list args);

}  // namespace bz
