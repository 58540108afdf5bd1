// src/platform/ -- the seam, the lowest floor of the core: this header (the
// Host every host provides), the DOS-style operations on top of it
// (dos.h), the fatal exits (fatal.h) and the BIOS key words (key_codes.h).
// It includes nothing of the program. Above it, the core's floors: data/,
// gfx/, text/, input/, game/, editor/ and program/, each using only those
// below it; beside it the hosts in src/host/, which implement it and which
// the core never includes (tools/check_floors.sh keeps both rules).
//
// Everything BLOKZAP needs of the display, the keyboard, the mouse driver,
// the speaker, the clock, files, memory and the process goes through a
// Host. The core library talks to the current host only; the providers are
// the SDL2 host (src/host/sdl), the web host (src/host/web) and, for tests,
// the headless host (tests/support). Nothing in the core includes SDL or
// calls the C library's host functions directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace bz {

// An open file of the host. Reads and writes are plain byte transfers; the
// DOS-style word, byte and text reads are built on top of this in dos.h.
class HostFile {
 public:
  // Destroying a file that was not finished abandons it: a file opened for
  // writing then leaves the old file of that name untouched.
  virtual ~HostFile() = default;
  // Reads up to size bytes; returns how many were read (0 at the end).
  virtual size_t Read(void* buffer, size_t size) = 0;
  // Writes size bytes; returns how many were written.
  virtual size_t Write(const void* buffer, size_t size) = 0;
  // Ends the use of the file. A file opened for writing only replaces the old
  // file of that name here, and only when every write succeeded: the old file
  // is never left half-written. Returns false when the file could not be
  // completed (the old file, if any, is then left as it was).
  virtual bool Finish() = 0;
};

class Host {
 public:
  static constexpr int kScreenWidth = 320;
  static constexpr int kScreenHeight = 200;
  static constexpr int kScreenBytes = kScreenWidth * kScreenHeight;

  virtual ~Host() = default;

  // ---- Display ------------------------------------------------------------
  // The 64,000 bytes of display memory, pixel (x, y) at y * 320 + x.
  virtual uint8_t* DisplayMemory() = 0;
  // Mode 13h (clears display memory), gray-scale summing off, then mode 93h.
  virtual void SetGraphicsMode() = 0;
  // Back to the 80x25 text mode with the cursor in the top-left corner.
  virtual void SetTextMode() = 0;
  // Loads count DAC entries from first on, 3 bytes (red, green, blue) each.
  virtual void SetDacBlock(int first, int count, const uint8_t* table) = 0;

  // ---- Keyboard (BIOS) ------------------------------------------------------
  // 0 when no key waits; else the waiting key word, left in the buffer
  // (a waiting word of 0, Ctrl-Break, is reported as 0xFFFF).
  virtual uint16_t PeekKey() = 0;
  // Waits for the next key word and takes it out of the buffer.
  virtual uint16_t ReadKey() = 0;
  // Typematic repeat at its fastest: 250 ms delay, 30 repeats a second.
  virtual void SetFastRepeat() = 0;

  // ---- Mouse driver (interrupt 33h) ----------------------------------------
  virtual bool MouseDriverPresent() = 0;
  // One driver call: ax holds the function number on entry; the four values
  // come back as the driver leaves them.
  virtual void MouseCall(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx) = 0;

  // ---- Speaker and time -----------------------------------------------------
  // Sounds a square wave at 1,193,181 / (1,193,181 / hz); hz is above 18.
  virtual void ToneOn(uint16_t hz) = 0;
  virtual void ToneOff() = 0;
  // Waits ms milliseconds of real (or, headless, virtual) time.
  virtual void DelayMs(uint32_t ms) = 0;
  // Calendar time in whole seconds.
  virtual int32_t NowSeconds() = 0;
  // A monotonic millisecond clock, and a wait until it reaches a value; the
  // play loop paces its polls with these.
  virtual uint32_t TicksMs() = 0;
  virtual void WaitUntilMs(uint32_t ticks) = 0;

  // ---- Random numbers -------------------------------------------------------
  // 0..32767, evenly spread; the default is a small permuted congruential
  // generator.
  virtual uint16_t Random();
  virtual void SeedRandom(uint32_t seed);

  // ---- Files (current folder, binary) ---------------------------------------
  // nullptr when the file cannot be opened (or, for writing, created).
  virtual std::unique_ptr<HostFile> OpenRead(const char* name) = 0;
  virtual std::unique_ptr<HostFile> OpenWrite(const char* name) = 0;

  // ---- Memory ---------------------------------------------------------------
  // nullptr when the memory cannot be had.
  virtual void* Allocate(size_t size) = 0;
  virtual void Release(void* buffer) = 0;
  virtual uint32_t FreeMemory() = 0;

  // ---- Process --------------------------------------------------------------
  virtual void BreakCheckOn() {}
  // Ends the program with the code. The headless host unwinds to the test.
  [[noreturn]] virtual void Exit(int code) = 0;
  // Text for the standard output (written at once, unbuffered).
  virtual void PrintText(const char* text) = 0;

 private:
  uint64_t random_state_ = 0x853C49E6748FEA9Bull;
};

// The current host, set once by main (or by a test) before anything runs.
Host& host();
void SetHost(Host* h);

}  // namespace bz
