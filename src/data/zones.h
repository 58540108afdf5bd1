// src/data/ -- the data files the game keeps: the zone table (BOARDS.DAT,
// zones.h) and the high-score table (BLOKZAP.SCO, high_scores.h), their
// formats and nothing that draws. May use only the seam (platform/).
//
// The zone table and its file, BOARDS.DAT.
#pragma once

#include <cstdint>

namespace bz {

inline constexpr char kZonesFile[] = "BOARDS.DAT";
constexpr int kMaxZones = 100;
constexpr int kZoneRows = 10;
constexpr int kZoneColumns = 15;

// The zones part of the data subsystem, written by LoadZones and the zone editor.
struct ZoneTable {
  int16_t zones[kMaxZones][kZoneRows][kZoneColumns] = {};
  int16_t zone_count = 0;
};

extern ZoneTable zt;

void LoadZones();
void SaveZones();

}  // namespace bz
