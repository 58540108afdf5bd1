// --verify of the real programs on sound, damaged and foreign recordings:
// what each says and its exit code, that a verify writes nothing, and what
// --verify --json says of each.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "desktop/json_writer.h"
#include "host/replay/replay_format.h"
#include "input/keys.h"
#include "support/file_text.h"
#include "support/fixture_files.h"
#include "support/replay_support.h"

#ifdef BLOKZAP_PROGRAM_DIR

namespace bz {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A file that can't be opened gives an empty vector rather than an error.
Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The stream closes on return, so the bytes are in place before a
// program is started on them.
void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Gives each test a temporary folder with its own copy of the data files, and runs the real
// programs there through the shell. What they print goes to the files out and err beside data, and
// Verify reads it back with the exit code.
class VerifyCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping returns before dir_ is set. TearDown still runs, and its remove_all on an empty
    // path then removes nothing.
    if (!replay_support::GameDataBuilt()) GTEST_SKIP() << "the data files have not been built";
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folders. A folder left by an earlier process with the same id is cleared below.
    dir_ = fs::temp_directory_path() /
           ("blokzap-verify-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    // Copies, so that a test can change a data file without touching the built ones.
    for (const auto& entry : fs::directory_iterator(BLOKZAP_DATA_DIR)) {
      if (entry.is_regular_file()) fs::copy_file(entry.path(), dir_ / "data" / entry.path().filename());
    }
  }
  void TearDown() override { fs::remove_all(dir_); }

  // program --verify FILE --data DATA, in a folder of its own.
  Said Verify(const std::string& program, const fs::path& file, const std::string& more = "") {
    // The cd comes first because data, out and err are relative to the test's folder. The paths
    // are quoted to stay whole when they hold spaces; `more` is not, so it can carry several
    // options.
    const std::string command = "cd '" + dir_.string() + "' && '" BLOKZAP_PROGRAM_DIR "/" + program +
                                "' --verify '" + file.string() + "' --data data " + more +
                                " >out 2>err";
    Said said;
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code. An end that is no ordinary exit
    // becomes -1, which matches none of the codes expected here (0, 1 and 2).
    said.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    said.out = ReadText(dir_ / "out");
    said.err = ReadText(dir_ / "err");
    return said;
  }

  fs::path dir_;
};

// Reads from the source tree. Tests change the returned bytes, never the golden file.
Bytes Golden(const std::string& name) {
  return ReadBytes(fs::path(BLOKZAP_SOURCE_DIR) / "tests" / "replays" / name);
}

