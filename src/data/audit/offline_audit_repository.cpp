/*
 * Keeps the local audit log in line with what the signed-in member may read, and turns its rows
 * into entries with names to show. A mutex-guarded Reader holds clinic, user and rights; the
 * session and the reconcile steps update it, while the pull handler and the trail reads take
 * copies. When the read right changes, a chained step deletes other people's rows or has the log
 * pulled anew, and a marker row in sync_checkpoints records that this device pulls as a reader.
 * After each wait such a step must check that the repository still exists and, before it touches
 * the sync state, that the follow has not ended.
 */
#include "data/audit/offline_audit_repository.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/json.h"
#include "core/utils/sync_date.h"
#include "data/access/doctor_scope.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/audit_log_table.h"
#include "data/local/tables/sync_checkpoints_table.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_session.h"
#include "data/session/member_roster.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_engine.h"
#include "domain/entities/entity_json.h"

#include <QCoro/QCoroSignal>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <deque>
#include <stdexcept>

namespace qiv {

const QString OfflineAuditRepository::kTag = QStringLiteral("Audit");
const QString OfflineAuditRepository::kRemoteTable = QStringLiteral("audit_log");
// Sits in the same table as the real pull positions; the prefix keeps it apart from the audit_log
// row, which shows that a pull has taken place.
const QString OfflineAuditRepository::kMarker = QStringLiteral("reader:audit_log");

// ---------------------------------------------------------------- reader state

struct OfflineAuditRepository::Reader {
  // unknown applies while nobody follows the right; the marker then decides whether other people's
  // rows are stored.
  enum class Right { unknown, held, notHeld };

  struct Snapshot {
    QString clinicId;
    QString userId;
    Right right = Right::unknown;
    // The member's rights as of the last session change; its doctor scope
    // decides whose patients entries may name.
    MemberRights rights;

    // A patient is in scope when the member is not limited, or when one of
    // the providers of the patient's appointments is admitted.
    bool scopeIncludes(const QStringList& providers) const {
      return doctorScopeIncludes([this](const std::optional<QString>& id) { return rights.scopeAllows(id); },
                                 providers);
    }
  };

  // Returns a copy, so clinic, user and right belong to the same moment and the lock is not held
  // while a query runs.
  Snapshot get() const {
    QMutexLocker lock(&mutex);
    return value;
  }

  mutable QMutex mutex;
  Snapshot value;
};

namespace {

using Right = OfflineAuditRepository::Reader::Right;
using Snapshot = OfflineAuditRepository::Reader::Snapshot;

bool markerExists(Connection& c) {
  return !c.scalar(QStringLiteral("SELECT 1 FROM sync_checkpoints WHERE remote_table = ?"),
                   {OfflineAuditRepository::kMarker})
              .isNull();
}

// A pulled row is stored once and never changed, hidden or removed by a later pull.
void applyPulled(Connection& c, const Json& row, const Snapshot& me) {
  if (jsonFlag(row, "__deleted")) return;
  const auto idField = row.is_object() ? row.find("id") : row.end();
  if (!row.is_object() || idField == row.end() || !idField->is_string())
    throw std::invalid_argument("an audit row without a text id");
  const QString id = idField->get<QString>();

  // Rows of another clinic are never stored, whatever brought them.
  const QString clinicId = jsonOptString(row, "clinic_id").value_or(me.clinicId);
  // A row without a clinic_id counts as this clinic's. With no real clinic in the session the id
  // is empty, and nothing is stored.
  if (me.clinicId.isEmpty() || clinicId != me.clinicId) return;
  // Other people's rows only while the audit-read right is held (or, before
  // it is known, while this device pulls as a reader).
  const auto userId = jsonOptString(row, "user_id");
  // With nobody signed in no row is the member's own, not even one with an empty user_id. A row
  // without a user_id counts as someone else's, just as deleteOthers treats it.
  const bool own = !me.userId.isEmpty() && userId == me.userId;
  if (!own && (me.right == Right::notHeld || (me.right == Right::unknown && !markerExists(c)))) return;

  if (!c.scalar(QStringLiteral("SELECT 1 FROM audit_log WHERE id = ?"), {id}).isNull()) return;
  // An entry's moment is what it records: one made up here would misdate it.
  const auto head = readPulledRowHead(row, {OfflineAuditRepository::kTag, QStringLiteral("audit entry"), {"at"}});
  if (!head) return;
  if (head->missingTime) {
    // Deleted or not, an entry without its moment is not stored.
    logPulledRowWithoutTime({OfflineAuditRepository::kTag, QStringLiteral("audit entry")}, id, *head->missingTime);
    return;
  }
  // Dereferenced without a test because the head was read with "at" as a required time, and a row
  // lacking it has returned above.
  const DateTime at = *SyncDate::parse(row.at("at"));
  AuditLogRow stored;
  stored.id = id;
  stored.entityTable = jsonString(row, "entity_table");
  stored.rowId = jsonString(row, "row_id");
  stored.operation = jsonString(row, "operation");
  stored.userId = userId;
  stored.at = at;
  stored.amount = jsonOptDouble(row, "amount");
  stored.summary = jsonOptString(row, "summary");
  stored.clinicId = clinicId;
  stored.updatedAt = head->updatedAt;
  // The pulled row's own deleted flag is not taken over, so it cannot hide an entry from the
  // trail.
  stored.deleted = false;
  // In effect an insert, since the id was found absent above.
  c.insertOrUpdate(stored);
}

// ---------------------------------------------------------------- trail queries

struct Query {
  // Starts with a real condition, so add() can put AND in front of each further clause.
  QString where = QStringLiteral("deleted = 0");
  SqlParams params;

