#pragma once

// What the audit page asks of the device's audit log: pages of entries,
// newest first, filtered by author and by kind, and the authors that stand
// in the log.

#include "core/utils/value_watch.h"
#include "domain/entities/alert.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace qiv {

// The groups of the kind filter, in display order; `clinic` is every table
// of none of the other four.
enum class AuditKind { patients, money, schedule, clinical, clinic };

// The remote tables a kind owns; empty for `clinic`, which owns the rest.
const QStringList& auditKindTables(AuditKind kind);
// The kind an entry of this table falls under.
AuditKind auditKindOf(const QString& table);

struct AuditFilter {
  std::optional<QString> userId;
  std::optional<AuditKind> kind;

  AuditFilter withKind(std::optional<AuditKind> value) const { return {userId, value}; }
  AuditFilter withUser(std::optional<QString> value) const { return {std::move(value), kind}; }
  bool isEmpty() const { return !userId && !kind; }

  friend bool operator==(const AuditFilter&, const AuditFilter&) = default;
};

QString toString(const AuditCursor& cursor);

struct AuditTrail {
  QList<AuditEntry> entries;  // newest first
  bool hasMore = false;       // older entries exist that the list does not hold

  friend bool operator==(const AuditTrail&, const AuditTrail&) = default;
};

// One reading of a watched trail: the trail, or why it could not be read.
struct AuditTrailRead {
  std::optional<AuditTrail> trail;
  QString error;

  bool failed() const { return !trail; }
};

// A person who stands as an author in the log.
struct AuditAuthor {
  AuditActor actor;
  QString userId;

  friend bool operator==(const AuditAuthor&, const AuditAuthor&) = default;
};

class AuditRepository {
 public:
  virtual ~AuditRepository() = default;

  // The distinct authors of the shown rows, in the order the log gives them.
  virtual QCoro::Task<QList<AuditAuthor>> authors() = 0;
  // Without a cursor: the newest 200 entries. With one: every entry from the
  // newest down to the cursor's own. A new reading follows every change of the log.
  virtual std::unique_ptr<ValueWatch<AuditTrailRead>> watchTrail(AuditFilter filter,
                                                                 std::optional<AuditCursor> cursor) = 0;
  // Up to 200 entries older than the cursor.
  virtual QCoro::Task<QList<AuditEntry>> getPage(AuditCursor cursor, AuditFilter filter) = 0;
};

}  // namespace qiv
