/*
 * A ring of key words: head_ is the oldest, and Push writes count_ places after it, so head_ 13
 * with 4 waiting writes index 2.
 */
#include "host/shared/bios_keyboard.h"

namespace bz {

bool BiosKeyboard::Push(uint16_t word) {
  if (count_ == kCapacity) return false;
  words_[(head_ + count_) % kCapacity] = word;
  ++count_;
  return true;
}

uint16_t BiosKeyboard::Peek() const {
  if (count_ == 0) return 0;
  uint16_t w = words_[head_];
  return w == 0 ? 0xFFFF : w;
}

uint16_t BiosKeyboard::Pop() {
  if (count_ == 0) return 0;
  uint16_t w = words_[head_];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  return w;
}

}  // namespace bz
