// Golden screens: the host's screen, seen through its DAC as the PNG dump
// shows it, compared exactly with a reference picture in tests/golden.
//
//   EXPECT_TRUE(MatchesGolden(h, "backdrop"));
//
// - tests/golden/<name>.png missing: the screen is written there and the
//   check fails; look at the new picture, and commit it if it is right.
// - a mismatch: the screen is written beside the reference as
//   <name>.actual.png and the check fails, naming the first differing pixel.
// - a match removes a stale <name>.actual.png.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/headless_host.h"

namespace bz {

// The folder of the reference pictures (tests/golden of the source tree).
std::string GoldenDir();

::testing::AssertionResult MatchesGolden(const HeadlessHost& h, const std::string& name);
// The same against the references of another folder.
::testing::AssertionResult MatchesGolden(const HeadlessHost& h, const std::string& name,
                                         const std::string& dir);

}  // namespace bz
