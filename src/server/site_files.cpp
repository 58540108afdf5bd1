/*
 * Turns the path of a web request into a file on disk with its content type, in steps that may
 * each end in nothing. PercentDecode undoes the escapes and has to run first, since FindSiteFile
 * takes a percent sign as an ordinary character. FindSiteFile then checks the path as text,
 * resolves it with realpath, and checks the result again on disk.
 */
#include "server/site_files.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace bz::server {
namespace {

struct Type {
  const char* ending;
  const char* content_type;
};

constexpr Type kTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".wasm", "application/wasm"},
    {".data", "application/octet-stream"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".ico", "image/x-icon"},
    {".webmanifest", "application/manifest+json"},
    {".txt", "text/plain; charset=utf-8"},
    {".bzrec", "application/octet-stream"},
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> PercentDecode(const std::string& text, bool plus_is_space) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both digits must be there: in "a%4" i is 1 and i + 2 is 3, the size, so nothing is
      // returned.
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = HexDigit(text[i + 1]);
      const int low = HexDigit(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      c = static_cast<char>(high * 16 + low);
      i += 2;
    } else if (c == '+' && plus_is_space) {
      c = ' ';
    }
    if (c == '\0') return std::nullopt;
    out += c;
  }
  return out;
}

std::optional<SiteFile> FindSiteFile(const std::string& site_dir, const std::string& request_path) {
  if (request_path.empty() || request_path[0] != '/') return std::nullopt;
  std::string path = request_path;
  if (path.back() == '/') path += "index.html";
  // Every segment a plain name: none empty, none hidden (".", "..", ".git").
  for (size_t start = 1; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    // In "/a//b" the second segment starts and ends at 3, so it is empty and the path is refused.
    if (end == start || path[start] == '.') return std::nullopt;
    if (path.find('\\', start) < end) return std::nullopt;
    start = end + 1;
  }
  char* real_site = realpath(site_dir.c_str(), nullptr);
  if (!real_site) return std::nullopt;
  const std::string base = real_site;
  std::free(real_site);
  // realpath follows links and fails for a missing file; its result is malloc'd, so it is copied
  // and freed.
  char* real_file = realpath((base + path).c_str(), nullptr);
  if (!real_file) return std::nullopt;
  const std::string file = real_file;
  std::free(real_file);
  // A link inside the site may not lead out of it.
  if (file.compare(0, base.size() + 1, base + "/") != 0) return std::nullopt;
  struct stat info{};
  if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  SiteFile found{file, "application/octet-stream"};
  for (const Type& type : kTypes) {
    // The ending is read from the resolved file, so a link gets the type of its target, not of its
    // own name.
    if (file.ends_with(type.ending)) found.content_type = type.content_type;
  }
  return found;
}

}  // namespace bz::server
