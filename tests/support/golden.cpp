/*
 * Checks the screen by dumping it to a PNG beside the reference and decoding both, so the two
 * pictures pass through the same reader. The dump then has one of three fates: it becomes the
 * reference when there is none, is removed on a match, or stays for a person to look at. Creating
 * a reference still counts as a failure, so a new picture cannot pass unseen.
 */
#include "support/golden.h"

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "support/png_read.h"

namespace bz {

namespace {

namespace fs = std::filesystem;

// Reads a PNG as 8-bit RGB; false when it cannot be read.
bool ReadRgb(const std::string& path, std::vector<uint8_t>& rgb, uint32_t& width,
             uint32_t& height) {
  int w = 0, h = 0;
  rgb = ReadPngRgb(path, &w, &h);
  width = static_cast<uint32_t>(w);
  height = static_cast<uint32_t>(h);
  return !rgb.empty();
}

}  // namespace

std::string GoldenDir() { return (fs::path(BLOKZAP_SOURCE_DIR) / "tests" / "golden").string(); }

::testing::AssertionResult MatchesGolden(const HeadlessHost& h, const std::string& name) {
  return MatchesGolden(h, name, GoldenDir());
}

::testing::AssertionResult MatchesGolden(const HeadlessHost& h, const std::string& name,
                                         const std::string& folder) {
  fs::path dir = folder;
  fs::path reference = dir / (name + ".png");
  fs::path actual = dir / (name + ".actual.png");
  std::error_code ec;
  // The error is not checked here: without the folder, the dump below fails and reports it.
  fs::create_directories(dir, ec);
  if (!h.DumpPng(actual.string()))
    return ::testing::AssertionFailure() << "cannot write " << actual;

  if (!fs::exists(reference)) {
    fs::rename(actual, reference, ec);
    if (ec) return ::testing::AssertionFailure() << "cannot write " << reference;
    return ::testing::AssertionFailure()
           << "no reference screen yet; wrote " << reference << ": look at it, then commit it";
  }

  std::vector<uint8_t> want, got;
  uint32_t ww = 0, wh = 0, gw = 0, gh = 0;
  if (!ReadRgb(reference.string(), want, ww, wh))
    return ::testing::AssertionFailure() << "cannot read " << reference;
  if (!ReadRgb(actual.string(), got, gw, gh))
    return ::testing::AssertionFailure() << "cannot read " << actual;
  // The pixel loop indexes both buffers by the size of the reference, so the sizes must agree
  // first.
  if (ww != gw || wh != gh)
    return ::testing::AssertionFailure() << reference << " is " << ww << " x " << wh
                                         << ", the screen " << gw << " x " << gh
                                         << "; see " << actual;
  // The byte count is larger than any pixel index, so it serves as "none found yet".
  size_t differing = 0, first = want.size();
  for (size_t i = 0; i < want.size(); i += 3) {
    if (want[i] != got[i] || want[i + 1] != got[i + 1] || want[i + 2] != got[i + 2]) {
      // Turns the byte offset into a pixel index: at width 320, offset 1929 is pixel 643, reported
      // as (3, 2).
      if (first == want.size()) first = i / 3;
      ++differing;
    }
  }
  if (differing == 0) {
    fs::remove(actual, ec);
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << differing << " pixels differ from " << reference << ", the first at ("
         << first % gw << ", " << first / gw << "); the screen is in " << actual;
}

}  // namespace bz
