// The programs' command line, as a table of argument lists and what each
// one asks for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/command_line.h"

namespace bz {
namespace {

using Action = CommandLine::Action;

// Puts a program name in front as argv[0], so the tables list only what a user types. The vector
// comes by value, so the insertion leaves the caller's row as it was.
CommandLine Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "blokzap");
  return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(CommandLineTest, ArgumentListsAndWhatTheyAskFor) {
  // The fields after action are the expected results. An empty optional means the option must be
  // reported as not given, which differs from given as false: --window has to yield false, while
  // no option at all yields an empty value.
  struct Case {
    std::vector<const char*> args;
    Action action;
    std::optional<bool> fullscreen;
    std::optional<int> scale;
    bool mute;
    std::optional<std::string> data;
  };
  // Some rows fix rules that are easy to upset. Scale runs from 1 to 16, with 0 and 17 just
  // outside. --help wins over an earlier --version, yet an unknown option after --help still makes
  // the whole line an error, so parsing can't stop at --help. After --data the next argument is
  // taken as its value, so in "--data --mute" the sound stays on.
  const Case cases[] = {
      {{}, Action::kRun, {}, {}, false, {}},  // as designed: nothing changes
      {{"--help"}, Action::kHelp, {}, {}, false, {}},
      {{"-h"}, Action::kHelp, {}, {}, false, {}},
      {{"--version"}, Action::kVersion, {}, {}, false, {}},
      {{"--version", "--help"}, Action::kHelp, {}, {}, false, {}},
      {{"--fullscreen"}, Action::kRun, true, {}, false, {}},
      {{"--window"}, Action::kRun, false, {}, false, {}},
      {{"--fullscreen", "--window"}, Action::kRun, false, {}, false, {}},  // the last wins
      {{"--scale", "4"}, Action::kRun, {}, 4, false, {}},
      {{"--scale=1"}, Action::kRun, {}, 1, false, {}},
      {{"--scale", "16"}, Action::kRun, {}, 16, false, {}},
      {{"--mute"}, Action::kRun, {}, {}, true, {}},
      {{"--data", "/tmp/my zones"}, Action::kRun, {}, {}, false, "/tmp/my zones"},
      {{"--data=saves"}, Action::kRun, {}, {}, false, "saves"},
      {{"--data", "--mute"}, Action::kRun, {}, {}, false, "--mute"},  // a value, whatever it says
      {{"--mute", "--scale", "2", "--fullscreen", "--data", "d"}, Action::kRun, true, 2, true, "d"},
      // Usage errors.
      {{"--sound"}, Action::kUsageError, {}, {}, false, {}},
      {{"-x"}, Action::kUsageError, {}, {}, false, {}},
      {{"-"}, Action::kUsageError, {}, {}, false, {}},
      {{"zones"}, Action::kUsageError, {}, {}, false, {}},
      {{"--scale"}, Action::kUsageError, {}, {}, false, {}},
      {{"--scale", "0"}, Action::kUsageError, {}, {}, false, {}},
      {{"--scale", "17"}, Action::kUsageError, {}, {}, false, {}},
      {{"--scale", "3x"}, Action::kUsageError, {}, {}, false, {}},
      {{"--scale", "-2"}, Action::kUsageError, {}, {}, false, {}},
      {{"--scale="}, Action::kUsageError, {}, {}, false, {}},
      {{"--scale", "99999999999"}, Action::kUsageError, {}, {}, false, {}},
      {{"--data"}, Action::kUsageError, {}, {}, false, {}},
      {{"--data="}, Action::kUsageError, {}, {}, false, {}},
      {{"--mute=yes"}, Action::kUsageError, {}, {}, false, {}},
      {{"--help", "--bogus"}, Action::kUsageError, {}, {}, false, {}},
      {{"--HELP"}, Action::kUsageError, {}, {}, false, {}},
  };
  for (const Case& c : cases) {
    std::string args;
    // Joins the arguments into the text shown with a failure, since the rows have no names; the
    // empty row shows as plain "blokzap".
    for (const char* a : c.args) args += std::string(" ") + a;
    SCOPED_TRACE("blokzap" + args);
    CommandLine line = Parse(c.args);
    EXPECT_EQ(line.action, c.action);
    // Ties the message to the outcome in both directions. For "--scale 17" the right side is
    // false, so the error must hold text; for an accepted line it is true, so a stray message
    // fails too.
    EXPECT_EQ(line.error.empty(), c.action != Action::kUsageError) << line.error;
    // A refused line is held to its action and its message only; what the other fields contain by
    // then is not checked.
    if (c.action != Action::kUsageError) {
      EXPECT_EQ(line.fullscreen, c.fullscreen);
      EXPECT_EQ(line.scale, c.scale);
      EXPECT_EQ(line.mute, c.mute);
      EXPECT_EQ(line.data, c.data);
    }
  }
}

TEST(CommandLineTest, ARunIsRecordedOrARecordingPlayedOneAtATime) {
  struct Case {
    std::vector<const char*> args;
    std::optional<std::string> record, replay, verify;
  };
  // Each row sets one of the three options and expects the other two to stay empty. Repeating the
  // same option is allowed, and the later file replaces the earlier.
  const Case cases[] = {
      {{"--record", "run.bzrec"}, "run.bzrec", {}, {}},
      {{"--replay=best.bzrec", "--scale", "2"}, {}, "best.bzrec", {}},
      {{"--verify", "/tmp/a b.bzrec"}, {}, {}, "/tmp/a b.bzrec"},
      {{"--record", "a", "--record", "b"}, "b", {}, {}},  // the last wins
  };
  for (const Case& c : cases) {
    CommandLine line = Parse(c.args);
    // The message prints args[0], so a row added here needs at least one argument.
    ASSERT_EQ(line.action, Action::kRun) << c.args[0] << " " << line.error;
    EXPECT_EQ(line.record, c.record);
    EXPECT_EQ(line.replay, c.replay);
    EXPECT_EQ(line.verify, c.verify);
  }
  // First come options without a value, in both spellings, then pairs of different modes. The last
  // pair names the same file twice and is still refused: the clash is between the options,
  // whatever their files.
  for (std::vector<const char*> args : std::vector<std::vector<const char*>>{
           {"--record"}, {"--replay="}, {"--verify"}, {"--record", "a", "--replay", "b"},
           {"--verify", "a", "--replay", "b"}, {"--record", "a", "--verify", "a"}}) {
    CommandLine line = Parse(args);
    EXPECT_EQ(line.action, Action::kUsageError) << args[0];
    EXPECT_FALSE(line.error.empty());
  }
}

TEST(CommandLineTest, UsageNamesTheProgramAndEveryOption) {
  for (const char* program : {"blokzap", "blokzap-editor"}) {
    const std::string usage = UsageText(program);
    // With a start position of 0, rfind can match only at the very beginning, so 0 means the text
    // starts with the line and npos that it does not.
    EXPECT_EQ(usage.rfind(std::string("Usage: ") + program + " [OPTION]...\n", 0), 0u);
    for (const char* option : {"--fullscreen", "--window", "--scale N", "--mute", "--data DIR",
                               "--record FILE", "--replay FILE", "--verify FILE", "--help",
                               "--version"}) {
      EXPECT_NE(usage.find(option), std::string::npos) << program << " " << option;
    }
  }
  // The editor's text has to mention zones as well, on top of the options both programs share.
  EXPECT_NE(UsageText("blokzap-editor").find("zones"), std::string::npos);
  EXPECT_EQ(VersionText("blokzap").rfind("blokzap 1.", 0), 0u);
}

}  // namespace
}  // namespace bz
