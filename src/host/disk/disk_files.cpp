#include "host/disk/disk_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/disk/fault_point.h"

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

// A write under way: abandoned when the program ends before it is finished.
class PendingWrite : public HostFile {
 public:
  PendingWrite() { Pending().push_back(this); }
  ~PendingWrite() override { Forget(); }
  size_t Read(void*, size_t) override { return 0; }
  // The old file stays as it was; the bytes written so far are thrown away.
  virtual void Abandon() = 0;

  static std::vector<PendingWrite*>& Pending() {
    static std::vector<PendingWrite*> writes;
    return writes;
  }

 protected:
  void Forget() {
    auto& w = Pending();
    w.erase(std::remove(w.begin(), w.end(), this), w.end());
  }
};

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Syncs a folder, so that a rename in it survives a power cut. Some file
// systems refuse to: the renamed file is in place all the same.
void SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// A new temporary file beside the target (path holds its pattern), locked
// for as long as its save is under way, so that another instance clearing
// leftovers passes over it. Locks are advisory and some file systems have
// none: the save goes on without. -1 when no file can be made (errno
// EAGAIN when each one made was taken away at once).
int MakeLockedTemp(std::string* path) {
  const std::string pattern = *path;
  for (int attempt = 0; attempt < 5; ++attempt) {
    *path = pattern;
    int fd = mkstemp(path->data());
    if (fd < 0) return -1;
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // Another instance may have taken it for a leftover in the moment
    // before the lock: then the name is gone and a new one is made.
    struct stat made, named;
    if (fstat(fd, &made) == 0 && lstat(path->c_str(), &named) == 0 && SameFile(made, named)) {
      return fd;
    }
    close(fd);
  }
  errno = EAGAIN;
  return -1;
}

// The bytes go to a temporary file in the target's folder, which is renamed
// over the target when every write has succeeded, and the folder is synced.
// The temporary file stays locked (through a second descriptor, which
// outlives the stream) until it is renamed or removed.
class DiskWriteFile : public PendingWrite {
 public:
  DiskWriteFile(FILE* f, std::string temp, std::string target, std::string name, mode_t mode)
      : f_(f),
        lock_(dup(fileno(f))),
        temp_(std::move(temp)),
        target_(std::move(target)),
        name_(std::move(name)),
        mode_(mode) {}
  ~DiskWriteFile() override { Abandon(); }

  size_t Write(const void* buffer, size_t size) override {
    if (!f_ || failed_) return 0;
    size_t n = std::fwrite(buffer, 1, size, f_);
    if (n != size) failed_ = true;
    AfterSaveStep(SaveStep::kWrite, name_.c_str());
    return n;
  }

  bool Finish() override {
    if (!f_) return false;
    int fd = fileno(f_);
    bool ok = !failed_ && std::fflush(f_) == 0 && fchmod(fd, mode_) == 0 && fsync(fd) == 0;
    if (ok) AfterSaveStep(SaveStep::kFileSynced, name_.c_str());
    ok = std::fclose(f_) == 0 && ok;
    f_ = nullptr;
    ok = ok && std::rename(temp_.c_str(), target_.c_str()) == 0;
    if (ok) {
      AfterSaveStep(SaveStep::kRenamed, name_.c_str());
      SyncFolder(FolderOf(target_));
      AfterSaveStep(SaveStep::kFolderSynced, name_.c_str());
    } else {
      unlink(temp_.c_str());
    }
    Unlock();
    Forget();
    return ok;
  }

  void Abandon() override {
    if (f_) {
      unlink(temp_.c_str());
      std::fclose(f_);
      f_ = nullptr;
    }
    Unlock();
    Forget();
  }

 private:
  void Unlock() {
    if (lock_ >= 0) close(lock_);
    lock_ = -1;
  }

  FILE* f_;
  int lock_;
  std::string temp_;
  std::string target_;
  std::string name_;  // as the program asked for it
  mode_t mode_;
  bool failed_ = false;
};

// For a file that may be written but whose folder takes no new file: the
// bytes are kept until Finish, which writes them over the file in place,
// cuts it to their length and syncs it. Until then the file is untouched.
class InPlaceWriteFile : public PendingWrite {
 public:
  explicit InPlaceWriteFile(int fd) : fd_(fd) {}
  ~InPlaceWriteFile() override { Abandon(); }

  size_t Write(const void* buffer, size_t size) override {
    if (fd_ < 0) return 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    bytes_.insert(bytes_.end(), bytes, bytes + size);
    return size;
  }

