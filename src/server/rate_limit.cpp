/*
 * Keeps a token bucket per client address, refilled inside Take by the time since that address
 * last came, so no timer is needed. Take holds the mutex while it touches the buckets, which
 * Forget relies on.
 */
#include "server/rate_limit.h"

#include <cmath>

namespace bz::server {

namespace {
// Past this many addresses the full buckets are forgotten: a full bucket is
// the same as none.
constexpr size_t kForgetAbove = 50000;
}  // namespace

int RateLimit::Take(const std::string& address, Clock::time_point now) {
  if (per_minute_ <= 0) return 0;
  const double per_second = per_minute_ / 60.0;
  std::lock_guard<std::mutex> lock(mutex_);
  if (buckets_.size() > kForgetAbove) Forget(now);
  auto [it, made] = buckets_.try_emplace(address, Bucket{double(per_minute_), now});
  Bucket& b = it->second;
  const double seconds = std::chrono::duration<double>(now - b.at).count();
  b.tokens = std::min<double>(per_minute_, b.tokens + seconds * per_second);
  b.at = now;
  if (b.tokens >= 1) {
    b.tokens -= 1;
    return 0;
  }
  // At 6 a minute per_second is 0.1, so with 0.25 tokens left the wait is 0.75 / 0.1 = 7.5,
  // rounded up to 8 seconds.
  return std::max(1, static_cast<int>(std::ceil((1 - b.tokens) / per_second)));
}

void RateLimit::Forget(Clock::time_point now) {
  const double per_second = per_minute_ / 60.0;
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    const double seconds = std::chrono::duration<double>(now - it->second.at).count();
    if (it->second.tokens + seconds * per_second >= per_minute_) it = buckets_.erase(it);
    else ++it;
  }
}

}  // namespace bz::server
