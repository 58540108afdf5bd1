// What the zone editor's two source files share and nobody else needs.
#pragma once

#include <cstdint>

namespace bz {

// The number of zones the table holds, kept inside the table's 100 zones.
int16_t ZonesInTable();
// Whether edit_zone names a zone of the table.
bool EditZoneInTable();
// The sprite a cell value is shown with: negatives as empty, values above
// 14 (only a hand-made file has them) as the last sprite.
int16_t ShownValue(int16_t value);

// Work-grid cell (row r, column c) is board cell (c + 6, r + 10).
constexpr int16_t kGridColumn0 = 6;
constexpr int16_t kGridRow0 = 10;

}  // namespace bz