  // The values must come in the order of the clause's question marks. The clause is not wrapped,
  // so one that contains OR has to bring its own parentheses, as before() and atOrAfter() do.
  void add(const QString& clause, const SqlParams& values = {}) {
    where += QStringLiteral(" AND ") + clause;
    params.insert(params.end(), values.begin(), values.end());
  }
};

// For n = 3 this gives "?, ?, ?".
QString placeholders(qsizetype n) {
  QStringList marks;
  for (qsizetype i = 0; i < n; ++i) marks << QStringLiteral("?");
  return marks.join(u", ");
}

SqlParams textParams(const QStringList& texts) {
  SqlParams params;
  params.reserve(size_t(texts.size()));
  for (const QString& t : texts) params.emplace_back(t);
  return params;
}

Query trailQuery(const AuditFilter& filter) {
  Query q;
  if (filter.userId) q.add(QStringLiteral("user_id = ?"), {*filter.userId});
  if (filter.kind) {
    // clinic is the remainder: it matches the tables that none of the other four kinds lists. A
    // table added to the log without being listed under a kind therefore appears here.
    if (*filter.kind == AuditKind::clinic) {
      QStringList listed;
      for (AuditKind k : {AuditKind::patients, AuditKind::money, AuditKind::schedule, AuditKind::clinical})
        listed += auditKindTables(k);
      q.add(QStringLiteral("entity_table NOT IN (%1)").arg(placeholders(listed.size())), textParams(listed));
    } else {
      const QStringList& tables = auditKindTables(*filter.kind);
      q.add(QStringLiteral("entity_table IN (%1)").arg(placeholders(tables.size())), textParams(tables));
    }
  }
  return q;
}

// Uses the column's own conversion, so that a cursor compares with the stored values in the same
// unit.
SqlValue storedAt(const DateTime& at) { return ColumnTraits<DateTime>::toSql(at); }

// Strictly older than the cursor, with the id deciding between equal moments. If entries a and b
// share one moment, the trail lists b and then a, and a cursor on b yields a but not b.
void before(Query& q, const AuditCursor& cursor) {
  q.add(QStringLiteral("(at < ? OR (at = ? AND id < ?))"), {storedAt(cursor.at), storedAt(cursor.at), cursor.id});
}

// The exact opposite of before(): it includes the cursor's own entry, so the two together cover
// the trail without a gap or an overlap.
void atOrAfter(Query& q, const AuditCursor& cursor) {
  q.add(QStringLiteral("(at > ? OR (at = ? AND id >= ?))"), {storedAt(cursor.at), storedAt(cursor.at), cursor.id});
}

// This order must match the comparisons in before() and atOrAfter(); with another one, pages would
// skip or repeat entries.
std::vector<AuditLogRow> run(Connection& c, const Query& q, std::optional<int> limit) {
  QString tail = QStringLiteral("WHERE ") + q.where + QStringLiteral(" ORDER BY at DESC, id DESC");
  if (limit) tail += QStringLiteral(" LIMIT ") + QString::number(*limit);
  return c.selectRows<AuditLogsTable>(tail, q.params);
}

// ---------------------------------------------------------------- resolving rows

struct ParentLink {
  // column is the child's column that holds the id of a row in parent.
  const char* column;
  const char* parent;
};

// Tables that reach a patient through another row. A treatment_materials row leads to its
// treatment_plan_items row by plan_item_id, and that one to treatment_plans by plan_id.
const QHash<QString, ParentLink>& parentLinks() {
  static const QHash<QString, ParentLink> links = {
      {QStringLiteral("treatment_plan_items"), {"plan_id", "treatment_plans"}},
      {QStringLiteral("treatment_materials"), {"plan_item_id", "treatment_plan_items"}},
      {QStringLiteral("perio_measurements"), {"exam_id", "perio_exams"}},
      {QStringLiteral("claim_submissions"), {"claim_id", "insurance_claims"}},
      {QStringLiteral("receipt_prints"), {"ledger_entry_id", "ledger_entries"}},
  };
  return links;
}

const QStringList& namedTables() {
  static const QStringList tables = {QStringLiteral("providers"), QStringLiteral("inventory_items"),
                                     QStringLiteral("form_templates"), QStringLiteral("rx_templates")};
  return tables;
}

// Keeps the number of values bound in one statement to kChunk at most. An empty list gives no
// chunks, so the callers' loops then run no query.
QList<QStringList> chunks(const QStringList& ids) {
  QList<QStringList> out;
  for (qsizetype i = 0; i < ids.size(); i += OfflineAuditRepository::kChunk)
    out.append(ids.mid(i, OfflineAuditRepository::kChunk));
  return out;
}

// Keeps the first occurrence of each id and the order in which they came.
QStringList distinct(const QStringList& ids) {
  QStringList out;
  QSet<QString> seen;
  for (const QString& id : ids)
    if (!seen.contains(id)) {
      seen.insert(id);
      out.append(id);
    }
  return out;
}

// Only names of the local schema ever reach a statement's text: the table is
// looked up in the schema first, the column is one of this file's constants.
struct Lookup {
  // Borrowed references: a Lookup is meant for one read and must not outlive the connection,
  // schema and snapshot it was made from.
  Connection& c;
  const Schema& schema;
  const Snapshot& me;

