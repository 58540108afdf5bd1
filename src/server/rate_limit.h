// Submissions per client address: a bucket of `per_minute` tokens, refilled
// evenly over a minute. Addresses are held in memory only.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace bz::server {

class RateLimit {
 public:
  using Clock = std::chrono::steady_clock;
  explicit RateLimit(int per_minute) : per_minute_(per_minute) {}

  // 0 when address may go on now (a token is taken), else the seconds until
  // it may.
  int Take(const std::string& address, Clock::time_point now = Clock::now());

 private:
  struct Bucket {
    double tokens;
    Clock::time_point at;
  };
  // Forgets the addresses whose bucket has filled again.
  void Forget(Clock::time_point now);

  const int per_minute_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace bz::server
