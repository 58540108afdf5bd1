// A fixed number of worker threads taking jobs from a bounded queue: a job
// that finds the queue full is refused at once rather than kept.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace bz::server {

class WorkQueue {
 public:
  WorkQueue(int workers, size_t capacity);
  ~WorkQueue();  // lets the workers finish the jobs they hold; the waiting ones are dropped
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  // False when capacity jobs are waiting already.
  bool TryPush(std::function<void()> job);

  int workers() const { return static_cast<int>(threads_.size()); }

 private:
  void Work();

  const size_t capacity_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace bz::server
