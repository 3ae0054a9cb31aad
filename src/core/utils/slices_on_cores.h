#pragma once

// Work over many independent items spread over the machine's cores. The
// calling thread takes slices itself, so a caller that is already a worker
// of the shared pool (a plan run through runOnWorker) never waits on a pool
// it fills: with no thread free, it does every slice alone.

#include <QtGlobal>
#include <functional>

namespace qiv {

// Runs `work(from, to)` over [0, count) in slices of at most `slice` items,
// in no fixed order and at once on as many cores as there are slices (one
// slice: on the calling thread only). Returns once every slice is done; the
// first exception a slice threw is raised here after the others stopped.
void forEachSliceOnCores(qsizetype count, qsizetype slice,
                         const std::function<void(qsizetype from, qsizetype to)>& work);

}  // namespace qiv
