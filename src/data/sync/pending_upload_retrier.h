#pragma once

#include "core/utils/date_time.h"
#include "data/lifecycle/device_only_files.h"
#include "data/local/local_data_generation.h"
#include "data/sync/sync_snapshot.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;

namespace qiv {

class Database;
class SyncEngine;
class SyncTimer;
class SyncTimers;

// How the retrier treats the files of one synced table: how to tell that a
// row still waits for its file, whether the member may write the link, how
// the owning repository records the link, and how files of deleted rows go.
struct PendingUploadTarget {
  QString table;
  // Local columns of the row's file path and link; used by the plain
  // "still waiting" test when the target has none of its own.
  std::optional<QString> pathColumn;
  std::optional<QString> urlColumn;
  std::function<QCoro::Task<>(LocalFileRecord file, QString link)> link;
  std::function<QCoro::Task<bool>(LocalFileRecord file)> waiting;
  std::function<QCoro::Task<bool>(LocalFileRecord file)> writeCheck;
  std::function<QCoro::Task<int>()> purge;
};

// The result of one pass.
struct PendingUploadPass {
  int uploaded = 0;
  int failed = 0;
  int waiting = 0;
  std::optional<QString> skipped;  // "running", "no clinic", "offline", "data changed", "error: <error>"

  QString toString() const;
  friend bool operator==(const PendingUploadPass&, const PendingUploadPass&) = default;
};

// Uploads the files that screens saved on this device first (signatures,
// documents, radiographs, prescription photos), hands each link to the
// repository that owns its row, and retries failures with a growing delay.
// A pass runs at once when a row of its tables is written here and when the
// connection returns (retry delays then start afresh), after each completed
// sync (at most one per 30 s) and when a retry falls due. It publishes how
// many files exist only on this device when it starts and when it ends, and
// again when the outbox moves, so the sync status counts a file as waiting
// until it and its link are up. A file younger than its upload deadline is
// left alone while any upload of the app is in flight, or while its own
// screen marks it as uploading (UploadInFlight), so that one file is never
// uploaded twice at the same time.
class PendingUploadRetrier : public QObject {
  Q_OBJECT
 public:
  static const QString kTag;  // "PendingUploads"

  // (the file, open and read from its start while it is sent; extension with
  // its dot; deadline factor) -> the file's public link. Files are streamed,
  // never read whole: a scan can be gigabytes.
  using Uploader =
      std::function<QCoro::Task<QString>(std::shared_ptr<QIODevice> file, QString extension, int deadlineFactor)>;

  struct Hooks {
    // The clinic whose files go up; none for a lab member or without a real clinic.
    std::function<std::optional<QString>()> clinicId;
    // The files that exist only on this device; none: read from the store.
    std::function<QCoro::Task<std::vector<LocalFileRecord>>()> deviceOnlyFiles;
    // The object storage's upload deadline for a file of this size, and
    // whether any upload of the app is in flight now (the storage client's
    // count over the process; none: never).
    std::function<Micros(qint64 size)> uploadDeadlineFor;
    std::function<bool()> uploadInFlight;
    // The app's own file folders, as absolute paths: only files inside them
    // are read. A relative entry names no folder of the app (it would be
    // taken from the working directory) and counts for nothing.
    QStringList fileRoots;
    // Timers and the clock; none: the engine's defaults (Qt timers).
    std::shared_ptr<SyncTimers> timers;
  };

  PendingUploadRetrier(Database& db, SyncEngine& engine, std::vector<PendingUploadTarget> targets, Uploader uploader,
                       Hooks hooks, QObject* parent = nullptr);
  ~PendingUploadRetrier() override;

  void start();
  void stop();
  QCoro::Task<PendingUploadPass> runOnce();
  QCoro::Task<> publishWaiting();
  // 30 s doubling to 30 minutes.
  static Micros backoffFor(int count);

  bool isStarted() const { return started_; }
  std::optional<DateTime> timerDue() const { return timerDue_; }

 private:
  struct FileState {
    int failures = 0;
    std::optional<DateTime> retryAt;
    int timeouts = 0;
  };
  static QString keyOf(const LocalFileRecord& file);
  DateTime now() const;
  void onStatus(const SyncSnapshot& snapshot);
  void onTablesChanged(const QSet<QString>& tables);
  void connectionReturned();
  void kick();
  void runNow();
  void publishStorageFull(bool full);
  void scheduleAt(const DateTime& at);
  QCoro::Task<PendingUploadPass> pass(GenerationStamp stamp);
  QCoro::Task<> purgeDeleted();
  QCoro::Task<bool> stillWaiting(const PendingUploadTarget& target, LocalFileRecord file);
  QCoro::Task<bool> mayWrite(const PendingUploadTarget& target, LocalFileRecord file);
  void fileFailed(const QString& key);
  bool insideRoots(const QString& path) const;
  // The file opened for its upload from the very path whose place was
  // checked; none when it lies outside the app's folders. Throws when it
  // cannot be read.
  std::shared_ptr<QIODevice> openInsideRoots(const QString& path) const;
  std::vector<LocalFileRecord> withinRoots(std::vector<LocalFileRecord> files, bool log) const;

  Database& db_;
  SyncEngine& engine_;
  QHash<QString, PendingUploadTarget> targets_;
  Uploader uploader_;
  Hooks hooks_;
  std::shared_ptr<SyncTimers> timers_;

  bool started_ = false;
  QMetaObject::Connection statusSub_;
  QMetaObject::Connection tablesSub_;
  QMetaObject::Connection spaceSub_;
  std::optional<DateTime> lastSyncSeen_;
  bool offline_ = false;
  int lastPending_ = 0;
  std::unique_ptr<SyncTimer> timer_;
  std::optional<DateTime> timerDue_;
  bool running_ = false;
  bool rerun_ = false;
  // A row was written while a pass ran: the next pass follows at once.
  bool rerunNow_ = false;
  std::optional<DateTime> lastPassStart_;
  int consecutiveFailures_ = 0;
  std::optional<DateTime> backoffUntil_;
  QHash<QString, FileState> files_;
};

}  // namespace qiv
