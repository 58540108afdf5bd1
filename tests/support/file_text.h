// Small helpers the tests share: a file read whole, and what a program run
// through the shell said.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace bz {

// The file's bytes as a string; empty when it cannot be read.
inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A program's exit code (-1 when it did not exit) and its two outputs.
struct Said {
  int code = -1;
  std::string out, err;
};

}  // namespace bz
