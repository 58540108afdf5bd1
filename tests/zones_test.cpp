// BOARDS.DAT: reading the zone table, writing it back, and the files that
// do not hold what they announce.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "data/zones.h"
#include "program/reset.h"
#include "support/fixture.h"

namespace bz {
namespace {

using Bytes = std::vector<uint8_t>;

void Word(Bytes& out, int v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// The cell a test zone file holds at (zone, row, column): every value of
// -1..14 occurs, and cells differ from zone to zone.
int16_t Cell(int z, int r, int c) { return static_cast<int16_t>((z * 7 + r * 3 + c + 1) % 16 - 1); }

// A count word, then `cells` cells of the pattern above.
Bytes ZoneFile(int count, int cells) {
  Bytes out;
  Word(out, count);
  for (int k = 0; k < cells; ++k) Word(out, Cell(k / 150, k / 15 % 10, k % 15));
  return out;
}

bool ZoneEmpty(int z) {
  for (int r = 0; r < kZoneRows; ++r)
    for (int c = 0; c < kZoneColumns; ++c)
      if (zt.zones[z][r][c] != -1) return false;
  return true;
}

// How many cells from the start of the table hold the pattern.
int CellsAsWritten() {
  for (int k = 0; k < kMaxZones * 150; ++k)
    if (zt.zones[k / 150][k / 15 % 10][k % 15] != Cell(k / 150, k / 15 % 10, k % 15)) return k;
  return kMaxZones * 150;
}

class ZonesTest : public GameTest {};

struct LoadCase {
  const char* what;
  Bytes file;
  int16_t zone_count;
  int cells_kept;  // cells read from the file, counted from zone 0
};

TEST_F(ZonesTest, LoadKeepsWhatTheFileHoldsAndEmptiesTheRest) {
  Bytes one_byte = {3};
  Bytes minus_five;
  Word(minus_five, -5);
  const LoadCase cases[] = {
      {"only the count 0", ZoneFile(0, 0), 0, 0},
      {"five whole zones", ZoneFile(5, 750), 5, 750},
      {"count 3, two zones in the file", ZoneFile(3, 300), 3, 300},
      {"ends halfway through zone 1", ZoneFile(2, 150 + 70), 2, 220},
      {"count 100, all there", ZoneFile(100, 15000), 100, 15000},
      {"count 101: only the table's 100 are read", ZoneFile(101, 15150), 100, 15000},
      {"count 0x7fff, one zone in the file", ZoneFile(0x7FFF, 150), 100, 150},
      {"negative count", minus_five, 0, 0},
      {"empty file (count reads as -1)", Bytes{}, 0, 0},
      {"one byte", one_byte, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetAllState();
    // A table with blocks everywhere, so every zone the load does not fill
    // must be emptied by it.
    for (auto& zone : zt.zones)
      for (auto& row : zone)
        for (auto& cell : row) cell = 7;
    h.PutFile("BOARDS.DAT", c.file);
    LoadZones();
    EXPECT_EQ(zt.zone_count, c.zone_count);
    EXPECT_EQ(CellsAsWritten(), c.cells_kept);
    // Everything after the cells read is empty: the counted zones missing
    // from the file and every zone above the count.
    for (int k = c.cells_kept; k < kMaxZones * 150; ++k) {
      if (zt.zones[k / 150][k / 15 % 10][k % 15] != -1) {
        ADD_FAILURE() << "cell " << k << " not empty";
        break;
      }
    }
  }
}

TEST_F(ZonesTest, ValuesOutsideTheSpritesAreKeptAsRead) {
  Bytes f;
  Word(f, 1);
  const int16_t odd[] = {100, 15, -7, 32767, -32768};
  for (int k = 0; k < 150; ++k) Word(f, k < 5 ? odd[k] : -1);
  h.PutFile("BOARDS.DAT", f);
  LoadZones();
  for (int k = 0; k < 5; ++k) EXPECT_EQ(zt.zones[0][0][k], odd[k]);
}

TEST_F(ZonesTest, AMissingFileIsFatal) {
  try {
    LoadZones();
    FAIL() << "LoadZones returned";
  } catch (const ExitCalled& e) {
    EXPECT_EQ(e.code, 1);
  }
  EXPECT_TRUE(h.text_mode);
  EXPECT_EQ(h.stdout_text, "FILE OPERATION ERROR\nReading file BOARDS.DAT\nProgram aborted");
}

TEST_F(ZonesTest, SaveWritesTheCountedZonesAndLoadGivesThemBack) {
  zt.zone_count = 5;
  for (int z = 0; z < 7; ++z)  // zones 5 and 6 hold blocks too
    for (int r = 0; r < kZoneRows; ++r)
      for (int c = 0; c < kZoneColumns; ++c) zt.zones[z][r][c] = Cell(z, r, c);
  zt.zones[1][2][3] = 100;  // a hand-made value survives the round trip
  SaveZones();

  // The file is the count and the five zones' cells, nothing of zones 5, 6.
  Bytes expected = ZoneFile(5, 750);
  expected[2 + 300 + 60 + 6] = 100;  // zone 1, row 2, column 3
  expected[2 + 300 + 60 + 6 + 1] = 0;
  EXPECT_EQ(h.files["BOARDS.DAT"].size(), 1502u);
  EXPECT_EQ(h.files["BOARDS.DAT"], expected);

  ResetAllState();
  LoadZones();
  EXPECT_EQ(zt.zone_count, 5);
  EXPECT_EQ(zt.zones[1][2][3], 100);
  zt.zones[1][2][3] = Cell(1, 2, 3);
  EXPECT_EQ(CellsAsWritten(), 750);
  EXPECT_TRUE(ZoneEmpty(5));
  EXPECT_TRUE(ZoneEmpty(6));
}

TEST_F(ZonesTest, SaveNeverWritesMoreThanTheTable) {
  for (int16_t count : {int16_t{150}, int16_t{-3}}) {
    SCOPED_TRACE(count);
    zt.zone_count = count;
    SaveZones();
    const Bytes& f = h.files["BOARDS.DAT"];
    int written = count < 0 ? 0 : 100;
    EXPECT_EQ(f.size(), 2u + 300u * written);
    EXPECT_EQ(f[0] | f[1] << 8, written);
  }
}

TEST_F(ZonesTest, ASaveThatFailsIsFatalAndKeepsTheOldFileAndTheTable) {
  const Bytes old = ZoneFile(2, 300);
  struct {
    const char* what;
    bool fail_open;
    bool fail_finish;
  } cases[] = {{"cannot be created", true, false}, {"cannot be completed", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    h.PutFile("BOARDS.DAT", old);
    h.stdout_text.clear();
    h.fail_open_write = c.fail_open;
    h.fail_finish = c.fail_finish;
    zt.zone_count = 1;
    zt.zones[0][0][0] = 9;
    try {
      SaveZones();
      ADD_FAILURE() << "SaveZones returned";
    } catch (const ExitCalled& e) {
      EXPECT_EQ(e.code, 1);
    }
    EXPECT_EQ(h.stdout_text, "FILE OPERATION ERROR\nWritting file BOARDS.DAT\nProgram aborted");
    EXPECT_EQ(h.files["BOARDS.DAT"], old);
    EXPECT_EQ(zt.zone_count, 1);
    EXPECT_EQ(zt.zones[0][0][0], 9);
  }
}

}  // namespace
}  // namespace bz
