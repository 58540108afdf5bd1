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
#pragma once

#include <memory>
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

  // The path a DOS name stands for: the file of that name if there is one,
  // else the one whose name differs only in case (the first in name order
  // when several do), else the name as written.
  std::string Resolve(const char* name) const;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Removes the temporary files of every write still under way; for a program
// that ends while one is open (the write is then abandoned, the old file
// stays as it was).
void DiscardUnfinishedWrites();

}  // namespace bz