TEST_F(VerifyCommandTest, EachRecordingSaysWhatItIsWithItsExitCode) {
  const Bytes record = Golden("record.bzrec");
  const Bytes editor = Golden("editor.bzrec");
  // The same text the golden replay test compares its in-process playback with, so the program's
  // output and that playback must agree to the letter.
  const std::string record_says = ReadText(fs::path(BLOKZAP_SOURCE_DIR) / "tests/replays/record.txt");
  Bytes flipped = record;
  // Flips one bit of the middle byte. The length stays the same, so the damage has to be noticed
  // from the contents.
  flipped[flipped.size() / 2] ^= 0x10;
  Bytes magic = record;
  magic[1] = 'b';
  replay::Header newer;
  // Only a header, with no records after it: the refusal must come from the version.
  newer.version = 2;
  newer.program = "blokzap";
  // Changes the recorded answer to a key read from '3' (0x33 in the low byte) to '1' (0x31). The
  // rewritten file is still a sound recording, so the verify must fail because the run goes
  // another way, with code 1, and not as damage, with code 2.
  const Bytes desync = replay_support::Rewrite(record, [](replay::Record& r) {
    if (r.kind == replay::Record::Kind::kAnswer && r.call == replay::Call::kReadKey && r.value == 0x0433) {
      r.value = 0x0231;  // block set 1, not 3
    }
    return true;
  });
  // The start of a real PNG file: its 8-byte signature, then the length (13) and the name of the
  // IHDR chunk.
  const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};

  struct Case {
    const char* what;
    const char* program;
    std::optional<Bytes> file;  // none: no such file
    int code;
    std::string out;
    std::string err;  // what the standard error holds (a part of it)
  };
  // Code 0 is a run that agrees, 1 a replay that differs, 2 a file that can't be played to its
  // end. Only code 0 prints to the standard output. The two cuts differ in how far they get: 5
  // bytes end before the header does, while half the file still has records to replay before it
  // runs out.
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
    // Without this the "missing" case would find the file of the case before it.
    fs::remove(file);
    if (c.file) WriteBytes(file, *c.file);
    const Said said = Verify(c.program, file);
    EXPECT_EQ(said.code, c.code) << said.err;
    EXPECT_EQ(said.out, c.out);
    if (c.err.empty()) {
      EXPECT_EQ(said.err, "");
    } else {
      // The reason may hold details that vary, such as a position, so a part of it is looked for;
      // the standard output above must match whole.
      EXPECT_NE(said.err.find(c.err), std::string::npos) << said.err;
      // One line, named after the program and the file.
      EXPECT_EQ(said.err.rfind(std::string(c.program) + ": ", 0), 0u) << said.err;
      // The first line break is also the last character, so there is exactly one line.
      EXPECT_EQ(said.err.find('\n'), said.err.size() - 1) << said.err;
    }
  }
}

TEST_F(VerifyCommandTest, AVerifyWritesNothingToTheFolder) {
  // The run saves a new high score; its verify keeps it in memory.
  WriteBytes(dir_ / "run.bzrec", Golden("record.bzrec"));
  // Maps file names to contents, so a file added, removed or changed makes the two maps differ.
  // The out and err files of Verify lie beside the data folder, not in it, and don't count.
  std::map<std::string, Bytes> before;
  for (const auto& entry : fs::directory_iterator(dir_ / "data")) before[entry.path().filename()] = ReadBytes(entry.path());
  // A verify that failed early might write nothing either, so it must succeed for the comparison
  // to mean something.
  ASSERT_EQ(Verify("blokzap", dir_ / "run.bzrec").code, 0);
  std::map<std::string, Bytes> after;
  for (const auto& entry : fs::directory_iterator(dir_ / "data")) after[entry.path().filename()] = ReadBytes(entry.path());
  EXPECT_TRUE(before == after);
}

// ---- --verify --json ----------------------------------------------------------------

using Json = nlohmann::json;

// The delivered file's hash as the recordings name it.
std::string DataFileHash(const std::string& name) {
  const Bytes bytes = ReadBytes(fs::path(BLOKZAP_DATA_DIR) / name);
  char hex[17];
  // Sixteen hex digits with leading zeros, and one more char for the terminator: a hash of 0x1f
  // gives "000000000000001f".
  std::snprintf(hex, sizeof hex, "%016llx",
                static_cast<unsigned long long>(replay::Fnv64(bytes.data(), bytes.size())));
  return hex;
}

// What --json printed: exactly one line, one JSON object, parsed.
Json JsonOf(const Said& said) {
  // Empty output passes this line, as npos equals size() - 1 when the size is 0, but Json::parse
  // then throws on it.
  EXPECT_EQ(said.out.find('\n'), said.out.size() - 1) << said.out;
  return Json::parse(said.out);
}

