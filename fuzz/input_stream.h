// The fuzz input of the whole-program targets as what a player does: a
// stream of events, each an opcode byte and the bytes it needs.
//
//   0x00..0x3F  a key word of kStreamKeys (opcode modulo its size)
//   0x40..0x4F  any key word: the next two bytes, low byte first
//   0x50..0x5F  the key of a character: the next byte (KeyWordForChar)
//   0x60..0x6F  the pointer moves to (x, y)              } x: bit 0 of the
//   0x70..0x77  button (bit 0) goes down                 } opcode above the
//   0x78..0x7F  button (bit 0) goes up                   } next byte, scaled
//   0x80..0xBF  click of button (bit 0) at (x, y)        } from 0..511 to
//               (x's high bit is bit 1 of the opcode)    } 0..319; y: a byte
//                                                          scaled to 0..199
//   0xC0..0xFF  nothing happens for (next byte + 1) << 2k ms, k = opcode & 3:
//               1..256, 4..1024, 16..4096 or 64..16384 ms
//
// An event whose bytes run out is dropped and ends the stream. StreamWriter
// writes the same events, for hand-made seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "input/keys.h"
#include "support/headless_host.h"

namespace bz::fuzz {

// The key words the game and the editor compare, the digits and letters
// their prompts take, and a few they do not know.
inline constexpr uint16_t kStreamKeys[] = {
    KEY_ESC, KEY_ENTER, KEY_SPACE, KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_P, KEY_SMALL_P, KEY_S,
    KEY_SMALL_S, KEY_ALT_S,
    // 0..9 on the main keyboard
    0x0B30, 0x0231, 0x0332, 0x0433, 0x0534, 0x0635, 0x0736, 0x0837, 0x0938, 0x0A39,
    // Y, y, N, n
    0x1559, 0x1579, 0x314E, 0x316E,
    // the line editor's keys
    KEY_HOME, KEY_END, KEY_INSERT, KEY_DELETE, KEY_BACKSPACE, KEY_CTRL_LEFT, KEY_CTRL_RIGHT, KEY_CTRL_C,
    // Ctrl-Break's word, Tab, Shift-Tab, F1, Alt-X, Ctrl-Enter, keypad Enter
    0x0000, 0x0F09, 0x0F00, 0x3B00, 0x2D00, 0x1C0A, 0xE00D,
    // the grey arrows, as the extended BIOS gives them
    0x48E0, 0x50E0, 0x4BE0, 0x4DE0,
    // - + # % and a few letters, small and capital
    0x0C2D, 0x0D2B, 0x0423, 0x0625, 0x1E61, 0x1E41, 0x2C7A, 0x2C5A, 0x2E63, 0x1071, 0x1F73};
inline constexpr size_t kStreamKeyCount = sizeof kStreamKeys / sizeof kStreamKeys[0];

struct StreamEvent {
  enum class Kind { Key, Move, Press, Release, Click, Pause };
  Kind kind = Kind::Key;
  uint16_t word = 0;  // Key
  int x = 0;          // Move, Click: screen pixels
  int y = 0;
  int button = 0;     // Press, Release, Click: 0 left, 1 right
  uint32_t ms = 0;    // Pause
};

class InputStream {
 public:
  InputStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Done() const { return pos_ >= size_; }
  size_t pos() const { return pos_; }

  // The next event; false when the stream has ended.
  bool Next(StreamEvent& e) {
    if (Done()) return false;
    const uint8_t op = data_[pos_++];
    e = StreamEvent{};
    if (op < 0x40) {
      e.word = kStreamKeys[op % kStreamKeyCount];
      return true;
    }
    if (op < 0x50) {
      if (!Need(2)) return false;
      e.word = static_cast<uint16_t>(data_[pos_] | data_[pos_ + 1] << 8);
      pos_ += 2;
      return true;
    }
    if (op < 0x60) {
      if (!Need(1)) return false;
      e.word = KeyWordForChar(static_cast<char>(data_[pos_++]));
      return true;
    }
    if (op < 0x70 || (op >= 0x80 && op < 0xC0)) {
      if (!Need(2)) return false;
      const int high = op < 0x70 ? op & 1 : (op >> 1) & 1;
      e.kind = op < 0x70 ? StreamEvent::Kind::Move : StreamEvent::Kind::Click;
      e.button = op < 0x70 ? 0 : op & 1;
      e.x = (high << 8 | data_[pos_]) * 320 / 512;
      e.y = data_[pos_ + 1] * 200 / 256;
      pos_ += 2;
      return true;
    }
    if (op < 0x80) {
      e.kind = op < 0x78 ? StreamEvent::Kind::Press : StreamEvent::Kind::Release;
      e.button = op & 1;
      return true;
    }
    if (!Need(1)) return false;
    e.kind = StreamEvent::Kind::Pause;
    e.ms = (uint32_t{data_[pos_++]} + 1) << (2 * (op & 3));
    return true;
  }

 private:
  bool Need(size_t n) {
    if (pos_ + n <= size_) return true;
    pos_ = size_;
    return false;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Writes streams event by event.
class StreamWriter {
 public:
  StreamWriter& Raw(uint8_t byte) {
    bytes_.push_back(byte);
    return *this;
  }
  StreamWriter& Key(uint16_t word) {
    for (size_t i = 0; i < kStreamKeyCount; ++i) {
      if (kStreamKeys[i] == word) return Raw(static_cast<uint8_t>(i));
    }
    return Raw(0x40).Raw(static_cast<uint8_t>(word)).Raw(static_cast<uint8_t>(word >> 8));
  }
  StreamWriter& Keys(std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) Key(w);
    return *this;
  }
  StreamWriter& Repeat(int times, uint16_t word) {
    for (int i = 0; i < times; ++i) Key(word);
    return *this;
  }
  StreamWriter& Type(const std::string& text) {
    for (char ch : text) Raw(0x50).Raw(static_cast<uint8_t>(ch));
    return *this;
  }
  // The pointer to the screen pixel (x, y), 0..319 and 0..199.
  StreamWriter& MoveTo(int x, int y) { return Position(0x60, 0, x, y); }
  StreamWriter& Click(int x, int y, int button = 0) { return Position(0x80 | button, 1, x, y); }
  StreamWriter& Press(int button) { return Raw(static_cast<uint8_t>(0x70 | button)); }
  StreamWriter& Release(int button) { return Raw(static_cast<uint8_t>(0x78 | button)); }
  // Nothing happens for ms milliseconds, in as few pauses as add up to it.
  StreamWriter& Wait(uint32_t ms) {
    while (ms > 0) {
      int k = 3;
      while (k > 0 && ms < (1u << (2 * k))) --k;
      uint32_t unit = 1u << (2 * k);
      uint32_t n = ms / unit;
      if (n > 256) n = 256;
      Raw(static_cast<uint8_t>(0xC0 | k)).Raw(static_cast<uint8_t>(n - 1));
      ms -= n * unit;
    }
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  // x is stored as the smallest of 0..511 that scales to it, y likewise.
  StreamWriter& Position(uint8_t op, int high_shift, int x, int y) {
    int sx = (x * 512 + 319) / 320;
    int sy = (y * 256 + 199) / 200;
    Raw(static_cast<uint8_t>(op | (sx >> 8) << high_shift));
    return Raw(static_cast<uint8_t>(sx & 0xFF)).Raw(static_cast<uint8_t>(sy));
  }

  std::vector<uint8_t> bytes_;
};

}  // namespace bz::fuzz
