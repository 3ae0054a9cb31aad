#pragma once

#include "domain/access/audit_trail.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

namespace qiv {

class SyncEngine;

// One item of the trail list: a day heading or an entry, never both.
struct AuditListItem {
  std::optional<DateTime> day;
  std::optional<AuditEntry> entry;

  friend bool operator==(const AuditListItem&, const AuditListItem&) = default;
};

// Newest-first entries with a heading before each run of one clinic-calendar day.
QList<AuditListItem> auditDayGroups(const QList<AuditEntry>& entries);

// The authors for the person menu: the reader first, the others by their
// labels in Persian collation order.
QList<AuditAuthor> auditAuthorsInOrder(QList<AuditAuthor> authors, const QString& readerId, bool fa);

struct AuditPageState {
  AuditFilter filter;
  // Set once older entries were loaded: the trail then reaches down to it.
  std::optional<AuditCursor> cursor;
  // None until the watched trail first answers.
  std::optional<AuditTrailRead> trail;
  QList<AuditAuthor> authors;
  bool loadingMore = false;
};

// The audit page's state: the filter, how far down the trail is shown, the
// trail as the device's log holds it (following every change of the log),
// and the authors of the person menu.
class AuditPageCubit : public QObject {
  Q_OBJECT

 public:
  static const QString kTag;  // "Audit"

  // `sync` may be null (no engine in this build or run).
  AuditPageCubit(AuditRepository& repository, QString readerId, SyncEngine* sync, QObject* parent = nullptr);
  ~AuditPageCubit() override;

  const AuditPageState& state() const { return state_; }
  const QString& readerId() const { return readerId_; }
  SyncEngine* sync() const;

  // Watches the trail, loads the authors and, with a running engine, asks for a sync.
  void start();
  // A new filter starts again from the newest entries; an equal one changes nothing.
  void setFilter(const AuditFilter& filter);
  // The selected kind again clears the kind; another one selects it.
  void toggleKind(AuditKind kind);
  void retry();
  void loadMore();

 Q_SIGNALS:
  void stateChanged(const AuditPageState& state);
  // Older entries could not be read; the list stays as it was.
  void loadMoreFailed();

 private:
  void watch(bool keepShown);
  void emitState();
  QCoro::Task<> loadAuthors();
  QCoro::Task<> fetchOlder(AuditCursor from, AuditFilter filter);

  AuditRepository& repository_;
  QString readerId_;
  QPointer<SyncEngine> sync_;
  AuditPageState state_;
  std::unique_ptr<ValueWatch<AuditTrailRead>> watch_;
};

}  // namespace qiv
