/*
 * Answers the program's key and mouse questions after taking in the host's news through Serve or
 * SleepForInput. InputQuery counts the questions, and Busy sets the count back when one finds
 * news.
 */
#include "host/shared/input_host.h"

namespace bz {

void InputHost::InputQuery() {
  // Questions 1 to 3 are served at once, the 4th and later sleep up to 10 ms, and from the 17th
  // awaiting_ is kKeyOrClick.
  if (++empty_queries_ > kBusyQueries) {
    if (empty_queries_ > kWaitingQueries) awaiting_ = Awaiting::kKeyOrClick;
    SleepForInput(kIdleQuerySleepMs);
  } else {
    Serve();
  }
}

uint16_t InputHost::PeekKey() {
  if (keys_.Empty()) {
    InputQuery();
  } else {
    Serve();
  }
  const uint16_t word = keys_.Peek();
  // Peek turns a stored 0 into 0xFFFF, so 0 here can only mean an empty buffer.
  if (word != 0) Busy();
  return word;
}

uint16_t InputHost::ReadKey() {
  Busy();
  Serve();
  // A key already typed leaves awaiting_ as it was.
  if (keys_.Empty()) awaiting_ = Awaiting::kTypedKey;
  while (keys_.Empty()) SleepForInput(kReadKeySleepMs);
  return keys_.Pop();
}

void InputHost::MouseCall(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx) {
  InputQuery();
  const uint16_t function = ax;
  const uint16_t held = mouse_.Buttons();
  mouse_.Call(ax, bx, cx, dx);
  // News: a press or release counted, or a button that changed.
  if (((function == 5 || function == 6) && bx != 0) || (function == 3 && bx != held)) Busy();
}

void InputHost::KeyWentDown(PcKey key, bool caps_lock, bool num_lock, uint32_t ms) {
  if (key.scan != scan::kCapsLock && key.scan != scan::kNumLock) {
    keyboard_.SetLocks(caps_lock, num_lock);
  }
  keyboard_.KeyDown(key.scan, key.grey, ms);
  if (keyboard_.TakeBreak() && break_check_) Exit(0);
}

void InputHost::LetGoOfEverything() {
  // Release ignores a button that is not down, so no false release is counted.
  keyboard_.ReleaseAll();
  mouse_.Release(0);
  mouse_.Release(1);
}

}  // namespace bz
