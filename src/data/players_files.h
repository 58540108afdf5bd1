// The player's own files: the high scores (BLOKZAP.SCO) and the zones
// (BOARDS.DAT). Every other data file is delivered with the game and never
// written; these two are the player's and differ from player to player.
#pragma once

#include <string_view>

namespace bz {

// Whether name is one of the player's files, in any case of its letters.
bool IsPlayersFile(std::string_view name);

}  // namespace bz
