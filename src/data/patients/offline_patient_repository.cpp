/*
 * Stores patients in the local `patients` table, answers the register's reads and searches from it
 * and queues each change for sync. A table change drops the cached rosters and raises a generation
 * number, by which a read still on its way learns that it was overtaken. Saves compare with the
 * stored row so that the queue names what changed, and household moves are planned from a snapshot
 * through writeAsOneUnit. On a lab seat, marked by the shared `bench_` flag, pulled rows are
 * reduced to names and stored ones are cut to match, except for patients whose own changes are
 * still queued.
 */
#include "data/patients/offline_patient_repository.h"
#include "data/sync/pulled_row_start.h"

#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/sync_date.h"
#include "core/utils/worker_run.h"
#include "data/access/permissions.h"
#include "data/appointments/stored_row_write.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/families_table.h"
#include "data/local/tables/patients_table.h"
#include "data/local/watched_query.h"
#include "data/patients/household_unit.h"
#include "data/patients/offline_family_repository.h"
#include "data/patients/patient_rows.h"
#include "data/session/clinic_session.h"
#include "data/sync/changed_columns.h"
#include "data/sync/edit_over_fresh.h"
#include "data/sync/outbox_store.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "data/sync/sync_engine.h"
#include "domain/entities/entity_json.h"
#include "domain/patients/file_numbers.h"

#include <QHash>
#include <QPointer>
#include <algorithm>

