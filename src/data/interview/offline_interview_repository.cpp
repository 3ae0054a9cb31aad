/*
 * Keeps a clinic device's own copy of interviews, their turns, their items and answer drafts, and
 * passes changes to and from the server. Reads run as jobs on the database and return rows not
 * marked deleted; item lists may also hold items worked out from a link interview's turns. Writes
 * of interviews, turns and items go through the sync contract, which queues the upload and runs
 * the local write as a callback. Pulled rows come back through three handlers registered in the
 * constructor. An erasure mark runs through all of it: erased content is blanked, its queued
 * uploads are dropped, and later saves or pulls must not bring it back.
 */
#include "data/interview/offline_interview_repository.h"

#include "core/utils/clinic_clock.h"
#include "data/access/permissions.h"
#include "data/interview/interview_change_sets.h"
#include "data/interview/interview_rows.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_session.h"
#include "data/sync/changed_columns.h"
#include "data/sync/outbox_store.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/rebasing_sync_handler.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "domain/interview/base_form_items.h"
#include "domain/interview/interview_tombstones.h"

#include <QSet>
#include <algorithm>
#include <map>

namespace qiv {
namespace {

const QString kInterviews = QString::fromLatin1(InterviewRepository::kInterviewsTable);
const QString kTurns = QString::fromLatin1(InterviewRepository::kTurnsTable);
const QString kItems = QString::fromLatin1(InterviewRepository::kItemsTable);
const QString kTag = QStringLiteral("InterviewStore");
// For an interview the erasure mark is one entry among its flags, while an item has a tombstone
// column of its own. Stored rows and pulled rows are both tested against this same text.
const QString kTombstone = QString::fromUtf16(kTombstoneFlag);

bool tombstoned(const InterviewRow& row) {
  const auto flags = readStoredTextList(row.flagsJson);
  return std::find(flags.begin(), flags.end(), kTombstone) != flags.end();
}

// The condition is pasted into the SQL text, so it must be a fixed fragment with ? marks and its
// values passed in params. It follows an AND, so a fragment with an OR at its top level needs its
// own parentheses. The id settles the order of interviews started in the same second.
std::vector<Interview> interviewsWhere(Connection& c, const QString& where, const SqlParams& params) {
  std::vector<Interview> out;
  for (const auto& row : c.selectRows<InterviewsTable>(
           QStringLiteral("WHERE deleted = 0 AND ") + where + QStringLiteral(" ORDER BY started_at DESC, id"), params))
    out.push_back(InterviewRows::read(row));
  return out;
}

// A missing row and a row marked deleted both give none. An interview that carries the erasure
// mark but is not deleted is still returned, with whatever the erasure left in it.
std::optional<Interview> liveInterview(Connection& c, const QString& id) {
  auto found = interviewsWhere(c, QStringLiteral("id = ?"), {id});
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

// Two devices can give the same seq before they have seen each other's turns, because each counts
// from its own copy. The creation time and then the id keep the order the same on every read.
std::vector<InterviewTurn> liveTurns(Connection& c, const QString& interviewId) {
  std::vector<InterviewTurn> out;
  for (const auto& row : c.selectRows<InterviewTurnsTable>(
           QStringLiteral("WHERE interview_id = ? AND deleted = 0 ORDER BY seq, created_at, id"), {interviewId}))
    out.push_back(InterviewRows::read(row));
  return out;
}

// Stored rows alone, without the items derived from turns; itemsOfInterview is the read that joins
// the two.
std::vector<InterviewItem> liveStoredItems(Connection& c, const QString& interviewId) {
  std::vector<InterviewItem> out;
  for (const auto& row : c.selectRows<InterviewItemsTable>(
           QStringLiteral("WHERE interview_id = ? AND deleted = 0 ORDER BY recorded_at, id"), {interviewId}))
    out.push_back(InterviewRows::read(row));
  return out;
}

// Stored items by id in recorded order; a row marked deleted stands as none,
// hiding its id and keeping a derived item of that id out.
using StoredItems = std::vector<std::pair<QString, std::optional<InterviewItem>>>;

// Unlike interviewsWhere, the fragment here brings its own WHERE, and deleted rows are read on
// purpose. They come out as an id with no item, which derivedItems needs to tell an item that was
// dropped from one that was never stored.
StoredItems storedItemsWhere(Connection& c, const QString& where, const QString& param) {
  StoredItems out;
  c.eachRow<InterviewItemsTable>(
      where + QStringLiteral(" ORDER BY recorded_at, id"), {param}, [&out](const InterviewItemRow& row) {
        out.emplace_back(row.id, row.deleted ? std::nullopt : std::optional(InterviewRows::read(row)));
      });
  return out;
}

// The items a link interview's base-form turns give that the stored rows do
// not already say better.
std::vector<InterviewItem> derivedItems(Connection& c, const std::vector<Interview>& interviews,
                                        const StoredItems& stored) {
  std::vector<InterviewItem> out;
  // The map points into the caller's stored list, so that list must stay unmoved until this
  // function returns. The callers move it into merged only afterwards.
  std::map<QString, const std::optional<InterviewItem>*> byId;
  for (const auto& [id, item] : stored) byId[id] = &item;
  for (const Interview& interview : interviews) {
    // Only the link channel derives items. An interview with the erasure mark is passed over
    // before its turns are read, whatever they still hold.
    if (interview.channel != InterviewChannel::link || interview.isTombstoned()) continue;
    std::vector<InterviewTurn> turns;
    for (const auto& row : c.selectRows<InterviewTurnsTable>(
             QStringLiteral("WHERE interview_id = ? AND deleted = 0 AND kind IN ('page', 'answers', 'correction') "
                            "ORDER BY seq, created_at, id"),
             {interview.id}))
      turns.push_back(InterviewRows::read(row));
    if (turns.empty()) continue;
    std::vector<InterviewItem> built;
    try {
      built = BaseFormItems::rowsFromBaseTurns(interview, turns);
    } catch (const JsonShapeError&) {
      continue;  // an unreadable page derives nothing; the stored rows still show
    }
    for (InterviewItem& item : built) {
      const auto found = byId.find(item.id);
      if (found != byId.end()) {
        const std::optional<InterviewItem>& s = *found->second;
        // A derived item takes the place of a stored one only while nobody has acted on the stored
        // one and the derived one is strictly newer. Say the stored item is unreviewed and was
        // recorded at 10:00: a derived item of the same source from 10:05 replaces it, one from
        // 10:00 does not. Once the stored item is reviewed, filed, erased or deleted, the derived
        // one is left out.
        const bool replaces = s && !s->tombstone && s->status == ItemStatus::unreviewed && !s->reviewedAt &&
                              !s->filedTo && s->source == item.source && item.recordedAt > s->recordedAt;
        if (!replaces) continue;
      }
      out.push_back(std::move(item));
    }
  }
  return out;
}

// The stored items are moved into the list, not copied: the caller is done with them.
std::vector<InterviewItem> merged(StoredItems stored, std::vector<InterviewItem> derived) {
  std::vector<InterviewItem> out;
  out.reserve(stored.size() + derived.size());
  QSet<QString> derivedIds;
  // A derived item that shares its id with a stored one has already won the comparison in
  // derivedItems, so here the stored copy is the one to leave out. Without this the same id would
  // be listed twice.
  for (const auto& d : derived) derivedIds.insert(d.id);
  for (auto& [id, item] : stored)
    if (item && !derivedIds.contains(id)) out.push_back(std::move(*item));
  // With nothing derived, the stored items still have the recorded order the query gave them and
  // need no sort.
  if (derived.empty()) return out;
  for (auto& d : derived) out.push_back(std::move(d));
  // The sort is stable, so of two items recorded at the same time the stored one stays ahead of
  // the derived one and the list does not shuffle between reads.
  std::stable_sort(out.begin(), out.end(),
                   [](const InterviewItem& a, const InterviewItem& b) { return a.recordedAt < b.recordedAt; });
  return out;
}

// The derived items must be worked out before the stored list is moved into merged. When the
// interview is missing or deleted nothing is derived, but its stored items are still returned.
std::vector<InterviewItem> itemsOfInterview(Connection& c, const QString& interviewId) {
  StoredItems stored = storedItemsWhere(c, QStringLiteral("WHERE interview_id = ?"), interviewId);
  std::vector<Interview> interviews;
  if (auto i = liveInterview(c, interviewId)) interviews.push_back(std::move(*i));
  std::vector<InterviewItem> derived = derivedItems(c, interviews, stored);
  return merged(std::move(stored), std::move(derived));
}

// The stored items are found by the patient on the item itself, the derived ones through the
// patient's live interviews. The turns are read with one query per link interview, so the cost
// grows with the number of those.
std::vector<InterviewItem> itemsOfPatient(Connection& c, const QString& patientId) {
  StoredItems stored = storedItemsWhere(c, QStringLiteral("WHERE patient_id = ?"), patientId);
  std::vector<InterviewItem> derived =
      derivedItems(c, interviewsWhere(c, QStringLiteral("patient_id = ?"), {patientId}), stored);
  return merged(std::move(stored), std::move(derived));
}

// The test handed to dropUpserts when each queued upload of a record has to go, whatever it
// contains.
bool dropAll(const Json&) { return true; }

// Erases what an interview erased on request still holds here: its items'
// content and its turns' payloads. What this device still has queued of
// them goes too, so that no answer written before the erasure leaves the
// device: the server holds the erased rows, and refuses writes of them.
void eraseContentOf(Connection& c, const QString& interviewId) {
  OutboxStore outbox(c);
  // There is no test for deleted here: a row that was only marked deleted still holds its content
  // and must be blanked as well.
  for (const auto& item : c.selectRows<InterviewItemsTable>(QStringLiteral("WHERE interview_id = ?"), {interviewId})) {
    // itemErased may give no change for a row. The queued uploads are dropped either way, since
    // they can hold content that the stored row no longer has.
    if (auto change = InterviewChangeSets::itemErased(item, interviewId)) c.update(*change);
    outbox.dropUpserts(kItems, item.id, dropAll);
  }
  const auto turns = c.selectRows<InterviewTurnsTable>(QStringLiteral("WHERE interview_id = ?"), {interviewId});
  for (const auto& change : InterviewChangeSets::turnsErased(turns)) c.update(change);
  for (const auto& turn : turns) outbox.dropUpserts(kTurns, turn.id, dropAll);
}

// Works without a stored interview row too: the queued uploads, the items and the turns are still
// erased. The steps share the caller's connection, so a caller that needs them to land together
// has to open the transaction, as eraseTombstoned does.
void eraseInterviewOn(Connection& c, const QString& interviewId) {
  if (const auto row = c.selectOne<InterviewsTable>(QStringLiteral("WHERE id = ?"), {interviewId}))
    c.update(InterviewChangeSets::interviewErased(*row));
  OutboxStore(c).dropUpserts(kInterviews, interviewId, dropAll);
  eraseContentOf(c, interviewId);
}

// An empty text counts as none, so that eraseItemOn stops instead of searching for a turn or a
// question with an empty name.
std::optional<QString> sourceRefText(const InterviewItemRow& row, const char* key) {
  const auto text = jsonOptString(jsonObjectOrEmpty(row.sourceRefJson), key);
  if (!text || text->isEmpty()) return std::nullopt;
  return text;
}

// The turn's payload without the answers to the question, none when it
// holds none of them.
std::optional<QString> scrubbedPayload(const QString& kind, const QString& payloadText, const QString& question) {
  // The stored text is parsed and written out again before the comparison. Both sides then have
  // the same spacing and key order, and a difference means that an answer was really taken out.
  const Json payload = jsonObjectOrEmpty(payloadText);
  const QString scrubbed = toJsonText(scrubAnswerPayload(kind, payload, question));
  if (scrubbed == toJsonText(payload)) return std::nullopt;
  return scrubbed;
}

// The erasure of one item and of the answers it came from: its row blanked,
// its queued uploads dropped, and the answers taken out of its turn and of
// every correction, in the stored turns and in those still queued.
void eraseItemOn(Connection& c, const QString& interviewId, const QString& itemId, std::optional<QString> turn,
                 std::optional<QString> question) {
  const auto row = c.selectOne<InterviewItemsTable>(QStringLiteral("WHERE id = ?"), {itemId});
  // An item id that belongs to another interview is left alone completely, its row, its queue and
  // its turns. When this device holds no such item, the work goes on with the turn and question
  // the caller gave.
  if (row && row->interviewId != interviewId) return;
  // Names given by the caller win; the item's own source reference only fills in what is missing.
  // A pulled item gives neither, while an erasure found in a turn gives both.
  if (!turn && row) turn = sourceRefText(*row, "turn");
  if (!question && row) question = sourceRefText(*row, "question");
  OutboxStore outbox(c);
  if (row) {
    if (auto change = InterviewChangeSets::itemErased(*row, interviewId)) c.update(*change);
    outbox.dropUpserts(kItems, itemId, dropAll);
  }
  // Without both the turn and the question there is no way to tell which answers belong to the
  // item, so the erasure ends with the item's own row and queue.
  if (!turn || !question) return;
  // Corrections are taken from the whole interview, because a later correction can repeat the
  // answer to the same question. Deleted turns are included, as they still hold their payload.
  for (const auto& t : c.selectRows<InterviewTurnsTable>(
           QStringLiteral("WHERE interview_id = ? AND (id = ? OR kind = 'correction')"), {interviewId, *turn})) {
    if (auto scrubbed = scrubbedPayload(t.kind, t.payloadJson, *question)) {
      InterviewTurnsCompanion change;
      change.id = t.id;
      change.payloadJson = *scrubbed;
      change.turnText = std::nullopt;
      c.update(change);
    }
    // The queued copy is checked by its own payload, even when the stored turn had nothing to
    // remove, because the two can differ. Returning none means this queued upload holds no answer
    // to the question.
    outbox.rewriteUpserts(kTurns, t.id, [&](const Json& queued) -> std::optional<Json> {
      auto scrubbed = scrubbedPayload(t.kind, jsonString(queued, "payload_json"), *question);
      if (!scrubbed) return std::nullopt;
      Json next = queued;
      next["payload_json"] = scrubbed->toStdString();
      next["text"] = nullptr;
      return next;
    });
  }
}

// Reads the mark from the row as it came from the server, before anything is stored.
// applyRemoteInterview has to know of an erasure before it decides whether the row must wait.
bool pulledFlagsHoldTombstone(const Json& row) {
  const auto flags = readStoredTextList(jsonString(row, "flags_json"));
  return std::find(flags.begin(), flags.end(), kTombstone) != flags.end();
}

// Gives none for a row that is not an object, for a missing key and for a value that is not text.
// It can therefore be called on a pulled row before startPulledRow has looked at it.
std::optional<QString> wireId(const Json& row, const char* key) {
  if (!row.is_object()) return std::nullopt;
  const auto found = row.find(key);
  if (found == row.end() || !found->is_string()) return std::nullopt;
  return QString::fromStdString(found->get<std::string>());
}

// Takes the pulled rows of records with a queued change too: an erasure on
// the server beats whatever this device still has queued of the record; any
// other row waits until the queued change is pushed (the applier decides).
class ErasureFirstHandler : public RebasingSyncHandler {
 public:
  using Apply = void (*)(Connection&, const Json&);
  // The apply function is a plain function pointer, so it cannot carry a repository with it. It
  // works only from the connection and the row it is given.
  ErasureFirstHandler(QString table, Apply apply) : table_(std::move(table)), apply_(apply) {}
  QString remoteTable() const override { return table_; }
  void applyRow(Connection& c, const Json& row) override { apply_(c, row); }

 private:
  QString table_;
  Apply apply_;
};

// The local day's start and the next day's, in the clinic's zone.
std::pair<qint64, qint64> dayBounds(const DateTime& day) {
  // The result is a half-open range. Both ends are asked of the clinic clock instead of adding 24
  // hours, so a day with a clock change, 23 or 25 hours long, still ends where the next begins. On
  // the 31st the day passed on is 32, so this relies on DateTime::local rolling over into the next
  // month.
  const auto f = ClinicClock::dayOf(day).fields();
  const DateTime next = DateTime::local(f.year, f.month, f.day + 1);
  return {ClinicClock::dayStart(ClinicClock::dayOf(day)).secondsSinceEpoch(),
          ClinicClock::dayStart(next).secondsSinceEpoch()};
}

// Works in two steps: one join finds which interview belongs to which visit and whether it has
// answers, then the interview rows are loaded by id. The result is keyed by appointment id, and a
// visit without interviews has no entry.
std::map<QString, InterviewsWithAnswers> dayVisits(Connection& c, const DateTime& day) {
  const auto [from, to] = dayBounds(day);
  // An interview is a visit's when it names the appointment, or names none
  // and was started that day by the appointment's patient.
  struct Hit {
    QString interviewId;
    QString appointmentId;
    bool answered;
  };
  std::vector<Hit> hits;
  // The bounds are bound twice, first for the interview's start and then for the appointment's. A
  // patient with two appointments that day and one interview that names neither gives two hits, so
  // the interview shows under both visits.
  c.query(QStringLiteral("SELECT i.id, a.id, EXISTS (SELECT 1 FROM interview_turns t WHERE t.interview_id = i.id "
                         "AND t.kind = 'answers' AND t.deleted = 0) FROM interviews i JOIN appointments a ON "
                         "(i.appointment_id = a.id OR (i.appointment_id IS NULL AND i.patient_id = a.patient_id "
                         "AND i.started_at >= ? AND i.started_at < ?)) WHERE i.deleted = 0 AND a.deleted = 0 "
                         "AND a.start_time >= ? AND a.start_time < ? ORDER BY i.started_at DESC, i.id, a.id"),
          {from, to, from, to}, [&hits](const ResultRow& r) {
            hits.push_back({r.text(0), r.text(1), r.integer(2) != 0});
          });
  std::map<QString, InterviewsWithAnswers> out;
  if (hits.empty()) return out;
  std::map<QString, Interview> interviews;
  QStringList marks;
  SqlParams ids;
  for (const Hit& h : hits)
    if (!interviews.count(h.interviewId)) {
      // The blank interview only marks the id as seen, so that an interview with several hits is
      // asked for once. The chunked query below fills in the real row.
      interviews.emplace(h.interviewId, Interview{});
      marks << QStringLiteral("?");
      ids.push_back(h.interviewId);
    }
  constexpr qsizetype kChunk = 400;  // bound parameters per query
  // With 900 interviews this runs three queries of 400, 400 and 100 ids. Each takes the same slice
  // of the marks and of the ids, so the two lists must stay the same length.
  for (qsizetype start = 0; start < marks.size(); start += kChunk) {
    const qsizetype n = std::min(kChunk, marks.size() - start);
    const SqlParams chunk(ids.begin() + start, ids.begin() + start + n);
    for (const auto& row :
         c.selectRows<InterviewsTable>(QStringLiteral("WHERE id IN (%1)").arg(marks.mid(start, n).join(u',')), chunk))
      interviews[row.id] = InterviewRows::read(row);
  }
  // The visits are filled from the hits and not from the loaded rows, because the hits are sorted
  // newest first and the row query has no order. The interview is copied, as a later hit may need
  // it again.
  for (const Hit& h : hits) {
    InterviewsWithAnswers& visit = out[h.appointmentId];
    visit.interviews.push_back(interviews[h.interviewId]);
    if (h.answered) visit.answered.insert(h.interviewId);
  }
  return out;
}

// Thrown inside the write callback of appendTurn, so that the transaction ends with neither a
// stored turn nor a queued one. appendTurn catches it and tries the next number.
struct TurnNumberTaken : std::exception {
  const char* what() const noexcept override { return "interview turn number taken meanwhile"; }
};

qint64 highestSeq(Connection& c, const QString& interviewId) {
  // Deleted turns count: their numbers are not given again.
  const SqlValue top =
      c.scalar(QStringLiteral("SELECT MAX(seq) FROM interview_turns WHERE interview_id = ?"), {interviewId});
  // MAX over no rows is null in SQL. It is read as 0, which makes the first turn number 1.
  return top.isNull() ? qint64{0} : top.toInteger();
}

// False when the interview is not on this device. A turn or item pulled ahead of its erased
// interview is therefore stored as it came, and is erased once the interview's own row arrives and
// eraseInterviewOn runs.
bool interviewTombstoned(Connection& c, const QString& interviewId) {
  const auto row = c.selectOne<InterviewsTable>(QStringLiteral("WHERE id = ?"), {interviewId});
  return row && tombstoned(*row);
}

// What a save of an interview takes from the stored row, not from the
// caller's copy, which may be older than what this device pulled since: the
// report and its state, which only the server writes; the end, which an
// interview takes once; the flags and the rating it gathered, which no save
// takes back.
void keepStored(Interview& saved, const Interview& stored) {
  saved.patientReport = stored.patientReport;
  saved.structureState = stored.structureState;
  saved.structureRunId = stored.structureRunId;
  saved.interpretation = stored.interpretation;
  // The first end stays together with its reason. If the stored row ended at 10:00 and an older
  // copy is saved with 10:05, 10:00 is kept; if the stored row is still open, the caller's end
  // goes in.
  if (stored.endedAt) {
    saved.endedAt = stored.endedAt;
    saved.endReason = stored.endReason;
  }
  // The flags are joined: a caller with one flag saved over a row holding another ends with both.
  // A flag can therefore not be removed by leaving it out of a save.
  saved.flags.insert(stored.flags.begin(), stored.flags.end());
  // A rating in the caller's copy replaces the stored one; only a missing rating is filled from
  // the row.
  if (!saved.patientRating) saved.patientRating = stored.patientRating;
}

// The upload of a save over a stored interview: the columns it changed, named,
// with the row's id, clinic and stamp. The server lands only those, so what
// this device never changed (the report, an end the engine wrote) stays as
// the server has it even when this device's row is older than the server's;
// what it changed lands over the server's (an end at the chair, a rating).
Json changedColumns(const Json& written, const Json& stored) {
  Json out = Json::object();
  Json named = Json::array();
  for (auto it = written.begin(); it != written.end(); ++it) {
    const std::string& key = it.key();
    // A column the stored row does not have counts as changed. Only the columns of the written row
    // are walked, so one found in the stored row alone is not sent.
    const bool changed = !stored.contains(key) || stored[key] != it.value();
    if (key == "id" || key == "clinic_id" || key == "updated_at" || changed) out[key] = it.value();
    // The id, clinic and stamp travel with each upload but are never named as changes. If only
    // ended_at differs, five keys go out: those three, ended_at, and changed_columns, whose list
    // holds ended_at alone.
    if (changed && key != "id" && key != "clinic_id" && key != "updated_at") named.push_back(key);
  }
  out["changed_columns"] = std::move(named);
  return out;
}

}  // namespace

OfflineInterviewRepository::OfflineInterviewRepository(Database& db, SyncContract& sync, ClinicSession& session)
    : db_(db), sync_(sync), session_(session), permissions_(std::make_unique<Permissions>(session)) {
  // Interviews and items can be erased on the server, so their handler also takes rows of records
  // that have a queued change here. Turns use the ordinary handler, since a pull leaves a stored
  // turn as it is.
  sync_.registerHandler(std::make_shared<ErasureFirstHandler>(kInterviews, &applyRemoteInterview));
  sync_.registerHandler(std::make_shared<ErasureFirstHandler>(kItems, &applyRemoteItem));
  sync_.registerHandler(std::make_shared<FunctionSyncHandler>(kTurns, &applyRemoteTurn));
}

OfflineInterviewRepository::~OfflineInterviewRepository() = default;

QCoro::Task<std::optional<Interview>> OfflineInterviewRepository::getInterview(QString id) {
  co_return co_await db_.run([id](Connection& c) { return liveInterview(c, id); });
}

QCoro::Task<std::vector<Interview>> OfflineInterviewRepository::getForPatient(QString patientId) {
  co_return co_await db_.run(
      [patientId](Connection& c) { return interviewsWhere(c, QStringLiteral("patient_id = ?"), {patientId}); });
}

// The start belongs to the range and the end does not, so two ranges that meet at midnight do not
// both return the same interview.
QCoro::Task<std::vector<Interview>> OfflineInterviewRepository::getStartedBetween(DateTime from, DateTime to) {
  co_return co_await db_.run([from, to](Connection& c) {
    return interviewsWhere(c, QStringLiteral("started_at >= ? AND started_at < ?"),
                           {SqlValue(from.secondsSinceEpoch()), SqlValue(to.secondsSinceEpoch())});
  });
}

// An interview that is still open has no ended_at. Comparing null is never true in SQL, so open
// interviews drop out without a test of their own.
QCoro::Task<std::vector<Interview>> OfflineInterviewRepository::getEndedWithoutReport(DateTime since) {
  co_return co_await db_.run([since](Connection& c) {
    return interviewsWhere(c, QStringLiteral("ended_at >= ? AND structure_state IS NULL"),
                           {SqlValue(since.secondsSinceEpoch())});
  });
}

QCoro::Task<std::map<QString, std::vector<InterviewTurn>>> OfflineInterviewRepository::getTurnsOfKinds(
    std::vector<QString> interviewIds, std::set<TurnKind> kinds) {
  // Repeated ids are removed first. The same id at positions 0 and 400 would otherwise fall into
  // two chunks, and its turns would be added to the result twice.
  std::vector<QString> ids;
  for (const QString& id : interviewIds)
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  if (ids.empty() || kinds.empty()) co_return std::map<QString, std::vector<InterviewTurn>>{};
  co_return co_await db_.run([ids, kinds](Connection& c) {
    std::map<QString, std::vector<InterviewTurn>> out;
    constexpr size_t kChunk = 400;  // bound parameters per query
    QStringList kindCodes;
    SqlParams kindParams;
    for (TurnKind k : kinds) {
      kindCodes << QStringLiteral("?");
      kindParams.push_back(code(k));
    }
    for (size_t start = 0; start < ids.size(); start += kChunk) {
      const size_t end = std::min(ids.size(), start + kChunk);
      SqlParams params;
      QStringList marks;
      for (size_t i = start; i < end; ++i) {
        marks << QStringLiteral("?");
        params.push_back(ids[i]);
      }
      // The kinds must follow the ids, because the values are bound in the order of the ? marks
      // and the query names the interviews first.
      params.insert(params.end(), kindParams.begin(), kindParams.end());
      // Sorting inside one query is enough: the turns of one interview all fall in the same chunk.
      // An interview without a matching turn gets no entry in the map.
      for (const auto& row : c.selectRows<InterviewTurnsTable>(
               QStringLiteral(
                   "WHERE interview_id IN (%1) AND kind IN (%2) AND deleted = 0 ORDER BY seq, created_at, id")
                   .arg(marks.join(u','), kindCodes.join(u',')),
               params))
        out[row.interviewId].push_back(InterviewRows::read(row));
    }
    return out;
  });
}

QCoro::Task<std::vector<InterviewTurn>> OfflineInterviewRepository::getTurns(QString interviewId) {
  co_return co_await db_.run([interviewId](Connection& c) { return liveTurns(c, interviewId); });
}

QCoro::Task<std::vector<InterviewItem>> OfflineInterviewRepository::getItems(QString interviewId) {
  co_return co_await db_.run([interviewId](Connection& c) { return itemsOfInterview(c, interviewId); });
}

QCoro::Task<std::vector<InterviewItem>> OfflineInterviewRepository::getItemsForPatient(QString patientId) {
  co_return co_await db_.run([patientId](Connection& c) { return itemsOfPatient(c, patientId); });
}

// The derived part of getItems alone, after the same comparison with the stored rows. An item that
// is already stored and not outdone by a newer derived one is not returned.
QCoro::Task<std::vector<InterviewItem>> OfflineInterviewRepository::getDerivedItems(QString interviewId) {
  co_return co_await db_.run([interviewId](Connection& c) {
    std::vector<Interview> interviews;
    if (auto i = liveInterview(c, interviewId)) interviews.push_back(std::move(*i));
    return derivedItems(c, interviews, storedItemsWhere(c, QStringLiteral("WHERE interview_id = ?"), interviewId));
  });
}

QCoro::Task<std::optional<InterviewDraft>> OfflineInterviewRepository::getDraft(QString interviewId) {
  co_return co_await db_.run([interviewId](Connection& c) -> std::optional<InterviewDraft> {
    const auto row = c.selectOne<InterviewDraftsTable>(QStringLiteral("WHERE interview_id = ?"), {interviewId});
    if (!row) return std::nullopt;
    return InterviewRows::read(*row);
  });
}

// The table names tell the watch which changes make it read again. Each watch here must name the
// tables its query reads, or its value would go stale after a change to one left out.
std::unique_ptr<ValueWatch<std::optional<Interview>>> OfflineInterviewRepository::watchInterview(QString id) {
  return std::make_unique<WatchedQuery<std::optional<Interview>>>(db_, QSet<QString>{kInterviews},
                                                                  [id](Connection& c) { return liveInterview(c, id); });
}

std::unique_ptr<ValueWatch<std::vector<Interview>>> OfflineInterviewRepository::watchForPatient(QString patientId) {
  return std::make_unique<WatchedQuery<std::vector<Interview>>>(
      db_, QSet<QString>{kInterviews},
      [patientId](Connection& c) { return interviewsWhere(c, QStringLiteral("patient_id = ?"), {patientId}); });
}

std::unique_ptr<ValueWatch<std::vector<InterviewTurn>>> OfflineInterviewRepository::watchTurns(QString interviewId) {
  return std::make_unique<WatchedQuery<std::vector<InterviewTurn>>>(
      db_, QSet<QString>{kTurns}, [interviewId](Connection& c) { return liveTurns(c, interviewId); });
}

// Shows stored rows only and so watches one table. An item that is merely derived from a turn
// appears in getItems and watchItemsForPatient, but not here until it has been saved.
std::unique_ptr<ValueWatch<std::vector<InterviewItem>>> OfflineInterviewRepository::watchItems(QString interviewId) {
  return std::make_unique<WatchedQuery<std::vector<InterviewItem>>>(
      db_, QSet<QString>{kItems}, [interviewId](Connection& c) { return liveStoredItems(c, interviewId); });
}

std::unique_ptr<ValueWatch<InterviewsWithAnswers>> OfflineInterviewRepository::watchForPatientWithAnswers(
    QString patientId) {
  return std::make_unique<WatchedQuery<InterviewsWithAnswers>>(
      db_, QSet<QString>{kInterviews, kTurns}, [patientId](Connection& c) {
        InterviewsWithAnswers out;
        out.interviews = interviewsWhere(c, QStringLiteral("patient_id = ?"), {patientId});
        for (const auto& turn : c.selectRows<InterviewTurnsTable>(
                 QStringLiteral("WHERE patient_id = ? AND kind = 'answers' AND deleted = 0"), {patientId}))
          out.answered.insert(turn.interviewId);
        // The turns are found by patient, so they can name an interview that is deleted and not in
        // the list. Keeping only the listed ids makes the answered set a subset of the interviews
        // shown.
        std::set<QString> shown;
        for (const Interview& i : out.interviews)
          if (out.answered.count(i.id)) shown.insert(i.id);
        out.answered = std::move(shown);
        return out;
      });
}

std::unique_ptr<ValueWatch<std::vector<InterviewItem>>> OfflineInterviewRepository::watchItemsForPatient(
    QString patientId) {
  // The watch reads again once after a burst of changes, never twice at once.
  return std::make_unique<WatchedQuery<std::vector<InterviewItem>>>(
      db_, QSet<QString>{kInterviews, kTurns, kItems},
      [patientId](Connection& c) { return itemsOfPatient(c, patientId); });
}

QCoro::Task<> OfflineInterviewRepository::saveInterview(Interview interview) {
  sync_.assertCanWrite(kInterviews);
  const auto stored = co_await db_.run([id = interview.id](Connection& c) {
    return c.selectOne<InterviewsTable>(QStringLiteral("WHERE id = ?"), {id});
  });
  // An interview erased on request is never written again from this device.
  if (stored && tombstoned(*stored)) co_return;
  // Filled in only when empty, so a later save by another user does not take over who started the
  // interview.
  if (!interview.startedBy) interview.startedBy = session_.userId;
  // This has to come before the row is built: both the local write and the comparison for the
  // upload must see the stored report, end and flags, not the caller's older ones.
  if (stored) keepStored(interview, InterviewRows::read(*stored));
  InterviewRow row = InterviewRows::write(interview, session_.clinicId);
  // Rows keep whole seconds. Cutting the caller's times the same way keeps an unchanged time from
  // looking like a changed column because of its fraction.
  row.startedAt = row.startedAt.truncatedToSeconds();
  row.createdAt = row.createdAt.truncatedToSeconds();
  if (row.endedAt) row.endedAt = row.endedAt->truncatedToSeconds();
  row.updatedAt = SyncClock::now().truncatedToSeconds();
  row.deleted = stored && stored->deleted;  // a save never brings a deleted interview back
  // A new interview is uploaded whole and without a changed_columns list; one that is already
  // stored sends just what differs.
  const Json upload = stored ? changedColumns(row.toWire(), stored->toWire()) : row.toWire();
  co_await sync_.enqueueUpsert(kInterviews, row.id, upload, [row](Connection& c) { c.insertOrUpdate(row); });
}

QCoro::Task<InterviewTurn> OfflineInterviewRepository::appendTurn(QString interviewId, TurnKind kind, QString patientId,
                                                                  Json payload, TurnRole role) {
  sync_.assertCanWrite(kTurns);
  // One stamp serves all attempts. Its microseconds go into the turn's id, while the times kept in
  // the row are cut to seconds.
  const DateTime stamp = SyncClock::now();
  const DateTime stored = stamp.truncatedToSeconds();
  InterviewTurn turn{.patientId = patientId,
                     .kind = kind,
                     .payload = payload.is_object() ? payload : Json::object(),
                     .createdBy = session_.userId,
                     .createdAt = stored};
  // The number is read again inside the outbox's transaction: an append
  // that raced this one takes the next number, and a stored turn is always queued.
  for (int attempt = 0;; ++attempt) {
    const qint64 seq = co_await db_.run([interviewId](Connection& c) { return highestSeq(c, interviewId); });
    turn.seq = seq + 1;
    // The number alone would not make the id unique, as two offline devices can both write turn 4
    // of one interview. The microsecond stamp at the end keeps their ids apart.
    turn.id = interviewId + u':' + QString::number(turn.seq) + u':' + QString::number(stamp.microsecondsSinceEpoch());
    const InterviewTurnRow row = InterviewRows::write(turn, interviewId, role, session_.clinicId, stored);
    try {
      co_await sync_.enqueueUpsert(kTurns, row.id, row.toWire(), [row](Connection& c) {
        // Suppose two appends both read 3 as the highest and aim for 4. The first one commits; the
        // second finds 4 here, which is not below its own number, gives up its transaction and
        // comes back with 5.
        if (highestSeq(c, row.interviewId) >= row.seq) throw TurnNumberTaken();
        c.insert(row);
      });
      break;
    } catch (const TurnNumberTaken&) {
      // Attempts count from 0, so the fifth failure in a row is passed on to the caller.
      if (attempt >= 4) throw;
    }
  }
  co_return turn;
}

QCoro::Task<bool> OfflineInterviewRepository::endInterview(QString id, std::set<QString> flags,
                                                           InterviewEndReason reason) {
  auto interview = co_await getInterview(id);
  // False means there was nothing to end: the interview is missing, deleted or has already ended.
  // Calling this again therefore does not move the end or change the reason.
  if (!interview || interview->endedAt) co_return false;
  std::set<QString> all = interview->flags;
  all.insert(flags.begin(), flags.end());
  co_await saveInterview(interview->with({.endReason = reason, .endedAt = SyncClock::now(), .flags = all}));
  co_return true;
}

QCoro::Task<bool> OfflineInterviewRepository::endOpenForAppointment(QString appointmentId, std::set<QString> flags,
                                                                    InterviewEndReason reason) {
  const auto open = co_await db_.run([appointmentId](Connection& c) {
    return interviewsWhere(c, QStringLiteral("appointment_id = ? AND ended_at IS NULL"), {appointmentId});
  });
  bool any = false;
  // Each interview is read again by endInterview, so one that was ended since the list was made is
  // not ended twice and does not count towards the result.
  for (const Interview& i : open)
    if (co_await endInterview(i.id, flags, reason)) any = true;
  co_return any;
}

// The shared path of saving and reviewing. It stamps the rows, then reads what is stored to leave
// out erased items and find the changed columns, then queues and writes the rest in one call.
// Saved rows come before reviewed ones, so when an item is in both lists its review is written
// last.
QCoro::Task<> OfflineInterviewRepository::writeItems(std::vector<InterviewItem> saved,
                                                     std::vector<InterviewItem> reviewed) {
  if (saved.empty() && reviewed.empty()) co_return;
  sync_.assertCanWrite(kItems);
  const WriteCheck check = permissions_->writeCheck();
  // The chart right is asked for the patients whose items are reviewed.
  QStringList patients;
  for (const auto& item : reviewed)
    if (!patients.contains(item.patientId)) patients << item.patientId;
  const DateTime now = SyncClock::now();
  struct Written {
    InterviewItemRow row;
    bool review;
    // The item as this device held it; none for a new one.
    std::optional<InterviewItemRow> held = std::nullopt;
  };
  std::vector<Written> rows;
  const auto add = [&](InterviewItem item, bool review) {
    // An item handed back as unreviewed gets no new reviewer or time, since that is how a review
    // is undone. For a real review the signed-in user replaces the reviewer on the item, which
    // stays only when the session has no user.
    if (review && item.status != ItemStatus::unreviewed) {
      item.reviewedBy = session_.userId ? session_.userId : item.reviewedBy;
      item.reviewedAt = now;
    }
    InterviewItemRow row = InterviewRows::write(item, session_.clinicId);
    row.updatedAt = now.truncatedToSeconds();
    row.recordedAt = row.recordedAt.truncatedToSeconds();
    row.createdAt = row.createdAt.truncatedToSeconds();
    rows.push_back({std::move(row), review});
  };
  for (InterviewItem& item : saved) add(std::move(item), false);
  for (InterviewItem& item : reviewed) add(std::move(item), true);
  // One transaction: rows, outbox and audit entries commit together, after
  // the chart right of every patient (a review) and the erasure marks are read.
  std::vector<Written> kept;
  co_await db_.run([&](Connection& c) {
    for (const QString& p : patients) check.require(c, Capability::clinicalChartWrite, p);
    for (Written& written : rows) {
      InterviewItemRow& row = written.row;
      const auto stored = c.selectOne<InterviewItemsTable>(QStringLiteral("WHERE id = ?"), {row.id});
      // An erased item, or an item of an erased interview, is skipped without an error and the
      // rest of the list is still written.
      if ((stored && stored->tombstone) || interviewTombstoned(c, row.interviewId)) continue;
      // A saved row is written live again; a review keeps a deletion.
      if (written.review) row.deleted = stored && stored->deleted;
      // The row as it was before the write, kept for comparing columns further down. It stays
      // empty for a new item, which then has nothing to be compared with.
      written.held = stored;
      kept.push_back(written);
    }
  });
  if (kept.empty()) co_return;
  std::vector<QueuedUpsert> queued;
  for (const auto& written : kept)
    queued.push_back(
        {withChangedColumns(written.row.toWire(), written.held ? std::optional(written.held->toWire()) : std::nullopt),
         written.row.id});
  co_await sync_.enqueueUpserts(kItems, std::move(queued), [kept, check, patients](Connection& c) {
    // The right is asked once more inside the write itself, because it may have changed between
    // the read above and this point.
    for (const QString& p : patients) check.require(c, Capability::clinicalChartWrite, p);
    for (const auto& [row, review, held] : kept) {
      c.insertOrUpdate(row);
      // Saved items are done at this point. Only a review goes on to write its review columns
      // exactly as given, empty ones included.
      if (!review) continue;
      // A row written back unreviewed (an undo) loses its review: the
      // upsert alone would keep the stored values where the row has none.
      InterviewItemsCompanion asGiven;
      asGiven.id = row.id;
      asGiven.rejectReason = row.rejectReason;
      asGiven.reviewMode = row.reviewMode;
      asGiven.reviewedBy = row.reviewedBy;
      asGiven.reviewedAt = row.reviewedAt;
      c.update(asGiven);
    }
  });
}

QCoro::Task<> OfflineInterviewRepository::saveItems(std::vector<InterviewItem> items) {
  co_await writeItems(std::move(items), {});
}

QCoro::Task<> OfflineInterviewRepository::reviewItems(std::vector<InterviewItem> items) {
  co_await writeItems({}, std::move(items));
}

// Both lists go into one call, so the new items and the reviews are queued and stored together.
QCoro::Task<> OfflineInterviewRepository::saveAndReviewItems(std::vector<InterviewItem> saved,
                                                             std::vector<InterviewItem> reviewed) {
  co_await writeItems(std::move(saved), std::move(reviewed));
}

namespace {

// The columns a mark writes over the stored item.
void writeItemMark(Connection& c, const InterviewItemRow& row) {
  // Writes just the deletion, the filing and the stamp instead of the whole row, so a review
  // stored between the read and this write is not overwritten by older values.
  InterviewItemsCompanion change;
  change.id = row.id;
  change.deleted = row.deleted;
  change.filedTo = row.filedTo;
  change.updatedAt = row.updatedAt;
  c.update(change);
}

}  // namespace

// Prepares the filing of items without writing anything: each entry pairs the upload with a
// function that writes the row later, on the connection it is given. That lets the caller put the
// filing into a transaction with other changes. Repeated ids give one entry, unknown ids none.
std::vector<StagedUpsert> OfflineInterviewRepository::stagedFiled(Connection& c, const std::vector<QString>& ids,
                                                                  const std::optional<QString>& filedTo,
                                                                  const DateTime& now) {
  std::vector<StagedUpsert> out;
  QStringList distinct;
  for (const QString& id : ids) {
    if (distinct.contains(id)) continue;
    distinct << id;
    std::optional<InterviewItemRow> row = c.selectOne<InterviewItemsTable>(QStringLiteral("WHERE id = ?"), {id});
    if (!row) continue;
    // Taken before the row is edited; taken after, it would equal the new row and no column would
    // count as changed.
    const Json held = row->toWire();
    row->filedTo = filedTo;
    row->updatedAt = now.truncatedToSeconds();
    out.push_back({{withChangedColumns(row->toWire(), held), row->id, kItems},
                   [marked = *row](Connection& w) { writeItemMark(w, marked); }});
  }
  return out;
}

// Reads the rows, lets the mark edit them in memory, then queues and writes them together. A mark
// may change only deleted and filedTo: writeItemMark stores no other edit here, though the upload
// would still carry it.
QCoro::Task<> OfflineInterviewRepository::markItems(std::vector<QString> ids,
                                                    std::function<void(InterviewItemRow&)> mark) {
  QStringList distinct;
  for (const QString& id : ids)
    if (!distinct.contains(id)) distinct << id;
  if (distinct.isEmpty()) co_return;
  sync_.assertCanWrite(kItems);
  const DateTime now = SyncClock::now().truncatedToSeconds();
  auto rows = co_await db_.run([distinct](Connection& c) {
    std::vector<InterviewItemRow> out;
    for (const QString& id : distinct)
      if (auto row = c.selectOne<InterviewItemsTable>(QStringLiteral("WHERE id = ?"), {id})) out.push_back(*row);
    return out;
  });
  if (rows.empty()) co_return;
  std::vector<QueuedUpsert> queued;
  for (auto& row : rows) {
    const Json held = row.toWire();
    mark(row);
    row.updatedAt = now;
    queued.push_back({withChangedColumns(row.toWire(), held), row.id});
  }
  co_await sync_.enqueueUpserts(kItems, std::move(queued), [rows](Connection& c) {
    for (const auto& row : rows) writeItemMark(c, row);
  });
}

// The row stays and is only marked deleted. That is what keeps the item from coming back:
// storedItemsWhere still finds its id, and derivedItems then leaves out a derived item with the
// same id.
QCoro::Task<> OfflineInterviewRepository::dropItems(std::vector<QString> ids) {
  co_await markItems(std::move(ids), [](InterviewItemRow& row) { row.deleted = true; });
}

// Passing none takes a filing back. While filedTo is set, a newer derived item does not replace
// the stored one.
QCoro::Task<> OfflineInterviewRepository::markFiled(std::vector<QString> ids, std::optional<QString> filedTo) {
  co_await markItems(std::move(ids), [filedTo](InterviewItemRow& row) { row.filedTo = filedTo; });
}

// A draft is written straight to the local table and no upload is queued for it, so unsent answers
// stay on this device.
QCoro::Task<> OfflineInterviewRepository::saveDraft(QString interviewId, qint64 round, std::vector<Json> answers) {
  const InterviewDraft draft{.round = round, .answers = std::move(answers)};
  InterviewDraftRow row{.interviewId = interviewId,
                        .round = round,
                        .answersJson = draft.answersText(),
                        .clinicId = session_.clinicId,
                        .savedAt = SyncClock::now().truncatedToSeconds()};
  co_await db_.run([row](Connection& c) { c.insertOrUpdate(row); });
}

// The row is really removed, not marked as deleted; a draft has no server copy that would need to
// hear of it.
QCoro::Task<> OfflineInterviewRepository::clearDraft(QString interviewId) {
  co_await db_.run([interviewId](Connection& c) {
    c.deleteWhere<InterviewDraftsTable>(QStringLiteral("interview_id = ?"), {interviewId});
  });
}

QCoro::Task<> OfflineInterviewRepository::eraseTombstoned(QString interviewId) {
  // The transaction makes the blanked rows and the dropped uploads land together. Stopping halfway
  // could leave erased answers in the queue, still waiting to be sent.
  co_await db_.run(
      [interviewId](Connection& c) { c.transaction([&](Connection& t) { eraseInterviewOn(t, interviewId); }); });
}

// The turn and question may be left out; eraseItemOn then takes them from the item's stored
// source, if this device holds the item.
QCoro::Task<> OfflineInterviewRepository::eraseItemTombstoned(QString interviewId, QString itemId,
                                                              std::optional<QString> turn,
                                                              std::optional<QString> question) {
  co_await db_.run([interviewId, itemId, turn, question](Connection& c) {
    c.transaction([&](Connection& t) { eraseItemOn(t, interviewId, itemId, turn, question); });
  });
}

QCoro::Task<bool> OfflineInterviewRepository::flush(QString interviewId) {
  try {
    co_await sync_.pushNow();
  } catch (const std::exception&) {
    // A push that fails (offline, refused) shows in what is still pending.
  }
  // The answer comes from what is still queued and not from how the push went: true means that
  // neither the interview nor any of its live turns is waiting. Items still queued do not count.
  co_return co_await db_.run([interviewId](Connection& c) {
    OutboxStore outbox(c);
    if (outbox.hasPending(kInterviews, interviewId)) return false;
    QStringList turnIds;
    for (const InterviewTurn& turn : liveTurns(c, interviewId)) turnIds << turn.id;
    return turnIds.isEmpty() || outbox.pendingAmong(kTurns, turnIds).isEmpty();
  });
}

// Appointments are watched too because the query joins them: a visit moved to another day or
// deleted changes the result without any interview changing.
std::unique_ptr<ValueWatch<std::map<QString, InterviewsWithAnswers>>> OfflineInterviewRepository::watchForDayVisits(
    DateTime day) {
  return std::make_unique<WatchedQuery<std::map<QString, InterviewsWithAnswers>>>(
      db_, QSet<QString>{kInterviews, kTurns, QStringLiteral("appointments")},
      [day](Connection& c) { return dayVisits(c, day); });
}

// Takes in one pulled interview. An ordinary row gives way to a change queued here, while an
// erasure goes ahead: it drops the queue, stores the server's row and then blanks what is left of
// the content.
void OfflineInterviewRepository::applyRemoteInterview(Connection& c, const Json& row) {
  const auto id = wireId(row, "id");
  // An erasure beats a queued change of this device, which it drops; any
  // other pulled row waits until the queued change is pushed.
  const bool erasing = id && pulledFlagsHoldTombstone(row);
  if (id && !erasing && OutboxStore(c).hasPending(kInterviews, *id)) return;
  // The erased row is the server's to say: this device's later change is
  // dropped with the erasure, so it no longer outranks the pulled row.
  std::optional<PulledRowOverride> serversRow;
  if (erasing) {
    OutboxStore(c).dropUpserts(kInterviews, *id, dropAll);
    // Set up before startPulledRow runs, since that call compares the pulled row with the stored
    // one. It lives until the function returns and so also covers the write below.
    serversRow.emplace(*id);
  }
  const auto pulled =
      startPulledRow<InterviewsTable>(c, row, {kTag, QStringLiteral("interview"), {"started_at", "created_at"}});
  if (!pulled) {
    if (erasing) eraseInterviewOn(c, *id);  // a row without its times: still erased here
    return;
  }
  // Read from the row as it was before the write. Afterwards the flags may be the pulled ones, and
  // an older row without the mark would hide that the interview had been erased.
  const bool wasErased = pulled->stored && tombstoned(*pulled->stored);
  InterviewsCompanion change = InterviewsCompanion::fromWire(row);
  // The id and stamp settled by startPulledRow replace those that fromWire took from the raw row.
  change.id = pulled->id;
  change.updatedAt = pulled->updatedAt;
  pulled->write(c, change);
  const auto now = c.selectOne<InterviewsTable>(QStringLiteral("WHERE id = ?"), {pulled->id});
  if (!now) return;
  // Erased once, erased for good: a pulled row without the mark (an older
  // device's change) cannot bring the content back.
  if (wasErased || erasing || tombstoned(*now)) eraseInterviewOn(c, now->id);
}

void OfflineInterviewRepository::applyRemoteItem(Connection& c, const Json& row) {
  const auto id = wireId(row, "id");
  const auto interviewId = wireId(row, "interview_id");
  // The id is tested first because it also proves that the row is an object, and asking another
  // kind of JSON value for a key would throw. The mark must be a JSON true; a 1 or a text does not
  // count.
  const bool erasing = id && row.value("tombstone", Json()) == Json(true);
  if (id && !erasing && OutboxStore(c).hasPending(kItems, *id)) return;
  // The erasure first, from the row as this device holds it: its source
  // names the answers to take out of the turns.
  std::optional<PulledRowOverride> serversRow;
  if (erasing && interviewId) {
    // Has to run before the pulled row is written over the stored one, as the turn and question
    // are looked up in the stored row's source.
    eraseItemOn(c, *interviewId, *id, std::nullopt, std::nullopt);
    serversRow.emplace(*id);
  }
  const auto pulled = startPulledRow<InterviewItemsTable>(
      c, row, {kTag, QStringLiteral("interview item"), {"recorded_at", "created_at"}});
  // A row that cannot be started needs no second erasure here, because eraseItemOn has already
  // done its work above.
  if (!pulled) return;
  const bool wasErased = pulled->stored && pulled->stored->tombstone;
  InterviewItemsCompanion change = InterviewItemsCompanion::fromWire(row);
  change.id = pulled->id;
  change.updatedAt = pulled->updatedAt;
  pulled->write(c, change);
  auto now = c.selectOne<InterviewItemsTable>(QStringLiteral("WHERE id = ?"), {pulled->id});
  if (!now) return;
  // An item erased earlier stays erased even when an older row without the mark is pulled, and so
  // does an item whose interview is erased.
  if (wasErased || interviewTombstoned(c, now->interviewId)) {
    InterviewItemRow unmarked = *now;
    // The mark is cleared on a copy, so that itemErased treats the row as not yet erased. Only the
    // change it returns is written, never the copy itself.
    unmarked.tombstone = false;
    if (auto erased = InterviewChangeSets::itemErased(unmarked, now->interviewId)) c.update(*erased);
  }
}

void OfflineInterviewRepository::applyRemoteTurn(Connection& c, const Json& row) {
  const auto pulled =
      startPulledRow<InterviewTurnsTable>(c, row, {kTag, QStringLiteral("interview turn"), {"created_at"}});
  if (!pulled) return;
  // Turns are written once: a stored turn is never changed by a pull.
  if (pulled->stored) return;
  InterviewTurnsCompanion change = InterviewTurnsCompanion::fromWire(row);
  change.id = pulled->id;
  change.updatedAt = pulled->updatedAt;
  c.insert(change);
  const auto now = c.selectOne<InterviewTurnsTable>(QStringLiteral("WHERE id = ?"), {pulled->id});
  if (!now) return;
  // A turn can arrive after its interview was erased here, for instance one sent late by another
  // device. It is blanked right after the insert, and keeping the row means its number still
  // counts in highestSeq.
  if (interviewTombstoned(c, now->interviewId)) {
    for (const auto& erased : InterviewChangeSets::turnsErased({*now})) c.update(erased);
    return;
  }
  // Another device erased an answer: this one takes it out of its copy too,
  // even of an item it never held.
  if (const auto erased = itemTombstoneOf(now->kind, jsonObjectOrEmpty(now->payloadJson)))
    eraseItemOn(c, now->interviewId, erased->item, erased->turn, erased->question);
}

}  // namespace qiv