  const TableInfo* tableNamed(const QString& name) const { return schema.table(name); }

  // Maps row id to the trimmed text of one column. An id whose row is gone, or whose value is null
  // or blank, is missing from the map, and so is every id when the schema lacks the column.
  QHash<QString, QString> column(const TableInfo& table, const QString& column, const QStringList& ids) const {
    QHash<QString, QString> values;
    if (table.columnIndex(column) < 0) return values;
    for (const QStringList& chunk : chunks(distinct(ids))) {
      const QString sql = QStringLiteral("SELECT \"id\", %1 AS v FROM %2 WHERE \"id\" IN (%3)")
                              .arg(quoteIdentifier(column), table.quotedName(), placeholders(chunk.size()));
      c.query(sql, textParams(chunk), [&values](const ResultRow& r) {
        if (r.isNull(0) || r.isNull(1)) return;
        const QString v = r.text(1).trimmed();
        if (!v.isEmpty()) values.insert(r.text(0), v);
      });
    }
    return values;
  }

  // Finds the patient of each row in one of three ways: the row is the patient, its table has a
  // patient_id column, or its parent leads to one. A parent costs one level of recursion:
  // treatment_materials start at 0, their plan items are 1 and the plans 2. The limit of 4 also
  // ends the search should the links ever form a circle.
  QHash<QString, QString> patientIdsOf(const QString& tableName, const QStringList& ids, int depth) const {
    if (ids.isEmpty() || depth >= 4) return {};
    if (tableName == u"patients") {
      QHash<QString, QString> self;
      for (const QString& id : ids) self.insert(id, id);
      return self;
    }
    const TableInfo* table = tableNamed(tableName);
    if (!table) return {};
    if (table->columnIndex(u"patient_id") >= 0) return column(*table, QStringLiteral("patient_id"), ids);
    const auto link = parentLinks().constFind(tableName);
    if (link == parentLinks().constEnd() || table->columnIndex(QString::fromLatin1(link->column)) < 0) return {};
    // Two maps are joined here: child to parent from the column, and parent to patient from the
    // recursive call. A child whose parent leads to no patient is left out.
    const QHash<QString, QString> parents = column(*table, QString::fromLatin1(link->column), ids);
    const QHash<QString, QString> parentPatients =
        patientIdsOf(QString::fromLatin1(link->parent), distinct(parents.values()), depth + 1);
    QHash<QString, QString> out;
    for (auto it = parents.constBegin(); it != parents.constEnd(); ++it) {
      const auto patient = parentPatients.constFind(it.value());
      if (patient != parentPatients.constEnd()) out.insert(it.key(), patient.value());
    }
    return out;
  }

