#pragma once

class QFile;

namespace qiv {

// Hands what was written to `file` (open, with write access on Windows) to the
// disk itself, so a power cut after this returns cannot leave it empty or cut
// short. False when the system refused.
bool syncFileToDisk(QFile& file);

}  // namespace qiv
