// --verify of the real programs on sound, damaged and foreign recordings:
// what each says and its exit code, and that a verify writes nothing.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/replay/replay_format.h"
#include "input/keys.h"
#include "support/replay_support.h"

#ifdef BLOKZAP_PROGRAM_DIR

namespace bz {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadText(const fs::path& path) {
  const Bytes b = ReadBytes(path);
  return std::string(b.begin(), b.end());
}

struct Said {
  int code = -1;
  std::string out, err;
};

class VerifyCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!replay_support::GameDataBuilt()) GTEST_SKIP() << "the data files have not been built";
    dir_ = fs::temp_directory_path() /
           ("blokzap-verify-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    for (const auto& entry : fs::directory_iterator(BLOKZAP_DATA_DIR)) {
      if (entry.is_regular_file()) fs::copy_file(entry.path(), dir_ / "data" / entry.path().filename());
    }
  }
  void TearDown() override { fs::remove_all(dir_); }

  // program --verify FILE --data DATA, in a folder of its own.
  Said Verify(const std::string& program, const fs::path& file) {
    const std::string command = "cd '" + dir_.string() + "' && '" BLOKZAP_PROGRAM_DIR "/" + program +
                                "' --verify '" + file.string() + "' --data data >out 2>err";
    Said said;
    const int status = std::system(command.c_str());
    said.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    said.out = ReadText(dir_ / "out");
    said.err = ReadText(dir_ / "err");
    return said;
  }

  fs::path dir_;
};

Bytes Golden(const std::string& name) {
  return ReadBytes(fs::path(BLOKZAP_SOURCE_DIR) / "tests" / "replays" / name);
}

TEST_F(VerifyCommandTest, EachRecordingSaysWhatItIsWithItsExitCode) {
  const Bytes record = Golden("record.bzrec");
  const Bytes editor = Golden("editor.bzrec");
  const std::string record_says = ReadText(fs::path(BLOKZAP_SOURCE_DIR) / "tests/replays/record.txt");
  Bytes flipped = record;
  flipped[flipped.size() / 2] ^= 0x10;
  Bytes magic = record;
  magic[1] = 'b';
  replay::Header newer;
  newer.version = 2;
  newer.program = "blokzap";
  const Bytes desync = replay_support::Rewrite(record, [](replay::Record& r) {
    if (r.kind == replay::Record::Kind::kAnswer && r.call == replay::Call::kReadKey && r.value == 0x0433) {
      r.value = 0x0231;  // block set 1, not 3
    }
    return true;
  });
  const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};

  struct Case {
    const char* what;
    const char* program;
    std::optional<Bytes> file;  // none: no such file
    int code;
    std::string out;
    std::string err;  // what the standard error holds (a part of it)
  };
  const Case cases[] = {
      {"sound", "blokzap", record, 0, record_says, ""},
      {"the editor's, sound", "blokzap-editor", editor, 0, "replay verified\n", ""},
      {"missing", "blokzap", std::nullopt, 2, "", "No such file or directory"},
      {"empty", "blokzap", Bytes{}, 2, "", "not a BLOKZAP recording: the file is empty"},
      {"cut in its magic", "blokzap", Bytes(record.begin(), record.begin() + 5), 2, "",
       "the recording is cut short before its header ends"},
      {"cut half way", "blokzap", Bytes(record.begin(), record.begin() + record.size() / 2), 2, "",
       "before the run did (it was cut short); the replay agreed with it up to there"},
      {"a byte changed", "blokzap", flipped, 2, "", "damaged recording: the bytes "},
      {"its magic changed", "blokzap", magic, 2, "", "not a BLOKZAP recording\n"},
      {"a picture", "blokzap", png, 2, "", "not a BLOKZAP recording\n"},
      {"the editor's, to the game", "blokzap", editor, 2, "",
       "a recording of blokzap-editor; play it with blokzap-editor"},
      {"a later format", "blokzap", replay::HeaderBytes(newer), 2, "",
       "a recording of format 2, which this BLOKZAP does not read"},
      {"another run", "blokzap", desync, 1, "", "the replay differs from the recording at 0:0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir_ / "run.bzrec";
    fs::remove(file);
    if (c.file) WriteBytes(file, *c.file);
    const Said said = Verify(c.program, file);
    EXPECT_EQ(said.code, c.code) << said.err;
    EXPECT_EQ(said.out, c.out);
    if (c.err.empty()) {
      EXPECT_EQ(said.err, "");
    } else {
      EXPECT_NE(said.err.find(c.err), std::string::npos) << said.err;
      // One line, named after the program and the file.
      EXPECT_EQ(said.err.rfind(std::string(c.program) + ": ", 0), 0u) << said.err;
      EXPECT_EQ(said.err.find('\n'), said.err.size() - 1) << said.err;
    }
  }
}

TEST_F(VerifyCommandTest, AVerifyWritesNothingToTheFolder) {
  // The run saves a new high score; its verify keeps it in memory.
  WriteBytes(dir_ / "run.bzrec", Golden("record.bzrec"));
  std::map<std::string, Bytes> before;
  for (const auto& entry : fs::directory_iterator(dir_ / "data")) before[entry.path().filename()] = ReadBytes(entry.path());
  ASSERT_EQ(Verify("blokzap", dir_ / "run.bzrec").code, 0);
  std::map<std::string, Bytes> after;
  for (const auto& entry : fs::directory_iterator(dir_ / "data")) after[entry.path().filename()] = ReadBytes(entry.path());
  EXPECT_TRUE(before == after);
}

}  // namespace
}  // namespace bz

#endif
