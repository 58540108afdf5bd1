// A stand-in for `blokzap --verify FILE --json` in the server's tests of its
// limits and answers: the recording it is given says how to behave, on its
// first line:
//   FAKE ok GAME:NAME:POINTS:SET ...   verified, with these new rows
//   FAKE none                          verified, no new row
//   FAKE desync AT_MS | damaged | other_data | editor
//   FAKE crash | hang | spin | memory | garbage | flood | write
// and, on a second line, "TAKES MS": it answers after that many
// milliseconds (a verification of some length, for the benchmark and the
// kill test).
// Run under a name ending in "-disagrees", it finds every "ok" run with odd
// points out of step (a new version of the game, for --reverify).
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

json Answer(const std::string& result, int exit_code) {
  return {{"result", result},
          {"exit_code", exit_code},
          {"program", "blokzap"},
          {"program_version", "1.0.0"},
          {"data_files", {{"BLOKZAP.PAL", "00ff"}}},
          {"length_ms", 61000},
          {"started_at", nullptr},
          {"games", json::array()},
          {"records", json::array()},
          {"error", nullptr}};
}

int Refuse(const std::string& result, int code, const std::string& kind, json at_ms,
           const std::string& message) {
  json answer = Answer(result, code);
  answer["error"] = {{"kind", kind}, {"at_ms", at_ms}, {"message", message}};
  std::cout << answer.dump() << "\n";
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::string(argv[1]) != "--verify" || std::string(argv[3]) != "--json") {
    std::fprintf(stderr, "usage: fake_verifier --verify FILE --json\n");
    return 2;
  }
  const bool disagrees = std::string(argv[0]).ends_with("-disagrees");
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) return Refuse("unplayable", 2, "missing", nullptr, "cannot open the file");
  std::string line;
  std::getline(in, line);
  std::string takes;
  if (std::getline(in, takes) && takes.rfind("TAKES ", 0) == 0) usleep(static_cast<useconds_t>(std::stoi(takes.substr(6))) * 1000);
  std::istringstream words(line);
  std::string fake, mode;
  words >> fake >> mode;
  if (fake != "FAKE") return Refuse("unplayable", 2, "not_a_recording", nullptr, "not a recording");

  if (mode == "ok" || mode == "none") {
    json answer = Answer("verified", 0);
    std::string row;
    int game_no = 0;
    while (words >> row) {
      // GAME:NAME:POINTS:SET, the name with %20 for a space
      std::vector<std::string> parts;
      std::stringstream fields(row);
      for (std::string part; std::getline(fields, part, ':');) parts.push_back(part);
      if (parts.size() != 4) return 3;
      std::string name;
      for (size_t i = 0; i < parts[1].size(); ++i) {
        if (parts[1].compare(i, 3, "%20") == 0) {
          name += ' ';
          i += 2;
        } else {
          name += parts[1][i];
        }
      }
      const int game = std::stoi(parts[0]);
      const long points = std::stol(parts[2]);
      if (disagrees && points % 2 == 1)
        return Refuse("desync", 1, "desync", 1500, "at 0:01.500 the screen differs");
      answer["games"].push_back({{"game", game}, {"set", std::stoi(parts[3])}, {"zone", 2},
                                 {"points", points}, {"lines", 3}, {"blocks", 40}, {"ended", true}});
      answer["records"].push_back({{"game", game}, {"name", name}, {"points", points}, {"place", 1}});
      game_no = game;
    }
    if (mode == "none") answer["games"].push_back({{"game", game_no + 1}, {"set", 1}, {"zone", 1},
                                                   {"points", 10}, {"lines", 0}, {"blocks", 3},
                                                   {"ended", true}});
    std::cout << answer.dump() << "\n";
    return 0;
  }
  if (mode == "desync") {
    long at = 0;
    words >> at;
    return Refuse("desync", 1, "desync", at, "at 0:02.500 the run asked for a key it did not ask for then");
  }
  if (mode == "damaged") return Refuse("unplayable", 2, "damaged", nullptr, "the recording is damaged");
  if (mode == "other_data")
    return Refuse("unplayable", 2, "other_data", nullptr, "made with other data files than yours");
  if (mode == "editor")
    return Refuse("unplayable", 2, "other_program", nullptr,
                  "a recording of blokzap-editor; play it with blokzap-editor");
  if (mode == "crash") {
    raise(SIGSEGV);
  } else if (mode == "hang") {
    for (;;) pause();
  } else if (mode == "spin") {
    std::atomic<unsigned long> turns{0};
    for (;;) turns.fetch_add(1, std::memory_order_relaxed);
  } else if (mode == "memory") {
    std::vector<std::vector<char>> hoard;
    for (;;) hoard.emplace_back(64 << 20, 'x');
  } else if (mode == "garbage") {
    std::cout << "replay verified, trust me\n";
    return 0;
  } else if (mode == "flood") {
    const std::string block(1 << 16, 'x');
    for (;;) std::cout << block;
  } else if (mode == "write") {
    std::FILE* f = std::fopen("written-by-verifier", "w");
    if (f) {
      std::fputs("what a verifier must not leave\n", f);
      std::fflush(f);
    }
    return Refuse("unplayable", 2, "damaged", nullptr, "wrote a file and lived");
  }
  return Refuse("unplayable", 2, "damaged", nullptr, "unknown fake mode " + mode);
}
