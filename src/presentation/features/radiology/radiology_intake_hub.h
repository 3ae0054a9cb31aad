#pragma once

#include "core/utils/completer.h"
#include "core/utils/date_time.h"
#include "data/capture/dicom/dicom_scp_server.h"
#include "data/capture/file_stamp.h"
#include "presentation/features/radiology/radiology_state.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class HotFolderWatcher;
class RadiologyCubit;
class WaitingPushFile;

// What every open radiology page shares: the pages in opening order (the
// newest one still open takes the automatic arrivals), the arrivals no page
// took, the sensor set-up's test files, which no page files, and the one
// DICOM receiver, whose files go to the newest page. One lives in the
// service registry for the whole program; tests make their own.
class RadiologyIntakeHub : public QObject {
  Q_OBJECT

 public:
  // What arrivals waiting for an answer may hold in memory, all pages and
  // the unfiled list together; past it an arrival keeps only its path and
  // stamp and its file is read again when it is imported.
  static constexpr qint64 kMaxWaitingBytes = qint64(256) << 20;

  using QObject::QObject;
  ~RadiologyIntakeHub() override;

  // Keeps the pushes waiting for a page in the file from now on, and takes
  // those it kept from the run before into the unfiled list.
  void keepWaitingIn(std::unique_ptr<WaitingPushFile> file);
  // Writes the waiting pushes at once when a change is not written yet.
  void writeWaitingNow();
  // A push's intake ended (filed, refused, or its file gone): it waits no more.
  void settle(const QString& path);

  // The newest page that is neither closed nor closing; none without one.
  RadiologyCubit* topPage() const;
  // The newest such page using the watcher.
  RadiologyCubit* topFor(const HotFolderWatcher* watcher) const;
  const QList<QPointer<RadiologyCubit>>& pages() const { return pages_; }
  void addPage(RadiologyCubit* page);
  void removePage(RadiologyCubit* page);

  const QList<PendingArrival>& unfiled() const { return unfiled_; }
  // Merged into the entry of the same film when there is one.
  void stash(const PendingArrival& arrival);
  // Takes the same films out of the unfiled list and answers them as they
  // are there now; those no longer there are left out.
  QList<PendingArrival> claim(const QList<PendingArrival>& films);
  // Takes the same film (path and version) out of the unfiled list.
  void withdraw(const PendingArrival& film);
  // The bytes every waiting arrival holds, on all pages and unfiled.
  qint64 waitingBytes() const;
  // Every image waiting to be filed: unfiled, waiting on a page or held on
  // one, once each, oldest first.
  QList<WaitingFilm> waitingFilms() const;
  // Takes the image out of every list it waits in, for good (a kept push no
  // longer comes back after a restart), and deletes its file when asked and
  // the file is the app's own. True when its file is gone.
  bool discardWaiting(const QString& path, bool removeFile);
  // Whether a folder file is still offered somewhere (unfiled, waiting on a
  // page, or held on one), so the watcher does not count it as seen.
  bool isOffered(const QString& path) const;

  // The sensor set-up's test capture: never offered to a page, until a real
  // exposure overwrites it.
  void ignoreSetupTestFile(const QString& path);
  bool isSetupTestFile(const QString& path, const std::optional<FileStamp>& stamp);

  // The one DICOM receiver, or none.
  DicomScpServer* sharedDicom() const { return sharedDicom_.get(); }
  // Starts the shared receiver with `make`, or joins the one listening; a
  // start in progress is waited for first and then joined. False when the
  // port could not be bound (or no receiver is built in).
  QCoro::Task<bool> startSharedDicom(DicomReceiverFactory make, QString aeTitle, int port);
  // Makes it the shared receiver; its files go to the top page.
  void shareDicom(std::unique_ptr<DicomScpServer> receiver);
  // Forgets it first, so a start meanwhile makes a new one; then disposes it.
  QCoro::Task<> disposeSharedDicom();
  // A start in progress: later starts wait for it, then join its receiver.
  std::optional<Completer<bool>> dicomStarting;

  // How long automatic reading of new films rests after the clinic's server
  // said it has no model ("ai_off"), so that films meanwhile cost it no
  // requests it refuses; the notice states it.
  static constexpr std::chrono::minutes kAutoReadingPause{30};
  // Rests every page's automatic reading until `until`.
  void pauseAutoReading(const DateTime& until) { autoReadingPausedUntil_ = until; }
  bool autoReadingPaused(const DateTime& now) const {
    return autoReadingPausedUntil_ && now < *autoReadingPausedUntil_;
  }

 Q_SIGNALS:
  // The shared receiver started or went.
  void dicomChanged();
  // An unfiled arrival can now be offered (its header was read).
  void unfiledReady();

 private:
  void routeDicom(const QString& path);
  // Reads which patient the push names, off the event loop.
  QCoro::Task<> describe(PendingArrival arrival);
  void journal(const PendingArrival& arrival);
  void persist();
  QCoro::Task<> writeLatest();

  QList<QPointer<RadiologyCubit>> pages_;
  QList<PendingArrival> unfiled_;
  QHash<QString, std::optional<FileStamp>> setupTestFiles_;
  std::unique_ptr<DicomScpServer> sharedDicom_;
  // Every push not yet filed or refused, wherever it waits (unfiled, on a
  // page, held on one), oldest first; what the file keeps.
  QList<WaitingPush> journal_;
  std::shared_ptr<const WaitingPushFile> waitingFile_;
  QSet<QString> describing_;
  bool writing_ = false;
  bool unwritten_ = false;
  std::optional<DateTime> autoReadingPausedUntil_;
};

// How the sensor set-up screen keeps its test file out of the pages: the
// composition root fills it with the hub's own.
struct SetupTestFileSeam {
  std::function<void(const QString& path)> ignoreSetupTestFile;
};

}  // namespace qiv
