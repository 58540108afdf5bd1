// What showing the picture costs, learnt from the presentations made: a
// fixed part (the window system's round trip) and a part per output pixel.
// Each is the upper quartile of the last few seen, so the estimate follows
// a new window size within a few presentations, while one now and then held
// up by a busy window system neither stops the next ones nor lets them run
// over their deadlines. A picture that keeps being put off because it seems
// not to fit makes the estimate forget its oldest figures, one a time, back
// to the first guess, so a spell of slow presentations never stops the
// picture for good.
#pragma once

#include <cstdint>

namespace bz {

class PresentCost {
 public:
  // Presentations of fewer output pixels tell the fixed part.
  static constexpr int64_t kSmall = 50'000;
  static constexpr int kKept = 16;
  static constexpr double kFirstFixed = 300e-6;
  static constexpr double kFirstPerPixel = 10e-9;

  double Seconds(int64_t pixels) const { return fixed_ + per_pixel_ * static_cast<double>(pixels); }
  double fixed() const { return fixed_; }
  double per_pixel() const { return per_pixel_; }
  void Measured(int64_t pixels, double seconds);
  // A presentation was put off as too dear.
  void PutOff();

 private:
  // The last kKept figures, newest at next - 1.
  struct Kept {
    double values[kKept] = {};
    int count = 0, next = 0;
    void Add(double v);
    void ForgetOldest() { count = count > 0 ? count - 1 : 0; }
    // The upper quartile; first when there is none.
    double UpperQuartile(double first) const;
  };
  void Update();

  Kept small_, rates_;
  double fixed_ = kFirstFixed;
  double per_pixel_ = kFirstPerPixel;
};

}  // namespace bz
