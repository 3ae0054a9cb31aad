#pragma once

// How the process's memory allocator is set, once, before anything else runs:
// by the app's entry and by the timing programs, so that what they time is
// what a clinic's machine runs.
//
// glibc keeps the small blocks a thread frees in quick lists of that thread's
// heap and sorts them all at once, later, in whichever thread next frees a
// block of that heap into a large free area. After a worker freed the
// hundreds of thousands of small blocks of a large task (a patient list
// planned, say), that sorting (30-60 ms) fell on the page's thread, mid
// paint, when it freed one of the worker's blocks. Without the quick lists
// each free is sorted as it goes; the per-thread caches still hand out small
// blocks as fast.

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qiv {

inline void setProcessAllocator() {
#if defined(__GLIBC__)
  mallopt(M_MXFAST, 0);
#endif
}

}  // namespace qiv
