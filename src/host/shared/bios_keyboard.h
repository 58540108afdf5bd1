// The BIOS keyboard buffer shared by every host: 15 key words of type-ahead.
// A key typed into a full buffer is lost, as on the PC.
#pragma once

#include <cstdint>

namespace bz {

class BiosKeyboard {
 public:
  static constexpr int kCapacity = 15;

  // Adds a key word; false (and the word is dropped) when the buffer is full.
  bool Push(uint16_t word);
  bool Empty() const { return count_ == 0; }
  int Count() const { return count_; }
  // The PeekKey answer: 0 when empty, the first word otherwise (0 -> 0xFFFF).
  uint16_t Peek() const;
  // Takes the first word out; 0 when empty.
  uint16_t Pop();
  void Clear() { head_ = count_ = 0; }

 private:
  uint16_t words_[kCapacity] = {};
  int head_ = 0;
  int count_ = 0;
};

}  // namespace bz
