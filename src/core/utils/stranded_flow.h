#pragma once

#include <coroutine>

namespace qiv {

// Frees a flow stranded at `waiting`: what it waits on has gone with its
// owner and will never resume it, so neither it nor the flows awaiting it can
// ever run again, and their frames would stay for the life of the process.
//
// A task awaited by another is held by the awaiting frame, so freeing a frame
// from below would leave its holder with a freed task. Instead every frame
// from `waiting` up to the outermost flow is handed to the task that holds it
// (a suspended task's frame otherwise outlives its task), and the outermost
// frame, held by nobody once started detached (startDetached, or a dropped
// task), is destroyed: the task it awaits goes with it and takes its frame,
// and so on down to `waiting`. Destroying a suspended frame runs its locals'
// destructors and nothing else of its code, so those destructors must not
// reach an owner that may be gone (the guards the flows keep, a QPointer or a
// shared counter, do not). An outermost task still held by someone not
// awaiting it is left to that task: once dropped, it frees the whole flow.
//
// `waiting` and every flow awaiting it are QCoro tasks.
void freeStrandedFlow(std::coroutine_handle<> waiting) noexcept;

}  // namespace qiv