TEST_F(VerifyCommandTest, JsonSaysTheWholeRunOfASoundRecording) {
  const Bytes record = Golden("record.bzrec");
  WriteBytes(dir_ / "run.bzrec", record);
  const Said said = Verify("blokzap", dir_ / "run.bzrec", "--json");
  ASSERT_EQ(said.code, 0) << said.err;
  EXPECT_EQ(said.err, "");
  const Json j = JsonOf(said);

  // The length as an in-process playback finds it.
  replay_support::PlayOptions in_process;
  // Plays the same recording inside the test, so that length_ms is checked against a figure
  // reached without the program's JSON.
  in_process.files = replay_support::FolderFiles();
  const replay_support::PlayedRun played = replay_support::Play("blokzap", record, in_process);
  // run_ms stands for the whole run only when the playback agreed to the end.
  ASSERT_EQ(played.end.kind, replay::PlaybackEnd::Kind::kAgreed);

  // The names are taken from the answer itself, but each hash is worked out anew from the built
  // file. An empty list would pass this loop, so the palette and the font are asked for by name
  // below.
  Json files = Json::object();
  for (const auto& [name, hash] : j.at("data_files").items()) {
    files[name] = DataFileHash(name);  // each is the file it names
    EXPECT_TRUE(fs::exists(fs::path(BLOKZAP_DATA_DIR) / name)) << name;
  }
  // The palette and the font are read by every run; the player's own files
  // (the high scores, the zones) are kept whole, not named.
  EXPECT_TRUE(files.contains("BLOKZAP.PAL") && files.contains("BLOKZAP.FNT")) << files;
  EXPECT_FALSE(files.contains("BLOKZAP.SCO") || files.contains("BOARDS.DAT")) << files;

  // Compared as a whole, so a key too many fails as well as one missing or wrong. The points stand
  // in both lists because the record belongs to game 1; place 10 is the last row of the table.
  const Json expected = {
      {"result", "verified"},
      {"exit_code", 0},
      {"program", "blokzap"},
      {"program_version", replay::Recording::Parse(record).header().program_version},
      {"data_files", files},
      {"length_ms", played.end.run_ms},
      // The headless host's clock starts at 1000000000 s; the run first read it a second on.
      {"started_at", "2001-09-09T01:46:41Z"},
      {"games", Json::array({{{"game", 1}, {"set", 3}, {"zone", 2}, {"points", 1710}, {"lines", 1},
                              {"blocks", 2}, {"ended", true}}})},
      {"records", Json::array({{{"game", 1}, {"name", "REPLAY BOT"}, {"points", 1710}, {"place", 10}}})},
      {"error", nullptr},
  };
  EXPECT_EQ(j, expected) << j.dump(1);

  // The editor's runs verify so with the editor: no games, no records.
  WriteBytes(dir_ / "run.bzrec", Golden("editor.bzrec"));
  const Said editor = Verify("blokzap-editor", dir_ / "run.bzrec", "--json");
  ASSERT_EQ(editor.code, 0) << editor.err;
  const Json e = JsonOf(editor);
  EXPECT_EQ(e.at("result"), "verified");
  EXPECT_EQ(e.at("program"), "blokzap-editor");
  EXPECT_EQ(e.at("games"), Json::array());
  EXPECT_EQ(e.at("records"), Json::array());
  EXPECT_EQ(e.at("error"), nullptr);
}

