// The 320 x 200 picture on a modern display: shown at the 4:3 shape of the
// monitors it was made for (pixels 1.2 times as tall as wide), as large as
// the output allows, centred on black, and crisp.
//
// Crisp at any size: each picture pixel is first thought enlarged by a
// whole factor on each axis (the smallest one that reaches the output), and
// that enlargement is then sampled linearly at the output's pixels. Inside a
// picture pixel the colour is plain; only the one output row or column that
// straddles an edge between two picture pixels mixes them, so every row of
// the picture is as tall as its neighbours, give or take that one mixed row.
// The taps of every output row and column are worked out once per size, and
// only the part of the output that a changed part of the picture reaches is
// computed again.
#pragma once

#include <cstdint>
#include <vector>

namespace bz {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Empty() const { return w <= 0 || h <= 0; }
  bool operator==(const Rect&) const = default;
};

// The smallest rectangle holding both.
Rect Union(const Rect& a, const Rect& b);

// The picture's place in an output of width x height pixels: 4:3, as large
// as fits, centred.
Rect PictureRect(int width, int height);

class PictureScaler {
 public:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 200;

  // Where the picture goes in the output: its 4:3 place (PictureRect), or
  // the whole output, which whoever shows it enlarges to 4:3 itself.
  enum Fit { kFourThree, kFill };

  // Sets the output size.
  void Resize(int width, int height, Fit fit = kFourThree);
  int width() const { return width_; }
  int height() const { return height_; }
  const Rect& picture() const { return picture_; }

  // The output pixels (in output coordinates) whose colour depends on the
  // picture pixels of `source`.
  Rect Reach(const Rect& source) const;

  // Computes the output pixels of `area` (output coordinates, clipped to the
  // picture) from a 320 x 200 picture of 32-bit pixels with four 8-bit
  // channels (in any order: the mixing treats each byte alike) into out,
  // whose row y starts at out + y * pitch (pitch in pixels, out being the
  // output's pixel (0, 0)). Pixels outside the picture are not touched.
  void Scale(const uint32_t* picture, const Rect& area, uint32_t* out, int pitch);

  // The mix of a and b, channel by channel, with b weighing w / 256.
  static uint32_t Mix(uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t rb = ((a & 0x00FF00FFu) * (256 - w) + (b & 0x00FF00FFu) * w) >> 8;
    const uint32_t ag = ((a >> 8 & 0x00FF00FFu) * (256 - w) + (b >> 8 & 0x00FF00FFu) * w);
    return (rb & 0x00FF00FFu) | (ag & 0xFF00FF00u);
  }

 private:
  // One output column (or row): the picture column it starts from, the next
  // one, and how much of the next one it takes (0..256).
  struct Tap {
    uint16_t first, second, weight;
  };
  static void Taps(int source, int output, std::vector<Tap>& taps, std::vector<int>& first,
                   std::vector<int>& last);
  // The scaled picture row `row` over the output columns [x0, x1).
  void ScaleRow(const uint32_t* picture, int row, int x0, int x1, uint32_t* line) const;

  int width_ = 0, height_ = 0;
  Rect picture_;
  std::vector<Tap> columns_, rows_;  // per output column / row of the picture rectangle
  // Per picture column / row: the first and last output column / row that use it.
  std::vector<int> column_first_, column_last_, row_first_, row_last_;
  std::vector<uint32_t> line_a_, line_b_;
};

}  // namespace bz
