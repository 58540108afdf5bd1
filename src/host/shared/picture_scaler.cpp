#include "host/shared/picture_scaler.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace bz {

Rect Union(const Rect& a, const Rect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

Rect PictureRect(int width, int height) {
  Rect r;
  if (width <= 0 || height <= 0) return r;
  if (static_cast<int64_t>(width) * 3 > static_cast<int64_t>(height) * 4) {
    r.h = height;
    r.w = static_cast<int>(static_cast<int64_t>(height) * 4 / 3);
  } else {
    r.w = width;
    r.h = static_cast<int>(static_cast<int64_t>(width) * 3 / 4);
  }
  r.x = (width - r.w) / 2;
  r.y = (height - r.h) / 2;
  return r;
}

// Output pixel i of n samples the enlarged picture (k times the source)
// linearly at its centre: position p = (i + 0.5) * k * source / n - 0.5 in
// enlarged pixels, between enlarged pixels floor(p) and floor(p) + 1, which
// belong to source pixels floor(p) / k and (floor(p) + 1) / k.
void PictureScaler::Taps(int source, int output, std::vector<Tap>& taps, std::vector<int>& first,
                         std::vector<int>& last) {
  taps.assign(static_cast<size_t>(std::max(output, 0)), Tap{0, 0, 0});
  first.assign(static_cast<size_t>(source), output);
  last.assign(static_cast<size_t>(source), -1);
  if (output <= 0) return;
  const int64_t k = (output + source - 1) / source;  // at least 1
  const int64_t enlarged = k * source;
  for (int i = 0; i < output; ++i) {
    // p in 1/256 of an enlarged pixel, exactly: ((2i + 1) * enlarged - output) / (2 * output).
    const int64_t num = (2 * static_cast<int64_t>(i) + 1) * enlarged - output;
    const int64_t den = 2 * static_cast<int64_t>(output);
    int64_t p256 = num * 256 / den;  // num >= 0 since enlarged >= output
    int64_t e0 = p256 >> 8;
    uint16_t weight = static_cast<uint16_t>(p256 & 255);
    int64_t e1 = std::min(e0 + 1, enlarged - 1);
    const int s0 = static_cast<int>(e0 / k), s1 = static_cast<int>(e1 / k);
    Tap t{static_cast<uint16_t>(s0), static_cast<uint16_t>(s1), s0 == s1 ? uint16_t{0} : weight};
    if (t.weight == 0) t.second = t.first;
    taps[static_cast<size_t>(i)] = t;
    for (int s : {s0, t.weight ? s1 : s0}) {
      first[static_cast<size_t>(s)] = std::min(first[static_cast<size_t>(s)], i);
      last[static_cast<size_t>(s)] = std::max(last[static_cast<size_t>(s)], i);
    }
  }
}

void PictureScaler::Resize(int width, int height, Fit fit) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  picture_ = fit == kFill ? Rect{0, 0, width_, height_} : PictureRect(width_, height_);
  Taps(kWidth, picture_.w, columns_, column_first_, column_last_);
  Taps(kHeight, picture_.h, rows_, row_first_, row_last_);
  line_a_.assign(static_cast<size_t>(picture_.w), 0);
  line_b_.assign(static_cast<size_t>(picture_.w), 0);
}

Rect PictureScaler::Reach(const Rect& source) const {
  if (picture_.Empty()) return {};
  const int x0 = std::clamp(source.x, 0, kWidth), x1 = std::clamp(source.x + source.w, 0, kWidth);
  const int y0 = std::clamp(source.y, 0, kHeight), y1 = std::clamp(source.y + source.h, 0, kHeight);
  if (x0 >= x1 || y0 >= y1) return {};
  int ox0 = picture_.w, ox1 = -1, oy0 = picture_.h, oy1 = -1;
  for (int x = x0; x < x1; ++x) {
    ox0 = std::min(ox0, column_first_[static_cast<size_t>(x)]);
    ox1 = std::max(ox1, column_last_[static_cast<size_t>(x)]);
  }
  for (int y = y0; y < y1; ++y) {
    oy0 = std::min(oy0, row_first_[static_cast<size_t>(y)]);
    oy1 = std::max(oy1, row_last_[static_cast<size_t>(y)]);
  }
  if (ox1 < ox0 || oy1 < oy0) return {};
  return {picture_.x + ox0, picture_.y + oy0, ox1 - ox0 + 1, oy1 - oy0 + 1};
}

void PictureScaler::ScaleRow(const uint32_t* picture, int row, int x0, int x1,
                             uint32_t* line) const {
  const uint32_t* src = picture + row * kWidth;
  for (int x = x0; x < x1; ++x) {
    const Tap& t = columns_[static_cast<size_t>(x)];
    line[x] = t.weight == 0 ? src[t.first] : Mix(src[t.first], src[t.second], t.weight);
  }
}

void PictureScaler::Scale(const uint32_t* picture, const Rect& area, uint32_t* out, int pitch) {
  // In the picture rectangle's own coordinates.
  const int x0 = std::max(area.x - picture_.x, 0);
  const int x1 = std::min(area.x + area.w - picture_.x, picture_.w);
  const int y0 = std::max(area.y - picture_.y, 0);
  const int y1 = std::min(area.y + area.h - picture_.y, picture_.h);
  if (x0 >= x1 || y0 >= y1) return;
  // The last two scaled source rows are kept: neighbouring output rows
  // mostly use the same ones.
  int row_a = -1, row_b = -1;
  const size_t bytes = static_cast<size_t>(x1 - x0) * sizeof(uint32_t);
  for (int y = y0; y < y1; ++y) {
    const Tap& t = rows_[static_cast<size_t>(y)];
    uint32_t* dst = out + static_cast<ptrdiff_t>(picture_.y + y) * pitch + picture_.x;
    // The row asked for becomes the newer of the two; a row not kept
    // replaces the older one. Swapping the vectors keeps earlier pointers
    // valid.
    auto line_of = [&](int row) -> const uint32_t* {
      if (row == row_a) return line_a_.data();
      if (row != row_b) {
        ScaleRow(picture, row, x0, x1, line_b_.data());
        row_b = row;
      }
      std::swap(line_a_, line_b_);
      std::swap(row_a, row_b);
      return line_a_.data();
    };
    const uint32_t* a = line_of(t.first);
    if (t.weight == 0) {
      std::memcpy(dst + x0, a + x0, bytes);
      continue;
    }
    const uint32_t* b = line_of(t.second);
    for (int x = x0; x < x1; ++x) dst[x] = Mix(a[x], b[x], t.weight);
  }
}

}  // namespace bz
