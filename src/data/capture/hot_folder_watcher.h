#pragma once

#include "data/capture/file_stamp.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QFileSystemWatcher;

namespace qiv {

class HotFolderMemory;
class KnownFolderFiles;
class SyncTimer;
class SyncTimers;

// Watches the folder an imaging device's own software saves into and hands
// each new or rewritten image to a listener once it has stopped changing:
// two looks a second apart (the listing that found it, then a check) with
// the same non-zero size and time, then read whole, never half-written. It works out which files came while nobody
// watched (missedOnStart) and, with a memory, remembers per folder which
// files it has seen, so that none is offered twice across restarts.
//
// The system's notices only say the folder changed, so each notice lists the
// folder again (at most every 250 ms, and once more a second after the last
// notice), and unchanged files are known by their stamps. A file rewritten
// in place sends no notice of the folder on every system, so the folder is
// also listed every 3 seconds, as one that sends no notices (a network
// share, or notices not to be had) is. A file still open for writing by
// another program is not taken, where the system can tell (an exclusive
// open on Windows, a read lease on Linux); a link leading out of the folder
// is not followed. Listings and reads run off the event loop; timers and the
// clock are injected.
class HotFolderWatcher : public QObject {
  Q_OBJECT
 public:
  // Fails by throwing; the file is then tried again a second later, three
  // times in all.
  using Listener = std::function<QCoro::Task<>(QString path, QByteArray bytes)>;

  static constexpr std::chrono::seconds kSettle{1};
  static constexpr std::chrono::seconds kMaxSettle{600};
  static constexpr std::chrono::seconds kPoll{3};
  static constexpr std::chrono::milliseconds kRelistGap{250};
  static constexpr std::chrono::seconds kRelistAfterLastNotice{1};
  static constexpr int kAttempts = 3;
  // Deliveries are remembered together, at most this long after the first
  // one not yet written: a burst of a thousand files costs a few writes of
  // the memory, not one each. A crash inside the window only makes the
  // catch-up offer those files again (offered, never taken in twice).
  static constexpr std::chrono::seconds kRememberWithin{1};
  // Export folders can hold volumes of gigabytes: a larger file is not read.
  static constexpr qint64 kMaxFileBytes = qint64(256) << 20;

  struct Options {
    std::shared_ptr<SyncTimers> timers;  // none: Qt's timers and the app's clock
    // Whether a folder sends no change notices; none: network shares.
    std::function<bool(const QString& folder)> sendsNoNotices;
  };

  // Without a memory nothing is remembered beyond this object.
  explicit HotFolderWatcher(HotFolderMemory* memory = nullptr, Options options = {}, QObject* parent = nullptr);
  ~HotFolderWatcher() override;

  // Stops any watch, lists the folder (what came while nobody watched goes
  // to missedOnStart, and is not delivered), then watches it. A folder that
  // does not exist leaves the watcher stopped; a failing listing throws.
  QCoro::Task<> start(QString folder, Listener listener);
  QCoro::Task<> stop();
  // Writes the memory of the watched folder now (once the start's listing is done).
  void remember();
  // Writes it within kRememberWithin, together with whatever else changes
  // meanwhile; a stop, or the app quitting, writes it at once.
  void rememberSoon();
  // Forgets having seen the file, in the watched folder and in every folder
  // watched before, and writes the memory: the next catch-up finds it again.
  void forgetSeen(const QString& path);

  const std::optional<QString>& folder() const { return folder_; }
  std::optional<FileStamp> seenStamp(const QString& path) const;
  QStringList missedOnStart() const { return missed_; }
  bool polling() const { return poll_ != nullptr; }
  // The files waiting to settle, and what the last listing saw of one.
  QStringList pendingFiles() const;
  std::optional<FileStamp> pendingStamp(const QString& path) const;
  // A listing, a read or a listener call is under way.
  bool busy() const { return relisting_ || working_ > 0; }

  // The watch ended by itself (the folder vanished, notices or a poll failed): the error.
  std::function<void(std::optional<QString> error)> onEnded;
  // A file failed delivery three times, or is too large to read.
  std::function<void(QString path, QString error)> onGaveUp;
  // Files still offered to the user are not remembered as seen.
  std::function<bool(QString path)> isOffered;

  // Reaching the file system; a whole file's bytes (none when it cannot be
  // read, or another program still has it open for writing) and a path's
  // stamp (none when it is not a regular file).
  static std::optional<QByteArray> read(const QString& path);
  static std::optional<FileStamp> statOf(const QString& path);
  static bool isCandidateName(const QString& path);
  static bool hasDicomMagic(const QByteArray& bytes);
  static bool isNetworkShare(const QString& folder);
  // Whether the entry is a link whose target lies outside its own folder.
  static bool leadsOutOfItsFolder(const QString& path);

 Q_SIGNALS:
  // A settled file was handed to the listener, successfully.
  void delivered(const QString& path);

 private:
  struct Arrival;
  using Stamps = QHash<QString, std::optional<FileStamp>>;

  std::optional<KnownFolderFiles> recall(const QString& folder);
  void watch(int generation);
  void noticed(int generation);
  QCoro::Task<> relist(int generation);
  void candidate(const QString& path, const std::optional<FileStamp>& listed);
  void arm(const QString& path, const std::shared_ptr<Arrival>& arrival);
  QCoro::Task<> check(QString path);
  void waitMore(const QString& path, const std::shared_ptr<Arrival>& arrival);
  void rememberAs(const QString& folder);
  QCoro::Task<> ended(int generation, std::optional<QString> error);
  bool isCurrent(const QString& path, const std::shared_ptr<Arrival>& arrival) const;
  std::unique_ptr<SyncTimer> after(std::chrono::milliseconds delay, std::function<void()> fire, bool repeating = false);

  HotFolderMemory* memory_;
  std::shared_ptr<SyncTimers> timers_;
  std::function<bool(const QString&)> sendsNoNotices_;
  std::optional<QString> folder_;
  Listener listener_;
  int generation_ = 0;
  bool armed_ = false;
  Stamps stamps_;
  // Given up, with the stamp the file had then: only a change brings it back.
  QHash<QString, std::optional<FileStamp>> givenUp_;
  std::map<QString, std::shared_ptr<Arrival>> arrivals_;
  QHash<QString, Stamps> memo_;
  QStringList missed_;
  QFileSystemWatcher* notices_ = nullptr;
  std::unique_ptr<SyncTimer> poll_;
  std::unique_ptr<SyncTimer> rewriteSweep_;
  std::unique_ptr<SyncTimer> relistGap_;
  std::unique_ptr<SyncTimer> trailingRelist_;
  std::unique_ptr<SyncTimer> rememberDue_;
  bool relistWanted_ = false;
  bool relisting_ = false;
  int working_ = 0;
};

}  // namespace qiv
