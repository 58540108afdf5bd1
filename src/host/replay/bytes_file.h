// Files in memory for the recording and playback hosts: one read from bytes
// already taken in, and one written into memory that tells its owner its
// bytes when it is finished.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/platform.h"

namespace bz::replay {

class BytesFile final : public HostFile {
 public:
  explicit BytesFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  size_t Read(void* buffer, size_t size) override {
    const size_t n = std::min(size, bytes_.size() - at_);
    if (n) std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }
  size_t Write(const void*, size_t) override { return 0; }
  bool Finish() override { return true; }

 private:
  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
};

// Every bytes read from a host file, up to limit (and one more, so that a
// larger file can be told).
inline std::vector<uint8_t> ReadWhole(HostFile& file, size_t limit) {
  std::vector<uint8_t> bytes;
  uint8_t block[65536];
  while (bytes.size() <= limit) {
    const size_t got = file.Read(block, std::min(sizeof block, limit + 1 - bytes.size()));
    if (got == 0) break;
    bytes.insert(bytes.end(), block, block + got);
  }
  return bytes;
}

}  // namespace bz::replay
