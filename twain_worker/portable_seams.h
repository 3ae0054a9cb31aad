// Platform pieces written once for every platform without the Win32 forms:
// global blocks on the heap, and a thread queue with its wake event on a
// condition variable. The POSIX program and the fake DSM use them.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_set>

#include "worker_seams.h"

namespace twain_worker {

class HeapGlobalMem final : public GlobalMem {
 public:
  ~HeapGlobalMem() override;
  TW_HANDLE alloc(std::size_t bytes) override;
  void* lock(TW_HANDLE handle) override;
  void unlock(TW_HANDLE handle) override;
  std::size_t size(TW_HANDLE handle) override;
  void free(TW_HANDLE handle) override;
  // Blocks allocated and not freed: what a test checks for leaks.
  std::size_t liveBlocks();

 private:
  struct Block;
  Block* find(TW_HANDLE handle);
  std::mutex lock_;
  std::unordered_set<Block*> blocks_;
};

class CondvarMessages : public ThreadMessages {
 public:
  bool createWake() override { return true; }
  void setWake() override;
  void wait(int ms, bool withWake) override;
  bool peek(ThreadMessage& out) override;
  void dispatch(ThreadMessage&) override {}
  TW_HANDLE createHostWindow() override { return nullptr; }
  void destroyHostWindow() override {}
  TW_HANDLE hostWindow() override { return nullptr; }
  TW_HANDLE desktopWindow() override { return nullptr; }
  // Any thread: a message for the main thread.
  void post(const ThreadMessage& message);

 private:
  std::mutex lock_;
  std::condition_variable signal_;
  std::deque<ThreadMessage> queue_;
  bool wake_ = false;
};

}  // namespace twain_worker
