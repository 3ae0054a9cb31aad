#include "core/utils/app_logger.h"

#include "core/errors/app_exception.h"
#include "core/monitoring/error_scrubber.h"
#include "core/monitoring/expected_failure.h"
#include "core/utils/app_support_dir.h"
#include "core/utils/date_time.h"
#include "core/utils/file_sync.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QSysInfo>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace qiv {
namespace {

const QString kFrame = QString(46, QChar(u'═'));

struct LoggerState {
  // Lines may come from the database worker too; the lock keeps the file in call order.
  QMutex mutex;
  std::deque<QString> recent;
  QFile file;
  qint64 fileBytes = 0;
  bool started = false;
  AppLogger::ErrorSink errorSink;
  AppLogger::BreadcrumbSink breadcrumbSink;
};

LoggerState& state() {
  static LoggerState s;
  return s;
}

// Hands the log's lines to the disk on a thread of its own. A line is in the
// file (the system's copy) before its call returns, so a crash of the process
// keeps every line before it; the sync that keeps it through a power cut
// follows within one sync's time, one sync for all the lines written
// meanwhile. A sync takes 5 to 40 ms on a clinic's disk, and the event loop
// writes a few dozen lines while the app starts.
class DiskSyncer {
 public:
  // What was written to the file so far goes to the disk.
  void request() {
    {
      std::lock_guard lock(wakeMutex_);
      pending_ = true;
    }
    wake_.notify_one();
  }
  // The file synced from now on (-1: none). Returns once a sync of the one
  // before has ended, so that it may be closed.
  void setHandle(int handle) {
    std::call_once(started_, [this] { std::thread([this] { run(); }).detach(); });
    std::lock_guard lock(handleMutex_);
    handle_ = handle;
  }

 private:
  void run() {
    for (;;) {
      {
        std::unique_lock lock(wakeMutex_);
        wake_.wait(lock, [this] { return pending_; });
        pending_ = false;
      }
      std::lock_guard lock(handleMutex_);
      // A failed sync is swallowed, as a failed write is.
      if (handle_ >= 0) syncHandleToDisk(handle_);
    }
  }

  std::mutex wakeMutex_;
  std::condition_variable wake_;
  bool pending_ = false;
  std::mutex handleMutex_;
  int handle_ = -1;
  std::once_flag started_;
};

// Never destroyed: its thread waits on it until the process ends.
DiskSyncer& diskSyncer() {
  static auto* syncer = new DiskSyncer;
  return *syncer;
}

// What every text passes before it is stored or handed to a sink: the same
// scrub as a crash report's (SQL values, secrets, e-mail local parts, the
// user's folder name, phone numbers), so the log holds nothing a report may not.
QString scrubbed(const QString& text) { return ErrorScrubber::scrub(text); }

// One entry, one line: a line break or another control character in a text
// (an AE title, a file name a device chose) could otherwise start a line
// that reads as an entry of its own.
QString oneLine(const QString& text) {
  const auto isBreaking = [](char16_t c) { return c < 0x20 || c == 0x7F || c == 0x85 || c == 0x2028 || c == 0x2029; };
  if (std::none_of(text.begin(), text.end(), [&](QChar c) { return isBreaking(c.unicode()); })) return text;
  QString out;
  out.reserve(text.size() + 8);
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if (u == u'\n') out += QStringLiteral("\\n");
    else if (u == u'\r') out += QStringLiteral("\\r");
    else if (u == u'\t') out += QStringLiteral("\\t");
    else if (isBreaking(u)) out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QChar(u'0'));
    else out += c;
  }
  return out;
}

QString logPathIn(const QString& dir) { return QDir(dir).filePath(QStringLiteral("app.log")); }

