// ASCII pictures of the board, so a failing board test shows the well.
//
// One line per row, one character per column 0..board_columns - 1 (17):
//   '#'  a wall or floor cell (column 0, the last column, row 20) that is
//        occupied
//   '.'  an empty cell (-1; other negative values show as ',')
//   '0'..'9', 'a'..'e'  a block of that value
//   'T'  the target (100); any other value shows as '?'
// BoardFromAscii reads the same characters back into the board ('#' = 1).
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include "game/field.h"

namespace bz {

inline int BoardAsciiColumns() {
  int columns = field.board_columns;
  return columns > 0 && columns <= kBoardStorageColumns ? columns : 17;
}

inline char CellAscii(int col, int row) {
  int16_t v = field.board[col][row];
  bool border = col == 0 || col == BoardAsciiColumns() - 1 || row == 20;
  if (border && v >= 0) return '#';
  if (v == CELL_EMPTY) return '.';
  if (v < 0) return ',';
  if (v <= 9) return static_cast<char>('0' + v);
  if (v <= 14) return static_cast<char>('a' + v - 10);
  if (v == CELL_TARGET) return 'T';
  return '?';
}

// Rows first_row..last_row, each ended by a newline.
inline std::string BoardAscii(int first_row = 0, int last_row = 20) {
  std::string out;
  for (int row = first_row; row <= last_row; ++row) {
    for (int col = 0; col < BoardAsciiColumns(); ++col) out += CellAscii(col, row);
    out += '\n';
  }
  return out;
}

// Writes a picture into the board (no drawing), its first line at
// first_row. Blank lines and leading blanks are skipped, so a raw string
// can be indented in the test.
inline void BoardFromAscii(const std::string& picture, int first_row = 0) {
  std::istringstream in(picture);
  std::string line;
  int row = first_row;
  while (std::getline(in, line)) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    line = line.substr(start);
    for (int col = 0; col < static_cast<int>(line.size()) && col < kBoardStorageColumns; ++col) {
      char ch = line[col];
      int16_t v = CELL_EMPTY;
      if (ch == '#') v = 1;
      else if (ch >= '0' && ch <= '9') v = static_cast<int16_t>(ch - '0');
      else if (ch >= 'a' && ch <= 'e') v = static_cast<int16_t>(ch - 'a' + 10);
      else if (ch == 'T') v = CELL_TARGET;
      if (row >= 0 && row < kBoardStorageRows) field.board[col][row] = v;
    }
    ++row;
  }
}

// The well as a game has it after SetupZone of an empty zone: walls, floor,
// all empty (the floor's last cell, which the game never sets, is occupied
// as it is from the program's start).
inline void EmptyWell() {
  for (auto& column : field.board)
    for (auto& cell : column) cell = CELL_EMPTY;
  int last = BoardAsciiColumns() - 1;
  for (int row = 0; row < 20; ++row) field.board[0][row] = field.board[last][row] = 1;
  for (int col = 0; col <= last; ++col) field.board[col][20] = 1;
}

}  // namespace bz
