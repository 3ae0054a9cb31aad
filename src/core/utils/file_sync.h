#pragma once

class QFile;

namespace qiv {

// Hands what was written to `file` (open, with write access on Windows) to the
// disk itself, so a power cut after this returns cannot leave it empty or cut
// short. False when the system refused.
bool syncFileToDisk(QFile& file);

// The same for what was written through the open file descriptor `handle`
// (of this process, by any thread), without touching a QFile's buffer: for a
// thread that syncs a file others write.
bool syncHandleToDisk(int handle);

// Starts handing what was written to `file` to the disk without waiting for
// it, so a later syncFileToDisk (of this file, or of others written with it)
// waits for less. Where the system has no such call it does nothing.
void startFileToDisk(QFile& file);

}  // namespace qiv