namespace qiv {

const QString OfflinePatientRepository::kRemoteTable = QStringLiteral("patients");

namespace {

const QString kOfflinePatientRepositoryTag = QStringLiteral("Patients");
constexpr Capability kWrite = Capability::patientRecordsWrite;

// The columns a lab seat never keeps, with the value each is cut to.
const char* const kPersonalColumns[] = {"date_of_birth",
                                        "sex",
                                        "phone_number",
                                        "email",
                                        "telegram_handle",
                                        "family_id",
                                        "medical_history_notes",
                                        "photo_key",
                                        "photo_url",
                                        "national_id",
                                        "preferred_name",
                                        "referral_source",
                                        "emergency_contact_name",
                                        "emergency_contact_relation",
                                        "emergency_contact_phone",
                                        "file_number"};

// Takes the id as its one parameter. Reads that need deleted rows as well use storedRow instead.
QString livePatient() { return QStringLiteral("WHERE id = ? AND deleted = 0"); }

// Includes rows flagged deleted, so a caller can tell a deleted patient from one this device has
// no row for.
std::optional<PatientRow> storedRow(Connection& c, const QString& id) {
  return c.selectOne<PatientsTable>(QStringLiteral("WHERE id = ?"), {id});
}

// Each row is taken apart into its patient where it goes in the list's order:
// a register of tens of thousands is read into one list, with nothing copied.
QList<Patient> sortedEntities(std::vector<PatientRow> rows) {
  QList<Patient> out;
  out.reserve(qsizetype(rows.size()));
  // The order is worked out in full as a list of indexes before the first row is moved from, and
  // each index is used once. Sorting while moving would compare rows that have already been
  // emptied.
  for (const qsizetype i : PatientOrder::order(rows))
    out.append(OfflinePatientRepository::toEntity(std::move(rows[size_t(i)])));
  return out;
}

// Every live patient's row. The list is sized first, so that a register of
// tens of thousands is not moved again and again as it grows: by the highest
// row number, which the table's b-tree gives at once (a count of the live
// rows would read and decrypt every page of the table one more time) and
// which is at least the number of rows (a stray high one only lets the list
// grow past a million as it would without the hint).
std::vector<PatientRow> liveRows(Connection& c) {
  // 1 << 20 is 1,048,576. A highest row number of 30,000 reserves 30,000 places; one of 5,000,000
  // reserves 1,048,576.
  constexpr qint64 kLargestHint = 1 << 20;
  std::vector<PatientRow> rows;
  // On an empty table max() is NULL, which reads as 0 and reserves nothing.
  const qint64 highest = c.scalar(QStringLiteral("SELECT max(rowid) FROM patients")).toInteger();
  rows.reserve(size_t(std::clamp<qint64>(highest, 0, kLargestHint)));
  c.query(Connection::selectSql(PatientsTable::info(), QStringLiteral("WHERE deleted = 0")), {},
          [&rows](const ResultRow& r) { rows.push_back(PatientsTable::map(r)); });
  return rows;
}

// Every live patient with only what a list shows and searches, read
// straight into its patient (no row of every column first) and put in the
// list's order.
QList<Patient> listedPatients(Connection& c) {
  constexpr qint64 kLargestHint = 1 << 20;
  std::vector<Patient> read;
  const qint64 highest = c.scalar(QStringLiteral("SELECT max(rowid) FROM patients")).toInteger();
  read.reserve(size_t(std::clamp<qint64>(highest, 0, kLargestHint)));
  // Keeps NULL apart from an empty string: the first becomes no value, the second a value that is
  // empty.
  const auto optText = [](const ResultRow& r, int i) {
    return r.isNull(i) ? std::optional<QString>() : std::optional<QString>(r.text(i));
  };
  // The callback reads these columns by position, 0 to 7, so adding or reordering one means
  // changing the indexes below. Fields not selected keep their defaults, which makes these
  // patients unfit for saving back.
  c.query(QStringLiteral("SELECT id, first_name, last_name, preferred_name, phone_number, national_id, file_number, "
                         "status FROM patients WHERE deleted = 0"),
          {}, [&read, &optText](const ResultRow& r) {
            // The patient is built in place in the vector. The reference holds only until the next
            // emplace_back, which may move the storage, so it is used within this one callback.
            Patient& p = read.emplace_back();
            p.id = r.text(0);
            p.firstName = r.text(1);
            p.lastName = r.text(2);
            p.preferredName = optText(r, 3);
            p.phoneNumber = optText(r, 4);
            p.nationalId = optText(r, 5);
            p.fileNumber = optText(r, 6);
            // Normalised as every read gives it; the usual "active" without a copy.
            const QString status = r.text(7);
            p.status = status == PatientStatus::active ? PatientStatus::active : PatientStatus::normalize(status);
          });
  QList<Patient> out;
  out.reserve(qsizetype(read.size()));
  // As in sortedEntities, the indexes are complete before any patient is moved out.
  for (const qsizetype i : PatientOrder::order(read)) out.append(std::move(read[size_t(i)]));
  return out;
}

// No household gives an empty list. It does not mean the patients who have none.
QList<Patient> membersOf(Connection& c, const std::optional<QString>& familyId) {
  if (!familyId) return {};
  return sortedEntities(
      c.selectRows<PatientsTable>(QStringLiteral("WHERE family_id = ? AND deleted = 0"), {*familyId}));
}

// Deleted patients and those without a number are left out, so a deleted patient's number does not
// count as taken.
QList<FileNumberEntry> fileNumberEntries(Connection& c, const std::optional<QString>& excludeId) {
  QList<FileNumberEntry> entries;
  QString sql = QStringLiteral("SELECT id, file_number FROM patients WHERE deleted = 0 AND file_number IS NOT NULL");
  SqlParams params;
  if (excludeId) {
    sql += QStringLiteral(" AND id <> ?");
    params.push_back(*excludeId);
  }
  // The query gives id first and number second, while the entry is built number first.
  c.query(sql, params, [&entries](const ResultRow& r) { entries.append({r.text(1), r.text(0)}); });
  return entries;
}

// Live patients by id, in chunks the statement's parameter limit allows.
std::vector<PatientRow> rowsWithIds(Connection& c, const QStringList& ids, bool liveOnly) {
  std::vector<PatientRow> rows;
  // 1,200 ids make three statements of 500, 500 and 200; an empty list makes none. Rows come back
  // in the database's order, not that of `ids`, and ids without a row are simply missing.
  for (qsizetype from = 0; from < ids.size(); from += 500) {
    const QStringList part = ids.mid(from, 500);
    QStringList marks;
    SqlParams params;
    for (const QString& id : part) {
      marks.append(QStringLiteral("?"));
      params.push_back(id);
    }
    QString tail = QStringLiteral("WHERE id IN (") + marks.join(u',') + u')';
    // Placed after the closing bracket, so the condition applies to the whole IN list.
    if (liveOnly) tail += QStringLiteral(" AND deleted = 0");
    for (PatientRow& r : c.selectRows<PatientsTable>(tail, params)) rows.push_back(std::move(r));
  }
  return rows;
}

// What a bulk save needs of the stored rows among `ids`: whether each is
// deleted, and its household. Only those two columns are read.
struct StoredMark {
  // `familyId` is the raw column, where an empty string may stand for no household; compare it
  // through nonEmptyId.
  bool deleted = false;
  std::optional<QString> familyId;
};
// An id without a stored row gets no entry, and savePatients takes that absence to mean a new
// patient. Chunked like rowsWithIds.
QHash<QString, StoredMark> storedMarks(Connection& c, const QStringList& ids) {
  QHash<QString, StoredMark> marks;
  for (qsizetype from = 0; from < ids.size(); from += 500) {
    const QStringList part = ids.mid(from, 500);
    SqlParams params;
    params.reserve(size_t(part.size()));
    for (const QString& id : part) params.push_back(id);
    c.query(
        QStringLiteral("SELECT id, deleted, family_id FROM patients WHERE id IN (") +
            QStringList(part.size(), QStringLiteral("?")).join(u',') + u')',
        params, [&marks](const ResultRow& r) {
          marks.insert(r.text(0), {r.integer(1) != 0, r.isNull(2) ? std::nullopt : std::optional<QString>(r.text(2))});
        });
  }
  return marks;
}

// Asks the schema first, because a query on a table that does not exist fails instead of returning
// no rows.
bool labCasesExist(Connection& c) {
  return c.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'lab_cases'"))
             .toInteger() > 0;
}

// Without a lab cases table no patient has a live lab case: a lab seat then keeps nobody.
bool hasLiveLabCase(Connection& c, const QString& patientId) {
  if (!labCasesExist(c)) return false;
  return c.scalar(QStringLiteral("SELECT COUNT(*) FROM lab_cases WHERE patient_id = ? AND deleted = 0"), {patientId})
             .toInteger() > 0;
}

// Fills the temporary list of ids a scope step keeps whatever it does.
void keepQueued(Connection& c) {
  // The temporary table belongs to the connection and outlives a single step, so it is emptied
  // before it is filled. Otherwise ids queued during an earlier step would still be kept.
  c.execute(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS patient_scope_keep (id TEXT PRIMARY KEY)"));
  c.execute(QStringLiteral("DELETE FROM temp.patient_scope_keep"));
  for (const QString& id : OutboxStore(c).queuedRowIds(OfflinePatientRepository::kRemoteTable))
    c.execute(QStringLiteral("INSERT OR IGNORE INTO temp.patient_scope_keep (id) VALUES (?)"), {id});
}

// Valid only on a connection where keepQueued has run. Both users call it first in the same
// transaction, so the list matches the outbox at that moment.
const QString kNotKept = QStringLiteral("id NOT IN (SELECT id FROM temp.patient_scope_keep)");

// One pulled row of "patients"; runs on the database thread.
void applyPulledPatient(Connection& c, const Json& pulled, bool bench) {
  // A missing id throws, while a missing or older stamp just returns. The order below matters:
  // removal first, then the lab seat's filter, then the stamps, then the write.
  const auto idIt = pulled.find("id");
  if (idIt == pulled.end() || !idIt->is_string()) throw AppException(QStringLiteral("a pulled patient has no text id"));
  const QString id = QString::fromStdString(idIt->get<std::string>());
  // Comes before the lab filter, so a removal takes effect on every kind of seat, even for a
  // patient with a change still queued.
  if (jsonFlag(pulled, "__deleted")) {
    c.deleteWhere<PatientsTable>(QStringLiteral("id = ?"), {id});
    return;
  }
  // A patient without a live lab case is also removed if already stored, which covers one whose
  // last case has since been closed or deleted.
  if (bench && !hasLiveLabCase(c, id)) {
    // Not a patient of the bench: it stays off this device (unless its own change still waits).
    if (!OutboxStore(c).hasQueued(OfflinePatientRepository::kRemoteTable, id))
      c.deleteWhere<PatientsTable>(QStringLiteral("id = ?"), {id});
    return;
  }
  // Cutting the row here is enough to clear personal data, since the assignments below write every
  // column the cut row lacks as empty.
  const Json row = bench ? OfflinePatientRepository::namesOnly(pulled) : pulled;
  const auto updatedAt = SyncDate::parse(row.contains("updated_at") ? row["updated_at"] : Json());
  if (!updatedAt) {
    // A missing stamp is never filled in with this device's time: the row would outrank later edits.
    AppLogger::warning(kOfflinePatientRepositoryTag, QStringLiteral("pulled patient without updated_at skipped"));
    return;
  }
  // The stored row may be a deleted one. It serves the age test here and lends its creation time
  // further down.
  const auto stored = storedRow(c, id);
  if (stored && pulled_stamps::olderThanTaken(c, PatientsTable::info().sqlName(), id, *updatedAt)) return;

  PatientsCompanion change = PatientsCompanion::fromWire(row);  // refuses values of the wrong kind
  change.id = id;
  const auto text = [&row](const char* key) -> std::optional<QString> { return jsonOptString(row, key); };
  // First and last name are required text in the row, so a missing one becomes an empty string and
  // not null.
  change.firstName = text("first_name").value_or(QString());
  change.lastName = text("last_name").value_or(QString());
  change.dateOfBirth = row.contains("date_of_birth") ? SyncDate::parseDay(row["date_of_birth"]) : std::nullopt;
  // A missing personal column clears the stored one.
  change.sex = text("sex");
  change.phoneNumber = text("phone_number");
  change.email = text("email");
  change.telegramHandle = text("telegram_handle");
  change.familyId = text("family_id");
  change.medicalHistoryNotes = text("medical_history_notes");
  change.photoKey = text("photo_key");
  change.photoUrl = text("photo_url");
  change.nationalId = text("national_id");
  change.preferredName = text("preferred_name");
  change.referralSource = text("referral_source");
  change.emergencyContactName = text("emergency_contact_name");
  change.emergencyContactRelation = text("emergency_contact_relation");
  change.emergencyContactPhone = text("emergency_contact_phone");
  change.fileNumber = text("file_number");
  // Normalised on the way in. A row cut to names has no status, so it gets whatever normalize
  // gives for none.
  change.status = PatientStatus::normalize(text("status"));
  change.updatedAt = *updatedAt;
  // A row without its creation time keeps the stored one, or counts from its own stamp.
  if (!change.createdAt.isPresent() || !change.createdAt.value())
    change.createdAt = stored ? stored->createdAt : *updatedAt;
  // Null or missing is stored as a definite false, since the queries test deleted = 0 and a NULL
  // would match neither state.
  if (!change.deleted.isPresent() || !change.deleted.value()) change.deleted = false;
  c.insertOrUpdate(change);
  // Noted after the write, for olderThanTaken to compare the next pulled copy with.
  pulled_stamps::noteTaken(c, PatientsTable::info().sqlName(), id, *updatedAt);
}

}  // namespace

// Ties the repository to the engine through three callbacks. Each holds a guarded pointer, so once
// the engine is destroyed hasLabMark answers false and the other two do nothing.
PatientSeatSync PatientSeatSync::of(SyncEngine& engine) {
  QPointer<SyncEngine> e(&engine);
  PatientSeatSync s;
  s.hasLabMark = [e]() -> QCoro::Task<bool> { co_return e ? co_await e->hasLabMark() : false; };
  s.markLabScoped = [e]() -> QCoro::Task<> {
    if (e) co_await e->markLabScoped(OfflinePatientRepository::kRemoteTable);
  };
  s.forgetPull = [e]() -> QCoro::Task<> {
    if (e) co_await e->forgetPull(OfflinePatientRepository::kRemoteTable);
  };
  return s;
}

OfflinePatientRepository::OfflinePatientRepository(Database& db, SyncContract& sync, ClinicSession& session,
                                                   Permissions& permissions, PatientSeatSync seat, QObject* parent)
    : QObject(parent),
      db_(db),
      sync_(sync),
      session_(session),
      permissions_(permissions),
      seat_(std::move(seat)),
      bench_(std::make_shared<std::atomic<bool>>(session.role == UserRole::lab)) {
  // The handler runs on the database thread, so it shares the atomic flag instead of reading the
  // session. Holding the shared pointer by value also keeps the flag alive without the repository.
  sync_.registerHandler(std::make_shared<FunctionSyncHandler>(
      kRemoteTable, [bench = bench_](Connection& c, const Json& row) { applyPulledPatient(c, row, bench->load()); }));
  connect(&db_, &Database::tablesChanged, this, &OfflinePatientRepository::onTablesChanged);
  // Keeps the flag in step with the role. Only the flag changes here; rows already stored are
  // brought into line by settleForSeat.
  connect(&session_, &ClinicSession::revisionChanged, this, [this] { bench_->store(session_.role == UserRole::lab); });
}

OfflinePatientRepository::~OfflinePatientRepository() = default;

// Makes a temporary copy so that the call picks the moving overload. Passing `r` itself would call
// this same function again without end.
Patient OfflinePatientRepository::toEntity(const PatientRow& r) { return toEntity(PatientRow(r)); }

// Empties the row it is given. A field added to Patient has to be copied here, or it is lost in
// every read that starts from a full row.
Patient OfflinePatientRepository::toEntity(PatientRow&& r) {
  Patient p;
  p.id = std::move(r.id);
  p.firstName = std::move(r.firstName);
  p.lastName = std::move(r.lastName);
  p.dateOfBirth = std::move(r.dateOfBirth);
  p.sex = std::move(r.sex);
  p.phoneNumber = std::move(r.phoneNumber);
  p.email = std::move(r.email);
  p.telegramHandle = std::move(r.telegramHandle);
  p.familyId = std::move(r.familyId);
  p.medicalHistoryNotes = std::move(r.medicalHistoryNotes);
  // Status is normalised instead of moved, so entities carry the same spelling whatever the row
  // holds.
  p.status = PatientStatus::normalize(r.status);
  p.photoKey = std::move(r.photoKey);
  p.photoUrl = std::move(r.photoUrl);
  p.nationalId = std::move(r.nationalId);
  p.preferredName = std::move(r.preferredName);
  p.referralSource = std::move(r.referralSource);
  p.emergencyContactName = std::move(r.emergencyContactName);
  p.emergencyContactRelation = std::move(r.emergencyContactRelation);
  p.emergencyContactPhone = std::move(r.emergencyContactPhone);
  p.fileNumber = std::move(r.fileNumber);
  p.createdBy = std::move(r.createdBy);
  p.noAiAssistant = r.noAiAssistant;
  p.createdAt = std::move(r.createdAt);
  return p;
}

// Copies a fixed list of keys, so a column added to the table later is dropped until it is listed
// here. Keys the row lacks stay absent rather than becoming null.
Json OfflinePatientRepository::namesOnly(const Json& row) {
  static const char* const kept[] = {"id",         "first_name", "last_name", "clinic_id",
                                     "created_at", "updated_at", "deleted"};
  Json out = Json::object();
  for (const char* key : kept) {
    const auto it = row.find(key);
    if (it != row.end()) out[key] = *it;
  }
  return out;
}

// ---------------------------------------------------------------- reads

QCoro::Task<std::optional<Patient>> OfflinePatientRepository::getPatientById(QString id) {
  // A patient flagged deleted gives none, the same answer as an unknown id.
  co_return co_await db_.run([id](Connection& c) -> std::optional<Patient> {
    const auto row = c.selectOne<PatientsTable>(livePatient(), {id});
    if (!row) return std::nullopt;
    return toEntity(*row);
  });
}

// Runs again on each change to the patients table, so it turns to none when the patient is
// deleted.
std::unique_ptr<ValueWatch<std::optional<Patient>>> OfflinePatientRepository::watchPatientById(QString id) {
  return std::make_unique<WatchedQuery<std::optional<Patient>>>(
      db_, QSet<QString>{kRemoteTable}, [id](Connection& c) -> std::optional<Patient> {
        const auto row = c.selectOne<PatientsTable>(livePatient(), {id});
        if (!row) return std::nullopt;
        return toEntity(*row);
      });
}

// Full rows, unlike the listed roster, so these patients carry every stored field.
QCoro::Task<QList<Patient>> OfflinePatientRepository::getAllPatients() {
  co_return co_await db_.run([](Connection& c) { return sortedEntities(liveRows(c)); });
}

std::unique_ptr<ValueWatch<QList<Patient>>> OfflinePatientRepository::watchAllPatients() {
  // The register a list shows: read ahead of queued background passes.
  return std::make_unique<WatchedQuery<QList<Patient>>>(db_, QSet<QString>{kRemoteTable}, DbLane::screen,
                                                        [](Connection& c) { return sortedEntities(liveRows(c)); });
}

// The watches share one roster instead of each running its own query. A new watch gets the cached
// roster at once, joins a read already on its way, or starts one.
std::unique_ptr<ValueWatch<std::shared_ptr<const PatientRoster>>> OfflinePatientRepository::watchListedRoster() {
  auto watch = std::make_unique<ValueWatch<std::shared_ptr<const PatientRoster>>>();
  // The caller owns the watch and this list only refers to it, so entries whose watch has been
  // destroyed are cleared out as new ones arrive.
  std::erase_if(listedWatches_, [](const auto& w) { return !w; });
  listedWatches_.emplace_back(watch.get());
  // A read on its way brings this watch its roster too.
  if (listed_) watch->publish(listed_);
  else if (!listedReading_) readListedRoster();
  return watch;
}

// Fills the cache before anyone watches; a roster already cached or being read makes this a no-op.
void OfflinePatientRepository::readListedRosterAhead() {
  if (!listed_ && !listedReading_) readListedRoster();
}

// Starts the shared read, of which there is at most one at a time. Success hands the roster to the
// live watches, and failure is sent to them and then thrown on to the detached task.
void OfflinePatientRepository::readListedRoster() {
  if (listedReading_) return;
  // Set before the task starts, so that a second call made in the meantime returns at the guard
  // above.
  listedReading_ = true;
  // The lambda captures nothing and takes the repository as a parameter. A coroutine keeps its
  // parameters but not the lambda object's captures, and this lambda is gone while the read is
  // still suspended.
  auto read = [](QPointer<OfflinePatientRepository> self) -> QCoro::Task<> {
    bool again = false;
    do {
      // Say the read starts at generation 4 and a change makes it 5. The change's own call to
      // readListedRoster returns early because a read is running, so the loop has to notice that 4
      // is not 5 and read again.
      const int generation = self->rosterGeneration_;
      std::shared_ptr<const PatientRoster> roster;
      try {
        // Read, sorted and keyed on the store's reader: the page's thread only takes it.
        roster = co_await self->db_.run(
            DbLane::screen, [](Connection& c) { return std::make_shared<const PatientRoster>(listedPatients(c)); });
      } catch (...) {
        // The repository may have been destroyed during the wait, so it is tested before any
        // member is touched. The flag is then cleared, or no later read could start.
        if (!self) throw;
        self->listedReading_ = false;
        // A copy, because a listener may add or drop watches while the loop is running.
        const auto watches = self->listedWatches_;
        for (const auto& w : watches)
          if (w) Q_EMIT w->failed(std::current_exception());
        throw;
      }
      // Nothing of the repository may be used after the wait until this test has passed.
      if (!self) co_return;
      // A read that a change overtook is shown, not kept; the change's own read follows.
      if (generation == self->rosterGeneration_) self->listed_ = roster;
      const auto watches = self->listedWatches_;
      for (const auto& w : watches)
        if (w) w->publish(roster);
      // Tested again, since a listener reacting to the publish may have destroyed the repository.
      if (!self) co_return;
      std::erase_if(self->listedWatches_, [](const auto& w) { return !w; });
      // Watched, a roster that a change overtook is read again.
      again = generation != self->rosterGeneration_ && !self->listedWatches_.empty();
    } while (again);
    // Stays true through all repeats and is cleared only when the loop ends, with no wait in
    // between that could let another read slip in.
    self->listedReading_ = false;
  };
  startDetached(read(QPointer<OfflinePatientRepository>(this)), kOfflinePatientRepositoryTag,
                QStringLiteral("read the listed roster"));
}

QCoro::Task<QList<Patient>> OfflinePatientRepository::getPatientsByFamily(std::optional<QString> familyId) {
  // Answers without a trip to the database.
  if (!familyId) co_return QList<Patient>{};
  co_return co_await db_.run([familyId](Connection& c) { return membersOf(c, familyId); });
}

// Listens to the patients table, where membership is stored, so someone joining or leaving
// triggers a new read. For no household the list stays empty.
std::unique_ptr<ValueWatch<QList<Patient>>> OfflinePatientRepository::watchPatientsByFamily(
    std::optional<QString> familyId) {
  return std::make_unique<WatchedQuery<QList<Patient>>>(db_, QSet<QString>{kRemoteTable},
                                                        [familyId](Connection& c) { return membersOf(c, familyId); });
}

QCoro::Task<std::shared_ptr<const PatientRoster>> OfflinePatientRepository::searchRoster() {
  // A copy: returning the member itself would move it out of the cache.
  if (roster_) co_return std::shared_ptr<const PatientRoster>(roster_);
  // Noted before the wait and compared after it. If a change raises it from 7 to 8 meanwhile, this
  // roster holds the older register and the next search loads again.
  const int generation = rosterGeneration_;
  QList<Patient> patients = co_await getAllPatients();
  auto roster = std::make_shared<const PatientRoster>(std::move(patients));
  // A load that a change overtook answers this search and is not kept.
  if (generation == rosterGeneration_) roster_ = roster;
  co_return roster;
}

// Searches the shared in-memory roster, so after the first load a query costs no database read
// until the patients table changes.
QCoro::Task<QList<Patient>> OfflinePatientRepository::searchPatients(QString query, qsizetype limit) {
  const std::shared_ptr<const PatientRoster> roster = co_await searchRoster();
  co_return roster->search(query, limit);
}

QCoro::Task<PatientPick> OfflinePatientRepository::pickPatients(QString query, qsizetype limit) {
  const std::shared_ptr<const PatientRoster> roster = co_await searchRoster();
  co_return roster->pick(query, limit);
}

// Works the number out from those of live patients at the time of reading. Nothing is reserved, so
// the same number may be offered again until a patient is saved with it.
QCoro::Task<QString> OfflinePatientRepository::offeredFileNumber() {
  const QList<FileNumberEntry> entries =
      co_await db_.run([](Connection& c) { return fileNumberEntries(c, std::nullopt); });
  QList<std::optional<QString>> numbers;
  for (const FileNumberEntry& e : entries) numbers.append(e.fileNumber);
  co_return nextFileNumberAfter(numbers);
}

// Compares with every live patient, read afresh and in full, and not with the cached roster.
QCoro::Task<QList<Patient>> OfflinePatientRepository::findPossibleDuplicates(PatientDetails typed) {
  const QList<Patient> all = co_await getAllPatients();
  co_return PatientDedup::matches(all, typed);
}

QCoro::Task<QList<Patient>> OfflinePatientRepository::fileNumberHolders(QString number,
                                                                        std::optional<QString> excludeId) {
  // A number that yields no key cannot be matched with any other, so nobody holds it.
  if (!fileNumberKey(number)) co_return QList<Patient>{};
  co_return co_await db_.run([number, excludeId](Connection& c) -> QList<Patient> {
    // Matching is done in code over all the numbers, and then just the holders' rows are loaded.
    // Both steps run in one database call.
    const QStringList ids = fileNumberHolderIds(fileNumberEntries(c, excludeId), number, excludeId);
    if (ids.isEmpty()) return {};
    return sortedEntities(rowsWithIds(c, ids, true));
  });
}

// Reacts to two tables independently: a change to patients invalidates the rosters, and on a lab
// seat a change to the outbox may start a cut.
void OfflinePatientRepository::onTablesChanged(const QSet<QString>& tables) {
  if (tables.contains(kRemoteTable)) {
    roster_.reset();
    // Its patients are freed off the page's thread when nothing else holds them.
    if (listed_) releaseOnWorker(std::exchange(listed_, nullptr));
    // Raised even when nothing is cached, because a read now on its way must learn that it was
    // overtaken.
    ++rosterGeneration_;
    std::erase_if(listedWatches_, [](const auto& w) { return !w; });
    // With nobody watching, the next watch or search does the reading, so a run of changes does
    // not reload the register each time.
    if (!listedWatches_.empty()) readListedRoster();
  }
  // A queued change of a lab seat was sent: its patient is cut to names now.
  if (tables.contains(QStringLiteral("outbox_entries")) && bench_->load() && seat_.hasLabMark) {
    // One cut at a time: further changes set a flag, and however many arrive they cause a single
    // extra pass.
    if (trimRunning_) {
      trimAgain_ = true;
      return;
    }
    auto trim = [](QPointer<OfflinePatientRepository> self) -> QCoro::Task<> {
      self->trimRunning_ = true;
      try {
        do {
          // Cleared before the waits, so that a change arriving during this pass sets it again and
          // is not lost.
          self->trimAgain_ = false;
          const bool marked = co_await self->seat_.hasLabMark();
          if (!self) co_return;
          // The seat may have changed during the wait, so the flag is read again before any data
          // is cut.
          if (marked && self->bench_->load()) co_await self->cutToBench();
          if (!self) co_return;
        } while (self->trimAgain_);
      } catch (...) {
        // The next sent change tries again.
        if (self) self->trimRunning_ = false;
        throw;
      }
      self->trimRunning_ = false;
    };
    startDetached(trim(QPointer<OfflinePatientRepository>(this)), kOfflinePatientRepositoryTag,
                  QStringLiteral("cut sent patients to names"));
  }
}

// ---------------------------------------------------------------- writes

QCoro::Task<> OfflinePatientRepository::savePatient(Patient patient, bool existing,
                                                    std::optional<qint64> localDataGeneration) {
  // The second argument says this is not a restore. `existing` tells save whether a missing row
  // means the patient is gone or is new.
  co_await save(std::move(patient), false, existing, GenerationStamp{localDataGeneration});
}

// Returns the patient as written, which may differ from `edited` where another device's changes
// were kept.
QCoro::Task<Patient> OfflinePatientRepository::savePatientEdit(Patient edited, Patient opened) {
  co_return co_await save(std::move(edited), false, true, {}, std::move(opened));
}

// Restoring lifts the checks that refuse a deleted or missing patient, and has the queued payload
// include the deleted column.
QCoro::Task<> OfflinePatientRepository::restorePatient(Patient patient) {
  co_await save(std::move(patient), true, false);
}

// The shared path for a plain save, an edit and a restore. It reads the stored row, merges an
// editor's copy over it, names the changed columns and queues them with the local write. A deleted
// patient throws PatientGoneException unless it is being restored.
QCoro::Task<Patient> OfflinePatientRepository::save(Patient patient, bool restoring, bool existing, GenerationStamp job,
                                                    std::optional<Patient> opened) {
  sync_.assertCanWrite(kRemoteTable, job);
  const WriteCheck check = permissions_.writeCheck();
  const QString id = patient.id;
  const PatientWrite write{session_.clinicId, session_.userId};
  co_return co_await overFreshRow<PatientsTable>(
      db_, id, [&](const FreshRow<PatientsTable>& fresh) -> QCoro::Task<Patient> {
        const DateTime now = SyncClock::now();
        const auto& stored = fresh.row;
        // A first test on the row as read, before any payload is built. The callback repeats it on
        // the row as it stands when written.
        if (!restoring && stored && stored->deleted) throw PatientGoneException(id);
        if (!restoring && existing && !stored) throw PatientGoneException(id);

        // An editor's copy takes only what its member changed over the patient as
        // stored now; what it left alone keeps another device's change.
        Patient written = patient;
        // Say the form opened with phone 1 and email x, and the member changed the email to y
        // while another device set phone 2. The result has phone 2 and email y. All three payloads
        // use the same `now`, so the stamp cannot pass for an edit.
        if (opened && stored) {
          const Patient current = toEntity(*stored);
          written = PatientWrite::over(
              current, fresh.edit(write.payload(patient, now, true, false), write.payload(*opened, now, true, false),
                                  write.payload(current, now, true, false)));
        }
        // The household column takes part only for a new patient or one whose household really
        // changes; null and an empty string count as the same.
        const bool withFamily = !stored || nonEmptyId(stored->familyId) != nonEmptyId(written.familyId);
        // An ordinary save of a stored patient leaves the deleted column out, so it makes no claim
        // about deletion. The same two switches go to both payloads, which keeps their columns
        // comparable.
        const bool withDeleted = restoring || !stored;
        // Another device may have archived the patient or changed a column meanwhile:
        // only what this save changed lands over it.
        const Json payload = withChangedColumns(
            write.payload(written, now, withFamily, withDeleted),
            stored ? std::optional(write.payload(toEntity(*stored), now, withFamily, withDeleted)) : std::nullopt);
        const PatientsCompanion change = write.companion(written, now);
        co_await sync_.enqueueUpsert(
            kRemoteTable, id, payload,
            [check, change, write, id, restoring, existing, fresh](Connection& c) {
              check.require(c, kWrite, id);
              // The row may have been deleted or removed by a pull since it was read.
              const auto current = storedRow(c, id);
              if (!restoring && ((current && current->deleted) || (existing && !current)))
                throw PatientGoneException(id);
              // The payload was worked out from the row read earlier, so it fits only if that row
              // has not moved since.
              fresh.requireUnmoved(current);
              // A row that is present gets just the companion's columns, while a new one is first
              // completed by `authored`.
              if (current) c.update(change);
              else c.insert(write.authored(change));
            },
            job);
        // The merged patient, not the one passed in, so the caller can show what was really
        // stored.
        co_return written;
      });
}

// Flags the patient as deleted and keeps the row. The household is not touched, even if this
// patient is its head.
QCoro::Task<> OfflinePatientRepository::deletePatient(QString id) {
  sync_.assertCanWrite(kRemoteTable);
  const WriteCheck check = permissions_.writeCheck();
  const DateTime now = SyncClock::now();
  const auto stored = co_await db_.run([id](Connection& c) { return storedRow(c, id); });
  Json payload = Json::object();
  payload["id"] = id;
  if (stored) {
    payload["first_name"] = stored->firstName;
    payload["last_name"] = stored->lastName;
    payload["clinic_id"] = stored->clinicId;
    payload["created_at"] = SyncDate::toIso(stored->createdAt);
  } else {
    // With no row held here, the payload has the id, the session's clinic and the stamp, but no
    // names.
    payload["clinic_id"] = session_.clinicId;
  }
  payload["updated_at"] = SyncDate::toIso(now);
  // The removal alone, over the patient as this device holds it.
  payload["deleted"] = stored ? Json(stored->deleted) : Json(false);
  // Taken while `deleted` still holds its old value, so the comparison can find a difference in
  // that column alone. An unknown patient starts from false and its removal is therefore still
  // named.
  const Json read = payload;
  payload["deleted"] = true;
  payload = withChangedColumns(std::move(payload), read);
  co_await sync_.enqueueUpsert(kRemoteTable, id, payload, [check, id, now](Connection& c) {
    check.require(c, kWrite, id);
    PatientsCompanion change;
    change.id = id;
    change.updatedAt = now;
    change.deleted = true;
    c.update(change);
  });
}

QCoro::Task<> OfflinePatientRepository::setStatus(QString id, QString status) {
  sync_.assertCanWrite(kRemoteTable);
  const WriteCheck check = permissions_.writeCheck();
  const DateTime now = SyncClock::now();
  const QString normalized = PatientStatus::normalize(status);
  const auto stored = co_await db_.run([id](Connection& c) { return storedRow(c, id); });
  // Nothing is queued for a patient without a row here, as the payload is built from that row.
  if (!stored) co_return;
  const Json before = PatientWrite::resendPayload(*stored, now);
  Json payload = before;
  payload["status"] = normalized;
  // The changed column is named directly, as it is the one this method sets. The other columns
  // come from the stored row, and `before` supplies the values the change was based on.
  payload["changed_columns"] = Json::array({"status"});
  payload = withBasesFrom(std::move(payload), before);
  // The companion holds the id, the status and the stamp, so the local update leaves the other
  // columns alone.
  co_await sync_.enqueueUpsert(kRemoteTable, id, payload, [check, id, now, normalized](Connection& c) {
    check.require(c, kWrite, id);
    PatientsCompanion change;
    change.id = id;
    change.status = normalized;
    change.updatedAt = now;
    c.update(change);
  });
}

namespace {

// What a household move reads: the live patient and the household rows and
// members on both sides of the move.
struct MoveSnapshot {
  // Live only, unlike the household rows: a deleted patient reads as none, and the planners then
  // refuse the move.
  std::optional<PatientRow> patient;
  std::optional<FamilyRow> left;  // the household the patient is in now, deleted or not
  // Needed to confirm that the person asked to take over as head still belongs to the household.
  QStringList leftMembers;
  std::optional<FamilyRow> joined;  // the household the patient goes to, deleted or not
  friend bool operator==(const MoveSnapshot&, const MoveSnapshot&) = default;
};

std::optional<FamilyRow> familyOfPatient(Connection& c, const std::optional<QString>& id) {
  if (!id) return std::nullopt;
  return c.selectOne<FamiliesTable>(QStringLiteral("WHERE id = ?"), {*id});
}

// The patient is read first, because the household being left comes from that row and not from the
// caller. `target` is the household to enter; the undo passes the original one.
MoveSnapshot readMove(Connection& c, const QString& patientId, const std::optional<QString>& target) {
  MoveSnapshot s;
  s.patient = c.selectOne<PatientsTable>(livePatient(), {patientId});
  const std::optional<QString> from = s.patient ? nonEmptyId(s.patient->familyId) : std::nullopt;
  s.left = familyOfPatient(c, from);
  s.leftMembers = liveMemberIds(c, from);
  s.joined = familyOfPatient(c, target);
  return s;
}

// False for a missing or deleted household, so such a row does not get a head change.
bool headedBy(const std::optional<FamilyRow>& family, const QString& patientId) {
  return family && !family->deleted && nonEmptyId(family->headOfHouseholdPatientId) == patientId;
}

}  // namespace

// Moves a patient to another household, or to none, and passes on the headship if the patient held
// it. None means that nothing was moved.
QCoro::Task<std::optional<FamilyMove>> OfflinePatientRepository::setFamily(QString patientId,
                                                                           std::optional<QString> familyId,
                                                                           std::optional<QString> newHeadOfLeftFamily) {
  sync_.assertCanWrite(kRemoteTable);
  const WriteCheck check = permissions_.writeCheck();
  const std::optional<QString> target = nonEmptyId(familyId);
  const std::optional<QString> asked = nonEmptyId(newHeadOfLeftFamily);
  using Plan = UnitPlan<std::optional<FamilyMove>>;
  co_return co_await writeAsOneUnit<MoveSnapshot, std::optional<FamilyMove>>(
      db_, sync_, kRemoteTable, [patientId, target](Connection& c) { return readMove(c, patientId, target); },
      [this, check, patientId, target, asked](const MoveSnapshot& s) -> Plan {
        if (!s.patient) return {std::nullopt, {}, {}};
        const std::optional<QString> from = nonEmptyId(s.patient->familyId);
        // Already there: the caller gets a move whose two ends are equal, and nothing is queued.
        if (from == target) return {FamilyMove{patientId, from, target, false, std::nullopt}, {}, {}};
        // The household has not arrived on this device: nothing is moved.
        if (from && !s.left) return {std::nullopt, {}, {}};
        const bool wasHead = headedBy(s.left, patientId);
        // The families table is written only when a head leaves, so the right to write it is asked
        // for only then.
        if (wasHead) sync_.assertCanWrite(OfflineFamilyRepository::kRemoteTable);
        // Only a live member of the household left takes it over; otherwise it is left without a head.
        const std::optional<QString> newHead =
            wasHead && asked && *asked != patientId && s.leftMembers.contains(*asked) ? asked : std::nullopt;
        const DateTime now = SyncClock::now();
        Plan plan{FamilyMove{patientId, from, target, wasHead, newHead}, {}, {}};
        plan.rows.push_back(queuedRow(kRemoteTable, patientId, patientFamilyPayload(*s.patient, target, now)));
        // If P heads F1 and moves to F2 with Q asked to take over, two rows are queued: P with
        // household F2, and F1 with head Q. Had P not been the head, the first would go alone.
        if (wasHead)
          plan.rows.push_back(
              queuedRow(OfflineFamilyRepository::kRemoteTable, *from, familyHeadPayload(*s.left, newHead, now)));
        plan.write = [check, patientId, target, wasHead, from, newHead, now](Connection& c) {
          check.require(c, kWrite, patientId);
          c.update(patientFamilyChange(patientId, target, now));
          if (!wasHead) return;
          // Naming a new head concerns a second patient, so the check is made for that id as well.
          if (newHead) check.require(c, kWrite, *newHead);
          c.update(familyHeadChange(*from, newHead, now));
        };
        return plan;
      });
}

// Takes back a move reported by setFamily. It returns false and writes nothing when the patient is
// gone, has moved on since, or the original household has no row here.
QCoro::Task<bool> OfflinePatientRepository::undoFamilyMove(FamilyMove move) {
  // There is nothing to reverse, so this counts as done.
  if (!move.changed()) co_return true;
  sync_.assertCanWrite(kRemoteTable);
  const WriteCheck check = permissions_.writeCheck();
  const QString id = move.patientId;
  const std::optional<QString> back = move.fromFamilyId;
  using Plan = UnitPlan<bool>;
  // The snapshot is taken with the original household as the target. Here `left` is therefore the
  // household the move went to, and `joined` the one the patient goes back to.
  co_return co_await writeAsOneUnit<MoveSnapshot, bool>(
      db_, sync_, kRemoteTable, [id, back](Connection& c) { return readMove(c, id, back); },
      [this, check, id, back, move](const MoveSnapshot& s) -> Plan {
        // Gone, or moved again since.
        if (!s.patient || nonEmptyId(s.patient->familyId) != move.toFamilyId) return {false, {}, {}};
        if (back && !s.joined) return {false, {}, {}};
        // The patient may have been made head of the new household after the move, and leaving
        // would then leave it headed by a non-member.
        const bool headsCurrent = headedBy(s.left, id);
        // The headship given back only while the head the move left there is still in place.
        const bool headAgain = move.wasHead && back && s.joined && !s.joined->deleted &&
                               nonEmptyId(s.joined->headOfHouseholdPatientId) == move.newHeadId;
        if (headsCurrent || headAgain) sync_.assertCanWrite(OfflineFamilyRepository::kRemoteTable);
        const DateTime now = SyncClock::now();
        Plan plan{true, {}, {}};
        plan.rows.push_back(queuedRow(kRemoteTable, id, patientFamilyPayload(*s.patient, back, now)));
        if (headsCurrent)
          plan.rows.push_back(queuedRow(OfflineFamilyRepository::kRemoteTable, s.left->id,
                                        familyHeadPayload(*s.left, std::nullopt, now)));
        // If the move put Q in P's place and Q is still the head, P gets the headship back. If R
        // has been chosen since, R stays and P returns as an ordinary member.
        if (headAgain)
          plan.rows.push_back(
              queuedRow(OfflineFamilyRepository::kRemoteTable, *back, familyHeadPayload(*s.joined, id, now)));
        // Captures the id alone, so the write callback does not depend on the snapshot.
        const std::optional<QString> current = headsCurrent ? std::optional(s.left->id) : std::nullopt;
        plan.write = [check, id, back, current, headAgain, now](Connection& c) {
          check.require(c, kWrite, id);
          c.update(patientFamilyChange(id, back, now));
          if (current) c.update(familyHeadChange(*current, std::nullopt, now));
          if (headAgain) c.update(familyHeadChange(*back, id, now));
        };
        return plan;
      });
}

QCoro::Task<> OfflinePatientRepository::savePatients(QList<Patient> patients,
                                                     std::optional<qint64> localDataGeneration) {
  const GenerationStamp job{localDataGeneration};
  sync_.assertCanWrite(kRemoteTable, job);
  // Also guarantees that `ids.first()` in the write callback has an element to return.
  if (patients.isEmpty()) co_return;
  const WriteCheck check = permissions_.writeCheck();
  const DateTime now = SyncClock::now();
  QStringList ids;
  for (const Patient& p : patients) ids.append(p.id);
  const auto stored = co_await db_.run([ids](Connection& c) { return storedMarks(c, ids); });
  // Tested for the whole list before anything is queued, so one deleted patient stops the entire
  // save.
  for (const QString& id : ids)
    if (auto it = stored.constFind(id); it != stored.constEnd() && it->deleted) throw PatientGoneException(id);

  const PatientWrite write{session_.clinicId, session_.userId};
  std::vector<QueuedUpsert> queued;
  queued.reserve(size_t(patients.size()));
  auto changes = std::make_shared<std::vector<PatientsCompanion>>();
  changes->reserve(size_t(patients.size()));
  // A patient this device holds already goes naming what the save changes.
  QStringList held;
  for (const QString& id : ids)
    if (stored.contains(id)) held.append(id);
  // Full rows are read only for the patients already here, so a list of new ones skips this second
  // read.
  const auto heldRows = held.isEmpty() ? QHash<QString, Patient>() : co_await db_.run([held](Connection& c) {
    QHash<QString, Patient> rows;
    for (const QString& id : held)
      if (const auto row = storedRow(c, id)) rows.insert(id, toEntity(*row));
    return rows;
  });
  for (const Patient& p : patients) {
    const auto row = stored.constFind(p.id);
    // Decides more than the payload: a new patient also includes the household and deleted
    // columns, while a stored one includes the household only if it changes.
    const bool isNew = row == stored.constEnd();
    const bool withFamily = isNew || nonEmptyId(row->familyId) != nonEmptyId(p.familyId);
    // A patient whose row is at hand is sent as a comparison with it. The other branch writes the
    // payload straight to text and leaves the JSON empty.
    if (const auto was = heldRows.constFind(p.id); !isNew && was != heldRows.constEnd())
      queued.push_back(
          {withChangedColumns(write.payload(p, now, withFamily, false), write.payload(*was, now, withFamily, false)),
           p.id});
    else queued.push_back({.json = {}, .rowId = p.id, .text = write.payloadText(p, now, withFamily, isNew)});
    changes->push_back(write.companion(p, now));
  }
  co_await sync_.enqueueUpserts(
      kRemoteTable, std::move(queued),
      [check, changes, write, ids](Connection& c) {
        check.require(c, kWrite, ids.first());
        // Read again inside the write, because the earlier marks may be out of date by now; this
        // also decides between update and insert below.
        const auto present = storedMarks(c, ids);
        for (const QString& id : ids)
          // Deleted here or by a pull since it was read: nothing of the list is written.
          if (auto it = present.constFind(id); it != present.constEnd() && it->deleted) throw PatientGoneException(id);
        for (const PatientsCompanion& change : *changes) {
          if (present.contains(*change.id.value())) c.update(change);
          else c.insert(write.authored(change));
        }
      },
      true, job);
}

QCoro::Task<> OfflinePatientRepository::setNoAiAssistant(QString id, bool value) {
  sync_.assertCanWrite(kRemoteTable);
  const WriteCheck check = permissions_.writeCheck();
  const DateTime now = SyncClock::now();
  const auto stored = co_await db_.run([id](Connection& c) { return storedRow(c, id); });
  // An unchanged value ends here, so setting it again neither queues a row nor moves the stamp.
  if (!stored || stored->noAiAssistant == value) co_return;
  const Json before = PatientWrite::resendPayload(*stored, now);
  Json payload = before;
  // The stored status goes along as it stands, and only `no_ai_assistant` is named as changed.
  payload["status"] = stored->status;
  payload["no_ai_assistant"] = value;
  payload["changed_columns"] = Json::array({"no_ai_assistant"});
  payload = withBasesFrom(std::move(payload), before);
  co_await sync_.enqueueUpsert(kRemoteTable, id, payload, [check, id, value, now](Connection& c) {
    check.require(c, kWrite, id);
    PatientsCompanion change;
    change.id = id;
    change.noAiAssistant = value;
    change.updatedAt = now;
    c.update(change);
  });
}

// ---------------------------------------------------------------- seat

QCoro::Task<> OfflinePatientRepository::settleForSeat(bool bench) {
  // Set before the first wait, so rows pulled while the rest is running are already treated by the
  // new seat's rule.
  bench_->store(bench);
  if (!seat_.hasLabMark) co_return;
  const bool marked = co_await seat_.hasLabMark();
  if (bench) {
    // The cut first, the mark last: a step cut short is simply run again.
    co_await cutToBench();
    if (!marked) co_await seat_.markLabScoped();
    co_return;
  }
  // Without the mark this device was not cut for a lab seat, so its rows are complete and stay.
  if (!marked) co_return;
  // On leaving a lab seat the cut rows are dropped, except those with queued changes. Listing the
  // kept ids and deleting happen in one transaction, so no change can be queued in between and
  // lose its patient.
  co_await db_.transaction([](Connection& c) {
    keepQueued(c);
    c.deleteWhere<PatientsTable>(kNotKept);
  });
  // Comes after the deletion has gone through; if that fails, this is not reached.
  co_await seat_.forgetPull();
}

// Cuts in two steps within one transaction: clear the personal columns, then drop the patients
// without a live lab case. A patient with a queued change is spared by both, and is cut by a later
// pass once that change has been sent.
QCoro::Task<> OfflinePatientRepository::cutToBench() {
  co_await db_.transaction([](Connection& c) {
    keepQueued(c);
    QStringList sets, anySet;
    // Both lists come from the same columns, so the test for rows that still hold something
    // matches exactly what the update clears.
    for (const char* column : kPersonalColumns) {
      const QString name = quoteIdentifier(QString::fromLatin1(column));
      sets.append(name + QStringLiteral(" = NULL"));
      anySet.append(name + QStringLiteral(" IS NOT NULL"));
    }
    // Only rows that still hold something are written, so a second cut changes nothing.
    c.execute(QStringLiteral("UPDATE patients SET ") + sets.join(QStringLiteral(", ")) +
              QStringLiteral(", status = 'active' WHERE ") + kNotKept + QStringLiteral(" AND (") +
              anySet.join(QStringLiteral(" OR ")) + QStringLiteral(" OR status <> 'active')"));
    // With no lab cases table the condition stays as it is, and every patient without a queued
    // change is deleted.
    QString drop = kNotKept;
    // The test for NULL inside the subquery is essential: NOT IN against a list containing a NULL
    // is never true in SQL, so a single case without a patient would stop all deletions.
    if (labCasesExist(c))
      drop += QStringLiteral(
          " AND id NOT IN (SELECT patient_id FROM lab_cases WHERE deleted = 0 AND patient_id IS NOT NULL)");
    c.deleteWhere<PatientsTable>(drop);
  });
}

}  // namespace qiv