  QStringList inScope(const QStringList& ids) const {
    // A member whose scope admits even a missing provider is not limited, so the appointments need
    // not be read.
    if (me.rights.scopeAllows(std::nullopt)) return ids;
    QHash<QString, QStringList> providers;
    if (tableNamed(QStringLiteral("appointments"))) {
      for (const QStringList& chunk : chunks(ids)) {
        // The chunks divide the patients, not the providers of one patient, so with distinct ids a
        // patient's list is complete after a single query.
        c.query(
            QStringLiteral("SELECT DISTINCT patient_id, provider_id FROM appointments WHERE provider_id IS NOT NULL "
                           "AND patient_id IN (%1)")
                .arg(placeholders(chunk.size())),
            textParams(chunk), [&providers](const ResultRow& r) { providers[r.text(0)].append(r.text(1)); });
      }
    }
    QStringList kept;
    // A patient without appointments, or with none that names a provider, is judged on an empty
    // provider list.
    for (const QString& id : ids)
      if (me.scopeIncludes(providers.value(id))) kept.append(id);
    return kept;
  }

  // The scope filter runs before the names are read, so a patient outside the member's scope is
  // absent from the result, just like one whose row is gone or whose name is blank.
  QHash<QString, QString> patientNames(const QStringList& ids) const {
    QHash<QString, QString> names;
    if (ids.isEmpty() || !tableNamed(QStringLiteral("patients"))) return names;
    for (const QStringList& chunk : chunks(inScope(distinct(ids)))) {
      c.query(QStringLiteral("SELECT id, first_name, last_name FROM patients WHERE id IN (%1)")
                  .arg(placeholders(chunk.size())),
              textParams(chunk), [&names](const ResultRow& r) {
                const QString name = (r.text(1) + u' ' + r.text(2)).trimmed();
                if (!name.isEmpty()) names.insert(r.text(0), name);
              });
    }
    return names;
  }

  // Reads the lines as they stand now, which may differ from what the audit entry recorded when it
  // was written.
  QHash<QString, LedgerEntry> ledgerRows(const QStringList& ids) const {
    QHash<QString, LedgerEntry> lines;
    const TableInfo* table = tableNamed(QStringLiteral("ledger_entries"));
    if (ids.isEmpty() || !table) return lines;
    for (const QStringList& chunk : chunks(distinct(ids))) {
      c.query(QStringLiteral("SELECT * FROM %1 WHERE id IN (%2)").arg(table->quotedName(), placeholders(chunk.size())),
              textParams(chunk), [&lines](const ResultRow& r) {
                LedgerEntry line;
                line.id = r.value(u"id").toText();
                line.patientId = r.value(u"patient_id").toText();
                line.type = r.value(u"type").toText();
                // A stored amount Money cannot hold leaves the line out, never a zero in its place.
                const std::optional<Money> amount = Money::tryFromReal(r.value(u"amount").toReal());
                if (!amount) return;
                line.amount = *amount;
                // The column counts seconds and the factory takes microseconds: a stored 1000
                // becomes 1000000000.
                line.date = DateTime::fromMicrosecondsSinceEpoch(r.value(u"date").toInteger() * 1000000, false);
                line.description = r.value(u"description").toText();
                const SqlValue provider = r.value(u"provider_id");
                if (!provider.isNull()) line.providerId = provider.toText();
                lines.insert(line.id, line);
              });
    }
    return lines;
  }

