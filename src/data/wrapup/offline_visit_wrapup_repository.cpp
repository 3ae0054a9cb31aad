#include "data/wrapup/offline_visit_wrapup_repository.h"

#include "core/utils/app_logger.h"
#include "data/access/clinical_refusal.h"
#include "data/access/permissions.h"
#include "data/clinical_notes/first_recorded_at.h"
#include "data/clinical_notes/offline_visit_note_repository.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/clinical_entries_table.h"
#include "data/local/tables/visit_notes_table.h"
#include "data/local/tables/visit_records_table.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_session.h"
#include "data/sync/changed_columns.h"
#include "data/sync/edit_over_fresh.h"
#include "data/sync/outbox_batching.h"
#include "data/sync/outbox_store.h"
#include "data/sync/pull_paging.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/rebasing_sync_handler.h"
#include "data/sync/signing_side_rows.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_engine.h"
#include "data/sync/take_backs.h"
#include "domain/access/access_refused.h"
#include "domain/charting/chart_rights.h"
#include "domain/clinical_notes/visit_note_repository.h"
#include "domain/entities/signed_content.h"
#include "domain/wrapup/signed_lines.h"
#include "domain/wrapup/wrapup_caps.h"

#include <QSet>

namespace qiv {
namespace {

const QString kWrapupTag = QStringLiteral("VisitWrapup");

QString recordsTable() { return QString::fromLatin1(VisitWrapupRepository::kRecordsTable); }

// Far below SQLite 3.15's limit of 999 bound variables per statement.
constexpr qsizetype kInChunk = 500;

// Every column present, nulls included: a write replaces the whole row.
VisitRecordsCompanion fullRecord(const VisitRecordRow& r) {
  VisitRecordsCompanion c;
#define QIV_FULL_RECORD_FIELD_(type, name, sql, opts) c.name = r.name;
  QIV_VISIT_RECORDS_COLUMNS(QIV_FULL_RECORD_FIELD_)
#undef QIV_FULL_RECORD_FIELD_
  return c;
}

std::optional<VisitRecordRow> storedRecord(Connection& c, const QString& id) {
  return c.selectOne<VisitRecordsTable>(QStringLiteral("WHERE id = ?"), {id});
}

QList<VisitRecord> liveRecords(Connection& c, const QString& where, const SqlParams& params) {
  QList<VisitRecord> out;
  for (const auto& row : c.selectRows<VisitRecordsTable>(
           QStringLiteral("WHERE deleted = 0 AND ") + where + QStringLiteral(" ORDER BY occurred_at DESC, id"), params))
    out.append(OfflineVisitWrapupRepository::toRecord(row));
  return out;
}

std::optional<VisitRecord> liveRecord(Connection& c, const QString& id) {
  const QList<VisitRecord> rows = liveRecords(c, QStringLiteral("id = ?"), {id});
  if (rows.isEmpty()) return std::nullopt;
  return rows.first();
}

// The row a capped record is written as; who created and signed it, and
// when it was created, are settled against the stored row by the caller.
VisitRecordRow visitRecordRowOf(const VisitRecord& r, const QString& clinicId, const DateTime& stamp) {
  VisitRecordRow row;
  row.id = r.id;
  row.patientId = r.patientId;
  row.appointmentId = r.appointmentId;
  row.providerId = r.providerId;
  row.interviewId = r.interviewId;
  row.kind = code(r.kind);
  row.sourceNote = r.sourceNote;
  row.occurredAt = r.occurredAt.truncatedToSeconds();
  row.status = r.status;
  row.visitKind = r.visitKind;
  row.quickOutcome = r.quickOutcome;
  row.outcome = r.outcome ? code(*r.outcome) : QString();
  row.narrative = r.narrative;
  row.problemsJson = DraftProblem::encodeList(r.problems);
  row.answersJson = r.answers.encode();
  row.catalogVersion = r.catalogVersion;
  row.summary = r.summary;
  row.digest = r.digest;
  row.digestSource = code(r.digestSource);
  row.nextInterviewMode = code(r.nextInterviewMode);
  row.postOpCheck = code(r.postOpCheck);
  if (r.recallMonths) row.recallMonths = *r.recallMonths;
  row.soapNoteId = r.soapNoteId;
  row.entryCount = r.entryCount;
  // The store keeps whole seconds: the payload says what it keeps, so a later
  // upload of the stored row repeats these times exactly.
  if (r.signedAt) row.signedAt = r.signedAt->truncatedToSeconds();
  row.late = r.late;
  row.createdAt = r.createdAt.truncatedToSeconds();
  row.clinicId = clinicId;
  row.updatedAt = stamp;
  row.deleted = r.deleted;
  return row;
}

// What a save compares: the record's content after the caps, without its
// id, stamps and authors, so a change that lies wholly beyond a cap is none.
QString contentKey(const VisitRecord& record) {
  const VisitRecord r = WrapupCaps::record(record);
  const auto opt = [](const std::optional<QString>& v) { return v ? Json(*v) : Json(); };
  Json key = Json::array({r.patientId,
                          opt(r.appointmentId),
                          opt(r.providerId),
                          opt(r.interviewId),
                          code(r.kind),
                          r.sourceNote,
                          r.occurredAt.millisecondsSinceEpoch() / 1000,
                          r.status,
                          r.visitKind,
                          r.quickOutcome,
                          r.outcome ? code(*r.outcome) : QString(),
                          r.narrative,
                          DraftProblem::encodeList(r.problems),
                          r.answers.encode(),
                          r.catalogVersion,
                          r.summary,
                          r.digest,
                          code(r.digestSource),
                          code(r.nextInterviewMode),
                          code(r.postOpCheck),
                          r.recallMonths ? Json(*r.recallMonths) : Json(),
                          opt(r.soapNoteId),
                          r.entryCount,
                          r.late,
                          r.deleted});
  return toJsonText(key);
}

// A line as a reader of it sees it: its wire form with its author, which
// the server keeps from its first write.
template <class Row>
Json lineForm(const Row& row) {
  Json wire = row.toWire();
  const Json whole = row.toJson(JsonForm::wire);
  for (const ColumnInfo& column : Row::Table::info().columns())
    if (column.options.authorColumn) wire[column.wireKey()] = whole.value(column.jsonKey(), Json());
  return wire;
}

// The lines the page showed: its notes, and the rows as the signing wrote
// them, read from the same columns as the stored lines. A row never stored
// (one the signing writes itself) is the member's own; any other keeps the
// author it was read with, none included.
SignedLines shownLines(const RecordAsShown& shown, const QString& clinicId, const std::optional<QString>& userId) {
  const Json member = userId ? Json(*userId) : Json();
  std::vector<Json> notes, entries;
  for (const VisitNote& note : *shown.notes)
    if (note.recordId == shown.record.id) notes.push_back(lineForm(OfflineVisitNoteRepository::rowOf(note)));
  for (const ClinicalEntry& row : shown.rows) {
    if (row.recordId != shown.record.id) continue;
    Json line = OfflineVisitWrapupRepository::entryPayload(row, clinicId);
    const bool neverStored = row.updatedAt.microsecondsSinceEpoch() == 0;
    line["created_by"] = row.createdBy ? Json(*row.createdBy) : neverStored ? member : Json();
    entries.push_back(std::move(line));
  }
  return signedLinesOf(notes, entries);
}

// Pulled records reach this handler even while a local change of theirs
// waits to be sent. Such a record is kept as it is here, unless it is a draft
// only opened on this device: that holds nothing of its own, and its queued
// insert (made when rows were written under it) leaves the server's copy as
// it is, so the server's copy takes its place at once.
//
// A record is signed once, by the signing that reached the server first (the
// server refuses any other change of a signed record but its texts): a
// signing made here that came back as another signing gives way to it, and
// its refused upload goes, so the device neither shows nor keeps sending a
// second signature.
class VisitRecordsHandler : public RebasingSyncHandler {
 public:
  QString remoteTable() const override { return recordsTable(); }
  void applyRow(Connection& c, const Json& row) override {
    const auto id = wireText(row, "id");
    if (!id) return OfflineVisitWrapupRepository::applyRemoteRecord(c, row);
    const auto stored = storedRecord(c, *id);
    if (stored && signedElsewhere(*stored, row)) {
      // What the refused signing wrote into other features goes with it.
      if (const int taken = signing_side_rows::takeBack(c, *id))
        AppLogger::info(kWrapupTag, QStringLiteral("a visit signed on another device first: %1 write(s) of the "
                                                   "signing here taken back")
                                        .arg(taken));
      // The signing here is not kept: its dentist is told until she has read it.
      for (const OutboxEntry& queued : OutboxStore(c).upsertsOf(recordsTable(), *id))
        if (const auto payload = decodePayloadObject(queued.payload);
            payload && wireText(*payload, "status") == u"signed") {
          take_backs::noteTakenBack(c, queued, row, SyncClock::now());
          break;
        }
      OutboxStore(c).dropUpserts(recordsTable(), *id,
                                 [](const Json& payload) { return wireText(payload, "status") == u"signed"; });
      const PulledRowOverride serverCopy(*id);
      OfflineVisitWrapupRepository::applyRemoteRecord(c, row);
      return;
    }
    if (OutboxStore(c).hasPending(recordsTable(), *id) && (!stored || !OfflineVisitWrapupRepository::isUnsent(*stored)))
      return;
    OfflineVisitWrapupRepository::applyRemoteRecord(c, row);
  }

