// A PNG file as 8-bit RGB, for tests that look at pictures the program wrote.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bz {

// The pixels row by row, three bytes each, and the size; empty when the
// file cannot be read.
inline std::vector<uint8_t> ReadPngRgb(const std::string& path, int* width, int* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return {};
  }
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return rgb;
}

}  // namespace bz
