// The whole-program fuzz targets' own parts: the input stream, the
// hand-made seeds, and the checks, which must catch a broken state.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "program_seeds.h"
#include "program_targets.h"

namespace {

using bz::fuzz::InputStream;
using bz::fuzz::StreamEvent;
using bz::fuzz::StreamWriter;

// Decodes a byte stream into its events by calling Next until it returns false. Bytes of an event
// that is cut short give no event, so a test sees the loss as a smaller count.
std::vector<StreamEvent> Events(const std::vector<uint8_t>& bytes) {
  InputStream in(bytes.data(), bytes.size());
  std::vector<StreamEvent> events;
  StreamEvent e;
  while (in.Next(e)) events.push_back(e);
  return events;
}

TEST(InputStream, ReadsBackWhatTheWriterWrites) {
  // Every screen pixel, for a move and for a click of either button.
  for (int x = 0; x < 320; ++x) {
    // Rows go in steps of 7, from 0 to 196, while the click takes the mirrored row 199 - y, from
    // 199 down to 3. Both the top and the bottom edge of the screen are met this way, in each of
    // the 320 columns.
    for (int y = 0; y < 200; y += 7) {
      StreamWriter w;
      w.MoveTo(x, y).Click(x, 199 - y, 1);
      const std::vector<StreamEvent> e = Events(w.bytes());
      // Stops the test on a wrong count, since the lines below index e[0] and e[1].
      ASSERT_EQ(e.size(), 2u);
      ASSERT_EQ(e[0].kind, StreamEvent::Kind::Move);
      ASSERT_EQ(e[1].kind, StreamEvent::Kind::Click);
      ASSERT_EQ(e[1].button, 1);
      ASSERT_EQ(std::vector<int>({e[0].x, e[0].y, e[1].x, e[1].y}), std::vector<int>({x, y, x, 199 - y}));
    }
  }
  // Pauses of any length add up to it; keys of the table take one byte,
  // other words three, characters two.
  for (uint32_t ms : {1u, 3u, 255u, 256u, 1000u, 4097u, 16384u, 70001u}) {
    StreamWriter w;
    w.Wait(ms);
    uint32_t sum = 0;
    // An event that is no pause adds 1000000, more than the longest wait tried (70001), so a stray
    // event can't hide in a sum that comes out right.
    for (const StreamEvent& e : Events(w.bytes())) sum += e.kind == StreamEvent::Kind::Pause ? e.ms : 1000000;
    EXPECT_EQ(sum, ms);
  }
  StreamWriter w;
  w.Keys({bz::KEY_LEFT, 0x0000, 0x1234}).Type("%").Press(0).Release(0);
  // By event: KEY_LEFT 1, 0x0000 1, 0x1234 3, "%" 2, the press 1 and the release 1, 9 bytes in
  // all.
  EXPECT_EQ(w.bytes().size(), 1u + 1u + 3u + 2u + 1u + 1u);
  const std::vector<StreamEvent> e = Events(w.bytes());
  ASSERT_EQ(e.size(), 6u);
  // Type turns "%" into a key word like those of Keys: 0x25 in the low byte is its ASCII code,
  // 0x06 in the high byte the scan code of its key.
  EXPECT_EQ(std::vector<uint16_t>({e[0].word, e[1].word, e[2].word, e[3].word}),
            std::vector<uint16_t>({bz::KEY_LEFT, 0x0000, 0x1234, 0x0625}));
  EXPECT_EQ(e[4].kind, StreamEvent::Kind::Press);
  EXPECT_EQ(e[5].kind, StreamEvent::Kind::Release);
  // An event cut short ends the stream.
  EXPECT_TRUE(Events({0x41, 0x00}).empty());
  EXPECT_EQ(Events({0x05, 0xC3}).size(), 1u);
}

// A target name other than "game_fuzz" runs as the editor, so a target for a third program needs
// its own branch here.
bz::fuzz::Program ProgramOf(const std::string& target) {
  return target == "game_fuzz" ? bz::fuzz::Program::Game : bz::fuzz::Program::Editor;
}

// Compares byte for byte, so a change to a seed in ProgramSeeds fails here until the files are
// written again. The loop goes over the list, not the folder: a file that no seed names isn't
// looked at.
TEST(ProgramSeeds, TheFilesAreTheWrittenStreams) {
  for (const bz::fuzz::ProgramSeed& seed : bz::fuzz::ProgramSeeds()) {
    SCOPED_TRACE(seed.target + "/" + seed.name);
    std::ifstream in(std::filesystem::path(BLOKZAP_SOURCE_DIR) / "fuzz" / "seeds" / seed.target / seed.name,
                     std::ios::binary);
    ASSERT_TRUE(in.good()) << "write the seeds with blokzap-program-seeds fuzz/seeds";
    // The extra parentheses around the first argument keep this from being read as the declaration
    // of a function.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, seed.bytes);
  }
}

// Runs each seed through its whole program. The figures in seed.least are lower bounds, hence
// EXPECT_GE: a seed may reach more than it promises, but not less, and its run must end without a
// fault.
TEST(ProgramSeeds, EachReachesWhatItsNameSays) {
  for (const bz::fuzz::ProgramSeed& seed : bz::fuzz::ProgramSeeds()) {
    SCOPED_TRACE(seed.target + "/" + seed.name);
    const bz::fuzz::ProgramRun run = bz::fuzz::RunProgram(ProgramOf(seed.target), seed.bytes.data(), seed.bytes.size());
    EXPECT_EQ(run.outcome.fault, "");
    const bz::fuzz::RunStats& got = run.stats;
    const bz::fuzz::RunStats& least = seed.least;
    EXPECT_GE(got.starts, least.starts);
    EXPECT_GE(got.games, least.games);
    EXPECT_GE(got.games_over, least.games_over);
    EXPECT_GE(got.most_lines, least.most_lines);
    EXPECT_GE(got.zones_completed, least.zones_completed);
    EXPECT_GE(got.records, least.records);
    EXPECT_GE(got.zone_saves, least.zone_saves);
  }
}

// Runs a seed with the state broken once, when `when` first holds.
std::string FaultWhenBroken(const std::string& seed_name, std::function<bool()> when, std::function<void()> do_harm) {
  for (const bz::fuzz::ProgramSeed& seed : bz::fuzz::ProgramSeeds()) {
    if (seed.name != seed_name) continue;
    // Stays set after the first harm. `when` may go on holding at later calls, and a second harm
    // could undo the first, as a second swap of two rows would.
    bool done = false;
    auto tamper = [&] {
      if (!done && when()) {
        done = true;
        do_harm();
      }
    };
    const bz::fuzz::ProgramRun run =
        bz::fuzz::RunProgram(ProgramOf(seed.target), seed.bytes.data(), seed.bytes.size(), tamper);
    // Tells a seed that never reached the wanted state apart from checks that missed the damage,
    // which would give an empty fault.
    return done ? run.outcome.fault : "the state was never broken";
  }
  return "no seed " + seed_name;
}

TEST(ProgramChecks, CatchABrokenState) {
  using namespace bz;
  // Both names must match a seed in ProgramSeeds, or FaultWhenBroken answers "no seed" and the
  // cases using it fail.
  const std::string game = "zone-1-completed-then-a-record-named-zap-tester";
  const std::string editor = "new-zone-with-blocks-added-and-saved";
  // In play with the second piece falling.
  auto second_piece = [] { return flow.game_over == 0 && field.blocks >= 2 && field.board[0][0] == 1; };
  // Searches the well from the top row down, columns 1 to 15. Column 0 is wall, so the pair (0, 0)
  // can't be mistaken for a cell found.
  auto first_empty_cell = [] {
    for (int r = 0; r < 20; ++r)
      for (int c = 1; c <= 15; ++c)
        if (field.board[c][r] == CELL_EMPTY) return std::make_pair(c, r);
    return std::make_pair(0, 0);
  };
  // Points into the board at the first filled cell of the 4 by 4 piece, whose first index counts
  // columns and second rows. It is null when the piece has no cell, which the case's `when` rules
  // out before the harm writes through it.
  auto first_piece_cell = []() -> int16_t* {
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        if (field.piece[i][j]) return &field.board[flow.col + i][flow.row + j];
    return nullptr;
  };
  struct Case {
    std::string seed;
    std::function<bool()> when;
    std::function<void()> harm;
    std::string fault;  // a part of the fault reported
  };
  // Some faults show the state at the break: ++field.blocks reports 3 pieces because second_piece
  // first holds at 2, and lines += 5 reports 6 because one line was already counted. The editor's
  // screen case flips a bit at row 12 + 90 = 102, column 54 + 4 = 58, so that pixel is sure to
  // change.
  const std::vector<Case> cases = {
      {game, second_piece, [] { field.board[0][5] = 0; }, "wall or floor cell (0, 5) holds 0"},
      {game, second_piece, [] { field.board[3][2] = 15; }, "well cell (3, 2) holds 15"},
      {game, second_piece, [] { field.board[20][3] = -1; }, "board cell past the well (20, 3)"},
      {game, second_piece, [] { field.board[1][0] = CELL_TARGET; }, "2 targets in the well"},
      {game, second_piece, [] { field.score -= 50; }, "the score went down"},
      {game, second_piece, [] { ++field.blocks; }, "after 3 pieces"},
      {game, second_piece, [] { field.lines += 5, field.score += 500; }, "after 6 lines"},
      {game, second_piece, [] { flow.col = -4; }, "outside the well"},
      {game, second_piece, [] { std::swap(hs.high_scores[0], hs.high_scores[1]); }, "scores above the row before it"},
      {game, second_piece,
       [&] {
         // Paints one pixel of a cell the board holds as empty, leaving the board alone, so that
         // screen and state disagree. The screen has 320 bytes to a row, hence the row times 320
         // plus the column.
         auto [c, r] = first_empty_cell();
         Vga()[CellY(static_cast<int16_t>(r)) * 320 + CellX(static_cast<int16_t>(c)) + 4] = 7;
       },
       "is not black on the screen"},
      {game, [&] { return second_piece() && first_piece_cell() != nullptr && *first_piece_cell() == flow.piece_kind; },
       [&] { *first_piece_cell() = CELL_EMPTY; }, "not its kind"},
      {game, [] { return std::strcmp(hs.high_scores[9].name, "ZAP TESTER") == 0; },
       [] { hs.high_scores[0].name[0] = 'Q'; }, "BLOKZAP.SCO does not hold the table the game saved"},
      {editor, [] { return ed.zones_modified != 0; },
       [] { ed.work_grid[0][0] = ed.work_grid[0][0] == 3 ? 4 : 3; }, "the editor drew"},
      {editor, [] { return ed.zones_modified != 0; }, [] { Vga()[(12 + 9 * 10) * 320 + 9 * 6 + 4] ^= 1; },
       "work grid cell (0, 0) is drawn otherwise"},
      {editor, [] { return ed.zones_modified != 0 && ed.edit_zone != 0; }, [] { zt.zones[0][0][0] = 20; },
       "BOARDS.DAT saved with a cell of 20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // A part of the fault is enough to pass. The second call runs only when the expectation fails,
    // to show the fault that came instead.
    EXPECT_NE(FaultWhenBroken(c.seed, c.when, c.harm).find(c.fault), std::string::npos)
        << FaultWhenBroken(c.seed, c.when, c.harm);
  }
}

}  // namespace
