/*
 * Turns the arguments into one CommandLine value and builds the help and version texts, without
 * printing or exiting. The parser walks the arguments once, splits each into a name and an
 * optional value, stores what it finds, and checks combinations only after the loop. The first
 * mistake ends the parse with a fresh value that carries only the error, so options read before it
 * are lost.
 */
#include "desktop/command_line.h"

#include <charconv>
#include <cstring>

#ifndef BLOKZAP_VERSION
// Has to be a string literal, since VersionText joins it to the literals beside it at compile
// time.
#define BLOKZAP_VERSION "0"
#endif

namespace bz {

namespace {

// The scale as given: whole, 1 to kMaxScale, nothing after the digits.
std::optional<int> ParseScale(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, value);
  // from_chars reports overflow and a missing number as errors. Comparing at with end refuses a
  // tail: "4x" stops at the x and gives nothing, while "0" and "17" fail the range.
  if (error != std::errc() || at != end || value < 1 || value > CommandLine::kMaxScale) {
    return std::nullopt;
  }
  return value;
}

CommandLine Error(std::string message) {
  CommandLine line;
  line.action = CommandLine::Action::kUsageError;
  line.error = std::move(message);
  return line;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string name = arg;
    std::optional<std::string> value;
    if (arg.rfind("--", 0) == 0) {
      // The first equals sign splits, so "--data=a=b" gives the name "--data" and the value "a=b".
      if (size_t eq = arg.find('='); eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
      }
    }
    const bool takes_value = name == "--scale" || name == "--data" || name == "--record" ||
                             name == "--replay" || name == "--verify" ||
                             name == "--submit" || name == "--server";
    if (!takes_value && value) return Error("option " + name + " takes no value");
    if (takes_value && !value) {
      if (i + 1 >= argc) return Error("option " + name + " needs a value");
      // The next argument is taken whatever it looks like, and ++i keeps the loop from reading it
      // again: "--data --mute" names a folder "--mute".
      value = argv[++i];
    }

    if (name == "--help" || name == "-h") {
      line.action = CommandLine::Action::kHelp;
    } else if (name == "--version") {
      // Help wins over version in either order: --help sets the action outright, this only
      // replaces kRun.
      if (line.action == CommandLine::Action::kRun) line.action = CommandLine::Action::kVersion;
    } else if (name == "--fullscreen") {
      line.fullscreen = true;
    } else if (name == "--window") {
      line.fullscreen = false;
    } else if (name == "--mute") {
      line.mute = true;
    } else if (name == "--json") {
      line.json = true;
    } else if (name == "--scale") {
      line.scale = ParseScale(*value);
      if (!line.scale) {
        return Error("--scale needs a whole number from 1 to " +
                     std::to_string(CommandLine::kMaxScale) + ", not '" + *value + "'");
      }
    } else if (name == "--data") {
      if (value->empty()) return Error("--data needs a folder");
      line.data = *value;
    } else if (name == "--record" || name == "--replay" || name == "--verify") {
      if (value->empty()) return Error(name + " needs a file");
      // The reference picks the field to fill, so a repeated option overwrites its earlier file.
      std::optional<std::string>& file =
          name == "--record" ? line.record : name == "--replay" ? line.replay : line.verify;
      file = *value;
    } else if (name == "--submit") {
      if (value->empty()) return Error("--submit needs a file");
      line.submit = *value;
    } else if (name == "--server") {
      if (value->empty()) return Error("--server needs a URL");
      // A lone "-" and an empty argument are no options and fall through to the plain-argument
      // error.
      line.server = *value;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Error("unknown option " + arg);
    } else {
      return Error("unexpected argument '" + arg + "'");
    }
  }
  // Each option counts once however often it was given, so "--record a --record b" passes with b.
  if (int(line.record.has_value()) + int(line.replay.has_value()) + int(line.verify.has_value()) +
          int(line.submit.has_value()) >
      1) {
    return Error("--record, --replay, --verify and --submit go one at a time");
  }
  // These checks hold whatever the action is, so "--help --json" is still a usage error.
  if (line.server && !line.submit) return Error("--server goes with --submit");
  if (line.json && !line.verify) return Error("--json goes with --verify");
  return line;
}

std::string UsageText(const std::string& program) {
  const bool editor = program.find("editor") != std::string::npos;
  std::string text = "Usage: " + program + " [OPTION]...\n";
  text += editor ? "Edits the zones of BLOKZAP (BOARDS.DAT) in your data folder"
                 : "Plays BLOKZAP with the files of your data folder";
  text +=
      " ($BLOKZAP_HOME,\n"
      "else $XDG_DATA_HOME/blokzap or ~/.local/share/blokzap), or of DIR with --data.\n";
  // The upper limit of the scale is spelled out in this text, so a change of kMaxScale has to be
  // made here too.
  text +=
      "\n"
      "  --fullscreen  start in full screen\n"
      "  --window      start in a window\n"
      "  --scale N     a window of N x 320 by N x 240 pixels (1 to 16)\n"
      "  --mute        keep the speaker silent\n"
      "  --data DIR    start in the folder DIR\n"
      "  --record FILE record this run into FILE\n"
      "  --replay FILE show the run recorded in FILE (Esc ends, Space pauses,\n"
      "                1, 2, 4, 8 set the speed)\n"
      "  --verify FILE play the recorded run without a window, check that it\n"
      "                agrees and print each game's result\n"
      "  --json        with --verify: say it all as one JSON object\n"
      "  --submit FILE send the run recorded in FILE to a world table, which\n"
      "                verifies it, and print its rows and places there\n"
      "  --server URL  the world table for --submit (else $BLOKZAP_WORLD_URL,\n"
      "                else http://127.0.0.1:8642/)\n"
      "  -h, --help    show this help and quit\n"
      "  --version     show the version and quit\n"
      "\n"
      "Without --fullscreen, --window or --scale the window opens as it was left.\n"
      "In the window: Alt+Enter switches full screen, F12 saves a screenshot.\n";
  return text;
}

std::string VersionText(const std::string& program) {
  return program + " " BLOKZAP_VERSION "\n";
}

}  // namespace bz
