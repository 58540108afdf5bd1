/*
 * Loads recordings for playback, turns the way a playback ended into an exit code, and verifies a
 * recording from start to end. ReadRecordingFor takes a path through reading, parsing and the
 * check of the program's name, and fills in the trouble at the first step that fails.
 * VerifyRecording builds on it: it collects facts from the stream, installs a playback host and
 * calls the program's own run function against it. The result arrives in the finished callback,
 * which fills in the report, prints it and ends the process.
 */
#include "desktop/replay_run.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>

#include "data/players_files.h"
#include "desktop/data_folder.h"
#include "desktop/json_writer.h"
#include "desktop/replay_files.h"
#include "host/disk/disk_files.h"

#ifndef BLOKZAP_VERSION
#define BLOKZAP_VERSION "0"
#endif

namespace bz {

replay::RecordingOptions DesktopRecordingOptions(const std::string& program, replay::Watcher* watch) {
  replay::RecordingOptions options;
  options.program = program;
  options.program_version = BLOKZAP_VERSION;
  options.watcher = watch;
  options.kept_whole = [](const char* name) { return IsPlayersFile(name); };
  return options;
}

std::optional<replay::Recording> ReadRecordingFor(const std::string& path, const std::string& program,
                                                  RecordingTrouble* trouble) {
  std::string error;
  std::optional<std::vector<uint8_t>> bytes = ReadRecordingFile(path, &error);
  if (!bytes) {
    *trouble = {"missing", error, std::nullopt};
    return std::nullopt;
  }
  replay::Recording recording = replay::Recording::Parse(std::move(*bytes));
  if (!recording.Playable()) {
    using replay::Problem;
    const Problem p = recording.problem();
    // A later format is a later program's.
    trouble->kind = p == Problem::kNotARecording ? "not_a_recording"
                    : p == Problem::kTooNew      ? "other_program"
                    : p == Problem::kCutShort    ? "cut_short"
                                                 : "damaged";
    trouble->message = recording.message();
    // The header is passed on only when it names a program, since VerifyRecording puts that name
    // in its report in place of the verifying program's.
    if (!recording.header().program.empty()) trouble->header = recording.header();
    return std::nullopt;
  }
  if (recording.header().program != program) {
    *trouble = {"other_program",
                "a recording of " + recording.header().program + "; play it with " +
                    recording.header().program,
                recording.header()};
    return std::nullopt;
  }
  return recording;
}

std::optional<replay::Recording> LoadRecordingFor(const std::string& path,
                                                  const std::string& program) {
  RecordingTrouble trouble;
  std::optional<replay::Recording> recording = ReadRecordingFor(path, program, &trouble);
  if (!recording) {
    std::fprintf(stderr, "%s: %s: %s\n", program.c_str(), path.c_str(), trouble.message.c_str());
  }
  return recording;
}

int PlaybackExitCode(const replay::PlaybackEnd& end, const std::string& program, bool verify) {
  using Kind = replay::PlaybackEnd::Kind;
  // An agreement and a stop by the viewer are no trouble, so they print nothing here.
  if (end.kind != Kind::kAgreed && end.kind != Kind::kStopped) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), end.message.c_str());
  }
  switch (end.kind) {
    case Kind::kAgreed:
      // Verifying asks whether the replay matched, not how the run ended: a run that ended with
      // code 3 gives 0 when verified and 3 when played.
      return verify ? 0 : end.exit_code;
    case Kind::kDesync:
      return 1;
    case Kind::kStopped:
      return 0;
    case Kind::kNeedsData:
    case Kind::kCutShort:
      return 2;
  }
  return 2;
}

namespace {

// Gives the error kind for the JSON report. It is empty for an agreement or a stop, which
// VerifyRecording and VerifyJson take as no error.
const char* EndKind(replay::PlaybackEnd::Kind kind) {
  using Kind = replay::PlaybackEnd::Kind;
  switch (kind) {
    case Kind::kDesync:
      return "desync";
    case Kind::kNeedsData:
      return "other_data";
    case Kind::kCutShort:
      return "cut_short";
    case Kind::kAgreed:
    case Kind::kStopped:
      break;
  }
  return "";
}

std::string Hex64(uint64_t value) {
  // Sixteen digits and the terminator. Small values are padded with zeros, so 255 ends in "00ff"
  // and each hash has the same length.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::string UtcTime(int64_t unix_seconds) {
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  char text[32];
  // A time that cannot be converted gives an empty text, for which VerifyJson writes null.
  if (!gmtime_r(&t, &tm) || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm) == 0) return "";
  return text;
}

}  // namespace

// Reads the facts from the recorded answers alone, without playing anything. Only data_files and
// started_at are reset and filled; the rest of the report is left as it was.
void ReadRunFacts(const replay::Recording& recording, VerifyReport* report) {
  report->data_files.clear();
  report->started_at.reset();
  replay::RecordReader reader(recording.stream());
  std::map<std::string, std::string> files;
  int32_t seconds = 0;  // what the clock said last (a playback starts at 0)
  while (std::optional<replay::Record> r = reader.Next()) {
    if (r->kind != replay::Record::Kind::kAnswer) continue;
    if (r->call == replay::Call::kOpenRead && r->kept == replay::Kept::kHash) {
      // emplace leaves an entry that is already there, so a file opened several times keeps the
      // hash of its first opening. The map also puts the names in order for the report.
      files.emplace(replay::UpperName(r->text), Hex64(r->hash));
    } else if (r->call == replay::Call::kSeconds && !report->started_at) {
      // Each clock answer holds the change since the one before, so the values are added up.
      // Adding as unsigned lets a damaged value wrap where a signed sum would be undefined.
      // Answers of 0, 0 and 1700000000 make started_at 1700000000; a sum of zero is passed over,
      // and once a time is set later answers are ignored.
      seconds = static_cast<int32_t>(static_cast<uint32_t>(seconds) + static_cast<uint32_t>(r->value));
      if (seconds != 0) report->started_at = seconds;
    }
  }
  report->data_files.assign(files.begin(), files.end());
}

