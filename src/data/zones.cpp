// BOARDS.DAT: a count word, then 10 rows of 15 cell words for every zone.
#include "data/zones.h"

#include "platform/dos.h"
#include "platform/fatal.h"

namespace bz {

ZoneTable zt;

namespace {

// The table holds 100 zones; a count outside 0..100 (a file of fewer than two
// bytes reads as -1) is brought inside it, so nothing is read or written past
// the last zone.
int16_t CountInTable(int16_t count) {
  if (count < 0) return 0;
  if (count > kMaxZones) return kMaxZones;
  return count;
}

}  // namespace

void LoadZones() {
  auto file = OpenRead(kZonesFile);
  if (!file) FatalFileError(kZonesFile, "Reading");

  zt.zone_count = CountInTable(static_cast<int16_t>(file->ReadWord()));
  // Cells are kept as read; a file that ends early reads as 0xFFFF, that is
  // empty cells for the rest of the counted zones.
  for (int z = 0; z < zt.zone_count; ++z)
    for (int r = 0; r < kZoneRows; ++r)
      for (int c = 0; c < kZoneColumns; ++c)
        zt.zones[z][r][c] = static_cast<int16_t>(file->ReadWord());
  for (int z = zt.zone_count; z < kMaxZones; ++z)
    for (int r = 0; r < kZoneRows; ++r)
      for (int c = 0; c < kZoneColumns; ++c) zt.zones[z][r][c] = -1;
  file->Close();
}

void SaveZones() {
  // The host writes a temporary file and puts it in place on Close, so a
  // failed save leaves the old BOARDS.DAT whole; the table in memory is not
  // touched either way. A save that fails ends the program, as the
  // high-score writer does.
  auto file = OpenWrite(kZonesFile);
  if (!file) FatalFileError(kZonesFile, "Writting");

  int16_t count = CountInTable(zt.zone_count);
  file->WriteWord(static_cast<uint16_t>(count));
  for (int z = 0; z < count; ++z)
    for (int r = 0; r < kZoneRows; ++r)
      for (int c = 0; c < kZoneColumns; ++c)
        file->WriteWord(static_cast<uint16_t>(zt.zones[z][r][c]));
  if (!file->Close()) FatalFileError(kZonesFile, "Writting");
}

}  // namespace bz
