#include "server/world_table.h"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <nlohmann/json.hpp>

#ifndef BLOKZAP_VERSION
#define BLOKZAP_VERSION "0"
#endif

namespace bz::server {
namespace {

using nlohmann::json;

// Names come from the verifier as UTF-8; a byte that is not is shown as
// U+FFFD rather than refused.
std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

Answer JsonAnswer(int status, const json& value) {
  Answer answer;
  answer.status = status;
  answer.body = Dump(value);
  return answer;
}

json RowJson(const Row& row, bool with_hash) {
  json out = {{"name", row.name},       {"points", row.points}, {"set", row.set},
              {"zone", row.zone},       {"lines", row.lines},   {"blocks", row.blocks},
              {"played_at", row.played_at}, {"length_ms", row.length_ms}};
  out["place"] = row.place ? json(*row.place) : json(nullptr);
  if (with_hash) out["hash"] = row.hash;
  return out;
}

bool IsHash(const std::string& text) {
  // Sha256Hex writes 64 lower-case digits, so a hash in capitals is answered as unknown without
  // asking the store.
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// A whole number in [low, high] from a query parameter; fallback when empty.
std::optional<int64_t> Number(const std::string& text, int64_t fallback, int64_t low, int64_t high) {
  // The fallback is not held against the range. from_chars takes no leading space or plus sign,
  // and the end check turns away a number with a tail: for limit, 50 passes, while 50x and 1001
  // give nullopt.
  if (text.empty()) return fallback;
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
    return std::nullopt;
  return value;
}

// The status of an answer for each verdict that is no proof.
int RefusalStatus(Verdict::Kind kind) {
  switch (kind) {
    case Verdict::Kind::kRefused:
      return 400;
    case Verdict::Kind::kOtherData:
      return 409;
    // A desync, a run without a new row and a verifier that failed. Verify gives the server's own
    // trouble a 500 without asking here.
    default:
      return 422;
  }
}

}  // namespace

Answer ErrorAnswer(int status, const std::string& message) {
  return JsonAnswer(status, json{{"error", message}});
}

std::string Sha256Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  // Two digits for each byte, high half first: 0xA5 becomes a5, and the 32 bytes of the digest
  // become 64 characters.
  for (unsigned int i = 0; i < size; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

WorldTable::WorldTable(Store& store, VerifierConfig verifier, int workers, size_t queue_capacity,
                       JobTimes times)
    : store_(store), verifier_(std::move(verifier)), queue_capacity_(queue_capacity), times_(times) {
  for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
  if (workers > 0) threads_.emplace_back([this] { Watch(); });
}

WorldTable::~WorldTable() {
  {
    // Set under the lock, so that a thread between testing stopping_ and going to sleep cannot
    // miss the notify that follows.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_workers_.notify_all();
  wake_watcher_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorldTable::Submit(std::string recording, std::function<void(Answer)> done) {
  if (recording.empty()) return done(ErrorAnswer(400, "the recording is empty"));
  const std::string hash = Sha256Hex(recording);
  try {
    if (std::optional<RunFacts> known = store_.FindRun(hash)) return done(RunAnswer(200, *known));
    if (store_.WaitingJobs() >= static_cast<int64_t>(queue_capacity_)) {
      Answer busy = ErrorAnswer(503, "too many runs are being verified; send it again shortly");
      busy.retry_after = 2;
      return done(std::move(busy));
    }
  } catch (const std::exception& e) {
    return done(ErrorAnswer(500, e.what()));
  }
  // The job and its waiter come in one hold of the lock: a worker of ours
  // that ends the job at once takes the waiters under the same lock, so it
  // finds this one and answers it as the job's end says (201 to the
  // submission that made the job). A run stored since the look above makes
  // no job: it is answered as stored.
  {
    std::unique_lock<std::mutex> lock(mutex_);
    bool created = false;
    std::optional<RunFacts> stored;
    try {
      created = store_.AddJob(hash, recording);
      if (!created) stored = store_.FindRun(hash);
    } catch (const std::exception& e) {
      lock.unlock();
      return done(ErrorAnswer(500, e.what()));
    }
    if (stored) {
      lock.unlock();
      return done(RunAnswer(200, *stored));
    }
    waiters_.emplace(hash, Waiter{std::move(done), created,
                                  std::chrono::steady_clock::now() + times_.answer_wait});
    if (created) ++fresh_jobs_;
  }
  wake_workers_.notify_one();
  wake_watcher_.notify_one();
}

void WorldTable::Work() {
  // The server's trouble, not the run's fault as far as anyone knows: a
  // run sent again is verified again.
  const Answer lost = JsonAnswer(500, json{{"error", "the run could not be verified: every server that took "
                                                     "it stopped before the end; send it again later"},
                                            {"kind", "server"}});
  const GiveUp give_up{times_.tries, lost.status, lost.body};
  for (;;) {
    std::optional<bz::server::Job> job;
    try {
      job = store_.ClaimJob(times_.lease_seconds, give_up);
    } catch (const std::exception& e) {
      // The store is out of reach; the jobs wait in it.
      std::fprintf(stderr, "blokzap-server: taking a job: %s\n", e.what());
    }
    if (job) {
      Verify(*job);
      continue;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    wake_workers_.wait_for(lock, times_.idle_poll, [this] { return stopping_ || fresh_jobs_ > 0; });
    if (stopping_) return;
    if (fresh_jobs_ > 0) --fresh_jobs_;
  }
}

void WorldTable::Verify(const bz::server::Job& job) {
  const Verdict verdict = VerifyRecording(verifier_, job.recording);
  try {
    if (verdict.kind == Verdict::Kind::kProved) {
      // The verifier's facts lack what the server has to add: the hash, the time of receipt and
      // the size. A run without started_at counts as played when it was received.
      RunFacts facts = verdict.facts;
      facts.hash = job.hash;
      facts.received_at = UtcNow();
      facts.size = static_cast<int64_t>(job.recording.size());
      for (Row& row : facts.rows) {
        row.hash = job.hash;
        row.played_at = facts.started_at.value_or(facts.received_at);
      }
      const bool added = store_.FinishProved(facts, job.recording);
      return Answered(job.hash, std::nullopt, added);
    }
    json error = {{"error", verdict.message}, {"kind", verdict.error_kind}};
    if (verdict.kind == Verdict::Kind::kDesync)
      error["at_ms"] = verdict.at_ms ? json(*verdict.at_ms) : json(nullptr);
    // The server's own trouble is kept as the job's end too: the client
    // hears of it, and a run sent again is verified again.
    const int status = verdict.error_kind == "server" || verdict.error_kind == "verifier_missing"
                           ? 500
                           : RefusalStatus(verdict.kind);
    // The same status and body go to the store and to the clients waiting now, so asking Job later
    // gives the same answer.
    const Answer refusal = JsonAnswer(status, error);
    store_.FinishRefused(job.hash, refusal.status, refusal.body);
    Answered(job.hash, refusal, false);
  } catch (const std::exception& e) {
    // Not kept: the job's lease runs out and a worker verifies it again.
    std::fprintf(stderr, "blokzap-server: keeping a job's end: %s\n", e.what());
  }
}

std::vector<WorldTable::Waiter> WorldTable::TakeWaiters(const std::string& hash) {
  // The waiters are moved out and erased in one hold of the lock. A worker and Watch can both come
  // with the end of one hash; whoever is second gets an empty list, so a callback is not called
  // twice.
  std::vector<Waiter> taken;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto [first, last] = waiters_.equal_range(hash);
  for (auto it = first; it != last; ++it) taken.push_back(std::move(it->second));
  waiters_.erase(first, last);
  return taken;
}

void WorldTable::Answered(const std::string& hash, const std::optional<Answer>& refusal, bool added) {
  std::vector<Waiter> waiters = TakeWaiters(hash);
  if (waiters.empty()) return;
  if (refusal) {
    for (Waiter& w : waiters) w.done(*refusal);
    return;
  }
  std::optional<RunFacts> stored;
  try {
    stored = store_.FindRun(hash);
  } catch (const std::exception&) {
  }
  for (Waiter& w : waiters) {
    // When three clients have sent the same new run, the one whose submission made the job gets
    // 201 and the other two get 200.
    if (!stored) w.done(ErrorAnswer(500, "the run was stored but cannot be read back"));
    else w.done(RunAnswer(added && w.created ? 201 : 200, *stored));
  }
}

namespace {

// Not verified yet: where to ask again, relative to the site (job) and to
// the address asked (Location, from api/runs or api/jobs/HASH), so that it
// holds behind a proxy that puts the table under a path of its own.
Answer Pending(const std::string& hash, const std::string& state) {
  Answer answer = JsonAnswer(202, json{{"hash", hash}, {"state", state}, {"job", "api/jobs/" + hash}});
  answer.location = "jobs/" + hash;
  answer.retry_after = 1;
  return answer;
}

}  // namespace

void WorldTable::Watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (waiters_.empty()) {
      // With nobody waiting the thread sleeps without asking the store; Submit wakes it after
      // filing a waiter.
      wake_watcher_.wait(lock, [this] { return stopping_ || !waiters_.empty(); });
      continue;
    }
    // The test is stopping_ alone, so a new waiter does not cut this wait short and the store is
    // asked in rounds at least answer_poll apart, however many submit.
    wake_watcher_.wait_for(lock, times_.answer_poll, [this] { return stopping_; });
    if (stopping_) return;
    // Those whose time is up hear where to ask again.
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::pair<std::string, Waiter>> late;
    std::vector<std::string> hashes;
    for (auto it = waiters_.begin(); it != waiters_.end();) {
      if (it->second.deadline <= now) {
        late.emplace_back(it->first, std::move(it->second));
        it = waiters_.erase(it);
        continue;
      }
      // The multimap is sorted by hash, so equal ones are neighbours and comparing with the last
      // one noted is enough: a, a, b gives a, b.
      if (hashes.empty() || hashes.back() != it->first) hashes.push_back(it->first);
      ++it;
    }
    // Answered takes the lock again through TakeWaiters, and one thread cannot lock a std::mutex
    // twice, so it is given up here. late and hashes hold their own values, so Submit may change
    // waiters_ meanwhile.
    lock.unlock();
    for (auto& [hash, waiter] : late) {
      JobStatus job;
      try {
        job = store_.FindJob(hash);
      } catch (const std::exception&) {
        // Said to be waiting: the store is out of reach.
      }
      waiter.done(Pending(hash, job.state == JobStatus::State::kWorking ? "working" : "waiting"));
    }
    // The others' jobs may have ended on another server.
    for (const std::string& hash : hashes) {
      try {
        if (store_.FindRun(hash)) {
          // Passed as true because the run was stored while these clients waited: the one whose
          // submission made the job gets its 201 even if another server did the work.
          Answered(hash, std::nullopt, true);
          continue;
        }
        const JobStatus job = store_.FindJob(hash);
        if (job.state != JobStatus::State::kRefused) continue;
        Answer refusal;
        refusal.status = job.status;
        refusal.body = job.body;
        Answered(hash, refusal, false);
      } catch (const std::exception&) {
        // The store is out of reach: asked again next time.
      }
    }
    lock.lock();
  }
}

Answer WorldTable::Job(const std::string& hash) {
  if (!IsHash(hash)) return ErrorAnswer(404, "no such job");
  // The job first: a stored run's job ends in the transaction that stores
  // the run, so a job not there means a run stored, or none ever sent. (The
  // run first would miss a job that ends between the two looks.)
  const JobStatus job = store_.FindJob(hash);
  switch (job.state) {
    case JobStatus::State::kNone:
      if (std::optional<RunFacts> stored = store_.FindRun(hash)) return RunAnswer(200, *stored);
      return ErrorAnswer(404, "no such job");
    case JobStatus::State::kRefused: {
      Answer refusal;
      refusal.status = job.status;
      refusal.body = job.body;
      return refusal;
    }
    case JobStatus::State::kWorking:
      return Pending(hash, "working");
    default:
      return Pending(hash, "waiting");
  }
}

Answer WorldTable::RunAnswer(int status, const RunFacts& facts) const {
  json rows = json::array();
  for (const Row& row : facts.rows) rows.push_back(RowJson(row, false));
  json out = {{"hash", facts.hash}, {"rows", rows}};
  if (facts.hidden_reason) out["hidden"] = *facts.hidden_reason;
  return JsonAnswer(status, out);
}

Answer WorldTable::Info() const {
  return JsonAnswer(200, json{{"service", "blokzap-world-table"}, {"version", BLOKZAP_VERSION}});
}

Answer WorldTable::Table(const std::string& set, const std::string& limit, const std::string& offset) {
  int set_number = 0;
  // Zero stands for all sets in the call to the store. An empty text and all both give it, while 4
  // or 01 is a 400.
  if (set == "1" || set == "2" || set == "3") set_number = set[0] - '0';
  else if (!set.empty() && set != "all") return ErrorAnswer(400, "set is 1, 2, 3 or all");
  const std::optional<int64_t> count = Number(limit, 100, 1, 1000);
  const std::optional<int64_t> skip = Number(offset, 0, 0, int64_t{1} << 40);
  if (!count) return ErrorAnswer(400, "limit is a number from 1 to 1000");
  if (!skip) return ErrorAnswer(400, "offset is a number from 0");
  const TablePage page = store_.Table(set_number, *count, *skip);
  json rows = json::array();
  for (const Row& row : page.rows) rows.push_back(RowJson(row, true));
  // The set as asked for ("1" .. "3", "all"): one type for every answer.
  return JsonAnswer(200, json{{"set", set_number == 0 ? std::string("all") : std::to_string(set_number)},
                              {"total", page.total},
                              {"rows", rows}});
}

Answer WorldTable::Run(const std::string& hash) {
  if (!IsHash(hash)) return ErrorAnswer(404, "no such run");
  const std::optional<RunFacts> facts = store_.FindRun(hash);
  if (!facts) return ErrorAnswer(404, "no such run");
  json rows = json::array();
  for (const Row& row : facts->rows) {
    json r = RowJson(row, false);
    r["game"] = row.game;
    rows.push_back(r);
  }
  // data_files is held as text, as ReadAnswer dumped it; parsing puts it into the answer as JSON
  // and not as one quoted string.
  json out = {{"hash", facts->hash},
              {"received_at", facts->received_at},
              {"program", facts->program},
              {"program_version", facts->program_version},
              {"data_files", json::parse(facts->data_files_json, nullptr, false)},
              {"length_ms", facts->length_ms},
              {"started_at", facts->started_at ? json(*facts->started_at) : json(nullptr)},
              {"size", facts->size},
              {"hidden", facts->hidden_reason ? json(*facts->hidden_reason) : json(nullptr)},
              {"rows", rows}};
  return JsonAnswer(200, out);
}

Answer WorldTable::Recording(const std::string& hash) {
  if (!IsHash(hash)) return ErrorAnswer(404, "no such run");
  std::optional<std::string> bytes = store_.Recording(hash);
  if (!bytes) return ErrorAnswer(404, "no such run");
  Answer answer;
  answer.body = std::move(*bytes);
  answer.content_type = "application/octet-stream";
  answer.download_name = hash + ".bzrec";
  return answer;
}

std::string WorldTable::Recheck(const std::string& hash) {
  const std::optional<RunFacts> facts = store_.FindRun(hash);
  const std::optional<std::string> recording = store_.Recording(hash);
  if (!facts || !recording) return "the run is gone";
  const Verdict verdict = VerifyRecording(verifier_, *recording);
  // Trouble of the server says nothing about the run, so it is thrown. A verifier that crashed or
  // ran out of time is not: its message is returned as the reason, like that of a refusal.
  if (verdict.error_kind == "server" || verdict.error_kind == "verifier_missing")
    throw std::runtime_error(verdict.message);
  if (verdict.kind != Verdict::Kind::kProved) return verdict.message;
  std::vector<Row> now = verdict.facts.rows;
  // The rows are compared by position, so both lists have to be in order of game. The fresh ones
  // come in the order of the verifier's records; the stored ones are taken as they are.
  std::stable_sort(now.begin(), now.end(), [](const Row& a, const Row& b) { return a.game < b.game; });
  if (now.size() != facts->rows.size()) return "it proves another number of rows";
  for (size_t i = 0; i < now.size(); ++i) {
    const Row& a = now[i];
    const Row& b = facts->rows[i];
    // Place, time of play and length are not compared, so a row that has since dropped from third
    // to ninth place still counts as the same.
    if (a.game != b.game || a.name != b.name || a.points != b.points || a.set != b.set ||
        a.zone != b.zone || a.lines != b.lines || a.blocks != b.blocks)
      return "game " + std::to_string(b.game) + " now proves another row";
  }
  return "";
}

}  // namespace bz::server
