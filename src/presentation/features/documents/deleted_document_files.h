#pragma once

#include "core/utils/date_time.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class QTimer;

namespace qiv {

class PatientDocumentRepository;
class SyncStatus;

// Removes what deleted documents leave on this device: the file of a
// document deleted longer than the grace ago whose deletion no longer waits
// to be sent (and whose file was uploaded or whose deletion left the
// outbox), and the fetched copies of documents that are no longer live.
// Runs after each completed sync while followed, when the documents page
// opens and a little after a delete there. Held ids are never touched.
class DeletedDocumentFiles : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::seconds kGrace{300};
  static constexpr std::chrono::seconds kAfterDelete{305};
  static const QString kTag;  // "Documents"

  explicit DeletedDocumentFiles(PatientDocumentRepository& repository, std::function<DateTime()> clock = {},
                                QObject* parent = nullptr);

  // At most one status is followed; a sync completed before `follow` starts nothing.
  void follow(SyncStatus& status);
  void unfollow();
  bool following() const { return !status_.isNull(); }

  // One purge now; the number of removed files and copy folders. Never fails.
  QCoro::Task<int> purgeNow();
  QCoro::Task<int> purge(DateTime now);
  // A purge kAfterDelete from now.
  void scheduleAfterDelete();

  void hold(const QString& id) { held_.insert(id); }
  void release(const QString& id) { held_.remove(id); }
  bool isHeld(const QString& id) const { return held_.contains(id); }
  bool running() const { return running_; }

 private:
  void onStatus();

  PatientDocumentRepository& repository_;
  std::function<DateTime()> clock_;
  QPointer<SyncStatus> status_;
  QMetaObject::Connection statusSub_;
  std::optional<DateTime> lastSeen_;
  bool running_ = false;
  QSet<QString> held_;
};

}  // namespace qiv