std::string VerifyJson(const VerifyReport& report) {
  JsonWriter json;
  json.BeginObject();
  // Follows the exit code alone: 0 is verified, 1 is desync, and whatever else is unplayable.
  json.Key("result").String(report.exit_code == 0   ? "verified"
                            : report.exit_code == 1 ? "desync"
                                                    : "unplayable");
  json.Key("exit_code").Number(report.exit_code);
  json.Key("program").String(report.program);
  json.Key("program_version").String(report.program_version);
  json.Key("data_files").BeginObject();
  for (const auto& [name, hash] : report.data_files) json.Key(name).String(hash);
  json.EndObject();
  json.Key("length_ms").Number(static_cast<int64_t>(report.length_ms));
  // The key is written in either case, with null for a time that is unknown or cannot be shown, so
  // readers find the same keys in each report.
  json.Key("started_at");
  if (report.started_at && !UtcTime(*report.started_at).empty()) {
    json.String(UtcTime(*report.started_at));
  } else {
    json.Null();
  }
  json.Key("games").BeginArray();
  for (const GameSeen& g : report.games) {
    json.BeginObject();
    json.Key("game").Number(g.game).Key("set").Number(g.set).Key("zone").Number(g.zone);
    json.Key("points").Number(g.points).Key("lines").Number(g.lines).Key("blocks").Number(g.blocks);
    json.Key("ended").Bool(g.ended);
    json.EndObject();
  }
  json.EndArray();
  json.Key("records").BeginArray();
  for (const NewRecord& r : report.records) {
    json.BeginObject();
    json.Key("game").Number(r.game).Key("name").String(Cp437ToUtf8(r.name));
    json.Key("points").Number(r.points).Key("place").Number(r.place);
    json.EndObject();
  }
  json.EndArray();
  json.Key("error");
  if (report.error_kind.empty()) {
    json.Null();
  } else {
    json.BeginObject();
    json.Key("kind").String(report.error_kind);
    json.Key("at_ms");
    // VerifyRecording sets the time only when a playback ran; a recording that could not be loaded
    // has a kind and a message but null here.
    if (report.error_at_ms) {
      json.Number(static_cast<int64_t>(*report.error_at_ms));
    } else {
      json.Null();
    }
    // The game's own messages quote its notes, whose names are code page 437.
    json.Key("message").String(Cp437ToUtf8(report.error_message));
    json.EndObject();
  }
  json.EndObject();
  return json.text();
}

int VerifyRecording(const std::string& path, const std::string& program, void (*run)(), bool json) {
  VerifyReport report;
  report.program = program;
  report.program_version = BLOKZAP_VERSION;
  // Holds the report by reference, so it prints what the report contains at the moment of the
  // call.
  auto print_json = [&report] {
    std::printf("%s\n", VerifyJson(report).c_str());
    std::fflush(stdout);
  };

  RecordingTrouble trouble;
  std::optional<replay::Recording> recording = ReadRecordingFor(path, program, &trouble);
  if (!recording) {
    std::fprintf(stderr, "%s: %s: %s\n", program.c_str(), path.c_str(), trouble.message.c_str());
    if (json) {
      // With a header the report speaks of the recording's program; without one it keeps the
      // verifying program's name and version set above. The report's exit_code is still its
      // default of 2, the same as the value returned below.
      if (trouble.header) {
        report.program = trouble.header->program;
        report.program_version = trouble.header->program_version;
      }
      report.error_kind = trouble.kind;
      report.error_message = trouble.message;
      print_json();
    }
    return 2;
  }
  report.program = recording->header().program;
  report.program_version = recording->header().program_version;
  // Done before the playback, so the data files and the start time are in the report even when the
  // replay fails early.
  ReadRunFacts(*recording, &report);

  DiskFolder folder(".");
  GameWatch watch;
  // With json the standard output is to hold one object and nothing else, so the lines for each
  // game are printed only without it.
  if (!json) {
    watch.on_note = [](const std::string& note) {
      if (IsGameNote(note)) std::printf("%s\n", note.c_str());
    };
  }
  replay::PlaybackOptions options;
  options.data_files = [&folder](const char* name) { return folder.OpenRead(name); };
  options.watcher = &watch;
  // Captures this function's locals by reference, so it may only be called while this frame is
  // alive. That holds during run and Returned, both called from here.
  options.finished = [&](const replay::PlaybackEnd& end) {
    // Also prints the message of a failed playback on the standard error, with json or without.
    const int code = PlaybackExitCode(end, program, true);
    if (json) {
      report.exit_code = code;
      report.length_ms = end.run_ms;
      report.games = watch.games();
      report.records = watch.records();
      report.error_kind = EndKind(end.kind);
      if (!report.error_kind.empty()) {
        report.error_at_ms = end.run_ms;
        report.error_message = end.message;
      }
      print_json();
    } else if (end.kind == replay::PlaybackEnd::Kind::kAgreed) {
      std::printf("replay verified\n");
    }
    std::fflush(stdout);
    // Ends the process from inside the callback, without going back through run, so the
    // destructors of the locals here do not run.
    std::exit(code);
  };
  replay::PlaybackHost player(*recording, options);
  // The host has to be in place before run starts, or the program would not meet the recording's
  // answers.
  SetHost(&player);
  run();
  player.Returned(0);
}

}  // namespace bz
