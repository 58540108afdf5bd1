/*
 * Finds the player's folder, creates it and copies the delivered files into it. PrepareDataFolder
 * lists the delivered folder, makes the target through MakeFolders, then compares and writes file
 * by file. Trouble with a folder stops the work and returns false, while trouble with a single
 * file adds a warning and the loop goes on.
 */
#include "desktop/data_folder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "data/players_files.h"
#include "host/disk/disk_files.h"

namespace bz {

namespace {

// The whole file, or nothing when it cannot be read.
bool ReadAll(HostFile* file, std::string* bytes) {
  if (!file) return false;
  char buffer[8192];
  size_t n;
  while ((n = file->Read(buffer, sizeof buffer)) > 0) bytes->append(buffer, n);
  // A false result can leave part of the file in bytes, so callers must look at the result first.
  return file->Finish();
}

}  // namespace

std::string UserDataFolder() {
  const char* home = std::getenv("BLOKZAP_HOME");
  // An empty value counts as unset, and a relative one is taken as it is; the other two variables
  // must start with a slash.
  if (home && home[0]) return home;
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return std::string(data) + "/blokzap";
  const char* user = std::getenv("HOME");
  if (user && user[0] == '/') return std::string(user) + "/.local/share/blokzap";
  return "";
}

bool MakeFolders(const std::string& path, std::string* error) {
  // Starting at 1 skips a leading slash. For "/a/b" the parts are "/a" and then, once find gives
  // npos, the whole path, which ends the loop.
  for (size_t at = 1; at != std::string::npos && at <= path.size();) {
    at = path.find('/', at);
    const std::string part = path.substr(0, at);
    struct stat st;
    if (mkdir(part.c_str(), 0777) != 0 && (errno != EEXIST || stat(part.c_str(), &st) != 0 ||
                                            !S_ISDIR(st.st_mode))) {
      *error = part + ": " + (errno == EEXIST ? "not a folder" : std::strerror(errno));
      return false;
    }
    if (at != std::string::npos) ++at;
  }
  return true;
}

bool PrepareDataFolder(const std::string& delivered, const std::string& folder,
                       std::vector<std::string>* warnings, std::string* error) {
  std::vector<std::string> names;
  DIR* dir = opendir(delivered.c_str());
  if (!dir) {
    *error = "the game's data files cannot be read: " + delivered + ": " + std::strerror(errno);
    return false;
  }
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  }
  closedir(dir);
  // readdir promises no order; sorting keeps the order of copies and warnings steady.
  std::sort(names.begin(), names.end());
  if (names.empty()) {
    *error = "the game's data files are missing from " + delivered;
    return false;
  }
  if (!MakeFolders(folder, error)) {
    *error = "the data folder cannot be made: " + *error;
    return false;
  }

  const DiskFolder source(delivered), target(folder);
  for (const std::string& name : names) {
    std::string bytes;
    std::unique_ptr<HostFile> in = source.OpenRead(name.c_str());
    if (!in) continue;  // not a plain file
    if (!ReadAll(in.get(), &bytes)) {
      warnings->push_back(delivered + "/" + name + " cannot be read");
      continue;
    }
    struct stat st;
    const std::string there = target.Resolve(name.c_str());
    // lstat does not follow links, which is why a link with a missing target still counts as
    // present.
    if (IsPlayersFile(name) && lstat(there.c_str(), &st) == 0) continue;  // the player's own
    std::string old;
    // A missing file or a failed read counts as different, so the file is written again.
    if (ReadAll(target.OpenRead(name.c_str()).get(), &old) && old == bytes) continue;
    std::unique_ptr<HostFile> out = target.OpenWrite(name.c_str());
    if (!out || out->Write(bytes.data(), bytes.size()) != bytes.size() || !out->Finish()) {
      warnings->push_back(there + " cannot be written");
    }
  }
  return true;
}

}  // namespace bz
