// A small PNG writer for the previews and icons: 8-bit RGB or RGBA, the
// rows unfiltered and deflated by zlib at its best.
#include <zlib.h>

#include <array>

#include "assets.h"

namespace assets {
namespace {

// The lookup table is built once, on the first call. The inversion on entry and exit cancels
// between calls, so passing an earlier result as crc continues the sum over further bytes.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void Big32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  // The length counts the data alone, while the checksum covers type and data; start is therefore
  // taken after the length is written.
  Big32(out, uint32_t(data.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  Big32(out, Crc32(out.data() + start, out.size() - start));
}

}  // namespace

void WritePng(const fs::path& file, int width, int height, const std::vector<uint8_t>& pixels,
              bool alpha) {
  // Widening to size_t here also makes y * row below a size_t product. pixels must hold at least
  // row * height bytes.
  const size_t row = size_t(width) * (alpha ? 4 : 3);
  std::vector<uint8_t> raw;  // each row: filter byte 0, then the pixels
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), pixels.begin() + long(y * row), pixels.begin() + long((y + 1) * row));
  }
  // compress2 reads size as the room available and overwrites it with the bytes used, so z is
  // trimmed afterwards.
  uLongf size = compressBound(uLong(raw.size()));
  std::vector<uint8_t> z(size);
  if (compress2(z.data(), &size, raw.data(), uLong(raw.size()), Z_BEST_COMPRESSION) != Z_OK) {
    throw SourceError("zlib could not compress " + file.string());
  }
  z.resize(size);

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Big32(header, uint32_t(width));
  Big32(header, uint32_t(height));
  // Bit depth 8, colour type 6 for RGBA or 2 for RGB, then compression, filter and interlace
  // methods, all 0.
  header.insert(header.end(), {8, uint8_t(alpha ? 6 : 2), 0, 0, 0});
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  WriteFile(file, png);
}

}  // namespace assets
