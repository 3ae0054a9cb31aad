/*
 * Keeps global memory blocks on the C++ heap and a message queue behind a mutex. A handle is the
 * address of a block record and counts only while the set blocks_ holds it, so a lookup with a
 * null or foreign handle finds nothing. The queue and its wake flag share one mutex and one
 * condition variable: posting threads notify, and the waiting thread then fetches the message with
 * peek().
 */
#include "portable_seams.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

namespace twain_worker {

struct HeapGlobalMem::Block {
  std::size_t size;
  unsigned char* bytes;
};

HeapGlobalMem::~HeapGlobalMem() {
  for (Block* block : blocks_) {
    std::free(block->bytes);
    delete block;
  }
}

TW_HANDLE HeapGlobalMem::alloc(std::size_t bytes) {
  // calloc may answer null for zero bytes, which would read as a failure, so one byte is taken
  // while size() still reports 0.
  auto* data = static_cast<unsigned char*>(std::calloc(bytes ? bytes : 1, 1));
  if (data == nullptr) return nullptr;
  auto* block = new (std::nothrow) Block{bytes, data};
  if (block == nullptr) {
    std::free(data);
    return nullptr;
  }
  std::lock_guard guard(lock_);
  blocks_.insert(block);
  return block;
}

HeapGlobalMem::Block* HeapGlobalMem::find(TW_HANDLE handle) {
  std::lock_guard guard(lock_);
  auto it = blocks_.find(static_cast<Block*>(handle));
  return it == blocks_.end() ? nullptr : *it;
}

void* HeapGlobalMem::lock(TW_HANDLE handle) {
  Block* block = find(handle);
  return block ? block->bytes : nullptr;
}

void HeapGlobalMem::unlock(TW_HANDLE) {}

std::size_t HeapGlobalMem::size(TW_HANDLE handle) {
  Block* block = find(handle);
  return block ? block->size : 0;
}

void HeapGlobalMem::free(TW_HANDLE handle) {
  std::lock_guard guard(lock_);
  auto it = blocks_.find(static_cast<Block*>(handle));
  if (it == blocks_.end()) return;
  std::free((*it)->bytes);
  delete *it;
  blocks_.erase(it);
}

std::size_t HeapGlobalMem::liveBlocks() {
  std::lock_guard guard(lock_);
  return blocks_.size();
}

void CondvarMessages::setWake() {
  {
    std::lock_guard guard(lock_);
    wake_ = true;
  }
  signal_.notify_all();
}

// A queued message ends the wait at once and leaves the wake flag set for a later wait; the flag
// counts only when withWake is true.
void CondvarMessages::wait(int ms, bool withWake) {
  std::unique_lock guard(lock_);
  signal_.wait_for(guard, std::chrono::milliseconds(ms), [&] { return !queue_.empty() || (withWake && wake_); });
  // The event resets itself when it ends a wait.
  if (withWake && wake_ && queue_.empty()) wake_ = false;
}

bool CondvarMessages::peek(ThreadMessage& out) {
  std::lock_guard guard(lock_);
  if (queue_.empty()) return false;
  out = queue_.front();
  queue_.pop_front();
  return true;
}

void CondvarMessages::post(const ThreadMessage& message) {
  {
    std::lock_guard guard(lock_);
    queue_.push_back(message);
  }
  signal_.notify_all();
}

}  // namespace twain_worker
