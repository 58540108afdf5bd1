/*
 * Keeps jobs in a deque under one mutex, which TryPush fills up to the capacity and the worker
 * threads empty from the front, so jobs start in the order they came.
 */
#include "server/work_queue.h"

namespace bz::server {

WorkQueue::WorkQueue(int workers, size_t capacity) : capacity_(capacity) {
  for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
}

WorkQueue::~WorkQueue() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

bool WorkQueue::TryPush(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || jobs_.size() >= capacity_) return false;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

void WorkQueue::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Run without the lock, so others can push and take meanwhile. A job must not throw, as
    // nothing here catches it.
    job();
  }
}

}  // namespace bz::server
