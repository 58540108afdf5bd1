// The player's data folder: where the installed game is started, with the
// delivered data files brought there and the player's own files (the high
// scores and the zones) never replaced.
#pragma once

#include <string>
#include <vector>

namespace bz {

// $BLOKZAP_HOME when set, else $XDG_DATA_HOME/blokzap (when absolute), else
// ~/.local/share/blokzap; empty when none of these is known.
std::string UserDataFolder();

// Makes path and the folders above it that are missing; false, with the
// reason in error, when one cannot be made.
bool MakeFolders(const std::string& path, std::string* error);

// Makes the folder when missing and brings every data file of delivered
// into it (written whole, and only when it differs), except a player's file
// that is already there in any case of its name, also as a link (even one
// whose target is missing). Files that cannot be brought are named in
// warnings; false, with the reason in error, when the folder cannot be made
// or the delivered files cannot be read.
bool PrepareDataFolder(const std::string& delivered, const std::string& folder,
                       std::vector<std::string>* warnings, std::string* error);

}  // namespace bz
