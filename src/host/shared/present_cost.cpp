/*
 * Sorts each timed presentation by its pixel count into one of two rings, takes the current fixed
 * estimate off the larger ones to get a rate per pixel, and works out both estimates again after
 * every change.
 */
#include "host/shared/present_cost.h"

#include <algorithm>

namespace bz {

void PresentCost::Kept::Add(double v) {
  values[next] = v;
  next = (next + 1) % kKept;
  count = std::min(count + 1, kKept);
}

double PresentCost::Kept::UpperQuartile(double first) const {
  if (count == 0) return first;
  double sorted[kKept];
  // Reads back from the newest, so a lowered count leaves out the oldest figures.
  for (int i = 0; i < count; ++i) sorted[i] = values[(next - 1 - i + kKept) % kKept];
  std::sort(sorted, sorted + count);
  // With 16 figures this is index 11, with one index 0.
  return sorted[(count - 1) * 3 / 4];
}

void PresentCost::Update() {
  fixed_ = std::max(10e-6, small_.UpperQuartile(kFirstFixed));
  per_pixel_ = std::max(0.2e-9, rates_.UpperQuartile(kFirstPerPixel));
}

void PresentCost::Measured(int64_t pixels, double seconds) {
  if (pixels < kSmall) {
    small_.Add(seconds);
  } else {
    rates_.Add(std::max(0.0, seconds - fixed_) / static_cast<double>(pixels));
  }
  Update();
}

void PresentCost::PutOff() {
  small_.ForgetOldest();
  rates_.ForgetOldest();
  Update();
}

}  // namespace bz