  bool Finish() override {
    if (fd_ < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < bytes_.size();) {
      ssize_t n = pwrite(fd_, bytes_.data() + done, bytes_.size() - done,
                         static_cast<off_t>(done));
      if (n <= 0) ok = false;
      done += n > 0 ? static_cast<size_t>(n) : 0;
    }
    ok = ok && ftruncate(fd_, static_cast<off_t>(bytes_.size())) == 0 && fsync(fd_) == 0;
    ok = close(fd_) == 0 && ok;
    fd_ = -1;
    Forget();
    return ok;
  }

  void Abandon() override {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    bytes_.clear();
    Forget();
  }

 private:
  int fd_;
  std::vector<uint8_t> bytes_;
};

// The file a path stands for once its symbolic links are followed: the path
// itself when it is no link; the missing file a dangling link points to.
std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(PATH_MAX, '\0');
    ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return path;
    target.resize(static_cast<size_t>(n));
    path = target[0] == '/' ? target : FolderOf(path) + "/" + target;
  }
  return path;  // a loop of links: opening it fails
}

bool IsPlainName(const char* name) {
  for (const char* p = name; *p; ++p) {
    if (*p == '/') return false;
  }
  return *name != '\0';
}

// The file a save of name writes, with its folder.
std::string TargetOf(const DiskFolder& folder, const char* name) {
  // Through a link, the file it points to is written, in its own folder, and
  // the link stays.
  return FollowLinks(folder.Resolve(name));
}

std::string BaseOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

std::optional<std::string> LeftoverOf(const std::string& entry) {
  // "." + name + "." + the six letters and digits mkstemp puts for XXXXXX.
  constexpr size_t kSuffix = 7;
  if (entry.size() < 2 + kSuffix || entry[0] != '.') return std::nullopt;
  const size_t dot = entry.size() - kSuffix;
  if (entry[dot] != '.') return std::nullopt;
  for (size_t i = dot + 1; i < entry.size(); ++i) {
    const char c = entry[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
      return std::nullopt;
    }
  }
  return entry.substr(1, dot - 1);
}

void RemoveLeftovers(const std::string& folder,
                     const std::function<bool(const std::string& name)>& ours) {
  std::vector<std::string> found;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::optional<std::string> name = LeftoverOf(entry->d_name);
      if (name && ours(*name)) found.emplace_back(entry->d_name);
    }
    closedir(dir);
  }
  for (const std::string& entry : found) {
    const std::string path = folder + "/" + entry;
    // Only a plain file of this user's that no save holds locked; a link
    // of that name is not followed.
    int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st, named;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(path.c_str(), &named) == 0 &&
        SameFile(st, named)) {
      unlink(path.c_str());
    }
    close(fd);
  }
}

DiskFolder::DiskFolder(std::string path) : path_(path.empty() ? "." : std::move(path)) {}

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
  return path_ + "/" + *std::min_element(matches.begin(), matches.end());
}

std::unique_ptr<HostFile> DiskFolder::OpenRead(const char* name) const {
  std::string path = Resolve(name);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(f);
    return nullptr;
  }
  return std::make_unique<DiskReadFile>(f);
}

namespace {

void RemoveLeftoversBeside(const std::string& target) {
  const std::string base = BaseOf(target);
  RemoveLeftovers(FolderOf(target), [&](const std::string& name) { return name == base; });
}

}  // namespace

void DiskFolder::RemoveLeftoversOf(const char* name) const {
  if (IsPlainName(name)) RemoveLeftoversBeside(TargetOf(*this, name));
}

std::unique_ptr<HostFile> DiskFolder::OpenWrite(const char* name) const {
  if (!IsPlainName(name)) return nullptr;
  std::string target = TargetOf(*this, name);

  mode_t mode;
  struct stat st;
  const bool exists = stat(target.c_str(), &st) == 0;
  if (exists) {
    // A write-protected file stays as it is, as a read-only file did on DOS
    // (also for a user whom the system would let write it).
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0) {
      return nullptr;
    }
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }

  // What saves of this file cut short by a crash left is cleared first.
  RemoveLeftoversBeside(target);
  std::string temp = FolderOf(target) + "/." + BaseOf(target) + ".XXXXXX";
  int fd = MakeLockedTemp(&temp);
  if (fd < 0) {
    // A folder that takes no new file: the file itself, when it is there
    // and may be written, is rewritten in place.
    if (!exists || errno == EAGAIN) return nullptr;
    int in_place = open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (in_place < 0) return nullptr;
    return std::make_unique<InPlaceWriteFile>(in_place);
  }
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    unlink(temp.c_str());
    close(fd);
    return nullptr;
  }
  auto file = std::make_unique<DiskWriteFile>(f, std::move(temp), std::move(target), name, mode);
  AfterSaveStep(SaveStep::kTempCreated, name);
  return file;
}

void DiscardUnfinishedWrites() {
  while (!PendingWrite::Pending().empty()) PendingWrite::Pending().back()->Abandon();
}

}  // namespace bz