  QHash<QString, AuditDevice> deviceRows(const QStringList& ids) const {
    QHash<QString, AuditDevice> devices;
    if (ids.isEmpty() || !tableNamed(QStringLiteral("devices"))) return devices;
    for (const QStringList& chunk : chunks(distinct(ids))) {
      c.query(QStringLiteral("SELECT id, display_name, platform FROM devices WHERE id IN (%1)")
                  .arg(placeholders(chunk.size())),
              textParams(chunk), [&devices](const ResultRow& r) {
                // A device with a null or blank name is still returned, with its platform and
                // without a name.
                AuditDevice d;
                const QString name = r.isNull(1) ? QString() : r.text(1).trimmed();
                if (!name.isEmpty()) d.name = name;
                d.platform = r.text(2);
                devices.insert(r.text(0), d);
              });
    }
    return devices;
  }
};

// Works in two passes: the first collects the row ids by table, the second builds the entries in
// the order of the rows. The lookups run in between and in batches, so their number depends on the
// tables and chunks involved and not on the number of entries.
QList<AuditEntry> resolve(Connection& c, const Schema& schema, const Snapshot& me,
                          const std::vector<AuditLogRow>& rows) {
  QList<AuditEntry> entries;
  if (rows.empty()) return entries;
  const MemberRoster roster = MemberRoster::readWith(c);
  const Lookup look{c, schema, me};

  QHash<QString, QStringList> written;  // table -> row ids of plain writes
  QStringList deviceIds;
  for (const AuditLogRow& row : rows) {
    // Patients, ledger lines and row names are looked up for plain writes alone. Device ids are
    // collected whatever the operation was.
    if (row.operation == u"upsert" || row.operation == u"delete") written[row.entityTable].append(row.rowId);
    if (row.entityTable == u"devices") deviceIds.append(row.rowId);
  }

  QHash<QString, QHash<QString, QString>> patientOf;  // table -> row id -> patient id
  QStringList patientIds;
  for (auto it = written.constBegin(); it != written.constEnd(); ++it) {
    // Caught table by table: a lookup that fails costs the entries of that table their patient,
    // while the entries themselves are still listed.
    try {
      const auto found = look.patientIdsOf(it.key(), distinct(it.value()), 0);
      patientOf.insert(it.key(), found);
      patientIds += found.values();
    } catch (const std::exception& e) {
      AppLogger::info(OfflineAuditRepository::kTag,
                      QStringLiteral("no patients for ") + it.key() + QStringLiteral(": ") + errorText(e));
    }
  }
  const QHash<QString, QString> names = look.patientNames(patientIds);
  const QHash<QString, LedgerEntry> lines = look.ledgerRows(written.value(QStringLiteral("ledger_entries")));
  const QHash<QString, AuditDevice> devices = look.deviceRows(deviceIds);
  QHash<QString, QHash<QString, QString>> itemNames;
  for (const QString& name : namedTables()) {
    const auto ids = written.constFind(name);
    if (ids == written.constEnd()) continue;
    const TableInfo* table = look.tableNamed(name);
    if (!table || table->columnIndex(u"name") < 0) continue;
    itemNames.insert(name, look.column(*table, QStringLiteral("name"), *ids));
  }

  entries.reserve(qsizetype(rows.size()));
  for (const AuditLogRow& row : rows) {
    AuditEntry e;
    e.id = row.id;
    e.entityTable = row.entityTable;
    e.operation = row.operation;
    e.userId = row.userId;
    e.at = row.at;
    e.actor = roster.actorOf(row.userId);
    const QString patient = patientOf.value(row.entityTable).value(row.rowId);
    // The id is set only together with a name. A patient left out by the scope filter therefore
    // does not show through a bare id either.
    if (!patient.isEmpty() && names.contains(patient)) {
      e.patientId = patient;
      e.patientName = names.value(patient);
    }
    if (row.entityTable == u"ledger_entries") {
      const auto current = lines.constFind(row.rowId);
      // The current line can be missing because it is gone or its amount could not be read; then
      // nullopt goes in next to the amount, time and summary that the entry itself recorded.
      e.ledgerEntry = auditLedgerOf(row.rowId, row.amount, row.at,
                                    current == lines.constEnd() ? std::nullopt : std::optional(*current), row.summary);
    }
    if (row.entityTable == u"clinic_members" || row.entityTable == u"member_doctor_links")
      e.member = roster.memberById(row.rowId);
    if (row.entityTable == u"devices") {
      const auto device = devices.constFind(row.rowId);
      if (device != devices.constEnd()) e.device = *device;
    }
    const auto named = itemNames.constFind(row.entityTable);
    if (named != itemNames.constEnd() && named->contains(row.rowId)) e.rowName = named->value(row.rowId);
    entries.append(std::move(e));
  }
  return entries;
}

}  // namespace

// ---------------------------------------------------------------- the reconcile chain

// Steps run one after another; a failed step does not stop later ones.
class OfflineAuditRepository::Chain {
 public:
  using Step = std::function<QCoro::Task<>()>;

  // Static and given the shared pointer, so that the running drain owns the chain: the repository
  // can replace its chain or go away while a step is suspended. A step added during a drain is
  // picked up by that drain, which keeps the steps from overlapping.
  static void append(const std::shared_ptr<Chain>& chain, Step step) {
    chain->steps_.push_back(std::move(step));
    if (!chain->running_) startDetached(drain(chain), kTag, QStringLiteral("reconcile chain"));
  }

