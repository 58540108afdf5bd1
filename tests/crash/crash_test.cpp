// Saves killed at every step. The real game and editor, led by scripted keys
// (BLOKZAP_TEST_KEYS) on SDL's window-less drivers, are ended by SIGKILL
// right after a step of a save (BLOKZAP_FAULT_AFTER) of each file they write:
// the high scores, the zones, the settings and a screenshot. Afterwards the
// file is the old one or the new one, whole; the programs start and read it;
// and once they have started or saved again, nothing of the cut save is left.
//
// The runs of one file go side by side, each in a folder of its own; every
// wait is for a process to end, with a generous deadline.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/disk/disk_files.h"
#include "support/fixture_files.h"

extern char** environ;

namespace bz {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr const char* kGame = BLOKZAP_GAME_PROGRAM;
constexpr const char* kEditor = BLOKZAP_EDITOR_PROGRAM;
// Far beyond what a run takes (a few seconds) on a busy machine under the
// sanitizers.
constexpr auto kDeadline = std::chrono::minutes(3);

// The keys of a game that ends in a new record: the high-score screen, block
// set 1, the first zone, pieces dropped until some have landed, then Esc
// for the end of the game, the game-over screen and the name prompt (the
// record is stored whichever key ends it), and on to the end of the program.
constexpr const char* kRecordKeys = "Space 1 Return Down*30 Escape*";
// Through the high-score screen (which reads the table) and the title menu
// to the end of the program.
constexpr const char* kStartAndEnd = "Escape*";

Bytes Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void Put(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The temporary files of cut saves in a folder.
std::vector<std::string> Leftovers(const fs::path& folder) {
  std::vector<std::string> found;
  if (!fs::exists(folder)) return found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (LeftoverOf(entry.path().filename().string())) found.push_back(entry.path().filename());
  }
  return found;
}

// A program's run in a case's folders: root/data (the data folder, its
// current folder), root/config, root/pictures and root/home.
class ProgramRun {
 public:
  ProgramRun(const fs::path& root, const char* program, const std::string& keys,
             const std::string& fault, const std::string& tag)
      : root_(root), tag_(tag) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string key = entry.substr(0, entry.find('='));
      if (key.rfind("XDG_", 0) != 0 && key.rfind("SDL_", 0) != 0 && key.rfind("BLOKZAP_", 0) != 0 &&
          key != "HOME") {
        env.push_back(entry);
      }
    }
    env.push_back("HOME=" + (root / "home").string());
    env.push_back("XDG_CONFIG_HOME=" + (root / "config").string());
    env.push_back("XDG_PICTURES_DIR=" + (root / "pictures").string());
    env.push_back("SDL_VIDEODRIVER=dummy");
    env.push_back("SDL_AUDIODRIVER=dummy");
    env.push_back("BLOKZAP_TEST_KEYS=" + keys);
    if (!fault.empty()) env.push_back("BLOKZAP_FAULT_AFTER=" + fault);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string data = (root / "data").string();
    const std::string out = (root / (tag + ".out")).string();
    const std::string err = (root / (tag + ".err")).string();
    std::vector<std::string> args = {program, "--data", data};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, program, &files, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
  }

  // Waits for the end; the wait status, or nullopt when the run was
  // stopped at the deadline.
  std::optional<int> Wait() {
    if (pid_ < 0) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        return std::nullopt;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
  }

  std::string Said() const {
    const Bytes out = Slurp(root_ / (tag_ + ".out")), err = Slurp(root_ / (tag_ + ".err"));
    return "stdout: " + std::string(out.begin(), out.end()) +
           "\nstderr: " + std::string(err.begin(), err.end());
  }
  std::string Errors() const {
    const Bytes err = Slurp(root_ / (tag_ + ".err"));
    return std::string(err.begin(), err.end());
  }

 private:
  fs::path root_;
  std::string tag_;
  pid_t pid_ = -1;
};

std::string Describe(std::optional<int> status) {
  if (!status) return "still running at the deadline";
  if (WIFSIGNALED(*status)) return std::string("killed by ") + strsignal(WTERMSIG(*status));
  return "exit code " + std::to_string(WEXITSTATUS(*status));
}

bool KilledBySigkill(std::optional<int> status) {
  return status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL;
}
bool EndedWell(std::optional<int> status) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

// One file the programs write, and how to lead them to a save of it.
struct SavedFile {
  const char* program;
  std::string keys;
  std::string name;  // as the fault point names it (a pattern for screenshots)
  fs::path folder;   // the file's folder, in a case's root
  std::vector<std::string> steps;
  std::optional<Bytes> old;  // what is there before; nullopt: nothing
  // The file as it is in a case's folder: nullopt when there is none.
  std::function<std::optional<Bytes>(const fs::path& folder)> read;
  // Whether bytes are the whole new file; the run without a fault point
  // gives new_bytes.
  std::function<bool(const Bytes& bytes, const Bytes& new_bytes)> is_new;
  // The next start, which reads the file (or saves another, for a file that
  // is new each time).
  std::string next_keys;
  const char* next_program;
};

