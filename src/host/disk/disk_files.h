// src/host/disk/ -- real files for the hosts that have a disk. May use only
// the seam (platform/).
//
// Real files for the hosts that run on a disk: the game's DOS names are
// looked up in one folder (the current one for the game), as written first
// and then without regard to case, and files are written whole or not at
// all: the bytes go to a temporary file beside the old one, which replaces
// it only when every write has succeeded.
//
// A name that is a symbolic link (a player's scores kept in a synced
// folder) is written through: the link's target is replaced, from a
// temporary file in the target's folder, and the link stays. A file that may
// be written in a folder that takes no new file is rewritten in place, at
// Finish, and synced.
//
// A save survives a crash or a power cut at any moment: the temporary file
// ".NAME.XXXXXX" (six letters and digits) is synced before it replaces NAME,
// and the folder is synced after, so that the new name is kept too. A
// folder that refuses to be synced (some file systems do) costs nothing but
// that: the save has succeeded, as far as anyone can read it.
//
// A crash in the middle leaves the temporary file behind. The temporary file
// is locked while its save is under way (an advisory lock, which ends with
// the process however it ends), and the next save of NAME removes those of
// NAME that nobody holds: so nothing grows, and nothing that another running
// instance is writing is touched.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace bz {

class DiskFolder {
 public:
  explicit DiskFolder(std::string path = ".");

  // nullptr when the file is missing or is no regular file.
  std::unique_ptr<HostFile> OpenRead(const char* name) const;
  // nullptr when the file cannot be created (or is there but write-protected).
  // The old file is replaced (or rewritten) by Finish only.
  std::unique_ptr<HostFile> OpenWrite(const char* name) const;

  // Removes what saves of name cut short left beside the file it stands for
  // (for a program's start, as its next save would).
  void RemoveLeftoversOf(const char* name) const;

  // The path a DOS name stands for: the file of that name if there is one,
  // else the one whose name differs only in case (the first in name order
  // when several do), else the name as written.
  std::string Resolve(const char* name) const;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The name a temporary file of a save was made for (".NAME.XXXXXX" gives
// NAME); nullopt for any other name.
std::optional<std::string> LeftoverOf(const std::string& entry);

// Removes from folder the temporary files of saves cut short whose names
// ours() accepts: regular files of this user that no save holds. For files
// that are new each time (screenshots), whose next save has another name.
void RemoveLeftovers(const std::string& folder,
                     const std::function<bool(const std::string& name)>& ours);

// Removes the temporary files of every write still under way; for a program
// that ends while one is open (the write is then abandoned, the old file
// stays as it was).
void DiscardUnfinishedWrites();

}  // namespace bz