TEST_F(VerifyCommandTest, JsonSaysWhyARecordingFails) {
  const Bytes record = Golden("record.bzrec");
  const Bytes editor = Golden("editor.bzrec");
  Bytes flipped = record;
  flipped[flipped.size() / 2] ^= 0x10;
  // Keeps the file sound while its run goes another way, so the result must be "desync" rather
  // than "damaged".
  const Bytes desync = replay_support::Rewrite(record, [](replay::Record& r) {
    if (r.kind == replay::Record::Kind::kAnswer && r.call == replay::Call::kReadKey && r.value == 0x0433) {
      r.value = 0x0231;  // block set 1, not 3
    }
    return true;
  });
  // A palette of other colours in the folder the verify reads.
  auto other_palette = [this] {
    Bytes pal = ReadBytes(dir_ / "data" / "BLOKZAP.PAL");
    // One bit in the middle of the test's own copy. The file keeps its name and size, so only its
    // contents can give it away.
    pal[pal.size() / 2] ^= 1;
    WriteBytes(dir_ / "data" / "BLOKZAP.PAL", pal);
  };
  struct Case {
    const char* what;
    const char* program;
    std::optional<Bytes> file;
    std::function<void()> prepare;
    int code;
    const char* result;
    const char* kind;
    bool at;  // at_ms is a time, not null
    std::string message;  // a part of it
  };
  // An empty `prepare` means the data stay as delivered. at_ms is expected where the run had
  // begun: the cut recording, the other data files and the differing run. The files refused before
  // that have null there.
  const Case cases[] = {
      {"missing", "blokzap", std::nullopt, {}, 2, "unplayable", "missing", false,
       "No such file or directory"},
      {"a picture", "blokzap", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, {}, 2, "unplayable",
       "not_a_recording", false, "not a BLOKZAP recording"},
      {"a byte changed", "blokzap", flipped, {}, 2, "unplayable", "damaged", false,
       "damaged recording: the bytes "},
      {"cut half way", "blokzap", Bytes(record.begin(), record.begin() + record.size() / 2), {}, 2,
       "unplayable", "cut_short", true, "before the run did (it was cut short)"},
      {"the editor's, to the game", "blokzap", editor, {}, 2, "unplayable", "other_program", false,
       "a recording of blokzap-editor; play it with blokzap-editor"},
      {"other data files", "blokzap", record, other_palette, 2, "unplayable", "other_data", true,
       "this recording needs other data files: "},
      {"another run", "blokzap", desync, {}, 1, "desync", "desync", true,
       "the replay differs from the recording at 0:0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The data are laid out afresh for each case because other_palette changes them. Otherwise
    // "another run", which follows it, would meet the wrong palette and fail as other_data instead
    // of desync.
    fs::remove_all(dir_ / "data");
    fs::create_directories(dir_ / "data");
    for (const auto& entry : fs::directory_iterator(BLOKZAP_DATA_DIR)) {
      if (entry.is_regular_file()) fs::copy_file(entry.path(), dir_ / "data" / entry.path().filename());
    }
    if (c.prepare) c.prepare();
    const fs::path file = dir_ / "run.bzrec";
    fs::remove(file);
    if (c.file) WriteBytes(file, *c.file);
    const Said said = Verify(c.program, file, "--json");
    EXPECT_EQ(said.code, c.code) << said.err;
    const Json j = JsonOf(said);
    EXPECT_EQ(j.at("result"), c.result);
    EXPECT_EQ(j.at("exit_code"), c.code);
    const Json& error = j.at("error");
    ASSERT_TRUE(error.is_object()) << j.dump(1);
    EXPECT_EQ(error.at("kind"), c.kind);
    // The parser keeps a whole number of zero or more as unsigned, and null is no number, so one
    // comparison covers both kinds of case.
    EXPECT_EQ(error.at("at_ms").is_number_unsigned(), c.at) << error;
    const std::string message = error.at("message");
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    // The message is the reason alone, on one line; the standard error
    // still says it as a plain --verify does.
    EXPECT_EQ(message.find('\n'), std::string::npos);
    EXPECT_NE(said.err.find(message), std::string::npos) << said.err;
    // Every key is there whatever happened.
    for (const char* key : {"program", "program_version", "data_files", "length_ms", "started_at",
                            "games", "records"}) {
      // A value may be null, but a reader of the JSON can count on the key being there.
      EXPECT_TRUE(j.contains(key)) << key;
    }
  }
}

// A name typed with quotes, a backslash, markup and letters of the game's
// code page: the JSON carries it exactly, as UTF-8.
TEST_F(VerifyCommandTest, JsonCarriesATypedNameExactly) {
  HeadlessHost h;
  h.LoadFolder(BLOKZAP_DATA_DIR);
  // Ten rows with low scores fill the table, so the game's points must beat them to be asked for a
  // name. The test expects the new record in place 1.
  std::vector<fixture::ScoreRow> rows(10, fixture::ScoreRow{"5", "LOW", 1, 0});
  h.PutFile("BLOKZAP.SCO", fixture::ScoreFile(rows));
  h.After(1000).Key(KEY_SPACE);
  h.Keys({0x0231, KEY_ENTER});  // block set 1, zone 1
  h.After(300);
  for (int i = 0; i < 25; ++i) h.Key(KEY_DOWN);
  h.After(400).Key(KEY_ESC);
  h.After(3000).Key(KEY_SPACE);
  h.Type("<b\"\\");
  // Here the low byte is the code page character and the high byte, the scan code, is 0. 0x8E and
  // 0xE1 lie above ASCII, so they must be converted to reach the JSON as UTF-8.
  h.Keys({0x008E, 0x00E1, KEY_ENTER});  // code page 437: A with dots, sharp s
  h.After(1000).Key(KEY_SPACE).After(200).Key(KEY_ESC);
  const replay_support::RecordedRun run = replay_support::Record("blokzap", h);
  // Makes sure the scripted keys brought the run to its end before the recording is written out
  // and verified.
  ASSERT_TRUE(run.ended);
  WriteBytes(dir_ / "run.bzrec", run.bytes);

  const Said said = Verify("blokzap", dir_ / "run.bzrec", "--json");
  ASSERT_EQ(said.code, 0) << said.err;
  const Json j = JsonOf(said);
  ASSERT_EQ(j.at("records").size(), 1u) << j.dump(1);
  // Compared after parsing, so the escapes are already undone and the string is the name itself.
  // The b was typed small and is recorded as a capital.
  EXPECT_EQ(j["records"][0]["name"], "<B\"\\\u00C4\u00DF");
  EXPECT_EQ(j["records"][0]["place"], 1);
  // Checked against the game's own entry, not a fixed number, so the script may score differently
  // without breaking this test.
  EXPECT_EQ(j["records"][0]["points"], j["games"][0]["points"]);
}

TEST(JsonWriterTest, EscapesEveryStringAndNestsWithCommas) {
  EXPECT_EQ(JsonQuoted("a\"b\\c/\n\t\r\b\f\x01\x1f\x7f"), "\"a\\\"b\\\\c/\\n\\t\\r\\b\\f\\u0001\\u001f\\u007f\"");
  // UTF-8 goes through; bytes that are none become U+FFFD.
  EXPECT_EQ(JsonQuoted("\xC3\x84\xE2\x82\xAC\xF0\x9F\x98\x80"), "\"\xC3\x84\xE2\x82\xAC\xF0\x9F\x98\x80\"");
  // The literal is split because "\x8Eb" would be read as one longer hex escape. 0x8E is a
  // continuation byte with no lead, and the 0xC3 at the end a lead byte with nothing after it;
  // each becomes EF BF BD, which is U+FFFD in UTF-8.
  EXPECT_EQ(JsonQuoted("a\x8E" "b\xC3"), "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\"");
  // ED A0 80 would be a surrogate and C0 AF an overlong slash, neither of them valid UTF-8. The
  // replacement goes byte by byte: five bytes in, five U+FFFD out.
  EXPECT_EQ(JsonQuoted("\xED\xA0\x80\xC0\xAF"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
  EXPECT_EQ(Cp437ToUtf8("A\x8E\xE1\xFE\xFF"), "A\u00C4\u00DF\u25A0\u00A0");

  JsonWriter json;
  // The calls name no commas: the writer puts them between the items of an array and between the
  // members of an object, and none before the first. The empty object shows that nesting inside an
  // array counts as one item.
  json.BeginObject().Key("a").BeginArray().Number(-1).Bool(true).Null().BeginObject().EndObject();
  json.EndArray().Key("b").String("x").EndObject();
  EXPECT_TRUE(json.complete());
  EXPECT_EQ(json.text(), "{\"a\":[-1,true,null,{}],\"b\":\"x\"}");
}

}  // namespace
}  // namespace bz

#endif