std::optional<Bytes> ReadNamed(const fs::path& file) {
  if (!fs::exists(file)) return std::nullopt;
  return Slurp(file);
}

class CrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "blokzap-crash-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    top_ = tmpl;
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(top_);  // kept to look at otherwise
  }

  // A case's folders, with the delivered data files and the old file.
  fs::path MakeCase(const std::string& name, const SavedFile& file) {
    const fs::path root = top_ / name;
    fs::create_directories(root / "data");
    fs::create_directories(root / "config");
    fs::create_directories(root / "pictures");
    fs::create_directories(root / "home");
    for (const auto& entry : fs::directory_iterator(BLOKZAP_DATA_DIR)) {
      if (entry.path().filename().string()[0] != '.') fs::copy(entry.path(), root / "data");
    }
    Put(root / "data" / "BLOKZAP.SCO", fixture::ScoreFile(fixture::DefaultScores()));
    fs::create_directories(root / file.folder);
    return root;
  }

  // Kills a run at every step, and looks at what it leaves and at the next
  // start.
  void KillAtEveryStep(const SavedFile& file, const std::function<void(const fs::path&)>& old) {
    std::vector<std::string> faults = {""};  // the first runs to its end
    for (const std::string& step : file.steps) faults.push_back(file.name + ":" + step);

    std::vector<fs::path> roots;
    std::vector<ProgramRun> runs;
    for (size_t i = 0; i < faults.size(); ++i) {
      roots.push_back(MakeCase(i == 0 ? "whole" : file.steps[i - 1], file));
      old(roots.back());
      runs.emplace_back(roots.back(), file.program, file.keys, faults[i], "run");
    }
    std::vector<std::optional<int>> ends;
    for (ProgramRun& run : runs) ends.push_back(run.Wait());

    ASSERT_TRUE(EndedWell(ends[0])) << Describe(ends[0]) << "\n" << runs[0].Said();
    const std::optional<Bytes> new_bytes = file.read(roots[0] / file.folder);
    ASSERT_TRUE(new_bytes) << "the run without a fault point saved nothing";
    ASSERT_TRUE(file.is_new(*new_bytes, *new_bytes));
    ASSERT_NE(new_bytes, file.old) << "the save changes nothing: the test could not tell";

    for (size_t i = 1; i < faults.size(); ++i) {
      SCOPED_TRACE("killed after " + faults[i]);
      ASSERT_TRUE(KilledBySigkill(ends[i])) << Describe(ends[i]) << "\n" << runs[i].Said();
      const fs::path folder = roots[i] / file.folder;
      const std::optional<Bytes> now = file.read(folder);
      // Until the rename the old file is there, beside the cut save's
      // temporary file; from it on, the new one, and nothing else.
      const bool renamed = faults[i].find(":rename") != std::string::npos ||
                           faults[i].find(":folder-fsync") != std::string::npos;
      if (renamed) {
        ASSERT_TRUE(now && file.is_new(*now, *new_bytes)) << "not the new file, whole";
        EXPECT_TRUE(Leftovers(folder).empty());
      } else {
        EXPECT_EQ(now, file.old) << "not the old file";
        EXPECT_EQ(Leftovers(folder).size(), 1u);
      }
    }

    // The next start: the program reads the file, and clears what the cut
    // save left.
    std::vector<ProgramRun> next;
    for (size_t i = 1; i < faults.size(); ++i) {
      next.emplace_back(roots[i], file.next_program, file.next_keys, "", "next");
    }
    for (size_t i = 1; i < faults.size(); ++i) {
      SCOPED_TRACE("the start after a kill after " + faults[i]);
      ProgramRun& run = next[i - 1];
      const std::optional<int> end = run.Wait();
      ASSERT_TRUE(EndedWell(end)) << Describe(end) << "\n" << run.Said();
      EXPECT_EQ(run.Errors(), "");
      EXPECT_EQ(Leftovers(roots[i] / file.folder), std::vector<std::string>{});
      const std::optional<Bytes> now = file.read(roots[i] / file.folder);
      EXPECT_TRUE(now == file.old || (now && file.is_new(*now, *new_bytes)));
    }
  }

  fs::path top_;
};