 private:
  static QCoro::Task<> drain(std::shared_ptr<Chain> chain) {
    chain->running_ = true;
    while (!chain->steps_.empty()) {
      // Moved into this frame before it runs, because a coroutine lambda reads its captures from
      // the closure, which has to survive each suspension. The queue can also grow while the step
      // waits.
      Step step = std::move(chain->steps_.front());
      chain->steps_.pop_front();
      // A step has to catch its own failures, as the one made in appendReconcile does; an
      // exception passing through here would skip the reset of running_, and no later drain would
      // start.
      co_await step();
    }
    chain->running_ = false;
  }

  std::deque<Step> steps_;
  bool running_ = false;
};

// The one-shot signal a wait for sync idle waits on.
class OfflineAuditRepository::IdleWaiter : public QObject {
  Q_OBJECT
 public:
  // Remembers a signal that went out before anyone waited for it, and keeps it from going out
  // twice.
  bool done = false;
  void fire() {
    if (done) return;
    done = true;
    Q_EMIT fired();
  }
 Q_SIGNALS:
  void fired();
};

// ---------------------------------------------------------------- the repository

OfflineAuditRepository::OfflineAuditRepository(Database& db, ClinicSession& session, SyncEngine& engine,
                                               QObject* parent)
    : QObject(parent),
      db_(db),
      session_(session),
      engine_(engine),
      reader_(std::make_shared<Reader>()),
      chain_(std::make_shared<Chain>()) {
  // Comes before the handler is registered, so the first pulled row already meets a filled
  // snapshot.
  refreshReader();
  connect(&session_, &ClinicSession::revisionChanged, this, [this] { refreshReader(); });
  // The handler shares ownership of the Reader and does not capture this, so it stays usable after
  // the repository is gone.
  engine_.registerHandler(std::make_shared<FunctionSyncHandler>(
      kRemoteTable, [reader = reader_](Connection& c, const Json& row) { applyPulled(c, row, reader->get()); }));
}

OfflineAuditRepository::~OfflineAuditRepository() {
  QObject::disconnect(follow_);
  // A reconcile waiting for sync resumes here; the new generation stops it before it writes.
  ++generation_;
  if (idleWaiter_) idleWaiter_->fire();
}

// Copies clinic, user and rights from the session and leaves right as it is; that one is set by
// the follow and the reconcile.
void OfflineAuditRepository::refreshReader() {
  QMutexLocker lock(&reader_->mutex);
  Snapshot& s = reader_->value;
  // Without a real clinic the id is left empty, which makes applyPulled store nothing.
  s.clinicId = session_.hasRealClinic() ? session_.clinicId : QString();
  s.userId = session_.userId.value_or(QString());
  s.rights = MemberRights::of(session_);
}

// Ends an earlier follow first, so that one feed at most is connected. One reconcile is queued
// right away, because the right may already differ from what is stored; without a feed it is the
// only one.
void OfflineAuditRepository::followReadAccess(std::function<bool()> canRead, ChangeFeed changes) {
  unfollowReadAccess();
  refreshReader();
  canRead_ = std::move(canRead);
  if (changes) follow_ = changes(this, [this] { appendReconcile(); });
  appendReconcile();
}

void OfflineAuditRepository::unfollowReadAccess() {
  QObject::disconnect(follow_);
  follow_ = {};
  canRead_ = nullptr;
  // Raised before the waiter fires, since a reconcile resumed by the signal compares the
  // generation next and must see that its follow has ended.
  ++generation_;
  if (idleWaiter_) idleWaiter_->fire();
  // Steps of a new follow do not queue behind those of the old one, whose drain keeps its own
  // chain alive until it is through.
  chain_ = std::make_shared<Chain>();
  // Without a follow nothing tells whether the right is held.
  QMutexLocker lock(&reader_->mutex);
  reader_->value.right = Reader::Right::unknown;
}

void OfflineAuditRepository::appendReconcile() {
  // The pull stops storing other people's rows at once when the right goes;
  // the reconcile that removes them runs in its turn.
  const std::function<bool()> canRead = canRead_;
  if (canRead) {
    try {
      // Called before the lock is taken, so that foreign code never runs while the Reader is
      // locked.
      const bool held = canRead();
      QMutexLocker lock(&reader_->mutex);
      reader_->value.right = held ? Reader::Right::held : Reader::Right::notHeld;
    } catch (...) {
      // A check that throws counts as a right not held: other people's rows are then kept out
      // rather than let in.
      QMutexLocker lock(&reader_->mutex);
      reader_->value.right = Reader::Right::notHeld;
    }
  }
  QPointer<OfflineAuditRepository> self(this);
  // The step keeps the function of the follow that queued it and asks it again when its turn
  // comes, as the right may have changed while earlier steps ran.
  Chain::append(chain_, [self, canRead]() -> QCoro::Task<> {
    if (!self || !canRead) co_return;
    try {
      co_await self->reconcileReadAccess(canRead());
    } catch (const std::exception& e) {
      AppLogger::info(kTag, QStringLiteral("read access not reconciled: ") + errorText(e));
    }
  });
}

// Compares the right with the marker. Without the right, other people's rows are deleted, and a
// marked device also forgets its pull position and loses the marker. With the right but no marker,
// the log must be pulled from the start, because earlier pulls passed over those rows. With both,
// nothing is left to do.
QCoro::Task<> OfflineAuditRepository::reconcileReadAccess(bool canRead) {
  QPointer<OfflineAuditRepository> self(this);
  refreshReader();
  {
    QMutexLocker lock(&reader_->mutex);
    reader_->value.right = canRead ? Reader::Right::held : Reader::Right::notHeld;
  }
  const QString userId = session_.userId.value_or(QString());
  if (!session_.hasRealClinic() || userId.isEmpty()) co_return;
  // Taken before the first wait; a different value later means that the follow which asked for
  // this step has ended.
  const int generation = generation_;
  engine_.assertCanWrite(kRemoteTable);
  const bool marked = co_await isMarked();
  if (!self) co_return;

  if (!canRead) {
    // Runs before the wait for sync, so the rows disappear at once even during a long sync.
    co_await deleteOthers(userId);
    if (!self || !marked || generation != generation_) co_return;
    co_await whenSyncIdle();
    if (!self || generation != generation_) co_return;
    // A pull that was running may have stored rows before the right went.
    co_await deleteOthers(userId);
    if (!self) co_return;
    // The marker goes last: if the work stops before that, the device is still marked and the next
    // reconcile without the right repeats these steps.
    co_await engine_.forgetPull(kRemoteTable);
    if (!self) co_return;
    co_await mark(false);
    co_return;
  }
  if (marked) co_return;
  const bool pulled = co_await db_.run([](Connection& c) {
    return !c.scalar(QStringLiteral("SELECT 1 FROM sync_checkpoints WHERE remote_table = ?"),
                     {OfflineAuditRepository::kRemoteTable})
                .isNull();
  });
  if (!self) co_return;
  // With no pull position there is nothing to repeat: the first pull will already run as a
  // reader's, so the marker is enough.
  if (!pulled) {
    co_await mark(true);
    co_return;
  }
  if (generation != generation_) co_return;
  co_await whenSyncIdle();
  if (!self || generation != generation_) co_return;
  co_await engine_.forgetPull(kRemoteTable);
  if (!self) co_return;
  // Set after the position is forgotten, so that a failure in between leaves the device unmarked
  // and the next reconcile tries again.
  co_await mark(true);
  if (!self) co_return;
  // Detached, so the chain does not stand still for the length of a whole sync.
  startDetached(engine_.syncNow(), kTag, QStringLiteral("audit log pull"));
}

QCoro::Task<> OfflineAuditRepository::whenSyncIdle() {
  if (engine_.snapshot().phase != SyncPhase::syncing) co_return;
  // Every reconcile that waits shares the one waiter, so ending the follow releases them all.
  std::shared_ptr<IdleWaiter> waiter = idleWaiter_ && !idleWaiter_->done ? idleWaiter_ : std::make_shared<IdleWaiter>();
  idleWaiter_ = waiter;
  // The listener holds the waiter as well, which keeps it alive until the connection is cut below.
  const auto listener = connect(&engine_.status(), &SyncStatus::changed, waiter.get(), [waiter](const SyncSnapshot& s) {
    if (s.phase != SyncPhase::syncing) waiter->fire();
  });
  std::exception_ptr failure;
  try {
    // done is tested first because a signal that has already gone out would not wake a wait that
    // starts later.
    if (!waiter->done) co_await qCoro(waiter.get(), &IdleWaiter::fired);
  } catch (...) {
    // Kept until the listener is disconnected and the shared waiter released, so that both happen
    // on failure too.
    failure = std::current_exception();
  }
  QObject::disconnect(listener);
  // Cleared only while it is still this waiter; a newer one may have taken its place.
  if (idleWaiter_ == waiter) idleWaiter_.reset();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<bool> OfflineAuditRepository::isMarked() {
  co_return co_await db_.run([](Connection& c) { return markerExists(c); });
}

QCoro::Task<> OfflineAuditRepository::mark(bool on) {
  engine_.assertCanWrite(kRemoteTable);
  co_await db_.run([on](Connection& c) {
    if (on) {
      SyncCheckpointsCompanion marker;
      marker.remoteTable = OfflineAuditRepository::kMarker;
      // Marking a device that is already marked changes nothing.
      c.insert(marker, InsertMode::orIgnore);
    } else {
      c.deleteWhere<SyncCheckpointsTable>(QStringLiteral("remote_table = ?"), {OfflineAuditRepository::kMarker});
    }
  });
}

QCoro::Task<> OfflineAuditRepository::deleteOthers(QString userId) {
  co_await db_.run([userId](Connection& c) {
    // The test for NULL is needed because in SQL a comparison with NULL is not true, and rows
    // without a user would otherwise stay. The id must not be empty, or the member's own rows
    // would go too; reconcileReadAccess returns early in that case.
    c.deleteWhere<AuditLogsTable>(QStringLiteral("user_id IS NULL OR user_id <> ?"), {userId});
  });
}

// Lists the people who appear in the stored entries, not the whole roster, so a member without
// entries is not offered.
QCoro::Task<QList<AuditAuthor>> OfflineAuditRepository::authors() {
  co_return co_await db_.run([](Connection& c) {
    QStringList ids;
    c.query(QStringLiteral("SELECT DISTINCT user_id FROM audit_log WHERE deleted = 0 AND user_id IS NOT NULL"), {},
            [&ids](const ResultRow& r) { ids.append(r.text(0)); });
    const MemberRoster roster = MemberRoster::readWith(c);
    QList<AuditAuthor> authors;
    for (const QString& id : ids)
      if (!id.isEmpty()) authors.append({roster.actorOf(id), id});
    return authors;
  });
}

// Without a cursor it watches the newest page. With one it watches everything from the cursor's
// entry up to the newest, so new entries lengthen the list and do not push out those already
// loaded.
std::unique_ptr<ValueWatch<AuditTrailRead>> OfflineAuditRepository::watchTrail(AuditFilter filter,
                                                                               std::optional<AuditCursor> cursor) {
  const Schema* schema = &db_.schema();
  std::shared_ptr<Reader> reader = reader_;
  auto read = [filter, cursor, schema, reader](Connection& c) -> AuditTrailRead {
    try {
      const Query base = trailQuery(filter);
      AuditTrail trail;
      std::vector<AuditLogRow> rows;
      if (!cursor) {
        // Asks for one row more than a page holds: if that extra row comes back there are older
        // entries, and it is cut off again before the rows are resolved.
        rows = run(c, base, kPageSize + 1);
        trail.hasMore = rows.size() > size_t(kPageSize);
        if (trail.hasMore) rows.resize(size_t(kPageSize));
      } else {
        Query range = base;
        atOrAfter(range, *cursor);
        rows = run(c, range, std::nullopt);
        Query older = base;
        before(older, *cursor);
        // One row older than the cursor is enough to know that more can be loaded.
        trail.hasMore = !run(c, older, 1).empty();
      }
      trail.entries = resolve(c, *schema, reader->get(), rows);
      return {std::move(trail), {}};
    } catch (const std::exception& e) {
      // The failure is handed over as a value with its text, in place of a trail, and does not
      // escape from the watched read.
      return {std::nullopt, errorText(e)};
    }
  };
  return std::make_unique<WatchedQuery<AuditTrailRead>>(db_, QSet<QString>{kRemoteTable}, std::move(read));
}

// Returns the entries strictly older than the cursor, one page at most; a page that is not full is
// the last. Unlike watchTrail it lets a failed read throw.
QCoro::Task<QList<AuditEntry>> OfflineAuditRepository::getPage(AuditCursor cursor, AuditFilter filter) {
  const Schema* schema = &db_.schema();
  std::shared_ptr<Reader> reader = reader_;
  co_return co_await db_.run([cursor, filter, schema, reader](Connection& c) {
    Query q = trailQuery(filter);
    before(q, cursor);
    return resolve(c, *schema, reader->get(), run(c, q, kPageSize));
  });
}

}  // namespace qiv

#include "offline_audit_repository.moc"
