// Sending a recorded run to a world table (blokzap --submit FILE): the
// recording goes to the server's POST /api/runs, which verifies it before it
// answers (or answers 202, and the run's job at GET /api/jobs/HASH is asked
// until it has the answer); what it answered is said for a person. Only the launcher links
// this (libcurl); the programs have no HTTP.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bz {

inline constexpr char kDefaultWorldServer[] = "http://127.0.0.1:8642/";

// The server: --server's URL, else $BLOKZAP_WORLD_URL, else the default.
std::string WorldServer(const std::optional<std::string>& option);
// The address of one of its API's paths ("api/runs"), however the server's
// URL ends.
std::string WorldApiUrl(const std::string& server, const std::string& path);

// What came back: an HTTP answer, or why there was none.
struct HttpAnswer {
  long status = 0;  // 0: no answer (then failure says why)
  std::string body;
  std::string retry_after;
  std::string failure;
  bool no_server = false;  // nothing listens there (refused, no such host)
};

// POSTs body as application/octet-stream to url and waits for the answer.
HttpAnswer PostBytes(const std::string& url, const std::vector<uint8_t>& body);
// GETs url (no body), else POSTs body.
HttpAnswer Fetch(const std::string& url, const std::vector<uint8_t>* body);

// What --submit says and how it ends: 0 stored (201, or 200 for a run the
// table already had), 1 refused (a 4xx answer of the world table's: the
// reason), 2 not sent (no server, the network, a busy or failing server,
// or no world table there).
struct SubmitOutcome {
  int exit_code = 2;
  std::string out;  // the rows and their places, when stored
  std::string err;  // the reason, when not
};
SubmitOutcome DescribeAnswer(const HttpAnswer& answer, const std::string& server);

// --submit: reads the recording at path, sends it, prints what came of it
// (program and path name the lines of the standard error). The exit code.
int SubmitRecording(const std::string& path, const std::optional<std::string>& server,
                    const std::string& program);

}  // namespace bz
