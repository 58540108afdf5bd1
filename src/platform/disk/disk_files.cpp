/*
 * Opens files in one folder of a POSIX disk, finding a name in another case when the exact one is
 * absent. Reads go straight to the file. Writes go to a temporary file beside the target, and only
 * a successful Finish renames it over the old one. A write dropped before that, by its destructor
 * or by DiscardUnfinishedWrites, leaves the target untouched. The list that the write files share
 * tells the latter which are still open.
 */
#include "platform/disk/disk_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bz {

namespace {

class DiskReadFile : public HostFile {
 public:
  explicit DiskReadFile(FILE* f) : f_(f) {}
  ~DiskReadFile() override {
    if (f_) std::fclose(f_);
  }
  size_t Read(void* buffer, size_t size) override {
    return f_ ? std::fread(buffer, 1, size, f_) : 0;
  }
  size_t Write(const void*, size_t) override { return 0; }
  bool Finish() override {
    if (!f_) return false;
    bool ok = std::fclose(f_) == 0;
    f_ = nullptr;
    return ok;
  }

 private:
  FILE* f_;
};

class DiskWriteFile;
// Holds plain pointers and owns nothing: a write file enters itself when constructed and leaves in
// Finish or Abandon.
std::vector<DiskWriteFile*>& OpenWrites() {
  static std::vector<DiskWriteFile*> writes;
  return writes;
}

class DiskWriteFile : public HostFile {
 public:
  DiskWriteFile(FILE* f, std::string temp, std::string target, mode_t mode)
      : f_(f), temp_(std::move(temp)), target_(std::move(target)), mode_(mode) {
    OpenWrites().push_back(this);
  }
  ~DiskWriteFile() override { Abandon(); }

  size_t Write(const void* buffer, size_t size) override {
    if (!f_ || failed_) return 0;
    size_t n = std::fwrite(buffer, 1, size, f_);
    // One short write spoils the whole file: later writes return 0 and Finish deletes the
    // temporary file.
    if (n != size) failed_ = true;
    return n;
  }
  size_t Read(void*, size_t) override { return 0; }

  bool Finish() override {
    if (!f_) return false;
    int fd = fileno(f_);
    // mkstemp creates the file for its owner alone, so the wanted mode is set here, before the
    // rename makes the file visible under its real name.
    bool ok = !failed_ && std::fflush(f_) == 0 && fchmod(fd, mode_) == 0 && fsync(fd) == 0;
    // fclose stands first so that the file is closed even when an earlier step failed.
    ok = std::fclose(f_) == 0 && ok;
    f_ = nullptr;
    ok = ok && std::rename(temp_.c_str(), target_.c_str()) == 0;
    if (!ok) unlink(temp_.c_str());
    Forget();
    return ok;
  }

  // The old file stays as it was; the bytes written so far are thrown away.
  void Abandon() {
    if (f_) {
      std::fclose(f_);
      f_ = nullptr;
      unlink(temp_.c_str());
    }
    Forget();
  }

 private:
  void Forget() {
    auto& w = OpenWrites();
    w.erase(std::remove(w.begin(), w.end(), this), w.end());
  }

  FILE* f_;
  std::string temp_;
  std::string target_;
  mode_t mode_;
  bool failed_ = false;
};

bool IsPlainName(const char* name) {
  for (const char* p = name; *p; ++p) {
    if (*p == '/') return false;
  }
  return *name != '\0';
}

}  // namespace

DiskFolder::DiskFolder(std::string path) : path_(path.empty() ? "." : std::move(path)) {}

// A name with a slash, or an empty one, is joined to the folder without a search for other cases.
std::string DiskFolder::Resolve(const char* name) const {
  std::string as_written = path_ + "/" + name;
  if (!IsPlainName(name)) return as_written;
  struct stat st;
  if (lstat(as_written.c_str(), &st) == 0) return as_written;

  std::vector<std::string> matches;
  if (DIR* dir = opendir(path_.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (strcasecmp(entry->d_name, name) == 0) matches.emplace_back(entry->d_name);
    }
    closedir(dir);
  }
  if (matches.empty()) return as_written;
  // readdir gives no fixed order, so the smallest name by byte value wins: DATA.DAT comes before
  // Data.dat.
  return path_ + "/" + *std::min_element(matches.begin(), matches.end());
}

std::unique_ptr<HostFile> DiskFolder::OpenRead(const char* name) const {
  std::string path = Resolve(name);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  struct stat st;
  // fopen can succeed on a directory, so the opened file itself is checked.
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(f);
    return nullptr;
  }
  return std::make_unique<DiskReadFile>(f);
}

std::unique_ptr<HostFile> DiskFolder::OpenWrite(const char* name) const {
  if (!IsPlainName(name)) return nullptr;
  std::string target = Resolve(name);

  mode_t mode;
  struct stat st;
  if (stat(target.c_str(), &st) == 0) {
    // A write-protected file stays as it is, as a read-only file did on DOS
    // (also for a user whom the system would let write it).
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0) {
      return nullptr;
    }
    mode = st.st_mode & 07777;
  } else {
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives a
    // new file mode 0644.
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }

  std::string base = target.substr(target.rfind('/') + 1);
  // The same folder keeps the rename within one file system. mkstemp fills in the X's in place.
  std::string temp = path_ + "/." + base + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    close(fd);
    unlink(temp.c_str());
    return nullptr;
  }
  return std::make_unique<DiskWriteFile>(f, std::move(temp), std::move(target), mode);
}

// Each Abandon takes its entry off the list, which ends the loop. The objects stay with their
// owners, and their Finish then returns false.
void DiscardUnfinishedWrites() {
  while (!OpenWrites().empty()) OpenWrites().back()->Abandon();
}

}  // namespace bz
