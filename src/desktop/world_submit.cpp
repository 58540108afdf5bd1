/*
 * Posts the bytes of a recording to a server with libcurl and turns the answer into text and an
 * exit code. SubmitRecording leads: it reads the file, picks the server, posts, and while the
 * status is 202 asks after the job. Fetch does each exchange and fills an HttpAnswer through two
 * callbacks; a status of 0 means that no complete answer came. DescribeAnswer does no input or
 * output of its own: it judges the last HttpAnswer, and SubmitRecording prints the result.
 */
#include "desktop/world_submit.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <nlohmann/json.hpp>

#include "desktop/replay_files.h"

#ifndef BLOKZAP_VERSION
// Must be a string literal, since Fetch joins it to "blokzap/" at compile time.
#define BLOKZAP_VERSION "0"
#endif

namespace bz {

namespace {

using Json = nlohmann::json;

// The server verifies the run before it answers: a long run on a busy
// server takes a while, a connection that does not come up does not. A
// server that answers 202 (not verified yet) is asked again at the job's
// address, within the same time.
constexpr long kConnectSeconds = 10;
// Serves twice: as libcurl's limit for one request and as the span in which SubmitRecording starts
// new rounds of asking.
constexpr long kAnswerSeconds = 120;

// libcurl may hand over one body in many pieces, hence the append. Returning any count but the one
// received would make it abort the transfer.
size_t TakeBody(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Called once for each header line. Only Retry-After is kept, so "Retry-After: 5\r\n" leaves "5";
// the full count is returned for the other lines too, or the transfer would stop.
size_t TakeHeader(char* data, size_t size, size_t count, void* out) {
  std::string line(data, size * count);
  const std::string name = "retry-after:";
  if (line.size() > name.size()) {
    std::string head = line.substr(0, name.size());
    // Header names ignore case. The cast to unsigned char is needed because tolower is undefined
    // for negative values other than EOF.
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (head == name) {
      std::string value = line.substr(name.size());
      const size_t from = value.find_first_not_of(" \t");
      const size_t to = value.find_last_not_of(" \t\r\n");
      *static_cast<std::string*>(out) = from == std::string::npos ? "" : value.substr(from, to - from + 1);
    }
  }
  return size * count;
}

// A text from the server, safe to print: one line, no control characters.
std::string Printable(const std::string& text, size_t max = 300) {
  std::string out;
  for (const char c : text) {
    if (out.size() >= max) {
      out += "...";
      break;
    }
    // Without the cast, bytes from 0x80 up would be negative where char is signed and turn into
    // blanks, spoiling UTF-8 names.
    out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
  }
  return out;
}

// The answer's JSON object, when it is one.
std::optional<Json> ObjectOf(const std::string& body) {
  // The false turns exceptions off: text that is no JSON comes back as a discarded value.
  Json j = Json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

// A number is written out as its digits, so a field may be sent as 3 or "3" with the same result.
// A missing key or another type gives an empty text.
std::string Text(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) return "";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return it->dump();
  return "";
}

// Minutes are not folded into hours: 83456 gives "1:23.456" and 3600000 gives "60:00.000".
// Anything but a whole number from 0 up gives an empty text, and DescribeAnswer then leaves the
// time out.
std::string RunTimeOf(const Json& ms) {
  if (!ms.is_number_unsigned() && !ms.is_number_integer()) return "";
  const long long total = ms.get<long long>();
  if (total < 0) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", total / 60000, total / 1000 % 60, total % 1000);
  return text;
}

}  // namespace

std::string WorldServer(const std::optional<std::string>& option) {
  // An empty option counts as none given, as does an empty environment variable below.
  if (option && !option->empty()) return *option;
  const char* env = std::getenv("BLOKZAP_WORLD_URL");
  if (env && *env) return env;
  return kDefaultWorldServer;
}

std::string WorldApiUrl(const std::string& server, const std::string& path) {
  std::string base = server;
  // A server named without a scheme is a plain HTTP one.
  if (base.find("://") == std::string::npos) base = "http://" + base;
  // base cannot be empty here, since the step before made sure it holds "://". The path is
  // therefore given without a leading slash.
  if (base.back() != '/') base += '/';
  return base + path;
}

HttpAnswer PostBytes(const std::string& url, const std::vector<uint8_t>& body) {
  return Fetch(url, &body);
}

HttpAnswer Fetch(const std::string& url, const std::vector<uint8_t>* body) {
  HttpAnswer answer;
  // A static local, so libcurl's global set-up runs once, at the first call, and its result is
  // remembered for later ones.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  CURL* curl = ready ? curl_easy_init() : nullptr;
  if (!curl) {
    answer.failure = "no HTTP client could be made";
    return answer;
  }
  curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
  if (body) {
    headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
    headers = curl_slist_append(headers, "Expect:");  // no waiting for a 100 Continue
  }
  // Zeroed first, so that an empty buffer after a failure shows libcurl wrote no text and
  // curl_easy_strerror has to serve.
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (body) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl keeps this pointer and does not copy the bytes, so body must live until the transfer
    // is over. The size is given apart because a recording may contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(body->data()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "blokzap/" BLOKZAP_VERSION);
  // curl_easy_setopt takes variable arguments and expects a long here, which is why the two time
  // constants have that type.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kAnswerSeconds);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, TakeBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, TakeHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.retry_after);
  const CURLcode result = curl_easy_perform(curl);
  // An HTTP error such as 404 is still CURLE_OK, so it reaches DescribeAnswer as a status with its
  // body.
  if (result == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  } else {
    answer.failure = error[0] ? error : curl_easy_strerror(result);
    answer.no_server = result == CURLE_COULDNT_CONNECT || result == CURLE_COULDNT_RESOLVE_HOST;
  }
  // The list is used during the transfer, so it can be freed only now.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return answer;
}

// The outcome starts with exit code 2, and only the branches for stored and refused runs change
// it. The order counts: 429 and 413 must be met before the general 4xx branch.
SubmitOutcome DescribeAnswer(const HttpAnswer& answer, const std::string& server) {
  SubmitOutcome o;
  const std::string status = std::to_string(answer.status);
  if (answer.status == 0) {
    o.err = answer.no_server ? "not sent: no world table server at " + server + " (" +
                                   Printable(answer.failure) + ")"
                             : "not sent: " + Printable(answer.failure);
    return o;
  }
  const std::optional<Json> j = ObjectOf(answer.body);
  if (answer.status == 200 || answer.status == 201) {
    // A plain web site may answer 200 as well; without a rows array the run is not reported as
    // stored.
    const bool rows = j && j->contains("rows") && (*j)["rows"].is_array();
    if (!rows) {
      o.err = "not sent: " + server + " is no world table (it answered " + status +
              " without the run's rows)";
      return o;
    }
    o.exit_code = 0;
    o.out = answer.status == 201 ? "stored in the world table" : "already in the world table";
    if (const std::string hash = Text(*j, "hash"); !hash.empty()) o.out += " as run " + Printable(hash, 80);
    o.out += ":\n";
    for (const Json& row : (*j)["rows"]) {
      if (!row.is_object()) continue;
      o.out += "  place " + Text(row, "place") + ": " + Printable(Text(row, "name"), 60) + ", points " +
               Text(row, "points") + ", set " + Text(row, "set") + ", zone " + Text(row, "zone") +
               ", lines " + Text(row, "lines") + ", blocks " + Text(row, "blocks") + "\n";
    }
    return o;
  }
  const std::string reason = j ? Printable(Text(*j, "error")) : "";
  std::string retry = answer.retry_after.empty() ? "" : "; try again in " +
                                                             Printable(answer.retry_after, 20) + " s";
  if (answer.status == 202) {
    o.err = "not verified yet: the world table is busy; send it again later";
    return o;
  }
  // Busy is no refusal: the exit code stays 2, since the same recording may be taken later.
  if (answer.status == 429 || answer.status == 503) {
    o.err = "not sent: the world table is busy (" + status + ")" + retry;
    return o;
  }
  if (answer.status >= 500) {
    o.err = "not sent: the world table failed (" + status + (reason.empty() ? "" : ": " + reason) + ")";
    return o;
  }
  if (answer.status == 413) {
    o.exit_code = 1;
    o.err = "refused (413): the recording is too large for the world table";
    return o;
  }
  // A 4xx without an error text, like a web server's own 404 page, falls through to the last
  // message and keeps exit code 2.
  if (answer.status >= 400 && answer.status < 500 && !reason.empty()) {
    o.exit_code = 1;
    o.err = "refused (" + status + "): " + reason;
    if (j && j->contains("at_ms")) {
      if (const std::string at = RunTimeOf((*j)["at_ms"]); !at.empty()) o.err += " (at " + at + ")";
    }
    return o;
  }
  // A web server, but not a world table's API (a plain site, a proxy's page).
  o.err = "not sent: " + server + " is no world table (it answered " + status + ")";
  return o;
}

int SubmitRecording(const std::string& path, const std::optional<std::string>& option,
                    const std::string& program) {
  std::string error;
  const std::optional<std::vector<uint8_t>> bytes = ReadRecordingFile(path, &error);
  if (!bytes) {
    std::fprintf(stderr, "%s: %s: not sent: %s\n", program.c_str(), path.c_str(), error.c_str());
    return 2;
  }
  const std::string server = WorldServer(option);
  // The clock starts before the POST, so the time that takes is counted too.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kAnswerSeconds);
  HttpAnswer answer = PostBytes(WorldApiUrl(server, "api/runs"), *bytes);
  // Not verified yet: its job is asked after, by the run's hash (the only
  // thing taken from the answer for the address).
  while (answer.status == 202 && std::chrono::steady_clock::now() < deadline) {
    const std::optional<Json> j = ObjectOf(answer.body);
    const std::string hash = j ? Text(*j, "hash") : "";
    // The hash becomes part of an address, so only 64 lower-case hex digits are accepted. Anything
    // else ends the asking, and the 202 is then described as not verified yet.
    if (hash.size() != 64 || hash.find_first_not_of("0123456789abcdef") != std::string::npos) break;
    // atoi gives 0 for an empty or wordy header, which becomes 1 second; a request for 30 is cut
    // to 10.
    const int wait = std::clamp(std::atoi(answer.retry_after.c_str()), 1, 10);
    std::this_thread::sleep_for(std::chrono::seconds(wait));
    answer = Fetch(WorldApiUrl(server, "api/jobs/" + hash), nullptr);
  }
  const SubmitOutcome outcome = DescribeAnswer(answer, server);
  if (!outcome.out.empty()) std::printf("%s", outcome.out.c_str());
  if (!outcome.err.empty()) {
    std::fprintf(stderr, "%s: %s: %s\n", program.c_str(), path.c_str(), outcome.err.c_str());
  }
  return outcome.exit_code;
}

}  // namespace bz
