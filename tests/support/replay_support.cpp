/*
 * Runs a program in the test's process, either recording it on a headless host or playing a
 * recording back, and gathers what it left behind. Both ways install their host, reset the
 * program's state and then call the program, which is left by a plain return or by an exception.
 * The host is global while the program runs, so it is taken out again before it is destroyed.
 * Recordings can also be taken apart and written anew with changed records, and small helpers
 * supply data files to the playback.
 */
#include "support/replay_support.h"

#include <cctype>
#include <filesystem>

#include "desktop/game_watch.h"
#include "desktop/replay_run.h"
#include "editor/zone_editor.h"
#include "game/cycle.h"
#include "host/disk/disk_files.h"
#include "host/replay/bytes_file.h"
#include "host/replay/recording_host.h"
#include "program/reset.h"

namespace bz::replay_support {

namespace {

// Thrown by the playback's end.
struct Finished {
  replay::PlaybackEnd end;
};

}  // namespace

// Any name but "blokzap-editor" gives the game, a misspelt one included.
Program ProgramNamed(const std::string& program) {
  return program == "blokzap-editor" ? &RunZoneEditorProgram : &RunBlokzap;
}

RecordedRun Record(const std::string& program, HeadlessHost& h, replay::Sink* sink,
                   const std::function<void(replay::RecordingHost&)>& ready, bool watched) {
  RecordedRun run;
  replay::MemorySink memory;
  GameWatch watch;
  watch.on_note = [&run](const std::string& note) { run.notes.push_back(note); };
  {
    // The inner block ends the recorder's life before the bytes are moved out of the sink it
    // refers to.
    replay::RecordingHost recorder(h, sink ? *sink : memory,
                                   DesktopRecordingOptions(program, watched ? &watch : nullptr));
    if (ready) ready(recorder);
    SetHost(&recorder);
    ResetAllState();
    try {
      ProgramNamed(program)();
      // Only a plain return is ended here, with code 0. ExitCalled brings its own code, and
      // ScriptExhausted leaves ended false.
      recorder.End(0);
      run.ended = true;
    } catch (const ExitCalled& e) {
      run.ended = true;
      run.exit_code = e.code;
    } catch (const ScriptExhausted&) {
    }
    run.sink_failed = recorder.failed();
    SetHost(nullptr);
  }
  // Stays empty when the caller gave a sink of its own; the recording is there instead.
  run.bytes = std::move(memory.bytes);
  run.tones = h.tones;
  run.screen.assign(h.screen, h.screen + Host::kScreenBytes);
  return run;
}

PlayedRun Play(const std::string& program, const std::vector<uint8_t>& bytes,
               const PlayOptions& options) {
  PlayedRun run;
  const replay::Recording recording = replay::Recording::Parse(bytes);
  run.problem = recording.problem();
  run.problem_message = recording.message();
  // The problem and its message are already filled in; screen and notes stay empty.
  if (!recording.Playable()) return run;
  run.played = true;
  GameWatch watch;
  watch.on_note = [&run](const std::string& note) { run.notes.push_back(note); };
  replay::PlaybackOptions playback;
  playback.output = options.output;
  playback.data_files = options.files;
  playback.watcher = &watch;
  // Throwing is the way out of a program that is still deep in a host call when the recording
  // ends.
  playback.finished = [](const replay::PlaybackEnd& end) { throw Finished{end}; };
  replay::PlaybackHost player(recording, playback);
  SetHost(&player);
  ResetAllState();
  try {
    ProgramNamed(program)();
    // Inside the try, so that a Finished thrown from this call is caught as well.
    player.Returned(0);
  } catch (const Finished& f) {
    run.end = f.end;
  }
  const uint8_t* vga = player.DisplayMemory();
  run.screen.assign(vga, vga + Host::kScreenBytes);
  SetHost(nullptr);
  return run;
}

std::vector<uint8_t> Rewrite(const std::vector<uint8_t>& recording,
                             const std::function<bool(replay::Record&)>& change) {
  using Kind = replay::Record::Kind;
  const replay::Recording parsed = replay::Recording::Parse(recording);
  replay::RecordReader reader(parsed.stream());
  replay::RecordWriter out;
  while (std::optional<replay::Record> r = reader.Next()) {
    // change works on a copy, and the switch below writes that copy, so altered fields reach the
    // new stream.
    replay::Record x = *r;
    if (!change(x)) continue;
    switch (x.kind) {
      case Kind::kRun:
        // A run stands for count predicted answers, which are handed to the writer one by one; a
        // changed count therefore makes the run longer or shorter.
        for (uint64_t i = 0; i < x.count; ++i) out.Predicted();
        break;
      case Kind::kAnswer:
        switch (x.call) {
          case replay::Call::kMouse:
            out.Mouse(x.function, x.button, x.regs);
            break;
          case replay::Call::kOpenRead:
            out.OpenRead(x.text, x.kept, x.bytes, x.size, x.hash);
            break;
          case replay::Call::kOpenWrite:
            out.OpenWrite(x.text, x.value != 0);
            break;
          case replay::Call::kFinish:
            out.Finish(x.value != 0, x.hash);
            break;
          default:
            out.Answer(x.call, x.value);
            break;
        }
        break;
      case Kind::kMark:
        out.Mark(static_cast<uint32_t>(x.value));
        break;
      case Kind::kCheck:
        out.Check(x.screen, x.calls);
        break;
      case Kind::kNote:
        out.Note(x.text);
        break;
      case Kind::kEnd:
        out.End(static_cast<int>(x.value));
        break;
    }
  }
  // Must come before bytes() is taken, or a run at the very end could be missing.
  out.FlushRun();
  // The header is carried over from the parsed recording; all records follow it in a single chunk.
  std::vector<uint8_t> bytes = replay::HeaderBytes(parsed.header());
  replay::AppendChunk(bytes, out.bytes());
  return bytes;
}

Files FolderFiles(const std::string& path) {
  // Shared, because a std::function can be copied: all copies use one folder, which lives as long
  // as the last of them.
  auto folder = std::make_shared<DiskFolder>(path);
  return [folder](const char* name) { return folder->OpenRead(name); };
}

Files MapFiles(const std::map<std::string, std::vector<uint8_t>>& files) {
  // Captures a copy of the map, so later changes to the caller's files do not show and the map
  // need not outlive the result.
  return [files](const char* name) -> std::unique_ptr<HostFile> {
    for (const auto& [n, bytes] : files) {
      if (replay::UpperName(n) == replay::UpperName(name)) {
        return std::make_unique<replay::BytesFile>(bytes);
      }
    }
    return nullptr;
  };
}

bool GameDataBuilt() {
  // One file stands for the whole set; the others are not looked for.
  return std::filesystem::exists(std::filesystem::path(BLOKZAP_DATA_DIR) / "BLOKZAP.FNT");
}

}  // namespace bz::replay_support
