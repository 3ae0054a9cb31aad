#include "core/utils/file_sync.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace qiv {

bool syncFileToDisk(QFile& file) { return file.flush() && syncHandleToDisk(file.handle()); }

bool syncHandleToDisk(int handle) {
#ifdef Q_OS_WIN
  return ::FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(handle))) != 0;
#elif defined(Q_OS_LINUX)
  // The data and the size that reads need, not the access times.
  return ::fdatasync(handle) == 0;
#else
  return ::fsync(handle) == 0;
#endif
}

void startFileToDisk(QFile& file) {
  if (!file.flush()) return;
#ifdef Q_OS_LINUX
  ::sync_file_range(file.handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

}  // namespace qiv
