// A game screen ready for the play field: the well where the game has it
// (17 columns, column 0 at x 148) and nine sets of 9 x 9 block sprites made
// here, each sprite one flat colour, so the screen tells which sprite of
// which set a cell shows.
#pragma once

#include <cstdint>
#include <string>

#include "game/board.h"
#include "support/board_ascii.h"
#include "support/fixture.h"
#include "support/fixture_files.h"
#include "text/font.h"

namespace bz {

class FieldTest : public GameTest {
 protected:
  // The colour of sprite i of set n: 20..154, never 0.
  static uint8_t SpriteColour(int set, int sprite) { return static_cast<uint8_t>(20 + set * 15 + sprite); }

  void SetUp() override {
    GameTest::SetUp();
    field.board_columns = 17;
    field.board_left = 148;
    for (int set = 0; set < 9; ++set)
      for (int sprite = 0; sprite < 15; ++sprite) {
        for (auto& px : sprites_[set][sprite]) px = SpriteColour(set, sprite);
        gfx.blockpic[set][sprite] = Picture{sprites_[set][sprite], 81};
      }
  }

  // The readable fixture font (fixture_files.h), loaded as the start-up
  // loads the game's, so fixture::TextAt can read the screen's texts.
  void UseFixtureFont() {
    h.PutFile("BLOKZAP.FNT", fixture::FontFile());
    LoadFont("BLOKZAP.FNT", txt.font);
    SetFont(txt.font);
    txt.base_colour = 56;
  }

  // What the screen shows at board cell (col, row), by its top-left pixel:
  // '.' black, the sprite's hex digit ('0'..'e') for a block sprite of any
  // set, '?' otherwise.
  char ScreenCell(int col, int row) const {
    uint8_t p = h.Pixel(148 + 9 * col, 12 + 9 * row);
    if (p == 0) return '.';
    if (p < 20 || p > 154) return '?';
    int sprite = (p - 20) % 15;
    return static_cast<char>(sprite < 10 ? '0' + sprite : 'a' + sprite - 10);
  }
  // The sprite set the cell was drawn with, or -1 when it shows no sprite.
  int SetAt(int col, int row) const {
    uint8_t p = h.Pixel(148 + 9 * col, 12 + 9 * row);
    return p < 20 || p > 154 ? -1 : (p - 20) / 15;
  }
  // Columns 1..15 of rows first_row..last_row as the screen shows them.
  std::string ScreenAscii(int first_row, int last_row) const {
    std::string out;
    for (int row = first_row; row <= last_row; ++row) {
      for (int col = 1; col <= 15; ++col) out += ScreenCell(col, row);
      out += '\n';
    }
    return out;
  }
  // The inside of the well (columns 1..15) of the board, same format.
  static std::string WellAscii(int first_row, int last_row) {
    std::string out;
    for (int row = first_row; row <= last_row; ++row) {
      for (int col = 1; col <= 15; ++col) out += CellAscii(col, row);
      out += '\n';
    }
    return out;
  }

  uint8_t sprites_[9][15][81] = {};
};

}  // namespace bz
