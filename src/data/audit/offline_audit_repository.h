#pragma once

#include "domain/access/audit_trail.h"

#include <QMetaObject>
#include <QObject>
#include <functional>
#include <memory>

namespace qiv {

class ClinicSession;
class Database;
class SyncEngine;

// The device's copy of the clinic's audit log (`audit_log`). Rows are written
// by the sync engine (one per queued write, one per export) and by the
// backend; this repository only stores pulled rows, removes rows the member
// may no longer read, and serves the trail to the audit page.
//
// Reading other people's rows needs the audit-read right. While the member
// holds it the device pulls the table as a reader (the marker row
// "reader:audit_log" in `sync_checkpoints`); when the right is lost, other
// people's rows leave the device and the next pull starts over; when it is
// gained after the table was pulled without it, the table is pulled again
// from the beginning. Until the right is known to be held, pulled rows of
// other people are not stored.
class OfflineAuditRepository : public QObject, public AuditRepository {
  Q_OBJECT

 public:
  static const QString kTag;          // "Audit"
  static const QString kRemoteTable;  // "audit_log"
  static const QString kMarker;       // "reader:audit_log"
  static constexpr int kPageSize = 200;
  static constexpr int kChunk = 400;

  // Registers itself as the sync handler of `audit_log`.
  OfflineAuditRepository(Database& db, ClinicSession& session, SyncEngine& engine, QObject* parent = nullptr);
  ~OfflineAuditRepository() override;

  // Subscribes `onChange` to whatever tells that the right may have changed;
  // answers the connection to cut when the follow ends.
  using ChangeFeed = std::function<QMetaObject::Connection(QObject* context, std::function<void()> onChange)>;
  // Reconciles now and after every change, one reconcile after another. At
  // most one follow is active: a new one ends the last.
  void followReadAccess(std::function<bool()> canRead, ChangeFeed changes);
  void unfollowReadAccess();
  QCoro::Task<> reconcileReadAccess(bool canRead);

  QCoro::Task<QList<AuditAuthor>> authors() override;
  std::unique_ptr<ValueWatch<AuditTrailRead>> watchTrail(AuditFilter filter,
                                                         std::optional<AuditCursor> cursor) override;
  QCoro::Task<QList<AuditEntry>> getPage(AuditCursor cursor, AuditFilter filter) override;

  // What the pull may store, as the database thread reads it.
  struct Reader;

 private:
  class Chain;
  class IdleWaiter;

  void refreshReader();
  void appendReconcile();
  QCoro::Task<> reconcileStep();
  QCoro::Task<> whenSyncIdle();
  QCoro::Task<bool> isMarked();
  QCoro::Task<> mark(bool on);
  QCoro::Task<> deleteOthers(QString userId);

  Database& db_;
  ClinicSession& session_;
  SyncEngine& engine_;
  std::shared_ptr<Reader> reader_;
  std::function<bool()> canRead_;
  QMetaObject::Connection follow_;
  int generation_ = 0;
  std::shared_ptr<Chain> chain_;
  std::shared_ptr<IdleWaiter> idleWaiter_;
};

}  // namespace qiv
