#include "host/disk/disk_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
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

// The bytes go to a temporary file in the target's folder, which is renamed
// over the target when every write has succeeded.
class DiskWriteFile : public PendingWrite {
 public:
  DiskWriteFile(FILE* f, std::string temp, std::string target, mode_t mode)
      : f_(f), temp_(std::move(temp)), target_(std::move(target)), mode_(mode) {}
  ~DiskWriteFile() override { Abandon(); }

  size_t Write(const void* buffer, size_t size) override {
    if (!f_ || failed_) return 0;
    size_t n = std::fwrite(buffer, 1, size, f_);
    if (n != size) failed_ = true;
    return n;
  }

  bool Finish() override {
    if (!f_) return false;
    int fd = fileno(f_);
    bool ok = !failed_ && std::fflush(f_) == 0 && fchmod(fd, mode_) == 0 && fsync(fd) == 0;
    ok = std::fclose(f_) == 0 && ok;
    f_ = nullptr;
    ok = ok && std::rename(temp_.c_str(), target_.c_str()) == 0;
    if (!ok) unlink(temp_.c_str());
    Forget();
    return ok;
  }

  void Abandon() override {
    if (f_) {
      std::fclose(f_);
      f_ = nullptr;
      unlink(temp_.c_str());
    }
    Forget();
  }

 private:
  FILE* f_;
  std::string temp_;
  std::string target_;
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

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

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

}  // namespace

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

std::unique_ptr<HostFile> DiskFolder::OpenWrite(const char* name) const {
  if (!IsPlainName(name)) return nullptr;
  // Through a link, the file it points to is written, in its own folder, and
  // the link stays.
  std::string target = FollowLinks(Resolve(name));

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

  std::string base = target.substr(target.rfind('/') + 1);
  std::string temp = FolderOf(target) + "/." + base + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) {
    // A folder that takes no new file: the file itself, when it is there
    // and may be written, is rewritten in place.
    if (!exists) return nullptr;
    int in_place = open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (in_place < 0) return nullptr;
    return std::make_unique<InPlaceWriteFile>(in_place);
  }
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    close(fd);
    unlink(temp.c_str());
    return nullptr;
  }
  return std::make_unique<DiskWriteFile>(f, std::move(temp), std::move(target), mode);
}

void DiscardUnfinishedWrites() {
  while (!PendingWrite::Pending().empty()) PendingWrite::Pending().back()->Abandon();
}

}  // namespace bz
