#include "core/utils/stranded_flow.h"

#include <QCoro/QCoroTask>
#include <vector>

namespace qiv {

namespace {

using Promise = QCoro::detail::TaskPromiseBase;
using Awaiting = std::vector<std::coroutine_handle<>>;

// A task's promise keeps the frames awaiting it in a private list, the one
// link from a frame to the flows above it. Access is not checked in an
// explicit instantiation's arguments, so the list is named there.
template <Awaiting Promise::*List>
struct AwaitingList {
  friend Awaiting Promise::*awaitingList() { return List; }
};
Awaiting Promise::*awaitingList();
template struct AwaitingList<&Promise::mAwaitingCoroutines>;

// Every task's promise (TaskPromise<T>) has its base at its start and sits at
// the same place in the frame, whatever T is.
Promise& promiseOf(std::coroutine_handle<> frame) {
  return std::coroutine_handle<Promise>::from_address(frame.address()).promise();
}

}  // namespace

void freeStrandedFlow(std::coroutine_handle<> waiting) noexcept {
  if (!waiting) return;
  // The frame and the flows above it: each awaits one task, so they form a
  // tree whose root is `waiting`.
  std::vector<std::coroutine_handle<>> frames{waiting};
  for (size_t i = 0; i < frames.size(); ++i)
    for (std::coroutine_handle<> above : promiseOf(frames[i]).*awaitingList()) frames.push_back(above);
  // A task and its frame each mark the other's end; the second to end
  // destroys the frame. Marking the frame's side as ended makes its task's
  // destruction free it. A frame whose task had already gone is held by
  // nobody: it is freed here, and with it everything it awaits.
  std::vector<std::coroutine_handle<>> unheld;
  for (std::coroutine_handle<> frame : frames)
    if (promiseOf(frame).setDestroyHandle()) unheld.push_back(frame);
  for (std::coroutine_handle<> frame : unheld) frame.destroy();
}

}  // namespace qiv
