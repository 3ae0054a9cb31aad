// The clinical entries, problems and stage runs of the wrap-up store.

#include "core/utils/app_logger.h"
#include "core/utils/json_as_text.h"
#include "data/access/clinical_refusal.h"
#include "data/access/permissions.h"
#include "data/appointments/stored_row_write.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/clinical_entries_table.h"
#include "data/local/tables/clinical_problems_table.h"
#include "data/local/tables/visit_records_table.h"
#include "data/local/tables/visit_wrapup_runs_table.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_session.h"
#include "data/sync/changed_columns.h"
#include "data/sync/outbox_batching.h"
#include "data/sync/outbox_store.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_engine.h"
#include "data/wrapup/offline_visit_wrapup_repository.h"
#include "domain/charting/chart_rights.h"
#include "domain/clinical_notes/visit_note_repository.h"
#include "domain/wrapup/wrapup_caps.h"

#include <QSet>
#include <QTimer>
#include <algorithm>

namespace qiv {
namespace {

const QString kEntriesLogTag = QStringLiteral("VisitWrapup");

QString entriesTable() { return QString::fromLatin1(VisitWrapupRepository::kEntriesTable); }
QString problemsTable() { return QString::fromLatin1(VisitWrapupRepository::kProblemsTable); }

// Far below SQLite 3.15's limit of 999 bound variables per statement.
constexpr qsizetype kEntriesInChunk = 500;

QList<QString> distinctIds(const QList<QString>& ids) {
  // The first occurrence of an id keeps its place, so [b, a, b] becomes [b, a].
  QList<QString> out;
  QSet<QString> seen;
  for (const QString& id : ids)
    if (!seen.contains(id)) {
      seen.insert(id);
      out.append(id);
    }
  return out;
}

// The rows of `Table` whose `column` is one of the ids, read a bound chunk at
// a time; `more` adds conditions before the list.
template <typename Table>
std::vector<typename Table::Row> rowsIn(Connection& c, const QString& column, const QList<QString>& ids,
                                        const QString& more = {}) {
  std::vector<typename Table::Row> out;
  // With 1200 ids this runs three statements of 500, 500 and 200; with no ids it runs none and the
  // result is empty. The ids should be distinct, since one repeated in two chunks would bring its
  // row back twice. The rows come in no promised order, so callers sort them or put them in a
  // hash.
  for (qsizetype from = 0; from < ids.size(); from += kEntriesInChunk) {
    const QList<QString> chunk = ids.mid(from, kEntriesInChunk);
    SqlParams params;
    for (const QString& id : chunk) params.push_back(id);
    // This builds one question mark per id in the chunk, so marks and bound values stay equal in
    // number. Only the ids are bound; `column` and `more` go into the SQL text as they are, which
    // is why callers pass fixed literals for them.
    const QStringList marks(chunk.size(), QStringLiteral("?"));
    for (auto& row : c.selectRows<Table>(
             QStringLiteral("WHERE ") + more + column + QStringLiteral(" IN (") + marks.join(u',') + u')', params))
      out.push_back(std::move(row));
  }
  return out;
}

// Both times are arguments and are not read from the entry, because a save keeps the stored
// creation time and stamps its own update time. createdBy is left unset here; saveEntries settles
// it on the companion. A field added here needs its counterpart in toEntry, or it is lost on the
// way back.
ClinicalEntryRow entryRowOf(const ClinicalEntry& e, const QString& clinicId, const DateTime& createdAt,
                            const DateTime& stamp) {
  ClinicalEntryRow r;
  r.id = e.id;
  r.patientId = e.patientId;
  r.recordId = e.recordId;
  r.problemId = e.problemId;
  r.runId = e.runId;
  r.section = code(e.section);
  r.kind = e.kind;
  r.attr = e.attr;
  r.polarity = e.polarity;
  r.subjectType = code(e.subject.type);
  r.teethJson = ClinicalSubject::encodeTeeth(e.subject.teeth);
  r.site = e.subject.site;
  r.side = code(e.subject.side);
  r.entryText = e.text;
  r.quote = e.quote;
  r.certainty = e.certainty;
  r.progress = e.progress;
  r.attrsJson = EntryAttr::encodeList(e.attrs);
  r.about = e.about;
  r.linksJson = encodeStringList(e.links);
  r.citesJson = encodeStringList(e.cites);
  r.why = e.why;
  r.inDays = e.inDays;
  r.ord = e.ord;
  r.source = code(e.source);
  r.status = e.status;
  r.edited = e.edited;
  r.addendumOf = e.addendumOf;
  r.addendumKind = code(e.addendumKind);
  r.createdAt = createdAt;
  r.clinicId = clinicId;
  r.updatedAt = stamp;
  r.deleted = e.deleted;
  return r;
}

ClinicalProblemRow problemRowOf(const ClinicalProblem& p, const QString& clinicId, const DateTime& createdAt,
                                const DateTime& stamp) {
  ClinicalProblemRow r;
  r.id = p.id;
  r.patientId = p.patientId;
  r.title = p.title;
  r.subjectType = code(p.subject.type);
  r.teethJson = ClinicalSubject::encodeTeeth(p.subject.teeth);
  r.site = p.subject.site;
  r.side = code(p.subject.side);
  r.status = code(p.status);
  r.resolvedAt = p.resolvedAt;
  r.openedRecordId = p.openedRecordId;
  r.lastRecordId = p.lastRecordId;
  r.linksJson = encodeStringList(p.links);
  r.createdAt = createdAt;
  r.clinicId = clinicId;
  r.updatedAt = stamp;
  // A problem built here is a live row whatever was stored before; ClinicalProblem gets no deleted
  // flag from toProblem either.
  r.deleted = false;
  return r;
}

// Every column present, nulls included, except who created the row: an
// update keeps it, an insert takes the session's member.
template <typename Companion, typename Row>
Companion fullRow(const Row& r);

// The column list macro expands to one assignment per column, so a column added to that list is
// copied without a change here. Callers set createdBy after this call, and must do so, since its
// value depends on whether the row is already stored.
template <>
ClinicalEntriesCompanion fullRow(const ClinicalEntryRow& r) {
  ClinicalEntriesCompanion c;
#define QIV_FULL_ENTRY_FIELD_(type, name, sql, opts) c.name = r.name;
  QIV_CLINICAL_ENTRIES_COLUMNS(QIV_FULL_ENTRY_FIELD_)
#undef QIV_FULL_ENTRY_FIELD_
  return c;
}

template <>
ClinicalProblemsCompanion fullRow(const ClinicalProblemRow& r) {
  ClinicalProblemsCompanion c;
#define QIV_FULL_PROBLEM_FIELD_(type, name, sql, opts) c.name = r.name;
  QIV_CLINICAL_PROBLEMS_COLUMNS(QIV_FULL_PROBLEM_FIELD_)
#undef QIV_FULL_PROBLEM_FIELD_
  return c;
}

// The callers pass a set, so a patient is checked once however many rows name them. It runs on the
// connection of the write itself, ahead of the first row written.
void requirePatients(const WriteCheck& check, Connection& c, const QSet<QString>& patients) {
  for (const QString& patientId : patients) check.requireChartPatient(c, patientId);
}

// The first row of the list that the signed lock refuses: a row of a signed
// record that is not a new addendum.
std::optional<QString> lockedRecordOf(const QList<ClinicalEntry>& entries, const QSet<QString>& signedRecords,
                                      const QSet<QString>& storedIds) {
  // Take a signed record R. A line without addendumOf is refused and R is returned; an addendum
  // with a new id passes; the same addendum saved again is refused, because its id is now among
  // storedIds. Records that are not in signedRecords, including ones this desk does not hold,
  // block nothing.
  for (const ClinicalEntry& e : entries)
    if (signedRecords.contains(e.recordId) && (!e.addendumOf || storedIds.contains(e.id))) return e.recordId;
  return std::nullopt;
}

// What a save knew when it built its payloads. `stored` is compared as a whole with a second
// reading inside the write, and the keys of storedCreatedAt tell which ids are updates and which
// are inserts.
struct EntrySnapshot {
  std::vector<VisitRecordRow> records;
  QHash<QString, DateTime> storedCreatedAt;  // entry id -> created_at
  QHash<QString, ClinicalEntryRow> stored;   // entry id -> the row as read
};

EntrySnapshot readEntrySnapshot(Connection& c, const QList<QString>& recordIds, const QList<QString>& entryIds) {
  EntrySnapshot s;
  s.records = rowsIn<VisitRecordsTable>(c, QStringLiteral("id"), recordIds);
  // There is no condition on deleted, so a softly deleted entry counts as stored: it keeps its
  // creation time and is updated, not inserted a second time.
  for (const auto& row : rowsIn<ClinicalEntriesTable>(c, QStringLiteral("id"), entryIds)) {
    s.storedCreatedAt.insert(row.id, row.createdAt);
    s.stored.insert(row.id, row);
  }
  return s;
}

QSet<QString> signedOf(const std::vector<VisitRecordRow>& records) {
  QSet<QString> out;
  for (const auto& r : records)
    if (r.status == u"signed") out.insert(r.id);
  return out;
}

}  // namespace

QCoro::Task<> OfflineVisitWrapupRepository::recountSignatures(Database& db, SyncEngine& sync, QString entryId,
                                                              std::vector<Json> payloads) {
  // The record can be named in two places. A payload may carry only changed columns and so lack
  // record_id, and the local row may belong to a record the payloads do not mention. Both are
  // collected and each record is then handled once.
  QList<QString> recordIds;
  for (const Json& p : payloads)
    if (const auto it = p.find("record_id"); it != p.end() && it->is_string()) recordIds.append(it->get<QString>());
  const auto local = co_await db.run([entryId](Connection& c) {
    return c.selectOne<ClinicalEntriesTable>(QStringLiteral("WHERE id = ?"), {entryId});
  });
  if (local) recordIds.append(local->recordId);
  for (const QString& recordId : distinctIds(recordIds)) {
    // The count takes live, confirmed lines that are not addenda. A record with six rows, of which
    // one is deleted, one is unconfirmed and one is an addendum, gives 3.
    const int n = int(co_await db.run([recordId](Connection& c) {
      return c
          .scalar(QStringLiteral("SELECT count(*) FROM clinical_entries WHERE record_id = ? AND deleted = 0 "
                                 "AND status = 'confirmed' AND addendum_of IS NULL"),
                  {recordId})
          .toInteger();
    }));
    // The lines a signature names follow too: the row given up is none of
    // the record's lines here, nor on the server.
    const SignedLines lines = co_await db.run([recordId](Connection& c) { return storedLines(c, recordId); });
    // Two corrections are stacked on one payload. The recount comes first, and the shown lines are
    // then replaced on top of its result through `now`, so a payload that needs both gets both.
    // The early returns hand back `out` and not an empty optional, because a recount already made
    // must survive when the lines need no change.
    co_await sync.rewriteQueuedUpserts(recordId, [n, lines](const Json& payload) {
      std::optional<Json> out = signatureRecounted(payload, n);
      const Json& now = out ? *out : payload;
      if (!now.is_object() || now.value("status", Json()) != Json("signed")) return out;
      const auto text = now.find("answers_json");
      if (text == now.end() || !text->is_string()) return out;
      WrapupAnswers answers = WrapupAnswers::decode(text->get<QString>());
      // Answers that hold no shown lines are not given any, and lines that already agree do not
      // cause a rewrite.
      if (!answers.shownLines || *answers.shownLines == lines) return out;
      answers.shownLines = lines;
      // `now` may refer to the const payload itself, so the change is made on a copy.
      Json copy = now;
      copy["answers_json"] = answers.encode();
      return std::optional(std::move(copy));
    });
  }
}

Json OfflineVisitWrapupRepository::entryPayload(const ClinicalEntry& entry, const QString& clinicId) {
  // The entry passes through WrapupCaps::entry just as in saveEntries, but this payload is the
  // whole row and carries the entry's own times in place of a fresh stamp.
  return entryRowOf(WrapupCaps::entry(entry), clinicId, entry.createdAt, entry.updatedAt).toWire();
}

// The reverse of entryRowOf, and the two must name the same fields. createdBy is read back for
// display and checks only: entryRowOf does not take it from the entry, so changing it on a
// ClinicalEntry has no effect on a save.
ClinicalEntry OfflineVisitWrapupRepository::toEntry(const ClinicalEntryRow& row) {
  ClinicalEntry e;
  e.id = row.id;
  e.patientId = row.patientId;
  e.recordId = row.recordId;
  e.problemId = row.problemId;
  e.runId = row.runId;
  e.section = fromCode<EntrySection>(row.section);
  e.kind = row.kind;
  e.attr = row.attr;
  e.polarity = row.polarity;
  e.subject.type = fromCode<SubjectType>(row.subjectType);
  e.subject.teeth = ClinicalSubject::decodeTeeth(row.teethJson);
  e.subject.site = row.site;
  e.subject.side = fromCode<SubjectSide>(row.side);
  e.text = row.entryText;
  e.quote = row.quote;
  e.certainty = row.certainty;
  e.progress = row.progress;
  e.attrs = EntryAttr::decodeList(row.attrsJson);
  e.about = row.about;
  e.links = decodeStringList(row.linksJson);
  e.cites = decodeStringList(row.citesJson);
  e.why = row.why;
  e.inDays = int(row.inDays);
  e.ord = int(row.ord);
  e.source = fromCode<EntrySource>(row.source);
  e.status = row.status;
  e.edited = row.edited;
  e.addendumOf = row.addendumOf;
  e.addendumKind = fromCode<AddendumKind>(row.addendumKind);
  e.createdBy = row.createdBy;
  e.createdAt = row.createdAt;
  e.updatedAt = row.updatedAt;
  e.deleted = row.deleted;
  return e;
}

// The row's deleted flag is dropped here, so a caller must filter on it beforehand, as problemsOf
// does in its query.
ClinicalProblem OfflineVisitWrapupRepository::toProblem(const ClinicalProblemRow& row) {
  ClinicalProblem p;
  p.id = row.id;
  p.patientId = row.patientId;
  p.title = row.title;
  p.subject.type = fromCode<SubjectType>(row.subjectType);
  p.subject.teeth = ClinicalSubject::decodeTeeth(row.teethJson);
  p.subject.site = row.site;
  p.subject.side = fromCode<SubjectSide>(row.side);
  p.status = fromCode<ProblemStatus>(row.status);
  p.resolvedAt = row.resolvedAt;
  p.openedRecordId = row.openedRecordId;
  p.lastRecordId = row.lastRecordId;
  p.links = decodeStringList(row.linksJson);
  p.createdBy = row.createdBy;
  p.createdAt = row.createdAt;
  p.updatedAt = row.updatedAt;
  return p;
}

namespace {

// Deleted and unconfirmed entries are included, unlike in signedEntriesForPatient; the flag and
// status travel on each entry, and the reader has to look at them. The id at the end of the sort
// settles ties, so repeated reads give the same order.
QList<ClinicalEntry> entriesOf(Connection& c, const QString& recordId) {
  {
    QList<ClinicalEntry> out;
    c.eachRow<ClinicalEntriesTable>(
        QStringLiteral("WHERE record_id = ? ORDER BY section, ord, created_at, id"), {recordId},
        [&out](const ClinicalEntryRow& row) { out.append(OfflineVisitWrapupRepository::toEntry(row)); });
    return out;
  }
}

}  // namespace

// Both the entry and its record must be live and belong to the patient, the entry must be
// confirmed and the record signed. That is why the patient id is bound twice. Addenda are not
// filtered out, so they appear in order of creation among the lines they add to.
QCoro::Task<QList<ClinicalEntry>> OfflineVisitWrapupRepository::signedEntriesForPatient(QString patientId) {
  co_return co_await db_.run([patientId](Connection& c) {
    QList<ClinicalEntry> out;
    c.eachRow<ClinicalEntriesTable>(
        QStringLiteral("WHERE patient_id = ? AND deleted = 0 AND status = 'confirmed' AND record_id IN (SELECT id "
                       "FROM visit_records WHERE patient_id = ? AND deleted = 0 AND status = 'signed') "
                       "ORDER BY created_at, id"),
        {patientId, patientId}, [&out](const ClinicalEntryRow& row) { out.append(toEntry(row)); });
    return out;
  });
}

namespace {

QList<ClinicalProblem> problemsOf(Connection& c, const QString& patientId) {
  {
    QList<ClinicalProblem> out;
    for (const auto& row : c.selectRows<ClinicalProblemsTable>(
             QStringLiteral("WHERE patient_id = ? AND deleted = 0 ORDER BY updated_at DESC, id"), {patientId}))
      out.append(OfflineVisitWrapupRepository::toProblem(row));
    return out;
  }
}

QList<VisitWrapupRun> runsOf(Connection& c, const QString& recordId) {
  {
    QList<VisitWrapupRun> out;
    for (const auto& row : c.selectRows<VisitWrapupRunsTable>(
             QStringLiteral("WHERE record_id = ? AND deleted = 0 ORDER BY stage, seq, id"), {recordId})) {
      // tryFromCode gives an empty result for a stage it does not know, and such a run is left out
      // while the others are still returned. The order follows the stored stage value and then
      // seq, so within one stage the run with the highest seq comes last.
      const auto stage = tryFromCode<WrapupStage>(row.stage);
      if (!stage) continue;
      VisitWrapupRun run;
      run.id = row.id;
      run.patientId = row.patientId;
      run.recordId = row.recordId;
      run.stage = *stage;
      run.status = row.status;
      run.seq = int(row.seq);
      run.contract = row.contract;
      run.output = VisitWrapupRun::decodeOutput(row.outputJson);
      run.warnings = RunWarning::decodeList(row.warningsJson);
      run.finishedAt = row.finishedAt;
      out.append(std::move(run));
    }
    return out;
  }
}

}  // namespace

QCoro::Task<QList<ClinicalEntry>> OfflineVisitWrapupRepository::entriesFor(QString recordId) {
  co_return co_await db_.run([recordId](Connection& c) { return entriesOf(c, recordId); });
}

// The watch uses the same query function as entriesFor, so both give the same rows in the same
// order. The set names the table the query reads; a query extended to another table needs that
// table added here too. The other watches below follow the same pattern.
std::unique_ptr<ValueWatch<QList<ClinicalEntry>>> OfflineVisitWrapupRepository::watchEntries(QString recordId) {
  return std::make_unique<WatchedQuery<QList<ClinicalEntry>>>(
      db_, QSet<QString>{entriesTable()}, [recordId](Connection& c) { return entriesOf(c, recordId); });
}

QCoro::Task<QList<ClinicalProblem>> OfflineVisitWrapupRepository::problemsFor(QString patientId) {
  co_return co_await db_.run([patientId](Connection& c) { return problemsOf(c, patientId); });
}

std::unique_ptr<ValueWatch<QList<ClinicalProblem>>> OfflineVisitWrapupRepository::watchProblems(QString patientId) {
  return std::make_unique<WatchedQuery<QList<ClinicalProblem>>>(
      db_, QSet<QString>{problemsTable()}, [patientId](Connection& c) { return problemsOf(c, patientId); });
}

QCoro::Task<QList<VisitWrapupRun>> OfflineVisitWrapupRepository::runsFor(QString recordId) {
  co_return co_await db_.run([recordId](Connection& c) { return runsOf(c, recordId); });
}

std::unique_ptr<ValueWatch<QList<VisitWrapupRun>>> OfflineVisitWrapupRepository::watchRuns(QString recordId) {
  return std::make_unique<WatchedQuery<QList<VisitWrapupRun>>>(
      db_, QSet<QString>{QString::fromLatin1(kRunsTable)}, [recordId](Connection& c) { return runsOf(c, recordId); });
}

std::unique_ptr<ValueWatch<QList<VisitRecord>>> OfflineVisitWrapupRepository::watchRecordsByIds(
    QList<QString> recordIds) {
  // Repeated ids are dropped first because rowsIn could return a record twice when its id falls
  // into two chunks.
  const QList<QString> ids = distinctIds(recordIds);
  if (ids.isEmpty()) {
    // One empty list, announced once the caller holds the watch.
    auto watch = std::make_unique<ValueWatch<QList<VisitRecord>>>();
    // A zero timer fires on the next turn of the event loop, after this function has returned. The
    // watch is also the timer's context object, so if the caller destroys it first the call is
    // dropped and the raw pointer is not used.
    QTimer::singleShot(0, watch.get(), [w = watch.get()] { w->publish({}); });
    return watch;
  }
  return std::make_unique<WatchedQuery<QList<VisitRecord>>>(
      db_, QSet<QString>{QString::fromLatin1(kRecordsTable)}, [ids](Connection& c) {
        QList<VisitRecord> out;
        for (const auto& row :
             rowsIn<VisitRecordsTable>(c, QStringLiteral("id"), ids, QStringLiteral("deleted = 0 AND ")))
          out.append(toRecord(row));
        // The sort is done in memory because the rows may come from several statements, and ORDER
        // BY would only order each chunk by itself. The latest occurredAt comes first, and equal
        // times fall back to the smaller id.
        std::stable_sort(out.begin(), out.end(), [](const VisitRecord& a, const VisitRecord& b) {
          if (a.occurredAt != b.occurredAt) return a.occurredAt.isAfter(b.occurredAt);
          return a.id < b.id;
        });
        return out;
      });
}

// The save works in two stages. It reads a snapshot and builds the payloads from it, then hands
// them to enqueueUpserts with a callback that checks the snapshot again and writes the local rows.
// Whatever the payloads depend on is computed inside the repeated lambda, so a new attempt starts
// from a new reading.
QCoro::Task<> OfflineVisitWrapupRepository::saveEntries(QList<ClinicalEntry> entries, bool audited) {
  // The check comes before the test for an empty list, so even a save with nothing in it is
  // subject to it.
  sync_.assertCanWrite(entriesTable());
  if (entries.isEmpty()) co_return;
  const WriteCheck check = mayChart();
  QList<QString> recordIds, entryIds;
  QSet<QString> patients;
  for (const ClinicalEntry& e : entries) {
    recordIds.append(e.recordId);
    entryIds.append(e.id);
    patients.insert(e.patientId);
  }
  recordIds = distinctIds(recordIds);
  entryIds = distinctIds(entryIds);
  // A row this desk holds already goes up naming the columns the save
  // changes, each over what the row held as read: a colleague's correction of
  // another of its columns, or of the same one, is never written over unseen
  // by a copy that predates it. A row pulled between the read and the write
  // is read again.
  co_await whileStoredRowHolds([&]() -> QCoro::Task<> {
    const EntrySnapshot before =
        co_await db_.run([recordIds, entryIds](Connection& c) { return readEntrySnapshot(c, recordIds, entryIds); });
    const QSet<QString> signedRecords = signedOf(before.records);
    const QSet<QString> storedIds(before.storedCreatedAt.keyBegin(), before.storedCreatedAt.keyEnd());
    // This first look at the lock refuses a save before anything is queued. It does not replace
    // the check in the callback, since the record can become signed between the two.
    if (const auto locked = lockedRecordOf(entries, signedRecords, storedIds))
      throw VisitRecordSignedException(*locked);

    const DateTime now = SyncClock::now();
    std::vector<QueuedUpsert> queued;
    std::vector<ClinicalEntryRow> rows;
    for (const ClinicalEntry& given : entries) {
      const ClinicalEntry e = WrapupCaps::entry(given);
      // Creation time has three sources in order. An entry stored at 09:00 and given with 10:00
      // keeps 09:00; a new entry keeps its own time; a new entry whose time is zero microseconds
      // since the epoch counts as having none and takes the time of this attempt.
      const DateTime createdAt = before.storedCreatedAt.contains(e.id)       ? before.storedCreatedAt.value(e.id)
                                 : e.createdAt.microsecondsSinceEpoch() != 0 ? e.createdAt
                                                                             : now;
      ClinicalEntryRow row = entryRowOf(e, session_.clinicId, createdAt.truncatedToSeconds(), now);
      const auto stored = before.stored.constFind(row.id);
      // An id that is not stored goes up as the whole row. A stored one is reduced to its
      // differences from the snapshot row, so the comparison in the callback must hold for this
      // payload to be true.
      queued.push_back(
          {stored == before.stored.cend() ? row.toWire() : withChangedColumns(row.toWire(), stored->toWire()), row.id});
      rows.push_back(std::move(row));
    }
    const std::optional<QString> userId = session_.userId;
    // The callback captures copies, not references to the locals of this attempt. `was` is the
    // snapshot the payloads were built from, and queuedAt is the attempt's time cut to whole
    // seconds.
    co_await inClinicalTerms(sync_.enqueueUpserts(
        entriesTable(), std::move(queued),
        [check, rows, patients, entries, recordIds, entryIds, userId, was = before.stored,
         queuedAt = now.truncatedToSeconds()](Connection& c) {
          requirePatients(check, c, patients);
          // A pull may have signed a record meanwhile: the lock holds inside the unit.
          const EntrySnapshot now = readEntrySnapshot(c, recordIds, entryIds);
          // The hashes are compared whole, so one changed row among many sends the entire save
          // back to a new reading. A row that has appeared under an id that was new, or one that
          // has gone, counts as a change too. This must stand before the writes below.
          if (now.stored != was) throw StoredRowChanged();
          // The entries are known to be unchanged at this point, but the comparison above does not
          // cover the records, so their signed state is judged from the second reading.
          const QSet<QString> storedNow(now.storedCreatedAt.keyBegin(), now.storedCreatedAt.keyEnd());
          if (const auto locked = lockedRecordOf(entries, signedOf(now.records), storedNow))
            throw VisitRecordSignedException(*locked);
          // The records the rows belong to reach the server before them, once,
          // queued in this unit: rows refused leave no insert queued alone.
          const QString records = QString::fromLatin1(kRecordsTable);
          OutboxStore outbox(c);
          for (const VisitRecordRow& record : now.records) {
            // A record is queued here only when it is unsent and has nothing in the outbox yet; a
            // second save for the same visit therefore adds no second insert.
            if (!isUnsent(record) || outbox.hasQueued(records, record.id)) continue;
            outbox.append(records, record.id, QStringLiteral("insert"), toJsonText(recordPayload(record)), queuedAt);
          }
          for (const ClinicalEntryRow& row : rows) {
            auto change = fullRow<ClinicalEntriesCompanion>(row);
            // An empty Value leaves the column out of the update, so the stored author stays.
            // Assigning userId here would make whoever edits the entry its author.
            if (storedNow.contains(row.id)) change.createdBy = Value<QString>();
            else change.createdBy = userId;
            c.insertOrUpdate(change, storedNow.contains(row.id));
          }
        },
        audited));
  });
}

// The same two stages as saveEntries, with the rows read again and compared before writing.
// Problems have no signed lock and queue no visit record ahead of them, so only the patient check
// and the comparison stand before the writes.
QCoro::Task<> OfflineVisitWrapupRepository::saveProblems(QList<ClinicalProblem> problems) {
  sync_.assertCanWrite(problemsTable());
  if (problems.isEmpty()) co_return;
  const WriteCheck check = mayChart();
  QList<QString> ids;
  QSet<QString> patients;
  for (const ClinicalProblem& p : problems) {
    ids.append(p.id);
    patients.insert(p.patientId);
  }
  ids = distinctIds(ids);
  // A problem this desk holds goes naming what the save changes of it, each
  // over what it held; a row pulled between the read and the write is read again.
  co_await whileStoredRowHolds([&]() -> QCoro::Task<> {
    // Deleted problems are read as well, so saving under the id of one updates that row and,
    // through problemRowOf, makes it live again.
    const auto stored = co_await db_.run([ids](Connection& c) {
      QHash<QString, ClinicalProblemRow> out;
      for (auto& row : rowsIn<ClinicalProblemsTable>(c, QStringLiteral("id"), ids)) out.insert(row.id, std::move(row));
      return out;
    });
    const DateTime now = SyncClock::now();
    std::vector<QueuedUpsert> queued;
    std::vector<ClinicalProblemRow> rows;
    for (const ClinicalProblem& given : problems) {
      const ClinicalProblem p = WrapupCaps::problem(given);
      const auto held = stored.constFind(p.id);
      // The held creation time wins over the one on the problem given; a zero time on a new
      // problem means it has none, and the time of this attempt is used.
      const DateTime createdAt = held != stored.cend()                       ? held->createdAt
                                 : p.createdAt.microsecondsSinceEpoch() != 0 ? p.createdAt
                                                                             : now;
      ClinicalProblemRow row = problemRowOf(p, session_.clinicId, createdAt.truncatedToSeconds(), now);
      queued.push_back(
          {held == stored.cend() ? row.toWire() : withChangedColumns(row.toWire(), held->toWire()), row.id});
      rows.push_back(std::move(row));
    }
    const std::optional<QString> userId = session_.userId;
    co_await inClinicalTerms(sync_.enqueueUpserts(
        problemsTable(), std::move(queued), [check, rows, patients, ids, userId, was = stored](Connection& c) {
          requirePatients(check, c, patients);
          QHash<QString, ClinicalProblemRow> now;
          for (auto& row : rowsIn<ClinicalProblemsTable>(c, QStringLiteral("id"), ids)) now.insert(row.id, row);
          // The payloads name changes against `was`. If a stored problem differs now, they would
          // describe a change from values that no longer exist, so the attempt ends before the
          // first write.
          if (now != was) throw StoredRowChanged();
          for (const ClinicalProblemRow& row : rows) {
            auto change = fullRow<ClinicalProblemsCompanion>(row);
            // The author is written on an insert only; on an update the column is left out.
            if (now.contains(row.id)) change.createdBy = Value<QString>();
            else change.createdBy = userId;
            c.insertOrUpdate(change, now.contains(row.id));
          }
        }));
  });
}

namespace {

// The steps every pulled row of these tables takes: the stored row is kept
// when newer; absent columns take their defaults on a whole row and stay as
// stored on a soft deletion without them; the author is kept unless named.
template <typename Table>
void applyPulled(Connection& c, const Json& row, const QString& noun) {
  // An empty result means there is nothing to apply, and the stored row stays as it is.
  const auto pulled = startPulledRow<Table>(c, row, {kEntriesLogTag, noun, {"created_at"}});
  if (!pulled) return;
  // fromPulled is tried first. When it yields nothing, fromWire is used only if a row is already
  // stored, since a partial row can change an existing one but cannot make a new one. With
  // neither, the row is logged and skipped, and no exception is thrown.
  auto change = Table::Companion::fromPulled(row);
  if (!change && pulled->stored) change = Table::Companion::fromWire(row);
  if (!change) {
    AppLogger::warning(kEntriesLogTag, QStringLiteral("pulled ") + noun + u' ' + pulled->id +
                                           QStringLiteral(" without its patient skipped"));
    return;
  }
  // The update time is the one startPulledRow settled on, put over whatever the conversion read
  // from the row.
  change->updatedAt = pulled->updatedAt;
  pulled->write(c, *change);
}

}  // namespace

void OfflineVisitWrapupRepository::applyRemoteEntry(Connection& c, const Json& row) {
  applyPulled<ClinicalEntriesTable>(c, row, QStringLiteral("clinical entry"));
}

void OfflineVisitWrapupRepository::applyRemoteProblem(Connection& c, const Json& row) {
  applyPulled<ClinicalProblemsTable>(c, row, QStringLiteral("clinical problem"));
}

void OfflineVisitWrapupRepository::applyStageRun(Connection& c, const Json& run, const QString& recordId,
                                                 const QString& patientId) {
  // The object test must come first, because value() throws on JSON that is not an object. Both
  // ids have to match the record and patient the caller expects; a mismatch throws before anything
  // is written, where applyRemoteRun would accept a run of any record.
  if (!run.is_object() || jsonAsText(run.value("record_id", Json())) != recordId ||
      jsonAsText(run.value("patient_id", Json())) != patientId)
    throw AppException(QStringLiteral("a stage run of another record"));
  applyRemoteRun(c, run);
}

void OfflineVisitWrapupRepository::applyRemoteRun(Connection& c, const Json& row) {
  // A row that is not an object or has no id is passed over silently. Stage replies and pulled
  // rows both come through here, so a stored run is subject to the same startPulledRow step
  // whichever way the new one arrives.
  if (!row.is_object() || !row.contains("id")) return;
  const auto pulled = startPulledRow<VisitWrapupRunsTable>(c, row, {kEntriesLogTag, QStringLiteral("wrap-up run")});
  if (!pulled) return;
  // A stage reply may carry output_json as an object: the run reader stores its text.
  if (auto change = VisitWrapupRunsCompanion::fromServerRun(row)) pulled->write(c, *change);
}

}  // namespace qiv