TEST_F(CrashTest, HighScores) {
  // The default table ends in a score of 5: a record takes its place, with
  // the name prompt's 13 blanks (left with Esc), zone 1 and set 0.
  const std::vector<fixture::ScoreRow> old = fixture::DefaultScores();
  SavedFile file;
  file.program = kGame;
  file.keys = kRecordKeys;
  file.name = "BLOKZAP.SCO";
  file.folder = "data";
  // Ten rows of two words, two texts and two words: 60 writes.
  file.steps = {"temp-created", "write:1", "write:30",    "write:60",
                "file-fsync",   "rename",  "folder-fsync"};
  file.old = fixture::ScoreFile(old);
  file.read = [](const fs::path& folder) { return ReadNamed(folder / "BLOKZAP.SCO"); };
  file.is_new = [old](const Bytes& bytes, const Bytes&) {
    for (int score = 10; score <= 2000; score += 10) {
      std::vector<fixture::ScoreRow> rows(old.begin(), old.end() - 1);
      rows.push_back({std::to_string(score), std::string(13, ' '), 1, 0});
      if (bytes == fixture::ScoreFile(rows)) return true;
    }
    return false;
  };
  file.next_program = kGame;
  file.next_keys = kStartAndEnd;
  KillAtEveryStep(file, [](const fs::path&) {});
}

TEST_F(CrashTest, Zones) {
  // The editor's NEW appends an empty zone; Esc asks whether to save, Y
  // says yes.
  const Bytes old = Slurp(fs::path(BLOKZAP_DATA_DIR) / "BOARDS.DAT");
  ASSERT_GE(old.size(), 2u);
  const int count = old[0] | old[1] << 8;
  Bytes grown = old;
  grown[0] = static_cast<uint8_t>(count + 1);
  grown[1] = static_cast<uint8_t>((count + 1) >> 8);
  grown.insert(grown.end(), 10 * 15 * 2, 0xFF);
  const int writes = 1 + (count + 1) * 150;  // the count, then a word a cell

  SavedFile file;
  file.program = kEditor;
  file.keys = "click:250,95 Escape Y";
  file.name = "BOARDS.DAT";
  file.folder = "data";
  file.steps = {"temp-created",
                "write:1",
                "write:" + std::to_string(writes / 2),
                "write:" + std::to_string(writes),
                "file-fsync",
                "rename",
                "folder-fsync"};
  file.old = old;
  file.read = [](const fs::path& folder) { return ReadNamed(folder / "BOARDS.DAT"); };
  file.is_new = [grown](const Bytes& bytes, const Bytes&) { return bytes == grown; };
  // The editor reads the zones at its start; Esc without a change leaves.
  file.next_program = kEditor;
  file.next_keys = "Escape";
  KillAtEveryStep(file, [](const fs::path&) {});
}

TEST_F(CrashTest, Settings) {
  // Written as the game ends: this window's place and the old file's sound.
  const Bytes old = Text("window_width = 640\nwindow_height = 480\nsound = no\n");
  SavedFile file;
  file.program = kGame;
  file.keys = kStartAndEnd;
  file.name = "blokzap.ini";
  file.folder = "config/blokzap";
  file.steps = {"temp-created", "write:1", "file-fsync", "rename", "folder-fsync"};
  file.old = old;
  file.read = [](const fs::path& folder) { return ReadNamed(folder / "blokzap.ini"); };
  file.is_new = [](const Bytes& bytes, const Bytes& new_bytes) { return bytes == new_bytes; };
  // A damaged file would be reported on the standard error at the start.
  file.next_program = kGame;
  file.next_keys = kStartAndEnd;
  KillAtEveryStep(
      file, [old](const fs::path& root) { Put(root / "config" / "blokzap" / "blokzap.ini", old); });
}

TEST_F(CrashTest, Screenshot) {
  // F12 on the high-score screen; a new file each time, so the old state is
  // no file, and the next save is the next screenshot.
  SavedFile file;
  file.program = kGame;
  file.keys = "F12 Escape*";
  file.name = "blokzap-*.png";
  file.folder = "pictures/blokzap";
  file.steps = {"temp-created", "write:1", "file-fsync", "rename", "folder-fsync"};
  file.old = std::nullopt;
  // The one screenshot there; the first when the next start has added its
  // own, which must be the same picture.
  file.read = [](const fs::path& folder) -> std::optional<Bytes> {
    std::vector<Bytes> pictures;
    if (fs::exists(folder)) {
      for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        if (name[0] != '.') pictures.push_back(Slurp(entry.path()));
      }
    }
    if (pictures.empty()) return std::nullopt;
    for (const Bytes& p : pictures) {
      if (p != pictures[0]) return Bytes{};  // matches neither
    }
    return pictures[0];
  };
  // The picture of the whole run, which reads as a PNG file of 1600 x 1200.
  file.is_new = [](const Bytes& bytes, const Bytes& new_bytes) {
    if (bytes != new_bytes) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    image.format = PNG_FORMAT_RGB;
    Bytes rgb(PNG_IMAGE_SIZE(image));
    const bool read = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
    if (!read) png_image_free(&image);
    return read && image.width == 1600 && image.height == 1200;
  };
  file.next_program = kGame;
  file.next_keys = "F12 Escape*";
  KillAtEveryStep(file, [](const fs::path&) {});
}

}  // namespace
}  // namespace bz
