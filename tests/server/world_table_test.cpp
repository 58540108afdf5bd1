// The world table in this process, on a store that holds a submission back
// right after its job is added: a worker that ends the job in that moment
// must still answer the submission as its job's end says.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "server/store.h"
#include "server/world_table.h"
#include "server_harness.h"

namespace bz::server_test {
namespace {

using bz::server::Answer;
using bz::server::Store;

// A real SQLite store; AddJob returns only once a worker has stored a run, or
// after two seconds (a worker that needs the table's lock to take the job
// cannot take it sooner).
class AddJobHeldBack : public Store {
 public:
  explicit AddJobHeldBack(const std::string& path) : inner_(bz::server::OpenSqliteStore(path)) {}

  bool AddJob(const std::string& hash, const std::string& recording) override {
    const bool added = inner_->AddJob(hash, recording);
    std::unique_lock<std::mutex> lock(mutex_);
    stored_.wait_for(lock, std::chrono::seconds(2), [this] { return runs_stored_ > 0; });
    return added;
  }
  bool FinishProved(const bz::server::RunFacts& facts, const std::string& recording) override {
    const bool added = inner_->FinishProved(facts, recording);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++runs_stored_;
    }
    stored_.notify_all();
    return added;
  }

  int64_t WaitingJobs() override { return inner_->WaitingJobs(); }
  std::optional<bz::server::Job> ClaimJob(int lease_seconds, const bz::server::GiveUp& give_up) override {
    return inner_->ClaimJob(lease_seconds, give_up);
  }
  void FinishRefused(const std::string& hash, int status, const std::string& body) override {
    inner_->FinishRefused(hash, status, body);
  }
  bz::server::JobStatus FindJob(const std::string& hash) override { return inner_->FindJob(hash); }
  std::optional<bz::server::RunFacts> FindRun(const std::string& hash) override { return inner_->FindRun(hash); }
  std::optional<std::string> Recording(const std::string& hash) override { return inner_->Recording(hash); }
  bz::server::TablePage Table(int set, int64_t limit, int64_t offset) override {
    return inner_->Table(set, limit, offset);
  }
  bool Hide(const std::string& hash, const std::string& reason) override { return inner_->Hide(hash, reason); }
  std::vector<std::string> RunHashes() override { return inner_->RunHashes(); }
  std::string Describe() const override { return inner_->Describe(); }

 private:
  std::unique_ptr<Store> inner_;
  std::mutex mutex_;
  std::condition_variable stored_;
  int runs_stored_ = 0;
};

TEST(WorldTableJobs, ARunStoredByItsOwnJobBeforeTheSubmissionGoesOnIsNew) {
  TempFolder home;
  AddJobHeldBack store(home.path() + "/world.sqlite");
  bz::server::VerifierConfig verifier;
  verifier.program = BLOKZAP_FAKE_VERIFIER;
  verifier.data_dir = home.path();
  verifier.temp_dir = home.path();
  verifier.limits.memory_bytes = 0;
  bz::server::JobTimes times;
  times.idle_poll = std::chrono::milliseconds(20);
  bz::server::WorldTable table(store, verifier, 1, 10, times);

  std::promise<Answer> answered;
  table.Submit("FAKE ok 1:NEW:500:1\n", [&](Answer a) { answered.set_value(std::move(a)); });
  std::future<Answer> answer = answered.get_future();
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const Answer a = answer.get();
  EXPECT_EQ(a.status, 201) << a.body;
  EXPECT_EQ(nlohmann::json::parse(a.body, nullptr, false)["rows"][0]["name"], "NEW") << a.body;
}

}  // namespace
}  // namespace bz::server_test