 private:
  static bool signedElsewhere(const VisitRecordRow& stored, const Json& row) {
    if (stored.status != u"signed" || !stored.signedAt || wireText(row, "status") != u"signed") return false;
    const auto text = wireText(row, "signed_at");
    const auto at = text ? DateTime::tryParse(*text) : std::nullopt;
    return at && at->secondsSinceEpoch() != stored.signedAt->secondsSinceEpoch();
  }
};

}  // namespace

OfflineVisitWrapupRepository::OfflineVisitWrapupRepository(Database& db, SyncEngine& sync, ClinicSession& session,
                                                           Permissions& permissions)
    : db_(db), sync_(sync), session_(session), permissions_(permissions) {
  sync_.registerHandler(std::make_shared<VisitRecordsHandler>());
  sync_.registerHandler(std::make_shared<FunctionSyncHandler>(QString::fromLatin1(kEntriesTable), &applyRemoteEntry));
  sync_.registerHandler(
      std::make_shared<FunctionSyncHandler>(QString::fromLatin1(kProblemsTable), &applyRemoteProblem));
  sync_.registerHandler(std::make_shared<FunctionSyncHandler>(QString::fromLatin1(kRunsTable), &applyRemoteRun));
  // The database and the engine outlive the engine's listeners; the store may not.
  sync_.onDiscarded([db = &db_, sync = &sync_](QString entryId, std::vector<Json> payloads) {
    return recountSignatures(*db, *sync, std::move(entryId), std::move(payloads));
  });
}

OfflineVisitWrapupRepository::~OfflineVisitWrapupRepository() = default;

DateTime OfflineVisitWrapupRepository::unsentStamp() { return DateTime::fromMillisecondsSinceEpoch(0, true); }

bool OfflineVisitWrapupRepository::isUnsent(const VisitRecordRow& row) {
  return row.status == u"draft" && !row.updatedAt.isAfter(unsentStamp());
}

Json OfflineVisitWrapupRepository::recordPayload(const VisitRecordRow& row) { return row.toWire(); }

VisitRecord OfflineVisitWrapupRepository::toRecord(const VisitRecordRow& row) {
  VisitRecord r;
  r.id = row.id;
  r.patientId = row.patientId;
  r.appointmentId = row.appointmentId;
  r.providerId = row.providerId;
  r.interviewId = row.interviewId;
  r.kind = row.kind == u"between" ? VisitRecordKind::between : VisitRecordKind::visit;
  r.sourceNote = row.sourceNote;
  r.occurredAt = row.occurredAt;
  r.status = row.status;
  r.visitKind = row.visitKind;
  r.quickOutcome = row.quickOutcome;
  r.outcome = tryFromCode<VisitOutcome>(row.outcome);
  r.narrative = row.narrative;
  r.problems = DraftProblem::decodeList(row.problemsJson);
  r.answers = WrapupAnswers::decode(row.answersJson);
  r.catalogVersion = row.catalogVersion;
  r.summary = row.summary;
  r.digest = row.digest;
  r.digestSource = fromCode<DigestSource>(row.digestSource);
  r.nextInterviewMode = fromCode<NextInterviewMode>(row.nextInterviewMode);
  r.postOpCheck = fromCode<PostOpCheck>(row.postOpCheck);
  if (row.recallMonths) r.recallMonths = int(*row.recallMonths);
  r.soapNoteId = row.soapNoteId;
  r.entryCount = int(row.entryCount);
  r.signedBy = row.signedBy;
  r.signedAt = row.signedAt;
  r.late = row.late;
  r.createdBy = row.createdBy;
  r.createdAt = row.createdAt;
  r.updatedAt = row.updatedAt;
  r.deleted = row.deleted;
  return r;
}

WriteCheck OfflineVisitWrapupRepository::mayChart() const {
  // Without the right at all nothing is read or prepared.
  if (!permissions_.can(Capability::clinicalChartWrite, {.ignoreScope = true}))
    throw ChartWriteRefused(ChartWriteRefusal::noPermission);
  return permissions_.writeCheck();
}

QCoro::Task<std::optional<VisitRecord>> OfflineVisitWrapupRepository::getRecord(QString recordId) {
  co_return co_await db_.run([recordId](Connection& c) { return liveRecord(c, recordId); });
}

std::unique_ptr<ValueWatch<std::optional<VisitRecord>>> OfflineVisitWrapupRepository::watchRecord(QString recordId) {
  return std::make_unique<WatchedQuery<std::optional<VisitRecord>>>(
      db_, QSet<QString>{recordsTable()}, [recordId](Connection& c) { return liveRecord(c, recordId); });
}

QCoro::Task<QList<VisitRecord>> OfflineVisitWrapupRepository::recordsForPatient(QString patientId) {
  co_return co_await db_.run(
      [patientId](Connection& c) { return liveRecords(c, QStringLiteral("patient_id = ?"), {patientId}); });
}

std::unique_ptr<ValueWatch<QList<VisitRecord>>> OfflineVisitWrapupRepository::watchRecordsForPatient(
    QString patientId) {
  return std::make_unique<WatchedQuery<QList<VisitRecord>>>(
      db_, QSet<QString>{recordsTable()},
      [patientId](Connection& c) { return liveRecords(c, QStringLiteral("patient_id = ?"), {patientId}); });
}

QCoro::Task<QList<VisitRecord>> OfflineVisitWrapupRepository::signedRecordsForPatients(QList<QString> patientIds) {
  QList<QString> ids;
  QSet<QString> seen;
  for (const QString& id : patientIds)
    if (!seen.contains(id)) {
      seen.insert(id);
      ids.append(id);
    }
  if (ids.isEmpty()) co_return QList<VisitRecord>{};
  QList<VisitRecord> all = co_await db_.run([ids](Connection& c) {
    QList<VisitRecord> out;
    for (qsizetype from = 0; from < ids.size(); from += kInChunk) {
      const QList<QString> chunk = ids.mid(from, kInChunk);
      SqlParams params;
      for (const QString& id : chunk) params.push_back(id);
      QStringList marks(chunk.size(), QStringLiteral("?"));
      out += liveRecords(c, QStringLiteral("status = 'signed' AND patient_id IN (") + marks.join(u',') + u')', params);
    }
    return out;
  });
  // Chunks are ordered each on their own: one order over all of them.
  std::stable_sort(all.begin(), all.end(), [](const VisitRecord& a, const VisitRecord& b) {
    if (a.occurredAt != b.occurredAt) return a.occurredAt.isAfter(b.occurredAt);
    return a.id < b.id;
  });
  co_return all;
}

QCoro::Task<std::optional<DateTime>> OfflineVisitWrapupRepository::firstRecordedAt() {
  co_return co_await firstRecordedAtIn(db_);
}

QCoro::Task<> OfflineVisitWrapupRepository::createDraftIfAbsent(VisitRecord record) {
  sync_.assertCanWrite(recordsTable());
  const WriteCheck check = mayChart();
  VisitRecord capped = WrapupCaps::record(record);
  capped.status = QStringLiteral("draft");
  capped.deleted = false;
  const QString clinicId = session_.clinicId;
  const std::optional<QString> userId = session_.userId;
  const DateTime now = SyncClock::now();
  // The check and the write are one transaction: a second opening of the same
  // visit, here or pulled from another device, finds the first one's record.
  co_await inClinicalTerms(db_.transaction([check, capped, clinicId, userId, now](Connection& c) {
    const auto stored = storedRecord(c, capped.id);
    if (stored && (!stored->deleted || stored->status == u"signed")) return;
    check.requireChartPatient(c, capped.patientId);
    VisitRecordRow row = visitRecordRowOf(capped, clinicId, unsentStamp());
    row.createdAt = stored                                           ? stored->createdAt
                    : capped.createdAt.microsecondsSinceEpoch() != 0 ? capped.createdAt
                                                                     : now;
    row.createdAt = row.createdAt.truncatedToSeconds();
    row.createdBy = stored ? stored->createdBy : userId;
    row.signedBy = stored ? stored->signedBy : std::nullopt;
    c.insertOrUpdate(fullRecord(row), stored.has_value());
  }));
}

QCoro::Task<> OfflineVisitWrapupRepository::saveRecord(VisitRecord record) {
  co_await writeRecord(std::move(record), std::nullopt);
}

QCoro::Task<> OfflineVisitWrapupRepository::signRecord(VisitRecord record) {
  co_await writeRecord(std::move(record), RecordAsShown{});
}

QCoro::Task<> OfflineVisitWrapupRepository::signAsShown(VisitRecord record, RecordAsShown shown) {
  shown.record.id = record.id;
  co_await writeRecord(std::move(record), std::move(shown));
}

SignedLines OfflineVisitWrapupRepository::storedLines(Connection& c, const QString& recordId) {
  std::vector<Json> notes, entries;
  c.eachRow<VisitNotesTable>(QStringLiteral("WHERE record_id = ?"), {recordId},
                             [&notes](const VisitNoteRow& row) { notes.push_back(lineForm(row)); });
  c.eachRow<ClinicalEntriesTable>(QStringLiteral("WHERE record_id = ?"), {recordId},
                                  [&entries](const ClinicalEntryRow& row) { entries.push_back(lineForm(row)); });
  return signedLinesOf(notes, entries);
}

QCoro::Task<> OfflineVisitWrapupRepository::writeRecord(VisitRecord record, std::optional<RecordAsShown> shown) {
  const bool sign = shown.has_value();
  sync_.assertCanWrite(recordsTable());
  const WriteCheck check = mayChart();
  // The signature names the member: only one who may sign visits gives it.
  const bool maySign = !sign || permissions_.can(Capability::visitSign);
  VisitRecord toSave = WrapupCaps::record(record);
  toSave.status = sign ? QStringLiteral("signed") : QStringLiteral("draft");
  if (sign && !toSave.signedAt) toSave.signedAt = SyncClock::now();
  // The page's own record: a signing made at a page is made over what it
  // showed; one made without (`shown->record.id` empty) over the stored row.
  const std::optional<VisitRecord> asShown =
      sign && !shown->record.id.isEmpty() ? std::optional(shown->record) : std::nullopt;
  // The signature names the lines its page showed; the server refuses it
  // where the lines it holds are other. One made without a page names the
  // lines this desk holds, over which it signs.
  std::optional<SignedLines> lines =
      asShown && shown->notes ? std::optional(shownLines(*shown, session_.clinicId, session_.userId)) : std::nullopt;
  if (sign && !lines) lines = co_await db_.run([id = toSave.id](Connection& c) { return storedLines(c, id); });
  if (lines) toSave.answers.shownLines = lines;
  co_await overFreshRow<VisitRecordsTable>(
      db_, toSave.id, [&](const FreshRow<VisitRecordsTable>& fresh) -> QCoro::Task<> {
        const std::optional<VisitRecordRow>& stored = fresh.row;
        if (stored && stored->status == u"signed") throw VisitRecordSignedException(toSave.id);
        if (!sign && stored && isUnsent(*stored) && contentKey(toRecord(*stored)) == contentKey(toSave)) co_return;
        // What this device holds is what the page showed, or nothing is
        // signed: a change pulled after the page read it is shown first. The
        // stored row then holds the shown content as the store spells it, and
        // gives the signature its bases.
        if (asShown && (!stored || contentKey(toRecord(*stored)) != contentKey(*asShown)))
          throw VisitRecordChangedSinceShown(toSave.id);
        const DateTime now = SyncClock::now();
        VisitRecordRow row = visitRecordRowOf(toSave, session_.clinicId, now);
        row.createdAt = stored                                           ? stored->createdAt
                        : toSave.createdAt.microsecondsSinceEpoch() != 0 ? toSave.createdAt
                                                                         : now;
        row.createdAt = row.createdAt.truncatedToSeconds();
        row.createdBy = stored ? stored->createdBy : session_.userId;
        row.signedBy = sign ? session_.userId : stored ? stored->signedBy : std::nullopt;
        // The signature covers the record as the dentist read it: the server
        // refuses it where another device changed the draft since.
        Json upload = recordPayload(row);
        if (sign && stored && !stored->deleted)
          upload = withSignedContent(withChangedColumns(std::move(upload), recordPayload(*stored)),
                                     *signedTableOf(recordsTable()));
        // A draft changes by what it changes, each column over the value it
        // was made over: the server orders writes by their bases, and a whole
        // copy would land unseen over another desk's edit of the same visit's
        // record (a record not on the server yet still lands whole).
        else if (stored) upload = withChangedColumns(std::move(upload), recordPayload(*stored));
        co_await inClinicalTerms(sync_.enqueueUpsert(
            recordsTable(), row.id, std::move(upload), [check, maySign, row, fresh, lines](Connection& c) {
              const auto now = FreshRow<VisitRecordsTable>::read(c, row.id);
              if (now && now->status == u"signed") throw VisitRecordSignedException(row.id);
              fresh.requireUnmoved(now);
              // A line pulled, changed or removed since the page showed them.
              if (lines && storedLines(c, row.id) != *lines) throw VisitRecordChangedSinceShown(row.id);
              check.requireChartPatient(c, row.patientId);
              // A stored record stays with its patient: the right was checked for it.
              if (fresh.row && fresh.row->patientId != row.patientId)
                check.requireChartPatient(c, fresh.row->patientId);
              if (!maySign) throw AccessRefused(Capability::visitSign, AccessRefusal::notHeld);
              c.insertOrUpdate(fullRecord(row), fresh.row.has_value());
            }));
      });
}

QCoro::Task<> OfflineVisitWrapupRepository::amendSigned(QString recordId, std::optional<QString> digest,
                                                        std::optional<VisitOutcome> outcome, QString summary) {
  sync_.assertCanWrite(recordsTable());
  const WriteCheck check = mayChart();
  co_await overFreshRow<VisitRecordsTable>(
      db_, recordId, [&](const FreshRow<VisitRecordsTable>& fresh) -> QCoro::Task<> {
        if (!fresh.row || fresh.row->status != u"signed") co_return;
        VisitRecordRow row = *fresh.row;
        row.summary = WrapupCaps::cut(summary, WrapupCaps::kSummary);
        if (outcome) row.outcome = code(*outcome);
        if (digest) row.digest = WrapupCaps::cut(*digest, WrapupCaps::kDigest);
        row.updatedAt = SyncClock::now();
        co_await inClinicalTerms(sync_.enqueueUpsert(recordsTable(), row.id,
                                                     withChangedColumns(recordPayload(row), recordPayload(*fresh.row)),
                                                     [check, row, fresh](Connection& c) {
                                                       fresh.requireUnmoved(c);
                                                       check.requireChartPatient(c, row.patientId);
                                                       c.insertOrUpdate(fullRecord(row), true);
                                                     }));
      });
}

void OfflineVisitWrapupRepository::applyRemoteRecord(Connection& c, const Json& row) {
  const auto pulled = startPulledRow<VisitRecordsTable>(
      c, row, {kWrapupTag, QStringLiteral("visit record"), {"occurred_at", "created_at"}});
  if (!pulled) return;
  // Absent columns take their defaults on a whole row and stay as stored on
  // a soft deletion without them; who signed and created it is kept unless
  // the row names them.
  std::optional<VisitRecordsCompanion> change = VisitRecordsCompanion::fromPulled(row);
  if (!change && pulled->stored) change = VisitRecordsCompanion::fromWire(row);
  if (!change) {
    AppLogger::warning(kWrapupTag, QStringLiteral("pulled visit record ") + pulled->id +
                                       QStringLiteral(" without its patient skipped"));
    return;
  }
  change->updatedAt = pulled->updatedAt;
  pulled->write(c, *change);
}

}  // namespace qiv
