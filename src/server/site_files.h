// The site folder's files as the server hands them out: a request's path is
// taken only when it names a regular file inside the folder (no "..", no
// hidden names, no link that leads out), with the type its name ends in.
#pragma once

#include <optional>
#include <string>

namespace bz::server {

struct SiteFile {
  std::string path;          // on disk
  std::string content_type;
};

// The file for an already percent-decoded request path ("/", "/world.html"),
// or nothing.
std::optional<SiteFile> FindSiteFile(const std::string& site_dir, const std::string& request_path);

// "%2Fa+b" -> "/a b" for a query value (plus as space), or the path form
// (plus_is_space false). Nothing for a broken escape or a NUL.
std::optional<std::string> PercentDecode(const std::string& text, bool plus_is_space);

}  // namespace bz::server
