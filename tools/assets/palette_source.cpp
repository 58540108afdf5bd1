// BLOKZAP.PAL from assets/palette.txt.
//
// Each line gives one entry or a range of entries:
//   14            (63,60,36)                      one entry
//   24..29  ramp  (30,50,63) (10,20,52)           a straight ramp
//   37..55  ramp  (6,2,14) (34,10,56)@44 (62,58,63)
// A ramp runs through its colour stops; the first stop sits on the first
// entry, the last on the last, a stop marked @N on entry N, and unmarked stops
// in between are spread evenly. Every entry 0..255 must be given exactly once.
#include <cmath>

#include "assets.h"

namespace assets {
namespace {

struct Stop {
  Rgb colour;
  int at = -1;  // entry index, -1 = spread evenly
};

int Lerp(int a, int b, int step, int steps) {
  return int(std::floor(a + double(b - a) * step / steps + 0.5));
}

std::vector<Stop> ParseStops(const std::string& text, const fs::path& file, int line) {
  std::vector<Stop> stops;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t') {
      ++i;
      continue;
    }
    if (text[i] != '(') Fail(file, line, "expected a colour (r,g,b) at '" + text.substr(i) + "'");
    size_t close = text.find(')', i);
    if (close == std::string::npos) Fail(file, line, "unclosed colour");
    std::string inside = text.substr(i + 1, close - i - 1);
    for (char& c : inside)
      if (c == ',') c = ' ';
    std::vector<std::string> parts = SplitWords(inside);
    if (parts.size() != 3) Fail(file, line, "a colour has three components (r,g,b)");
    Stop stop;
    int* component[3] = {&stop.colour.r, &stop.colour.g, &stop.colour.b};
    for (int k = 0; k < 3; ++k) {
      *component[k] = ParseInt(parts[k], file, line);
      if (*component[k] < 0 || *component[k] > 63) Fail(file, line, "colour components are 0..63");
    }
    i = close + 1;
    if (i < text.size() && text[i] == '@') {
      size_t end = text.find_first_of(" \t", i);
      if (end == std::string::npos) end = text.size();
      stop.at = ParseInt(text.substr(i + 1, end - i - 1), file, line);
      i = end;
    }
    stops.push_back(stop);
  }
  return stops;
}

}  // namespace

Palette LoadPaletteSource(const fs::path& file) {
  Palette palette{};
  std::array<int, 256> defined_on{};  // line that set each entry, 0 = none
  for (const SourceLine& source : ReadLines(file)) {
    std::string text = StripComment(source.text);
    if (text.empty()) continue;
    size_t blank = text.find_first_of(" \t");
    if (blank == std::string::npos) Fail(file, source.number, "an entry needs a colour");
    std::string range = text.substr(0, blank);
    std::string rest = text.substr(blank + 1);
    int first, last;
    size_t dots = range.find("..");
    if (dots == std::string::npos) {
      first = last = ParseInt(range, file, source.number);
    } else {
      first = ParseInt(range.substr(0, dots), file, source.number);
      last = ParseInt(range.substr(dots + 2), file, source.number);
    }
    if (first < 0 || last > 255 || first > last) Fail(file, source.number, "bad entry range " + range);
    std::string stops_text = StripComment(rest);
    if (stops_text.rfind("ramp", 0) == 0) stops_text = stops_text.substr(4);
    std::vector<Stop> stops = ParseStops(stops_text, file, source.number);
    if (stops.empty()) Fail(file, source.number, "no colour given");
    if (first == last && stops.size() != 1) Fail(file, source.number, "one entry takes one colour");

    // Place the stops: ends on the range ends, marked ones where marked,
    // the others spread evenly between their placed neighbours.
    stops.front().at = stops.front().at < 0 ? first : stops.front().at;
    if (stops.size() > 1) stops.back().at = stops.back().at < 0 ? last : stops.back().at;
    if (stops.front().at != first || (stops.size() > 1 && stops.back().at != last))
      Fail(file, source.number, "the first and last stops must sit on the range ends");
    for (size_t k = 1; k + 1 < stops.size(); ++k) {
      if (stops[k].at >= 0) continue;
      size_t next = k + 1;
      while (stops[next].at < 0) ++next;
      int from = stops[k - 1].at, to = stops[next].at;
      stops[k].at = from + int((to - from) * 1.0 / double(next - k + 1) + 0.5);
    }
    for (size_t k = 1; k < stops.size(); ++k) {
      if (stops[k].at <= stops[k - 1].at) Fail(file, source.number, "colour stops out of order");
    }

    for (int index = first; index <= last; ++index) {
      if (defined_on[index] != 0)
        Fail(file, source.number,
             "entry " + std::to_string(index) + " already given on line " + std::to_string(defined_on[index]));
      defined_on[index] = source.number;
      if (stops.size() == 1) {
        palette[index] = stops[0].colour;
        continue;
      }
      size_t k = 1;
      while (stops[k].at < index) ++k;
      const Stop& a = stops[k - 1];
      const Stop& b = stops[k];
      int steps = b.at - a.at, step = index - a.at;
      palette[index] = {Lerp(a.colour.r, b.colour.r, step, steps), Lerp(a.colour.g, b.colour.g, step, steps),
                        Lerp(a.colour.b, b.colour.b, step, steps)};
    }
  }
  for (int index = 0; index < 256; ++index) {
    if (defined_on[index] == 0) Fail(file, 0, "palette entry " + std::to_string(index) + " is not given");
  }
  return palette;
}

std::vector<uint8_t> PaletteFileBytes(const Palette& palette) {
  Bytes out;
  for (const Rgb& c : palette) {  // the file stores green, blue, red
    out.Byte(c.g);
    out.Byte(c.b);
    out.Byte(c.r);
  }
  return out.Data();
}

}  // namespace assets
