// Reading the text sources and writing the binary files.
#include <cctype>
#include <fstream>
#include <sstream>

#include "assets.h"

namespace assets {

// Every parse error in these loaders ends here, and the throw means callers need no code for going
// on after a bad line. Lines count from 1, so 0 stands for the whole file and leaves the number
// out: "f: message" instead of "f:12: message".
void Fail(const fs::path& file, int line, const std::string& message) {
  std::ostringstream text;
  text << file.string();
  if (line > 0) text << ':' << line;
  text << ": " << message;
  throw SourceError(text.str());
}

// Blank lines are kept, so the entry at index i has number i + 1 and messages match what an editor
// shows.
std::vector<SourceLine> ReadLines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) Fail(file, 0, "cannot open");
  std::vector<SourceLine> lines;
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    // The binary stream may leave the carriage return of a CRLF ending in the text, where it would
    // count as an extra zone cell or name character.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    lines.push_back({number, text});
  }
  return lines;
}

std::string StripComment(const std::string& text) {
  // Without a '#', find gives npos and substr takes the whole line.
  std::string s = text.substr(0, text.find('#'));
  size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

int ParseInt(const std::string& word, const fs::path& file, int line) {
  size_t i = 0;
  if (i < word.size() && (word[i] == '-' || word[i] == '+')) ++i;
  if (i == word.size()) Fail(file, line, "expected a number, found '" + word + "'");
  for (size_t k = i; k < word.size(); ++k) {
    if (!std::isdigit(static_cast<unsigned char>(word[k])))
      Fail(file, line, "expected a number, found '" + word + "'");
  }
  // At most six digits, leading zeros included, keep stoi from overflowing and leave room for
  // adding an origin.
  if (word.size() - i > 6) Fail(file, line, "number out of range: " + word);
  return std::stoi(word);
}

void WriteFile(const fs::path& file, const std::vector<uint8_t>& data) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw SourceError(file.string() + ": cannot create");
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  if (!out) throw SourceError(file.string() + ": cannot write");
}

std::vector<uint8_t> ReadFileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw SourceError(file.string() + ": cannot open");
  // The streambuf iterators take every byte as it is, whereas formatted reading would skip white
  // space.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void AppendPicture(Bytes& out, const Picture& picture) {
  out.Word(picture.width);
  out.Word(picture.height);
  out.Append(picture.pixels);
}

}  // namespace assets
