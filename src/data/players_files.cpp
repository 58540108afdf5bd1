/*
 * Decides by name alone whether a file belongs to the player, by comparing it with the two names
 * the data modules read and write.
 */
#include "data/players_files.h"

#include "data/high_scores.h"
#include "data/zones.h"

namespace bz {

namespace {

// upper must hold no lower-case letters, as only name is folded.
bool SameName(std::string_view name, std::string_view upper) {
  if (name.size() != upper.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
    if (c != upper[i]) return false;
  }
  return true;
}

}  // namespace

bool IsPlayersFile(std::string_view name) {
  return SameName(name, kScoreFile) || SameName(name, kZonesFile);
}

}  // namespace bz