// The full file goes aside as "app.log.1" and a new one begins; the log
// then holds at most twice its cap on the disk. Called with the lock held.
void rotate(LoggerState& s) {
  const QString path = s.file.fileName();
  diskSyncer().setHandle(-1);
  s.file.close();
  const QString aside = path + QStringLiteral(".1");
  QFile::remove(aside);
  QFile::rename(path, aside);
  s.file.setFileName(path);
  s.fileBytes = 0;
  if (!s.file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  s.fileBytes = s.file.size();
  diskSyncer().setHandle(s.file.handle());
}

// An error block is on the disk itself before the call returns: the lines
// that matter most after a power cut, and few.
void store(const QString& entry, bool syncNow = false) {
  // Over the whole entry too: stack traces are not scrubbed line by line.
  const QString masked =
      ErrorScrubber::withoutUserFolders(ErrorScrubber::maskEmails(DateTime::now().toIso8601String() + u' ' + entry));
  LoggerState& s = state();
  QMutexLocker lock(&s.mutex);
  s.recent.push_back(masked);
  while (s.recent.size() > size_t(AppLogger::kRecentLimit)) s.recent.pop_front();
  if (s.file.isOpen()) {
    const QByteArray bytes = (masked + u'\n').toUtf8();
    if (s.file.write(bytes) > 0) s.fileBytes += bytes.size();
    if (syncNow) syncFileToDisk(s.file);
    else if (s.file.flush()) diskSyncer().request();
    if (s.fileBytes > AppLogger::kMaxFileBytes) rotate(s);
  }
}

void line(const QString& tag, const QString& marker, const QString& message, bool warning) {
  const QString text = oneLine(scrubbed(message));
  store(QStringLiteral("[QIV/") + tag + QStringLiteral("] ") + marker + u' ' + text);
  if (auto& sink = state().breadcrumbSink) sink(tag, text, warning);
}

QString collapseWhitespace(const QString& text) {
  static const QRegularExpression runs(QStringLiteral("\\s+"));
  QString out = text;
  out.replace(runs, QStringLiteral(" "));
  return out;
}

void runInit() {
  const QString dir = QDir(AppSupportDir::get()).filePath(QStringLiteral("qiv_logs"));
  if (dir.isEmpty() || !QDir().mkpath(dir)) return;
  const QString path = logPathIn(dir);
  QFileInfo info(path);
  if (info.exists() && info.size() > AppLogger::kMaxFileBytesAtStart) QFile::remove(path);

  const QString marker = QDir(dir).filePath(QStringLiteral(".sql_values_cut"));
  if (!QFile::exists(marker)) {
    bool cleaned = true;
    QFile existing(path);
    if (existing.exists()) {
      cleaned = existing.open(QIODevice::ReadOnly);
      if (cleaned) {
        const QString text = QString::fromUtf8(existing.readAll());
        existing.close();
        const QString result = AppLogger::withoutSqlValuesInLog(text);
        if (result != text) {
          cleaned = existing.open(QIODevice::WriteOnly | QIODevice::Truncate) && existing.write(result.toUtf8()) >= 0 &&
                    existing.flush();
          existing.close();
        }
      }
    }
    if (cleaned) {
      QFile m(marker);
      if (m.open(QIODevice::WriteOnly)) m.close();
    }
  }

  LoggerState& s = state();
  QMutexLocker lock(&s.mutex);
  s.file.setFileName(path);
  if (!s.file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  const QString banner =
      QStringLiteral("\n========== SESSION START %1 (debug=%2, platform=%3) ==========\n")
          .arg(DateTime::now().toIso8601String(), QIV_DEBUG_BUILD ? "true" : "false", QSysInfo::productType());
  if (s.file.write(banner.toUtf8()) < 0 || !s.file.flush()) {
    s.file.close();
  } else {
    s.fileBytes = s.file.size();
    diskSyncer().setHandle(s.file.handle());
  }
}

}  // namespace

void AppLogger::init() {
  LoggerState& s = state();
  {
    QMutexLocker lock(&s.mutex);
    if (s.started) return;
    s.started = true;
  }
  runInit();
}

void AppLogger::info(const QString& tag, const QString& message) { line(tag, QStringLiteral("ℹ️ "), message, false); }

void AppLogger::warning(const QString& tag, const QString& message) { line(tag, QStringLiteral("⚠️ "), message, true); }

void AppLogger::lifecycle(const QString& message) {
  const QString text = oneLine(scrubbed(message));
  store(QStringLiteral("[QIV] 🔄 ") + text);
  if (auto& sink = state().breadcrumbSink) sink(QStringLiteral("lifecycle"), text, false);
}

void AppLogger::error(const QString& tag, const QString& message, const std::exception* error,
                      const QString& stackTrace) {
  const QString text = oneLine(scrubbed(message));
  const QString type = error ? errorTypeName(*error) : QString();
  const QString details = error ? oneLine(scrubbed(errorLogText(*error))) : QString();
  const QString stack = stackTrace.isNull() ? QString() : scrubbed(stackTrace);
  QStringList block{u'╔' + kFrame, QStringLiteral("║ ❌ ERROR [QIV/") + tag + u']', QStringLiteral("║ ") + text};
  if (error) block << QStringLiteral("║ Type: ") + type << QStringLiteral("║ Details: ") + details;
  if (!stack.isNull()) {
    block << QStringLiteral("║ Stack trace:");
    for (const QString& l : stack.split(u'\n'))
      if (!l.trimmed().isEmpty()) block << QStringLiteral("║   ") + l;
  }
  block << u'╚' + kFrame;
  store(block.join(u'\n'), true);
  if (auto& sink = state().errorSink) {
    try {
      sink(tag, text, type, details, stack);
    } catch (...) {
      // A failing crash reporter must not take the log down with it.
    }
  }
}

void AppLogger::failure(const QString& tag, const QString& message, const std::exception& err,
                        const QString& stackTrace, const std::exception* cause) {
  const auto kind = expectedFailureOf(cause ? *cause : err);
  if (!kind) {
    error(tag, message, &err, stackTrace);
    return;
  }
  QString text = collapseWhitespace(errorLogText(err));
  if (text.size() > 160) text = text.left(160) + u'…';
  const QString line = message + QStringLiteral(" — ") + expectedFailureName(*kind) + QStringLiteral(": ") + text;
  if (*kind == ExpectedFailure::cancelled) info(tag, line);
  else warning(tag, line);
}

void AppLogger::failure(const QString& tag, const QString& message, const std::exception_ptr& err) {
  try {
    if (err) std::rethrow_exception(err);
    error(tag, message);
  } catch (const std::exception& e) {
    failure(tag, message, e);
  } catch (...) {
    error(tag, message + QStringLiteral(" (unknown error)"));
  }
}

QStringList AppLogger::recentLines() {
  LoggerState& s = state();
  QMutexLocker lock(&s.mutex);
  return QStringList(s.recent.begin(), s.recent.end());
}

QString AppLogger::logFilePath() {
  LoggerState& s = state();
  QMutexLocker lock(&s.mutex);
  return s.file.isOpen() ? s.file.fileName() : QString();
}

QString AppLogger::withoutSqlValuesInLog(const QString& text) {
  static const QRegularExpression datePrefix(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T"));
  QStringList out;
  bool dropping = false;
  for (const QString& l : text.split(u'\n')) {
    const bool startsEntry = datePrefix.match(l).hasMatch() || l.startsWith(u'║') || l.startsWith(u'╚') ||
                             l.startsWith(u'╔') || l.startsWith(QLatin1String("=========="));
    if (!startsEntry && dropping) continue;
    const QString cleaned = ErrorScrubber::withoutSqlValues(l);
    out << cleaned;
    dropping = cleaned != l;
  }
  return out.join(u'\n');
}

void AppLogger::setErrorSink(ErrorSink sink) { state().errorSink = std::move(sink); }
void AppLogger::setBreadcrumbSink(BreadcrumbSink sink) { state().breadcrumbSink = std::move(sink); }

void AppLogger::resetForTesting() {
  LoggerState& s = state();
  QMutexLocker lock(&s.mutex);
  s.recent.clear();
  diskSyncer().setHandle(-1);
  if (s.file.isOpen()) s.file.close();
  s.file.setFileName(QString());
  s.fileBytes = 0;
  s.started = false;
  s.errorSink = nullptr;
  s.breadcrumbSink = nullptr;
}

}  // namespace qiv
