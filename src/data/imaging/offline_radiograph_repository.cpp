/*
 * Stores radiographs locally, queues their changes for sync and merges pulled rows around changes
 * still waiting to be sent. Whole saves go through saveRadiographs, while the narrower ones
 * describe a ColumnEdit and share writeColumns. Both paths read the stored row, work out the new
 * one and compare the stored row again inside the write, throwing StoredRowChanged if it differs.
 * Pulled rows take one of two ways depending on the queue: a film with a pending change takes just
 * the columns that no queued change carries, any other film takes the row as a whole.
 * purgeDeletedFiles later frees the disk of films that were deleted and have a remote copy.
 */
#include "data/imaging/offline_radiograph_repository.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/sync_date.h"
#include "data/access/permissions.h"
#include "data/appointments/stored_row_write.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/database_errors.h"
#include "data/local/tables/radiographs_table.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_session.h"
#include "data/sync/changed_columns.h"
#include "data/sync/outbox_store.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/rebasing_sync_handler.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "domain/entities/entity_json.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace qiv {
namespace {

const QString kFilms = QString::fromLatin1(RadiographRepository::kRemoteTable);
// Every column write carries these, whatever it wrote.
const char* const kBaseKeys[] = {"id", "patient_id", "clinic_id", "source"};

// Returns deleted rows too. Restoring a film and comparing a row before a write both depend on
// that.
std::optional<RadiographRow> storedFilm(Connection& c, const QString& id) {
  return c.selectOne<RadiographsTable>(QStringLiteral("WHERE id = ?"), {id});
}

std::vector<Radiograph> liveFilms(Connection& c, const QString& patientId) {
  std::vector<Radiograph> out;
  for (const auto& row : c.selectRows<RadiographsTable>(
           QStringLiteral("WHERE patient_id = ? AND deleted = 0 ORDER BY capture_date DESC"), {patientId}))
    out.push_back(OfflineRadiographRepository::toEntity(row));
  return out;
}

// Adds the keys of a queued payload to `keys` without building its values
// (a page merges around the queued rows of hundreds of films); false when the
// text is no JSON object.
bool addPayloadKeys(QByteArrayView text, QSet<QString>& keys) {
  // Depth counts the open objects and arrays, so depth 1 means directly inside the outer object.
  // For {"note":"a","x":{"y":1}} the keys note and x are taken at depth 1, and y is passed over at
  // depth 2.
  struct TopKeys : nlohmann::json_sax<Json> {
    QSet<QString>& keys;
    int depth = 0;
    bool object = false;
    explicit TopKeys(QSet<QString>& into) : keys(into) {}
    // A value alone is no object: the parse stops at it.
    bool value() const { return depth > 0; }
    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override {
      // Judged before depth grows, so just an object that opens the text sets the flag; nested
      // objects leave it as it is.
      object = object || depth == 0;
      ++depth;
      return true;
    }
    bool key(string_t& name) override {
      if (depth == 1) keys.insert(QString::fromUtf8(name.data(), qsizetype(name.size())));
      return true;
    }
    bool end_object() override {
      --depth;
      return true;
    }
    bool start_array(std::size_t) override {
      ++depth;
      // An outermost array has raised depth to 1 and stops the parse here. An array inside the
      // object stands at 2 or more and is read through.
      return depth > 1;
    }
    bool end_array() override {
      --depth;
      return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
  } sax(keys);
  // Keys met before a failure stay in the set, so on false the caller has to drop the whole set
  // rather than use part of it.
  return Json::sax_parse(text.begin(), text.end(), &sax) && sax.object;
}

// The keys each film's queued rows carry, refused and parked ones included:
// none once one of them cannot be read or a removal is still to be sent
// (nothing is merged around it then).
using QueuedKeys = QHash<QString, std::optional<QSet<QString>>>;
void addQueued(QueuedKeys& films, const OutboxStore::QueuedRow& queued) {
  // The first queued row of a film starts it with an empty set, which means readable but carrying
  // nothing yet. That differs from an empty optional, which forbids merging.
  auto found = films.find(queued.rowId);
  if (found == films.end()) found = films.insert(queued.rowId, QSet<QString>{});
  std::optional<QSet<QString>>& keys = *found;
  // Once dropped, the keys stay dropped: a later readable row must not make the film look
  // mergeable again.
  if (!keys) return;
  // A removal that is no longer pending does not count, and an upsert without a payload adds no
  // keys.
  if (queued.operation == "delete" && queued.pending) keys.reset();
  else if (queued.operation == "upsert" && queued.payload && !addPayloadKeys(*queued.payload, *keys)) keys.reset();
}

// The change set writing these columns of the row (SQL names) and its stamp.
RadiographsCompanion columnsOf(const RadiographRow& r, const QStringList& columns) {
  // Columns not listed stay unset, so an update leaves their stored values alone. The id and the
  // stamp are set in any case and are not accepted in the list: they have no branch below and
  // would throw like an unknown name, which keeps a misspelt column from being skipped in silence.
  RadiographsCompanion c;
  c.id = r.id;
  c.updatedAt = r.updatedAt;
  for (const QString& column : columns) {
    if (column == u"patient_id") c.patientId = r.patientId;
    else if (column == u"type") c.type = r.type;
    else if (column == u"tooth_numbers") c.toothNumbers = r.toothNumbers;
    else if (column == u"local_path") c.localPath = r.localPath;
    else if (column == u"remote_url") c.remoteUrl = r.remoteUrl;
    else if (column == u"source") c.source = r.source;
    else if (column == u"capture_date") c.captureDate = r.captureDate;
    else if (column == u"note") c.note = r.note;
    else if (column == u"note_by") c.noteBy = r.noteBy;
    else if (column == u"note_at") c.noteAt = r.noteAt;
    else if (column == u"ai_findings") c.aiFindings = r.aiFindings;
    else if (column == u"image_edits") c.imageEdits = r.imageEdits;
    else if (column == u"annotations") c.annotations = r.annotations;
    else if (column == u"pixel_spacing_mm") c.pixelSpacingMm = r.pixelSpacingMm;
    else if (column == u"calibration_source") c.calibrationSource = r.calibrationSource;
    else if (column == u"named_in_file") c.namedInFile = r.namedInFile;
    else if (column == u"patient_moved_at") c.patientMovedAt = r.patientMovedAt;
    else if (column == u"created_by") c.createdBy = r.createdBy;
    else if (column == u"clinic_id") c.clinicId = r.clinicId;
    else if (column == u"deleted") c.deleted = r.deleted;
    else throw std::invalid_argument("no such film column: " + column.toStdString());
  }
  return c;
}

// What a whole save writes over a stored film: every column but the id, the
// stamp and what stays with the stored row.
const QStringList kSavedColumns = {QStringLiteral("patient_id"),         QStringLiteral("type"),
                                   QStringLiteral("tooth_numbers"),      QStringLiteral("local_path"),
                                   QStringLiteral("remote_url"),         QStringLiteral("source"),
                                   QStringLiteral("capture_date"),       QStringLiteral("note"),
                                   QStringLiteral("ai_findings"),        QStringLiteral("image_edits"),
                                   QStringLiteral("annotations"),        QStringLiteral("pixel_spacing_mm"),
                                   QStringLiteral("calibration_source"), QStringLiteral("named_in_file"),
                                   QStringLiteral("clinic_id"),          QStringLiteral("deleted")};
// A new film also records its creator and its note's author and time. The time of the last move is
// in neither list, as a whole save does not count as a move.
const QStringList kInsertedColumns =
    kSavedColumns + QStringList{QStringLiteral("note_by"), QStringLiteral("note_at"), QStringLiteral("created_by")};

// A missing text, an empty one and one made of blanks all count as no text.
bool onlyWhitespace(const std::optional<QString>& text) { return !text || text->trimmed().isEmpty(); }

// A missing key is parsed as a JSON null, so callers that must tell missing from null ask
// row.contains first.
std::optional<DateTime> pulledInstant(const Json& row, const char* key) {
  return SyncDate::parse(row.contains(key) ? row[key] : Json());
}

// The pulled columns that no queued change of this device carries, written
// over the local row; the local stamp stays, so the queued change still
// carries the newest one when it is pushed. The update finds the stored row
// itself (a film no longer stored takes nothing): a read ahead of it would
// decrypt the row's page twice whenever a long page has pushed it from the
// cache in between. Only a pulled move reads the row first, for its last move.
void applyAroundPending(Connection& c, const QString& id, const Json& row,
                        const std::optional<QSet<QString>>& pending) {
  // A removal: the film and its queued change stay. An unreadable queued
  // change: nothing is merged around it.
  if (jsonFlag(row, "__deleted") || !pending) return;
  // With note queued here and note and type in the pulled row, type is taken and the local note
  // stays. A key the pulled row lacks is left alone as well.
  const auto carries = [&](const char* key) { return row.contains(key) && !pending->contains(QLatin1String(key)); };
  RadiographsCompanion change;
  change.id = id;
  // Stays false when every pulled column is held back, and then no update runs at all.
  bool writes = false;
  // A move is adopted only when it is later than the last one this film took.
  const auto movedAt = pulledInstant(row, "patient_moved_at");
  // The test asks for patient_moved_at and not patient_id, because each column payload carries
  // patient_id whatever it changes. Asking for patient_id would make a queued note block a move
  // made on another device.
  if (movedAt && row.contains("patient_id") && row["patient_id"].is_string() &&
      !pending->contains(QStringLiteral("patient_moved_at"))) {
    const auto stored = storedFilm(c, id);
    // The film is gone from the store, so the remaining columns have no row to go to either.
    if (!stored) return;
    // An equal stamp does not win: with a stored move at 10:00:05, a pulled one at 10:00:05 is
    // ignored and one at 10:00:06 is taken. Patient and stamp change together, so the next
    // comparison fits the patient held.
    if (!stored->patientMovedAt || stored->patientMovedAt->isBefore(*movedAt)) {
      change.patientId = jsonString(row, "patient_id");
      change.patientMovedAt = *movedAt;
      writes = true;
    }
  }
  if (carries("type")) {
    change.type = jsonString(row, "type", QStringLiteral("other"));
    writes = true;
  }
  // A key that is present but null clears the column, since jsonOptString then gives an empty
  // optional.
  const auto text = [&](const char* key, Value<QString>& column) {
    if (!carries(key)) return;
    column = jsonOptString(row, key);
    writes = true;
  };
  text("tooth_numbers", change.toothNumbers);
  text("note", change.note);
  text("ai_findings", change.aiFindings);
  text("image_edits", change.imageEdits);
  text("annotations", change.annotations);
  text("calibration_source", change.calibrationSource);
  text("named_in_file", change.namedInFile);
  text("created_by", change.createdBy);
  // A null reference does not erase the one held here, unlike the text columns above.
  if (carries("remote_url") && !row["remote_url"].is_null()) {
    change.remoteUrl = jsonOptString(row, "remote_url");
    writes = true;
  }
  // Author and time follow the note's text. When a queued change carries the note, the pulled
  // author is left out too, so one person's text does not end up under another's name. The flag
  // writes was already set when the note was taken.
  if (carries("note")) {
    if (row.contains("note_by")) change.noteBy = jsonOptString(row, "note_by");
    if (row.contains("note_at")) change.noteAt = pulledInstant(row, "note_at");
  }
  // A date that cannot be read leaves the stored one in place, and does not by itself cause an
  // update.
  if (carries("capture_date")) {
    if (const auto captured = pulledInstant(row, "capture_date")) {
      change.captureDate = *captured;
      writes = true;
    }
  }
  if (carries("pixel_spacing_mm")) {
    change.pixelSpacingMm = jsonOptDouble(row, "pixel_spacing_mm");
    writes = true;
  }
  // A pulled deleted flag is taken even while another change of the film waits, as long as no
  // queued change carries the flag itself. The film then disappears from lists but its row stays.
  if (carries("deleted")) {
    change.deleted = jsonFlag(row, "deleted");
    writes = true;
  }
  if (writes) c.update(change);
}

// The film as pulled, over the local row when it is not newer.
void applyPulled(Connection& c, const Json& row) {
  const auto pulled = startPulledRow<RadiographsTable>(
      c, row, {OfflineRadiographRepository::kTag, QStringLiteral("film"), {"capture_date"}});
  if (!pulled) return;
  const auto& stored = pulled->stored;
  const auto clinic = jsonOptString(row, "clinic_id");
  // A stored film can lend its own clinic to a row that lacks one. A new film has nothing to fall
  // back on and is skipped with a warning.
  if (!clinic && !stored) {
    AppLogger::warning(OfflineRadiographRepository::kTag,
                       QStringLiteral("pulled film %1 without a clinic skipped").arg(pulled->id));
    return;
  }
  RadiographsCompanion change = RadiographsCompanion::insert(
      pulled->id, jsonString(row, "patient_id"), pulledTime(row, "capture_date", stored, &RadiographRow::captureDate),
      clinic.value_or(stored ? stored->clinicId : QString()), pulled->updatedAt);
  // From here a missing key clears the column or sets its default, whereas applyAroundPending
  // leaves a column alone when its key is missing. The exceptions are the columns guarded by an if
  // below.
  change.type = jsonString(row, "type", QStringLiteral("other"));
  change.toothNumbers = jsonOptString(row, "tooth_numbers");
  change.note = jsonOptString(row, "note");
  change.aiFindings = jsonOptString(row, "ai_findings");
  change.imageEdits = jsonOptString(row, "image_edits");
  change.annotations = jsonOptString(row, "annotations");
  change.calibrationSource = jsonOptString(row, "calibration_source");
  change.namedInFile = jsonOptString(row, "named_in_file");
  // The file's path is this device's own; the picture's reference only ever
  // arrives (a row without one keeps what this device holds).
  if (const auto url = jsonOptString(row, "remote_url")) change.remoteUrl = url;
  change.source = jsonString(row, "source", QStringLiteral("import"));
  // The note's author and time: the row's when it names them, else the local
  // ones while the note is the same text.
  const auto note = jsonOptString(row, "note");
  // Two absent notes also count as the same, so the stored author and time are carried over then
  // too.
  const bool sameNote = stored && stored->note == note;
  if (row.contains("note_by")) change.noteBy = jsonOptString(row, "note_by");
  else change.noteBy = sameNote ? stored->noteBy : std::nullopt;
  if (row.contains("note_at")) change.noteAt = pulledInstant(row, "note_at");
  else change.noteAt = sameNote ? stored->noteAt : std::nullopt;
  change.pixelSpacingMm = jsonOptDouble(row, "pixel_spacing_mm");
  // Without a readable move time the stored one is kept, although the row's patient has been taken
  // above.
  if (const auto moved = pulledInstant(row, "patient_moved_at")) change.patientMovedAt = *moved;
  // Rows that do not name the creator keep the one stored here.
  if (row.contains("created_by")) change.createdBy = jsonOptString(row, "created_by");
  change.deleted = jsonFlag(row, "deleted");
  pulled->write(c, change);
}

// Films take pulled rows that a queued change of this device still waits on.
class FilmSyncHandler : public RebasingSyncHandler {
 public:
  QString remoteTable() const override { return kFilms; }
  void applyRow(Connection& c, const Json& row) override { OfflineRadiographRepository::applyRemote(c, row); }
  // The queue is read once for the page, in one question that finds the films
  // with a change still to be sent and the keys of their queued rows: a page
  // of a thousand films would otherwise spend more on the asking than on the
  // merge.
  bool applyRows(Connection& c, const std::vector<const Json*>& rows) override {
    // Holds one entry per row, in the order of rows, so the last loop can match them by index.
    // Rows without a usable id are left out of named but keep their place here.
    std::vector<std::optional<QString>> ids;
    ids.reserve(rows.size());
    QStringList named;
    named.reserve(qsizetype(rows.size()));
    for (const Json* row : rows) {
      ids.push_back(jsonOptString(*row, "id"));
      if (ids.back() && !ids.back()->isEmpty()) named.append(*ids.back());
    }
    QSet<QString> pending;
    QueuedKeys queued;
    OutboxStore(c).queuedOf(kFilms, named, [&](const OutboxStore::QueuedRow& row) {
      // The two collections differ on purpose: pending decides whether a film is merged at all,
      // while queued gathers the keys of refused and parked rows too. A film whose queued rows are
      // all refused or parked is therefore written whole by applyPulled.
      if (row.pending) pending.insert(row.rowId);
      addQueued(queued, row);
    });
    for (size_t i = 0; i < rows.size(); ++i) {
      // A pending film has an entry in queued, since both were filled from the same queued row. An
      // entry without a key set makes applyAroundPending leave the film as it is.
      if (ids[i] && pending.contains(*ids[i])) applyAroundPending(c, *ids[i], *rows[i], queued.value(*ids[i]));
      else applyPulled(c, *rows[i]);
    }
    return true;
  }
};

// The row a whole save writes: the film's columns over what stays with a
// stored row (its creator, its note's author and time, its last move).
RadiographRow savedRow(const Radiograph& film, const std::optional<RadiographRow>& stored,
                       const std::optional<QString>& userId, const QString& clinicId, const DateTime& now) {
  // The creator, the note's author and time and the last move are not taken from the film passed
  // in, even where it carries them. As deleted is false, saving a deleted film brings it back.
  RadiographRow row{.id = film.id,
                    .patientId = film.patientId,
                    .type = code(film.type),
                    .toothNumbers = film.toothNumbers,
                    .localPath = film.localPath,
                    .remoteUrl = film.remoteUrl,
                    .source = film.source,
                    .captureDate = film.captureDate,
                    .note = film.note,
                    .aiFindings = film.aiFindings,
                    .imageEdits = film.imageEdits,
                    .annotations = film.annotations,
                    .pixelSpacingMm = film.pixelSpacingMm,
                    .calibrationSource = film.calibrationSource,
                    .namedInFile = film.namedInFile,
                    .clinicId = clinicId,
                    .updatedAt = now,
                    .deleted = false};
  // These four have to equal the stored values, because the payload sent is compared with the
  // stored row's; kSavedColumns leaves them out of the local write as well.
  if (stored) {
    row.createdBy = stored->createdBy;
    row.noteBy = stored->noteBy;
    row.noteAt = stored->noteAt;
    row.patientMovedAt = stored->patientMovedAt;
  } else {
    row.createdBy = userId;
    // A blank note gets no author and no time.
    if (!onlyWhitespace(row.note)) {
      row.noteBy = userId;
      row.noteAt = now;
    }
  }
  return row;
}

// A whole save's write in its unit: the row must still stand as it was read,
// and the member may change the films of its patient (and of the one it leaves).
void writeSaved(Connection& c, const WriteCheck& check, const std::optional<RadiographRow>& stored,
                const RadiographRow& row) {
  // Comparing the optionals also catches a film that appeared or vanished since the read, not just
  // one whose columns changed.
  if (storedFilm(c, row.id) != stored) throw StoredRowChanged();
  check.require(c, Capability::imagingWrite, row.patientId);
  // Moving a film by a whole save needs the right on the patient it leaves as well as on the one
  // it joins.
  if (stored && stored->patientId != row.patientId) check.require(c, Capability::imagingWrite, stored->patientId);
  c.insertOrUpdate(columnsOf(row, stored ? kSavedColumns : kInsertedColumns), stored.has_value());
}

}  // namespace

OfflineRadiographRepository::OfflineRadiographRepository(Database& db, SyncContract& sync, ClinicSession& session,
                                                         Permissions& permissions)
    : db_(db), sync_(sync), session_(session), permissions_(permissions) {
  // The handler calls static functions alone and holds no reference to this repository.
  sync_.registerHandler(std::make_shared<FilmSyncHandler>());
}

// The clinic, the stamp, the last move and the deleted flag stay behind in the row, so a caller
// has to test deleted before converting.
Radiograph OfflineRadiographRepository::toEntity(const RadiographRow& row) {
  return Radiograph{.id = row.id,
                    .patientId = row.patientId,
                    .type = fromCode<RadiographType>(row.type),
                    .toothNumbers = row.toothNumbers,
                    .localPath = row.localPath,
                    .remoteUrl = row.remoteUrl,
                    .source = row.source,
                    .captureDate = row.captureDate,
                    .note = row.note,
                    .noteBy = row.noteBy,
                    .noteAt = row.noteAt,
                    .aiFindings = row.aiFindings,
                    .imageEdits = row.imageEdits,
                    .annotations = row.annotations,
                    .pixelSpacingMm = row.pixelSpacingMm,
                    .calibrationSource = row.calibrationSource,
                    .namedInFile = row.namedInFile,
                    .createdBy = row.createdBy};
}

Json OfflineRadiographRepository::payloadOf(const RadiographRow& row) { return row.toWire(); }

// Builds the part of a row that goes out for a column write. Columns are chosen by their SQL name
// but put under their wire key, and those not meant to be sent are passed over even when listed.
Json OfflineRadiographRepository::columnPayload(const RadiographRow& row, const QStringList& columns) {
  const Json whole = payloadOf(row);
  Json out = Json::object();
  for (const char* key : kBaseKeys) out[key] = whole[key];
  for (const ColumnInfo& column : RadiographsTable::info().columns()) {
    const QLatin1String name(column.sqlName);
    if (!column.sent() || !columns.contains(name)) continue;
    // These keys are already in the payload or, for the stamp, added at the end, so listing
    // patient_id as movePatient does changes nothing here.
    if (name == u"id" || name == u"patient_id" || name == u"clinic_id" || name == u"source" || name == u"updated_at")
      continue;
    out[column.wireKey()] = whole[column.wireKey()];
  }
  out["updated_at"] = whole["updated_at"];
  return out;
}

QCoro::Task<std::optional<Radiograph>> OfflineRadiographRepository::getRadiograph(QString id) {
  co_return co_await db_.run([id](Connection& c) -> std::optional<Radiograph> {
    const auto row = storedFilm(c, id);
    if (!row || row->deleted) return std::nullopt;
    return toEntity(*row);
  });
}

QCoro::Task<QList<Radiograph>> OfflineRadiographRepository::getRadiographsForPatient(QString patientId) {
  co_return co_await db_.run([patientId](Connection& c) {
    std::vector<Radiograph> films = liveFilms(c, patientId);
    return QList<Radiograph>(std::make_move_iterator(films.begin()), std::make_move_iterator(films.end()));
  });
}

std::unique_ptr<ValueWatch<Watched<Radiograph>>> OfflineRadiographRepository::watchRadiographsForPatient(
    QString patientId) {
  return std::make_unique<WatchedQuery<Watched<Radiograph>>>(db_, QSet<QString>{kFilms}, [patientId](Connection& c) {
    Watched<Radiograph> next;
    try {
      next.rows = liveFilms(c, patientId);
    } catch (const std::exception& e) {
      next.error = errorText(e);
    }
    return next;
  });
}

QCoro::Task<> OfflineRadiographRepository::saveRadiographs(QList<Radiograph> films) {
  // An empty batch ends before the write check, so it succeeds even where writing is refused.
  if (films.isEmpty()) co_return;
  // The stored rows are read once, before any write. With one film named twice, the second write
  // would find the row already changed by the first and throw StoredRowChanged, so such a batch is
  // turned down at the start.
  if (QSet<QString> ids; std::ranges::any_of(films, [&ids](const Radiograph& f) {
        const bool twice = ids.contains(f.id);
        ids.insert(f.id);
        return twice;
      }))
    throw std::invalid_argument("a batch of films names one film twice");
  sync_.assertCanWrite(kFilms);
  const WriteCheck check = permissions_.writeCheck();
  // Copied before the first suspension, so the rows are built for the user and clinic that started
  // the save even if the session changes meanwhile.
  const std::optional<QString> userId = session_.userId;
  const QString clinicId = session_.clinicId;
  Database* db = &db_;
  SyncContract* sync = &sync_;
  // The lambda owns copies of what it needs and leaves films unmoved, so calling it again starts
  // from the same input.
  co_await whileStoredRowHolds([db, sync, check, films, userId, clinicId]() -> QCoro::Task<> {
    const auto stored = co_await db->run([films](Connection& c) {
      std::vector<std::optional<RadiographRow>> rows;
      rows.reserve(size_t(films.size()));
      for (const Radiograph& film : films) rows.push_back(storedFilm(c, film.id));
      return rows;
    });
    // One stamp for the batch, so films saved together carry the same time.
    const DateTime now = SyncClock::now().truncatedToSeconds();
    std::vector<RadiographRow> rows;
    std::vector<QueuedUpsert> queued;
    rows.reserve(size_t(films.size()));
    queued.reserve(size_t(films.size()));
    // The vectors stored, rows and queued share the index of films. The write callback relies on
    // it when it pairs stored[i] with rows[i].
    for (qsizetype i = 0; i < films.size(); ++i) {
      rows.push_back(savedRow(films[i], stored[size_t(i)], userId, clinicId, now));
      // A film this device holds goes naming what the save changes of it.
      const std::optional<RadiographRow>& held = stored[size_t(i)];
      queued.push_back(
          {withChangedColumns(payloadOf(rows.back()), held ? std::optional(payloadOf(*held)) : std::nullopt),
           rows.back().id});
    }
    // writeSaved throws at the first film that has changed or is refused, which ends the loop for
    // the films after it.
    co_await sync->enqueueUpserts(kFilms, std::move(queued), [check, stored, rows](Connection& c) {
      for (size_t i = 0; i < rows.size(); ++i) writeSaved(c, check, stored[i], rows[i]);
    });
  });
}

// Applies one narrow change and tells whether there was a film to change. The edit's columns must
// name everything its apply function touches: a field changed but not named is neither sent nor
// stored.
QCoro::Task<bool> OfflineRadiographRepository::writeColumns(QString id, ColumnEdit edit) {
  sync_.assertCanWrite(kFilms);
  const WriteCheck check = permissions_.writeCheck();
  Database* db = &db_;
  SyncContract* sync = &sync_;
  co_return co_await whileStoredRowHolds([db, sync, check, id, edit]() -> QCoro::Task<bool> {
    const auto stored = co_await db->run([id](Connection& c) { return storedFilm(c, id); });
    // False means that the film is unknown, or deleted while the edit does not allow for that.
    // Nothing is queued then.
    if (!stored || (stored->deleted && !edit.evenIfDeleted)) co_return false;
    RadiographRow after = *stored;
    edit.apply(after);
    after.updatedAt = SyncClock::now().truncatedToSeconds();
    // Both payloads are cut to the same columns, so the comparison sees what this edit touches and
    // nothing else.
    co_await sync->enqueueUpsert(
        kFilms, id, withChangedColumns(columnPayload(after, edit.columns), columnPayload(*stored, edit.columns)),
        [check, edit, was = *stored, after](Connection& c) {
          // The whole row is compared, so a change to a column outside this edit also stops the
          // write.
          if (storedFilm(c, was.id) != was) throw StoredRowChanged();
          check.require(c, edit.right, after.patientId);
          // Just an edit that can change the patient asks for this; for the others the two ids are
          // equal anyway.
          if (edit.checksFormerPatient && was.patientId != after.patientId) check.require(c, edit.right, was.patientId);
          c.update(columnsOf(after, edit.columns));
        });
    co_return true;
  });
}

QCoro::Task<bool> OfflineRadiographRepository::saveNote(QString id, std::optional<QString> note) {
  std::optional<QString> kept;
  // Text is stored trimmed: "  ok " becomes "ok", while a note of blanks is stored as no note.
  if (!onlyWhitespace(note)) kept = note->trimmed();
  const std::optional<QString> author = session_.userId;
  co_return co_await writeColumns(
      id, {.columns = {QStringLiteral("note"), QStringLiteral("note_by"), QStringLiteral("note_at")},
           .apply =
               [kept, author](RadiographRow& r) {
                 r.note = kept;
                 // Clearing the note clears its author and time too, so neither is left describing
                 // a text that is gone.
                 r.noteBy = kept ? author : std::nullopt;
                 r.noteAt = kept ? std::optional(SyncClock::now().truncatedToSeconds()) : std::nullopt;
               },
           .right = Capability::imagingWrite});
}

QCoro::Task<bool> OfflineRadiographRepository::saveCalibration(QString id, std::optional<double> mmPerPixel,
                                                               std::optional<QString> source) {
  co_return co_await writeColumns(
      id, {.columns = {QStringLiteral("pixel_spacing_mm"), QStringLiteral("calibration_source")},
           .apply =
               [mmPerPixel, source](RadiographRow& r) {
                 r.pixelSpacingMm = mmPerPixel;
                 // A source without a spacing would describe nothing, so clearing the spacing
                 // drops the source even when the caller passes one.
                 r.calibrationSource = mmPerPixel ? source : std::nullopt;
               },
           .right = Capability::imagingWrite});
}

// The text is stored as given and is not parsed here. An empty optional clears the column.
QCoro::Task<bool> OfflineRadiographRepository::saveImageEdits(QString id, std::optional<QString> editsJson) {
  co_return co_await writeColumns(id, {.columns = {QStringLiteral("image_edits")},
                                       .apply = [editsJson](RadiographRow& r) { r.imageEdits = editsJson; },
                                       .right = Capability::imagingWrite});
}

QCoro::Task<bool> OfflineRadiographRepository::saveAnnotations(QString id, std::optional<QString> annotationsJson) {
  co_return co_await writeColumns(id,
                                  {.columns = {QStringLiteral("annotations")},
                                   .apply = [annotationsJson](RadiographRow& r) { r.annotations = annotationsJson; },
                                   .right = Capability::imagingWrite});
}

// An empty optional clears the reference here, while a pulled row without one leaves it alone.
QCoro::Task<bool> OfflineRadiographRepository::saveRemoteUrl(QString id, std::optional<QString> remoteUrl) {
  co_return co_await writeColumns(id, {.columns = {QStringLiteral("remote_url")},
                                       .apply = [remoteUrl](RadiographRow& r) { r.remoteUrl = remoteUrl; },
                                       .right = Capability::imagingWrite});
}

QCoro::Task<bool> OfflineRadiographRepository::saveAiFindings(QString id, std::optional<QString> findingsJson) {
  co_return co_await writeColumns(id, {.columns = {QStringLiteral("ai_findings")},
                                       .apply = [findingsJson](RadiographRow& r) { r.aiFindings = findingsJson; },
                                       .right = Capability::imagingWrite});
}

QCoro::Task<bool> OfflineRadiographRepository::saveCaptureDate(QString id, DateTime captureDate) {
  co_return co_await writeColumns(id, {.columns = {QStringLiteral("capture_date")},
                                       .apply = [captureDate](RadiographRow& r) { r.captureDate = captureDate; },
                                       .right = Capability::imagingWrite});
}

// An absent argument leaves its column alone, while an empty toothNumbers clears it. So an empty
// text with no type clears the teeth and neither writes nor names the type.
QCoro::Task<bool> OfflineRadiographRepository::saveTags(QString id, std::optional<QString> toothNumbers,
                                                        std::optional<RadiographType> type) {
  // With nothing to change this reports success without looking the film up, even for an unknown
  // id.
  if (!toothNumbers && !type) co_return true;
  QStringList columns;
  if (type) columns << QStringLiteral("type");
  if (toothNumbers) columns << QStringLiteral("tooth_numbers");
  co_return co_await writeColumns(id, {.columns = columns,
                                       .apply =
                                           [toothNumbers, type](RadiographRow& r) {
                                             if (type) r.type = code(*type);
                                             if (toothNumbers)
                                               r.toothNumbers = toothNumbers->isEmpty() ? std::nullopt : toothNumbers;
                                           },
                                       .right = Capability::imagingWrite});
}

// Marks the row and leaves the file to purgeDeletedFiles. As evenIfDeleted is set, deleting twice
// returns true again and renews the stamp, which also puts off the purge. The right asked for is
// imagingDelete, not imagingWrite.
QCoro::Task<bool> OfflineRadiographRepository::deleteRadiograph(QString id) {
  co_return co_await writeColumns(id, {.columns = {QStringLiteral("deleted")},
                                       .apply = [](RadiographRow& r) { r.deleted = true; },
                                       .right = Capability::imagingDelete,
                                       .evenIfDeleted = true});
}

// Without evenIfDeleted, writeColumns would turn away the very rows this is for. Restoring asks
// for the same right as deleting.
QCoro::Task<bool> OfflineRadiographRepository::restoreRadiograph(QString id) {
  co_return co_await writeColumns(id, {.columns = {QStringLiteral("deleted")},
                                       .apply = [](RadiographRow& r) { r.deleted = false; },
                                       .right = Capability::imagingDelete,
                                       .evenIfDeleted = true});
}

QCoro::Task<bool> OfflineRadiographRepository::movePatient(QString id, QString newPatientId) {
  co_return co_await writeColumns(
      id, {.columns = {QStringLiteral("patient_id"), QStringLiteral("patient_moved_at")},
           .apply =
               [newPatientId](RadiographRow& r) {
                 // Each move at least a second after the one before: the later move wins everywhere.
                 DateTime stamp = SyncClock::now().truncatedToSeconds();
                 // With the last move at 10:00:05 and the clock also at 10:00:05, the stamp
                 // becomes 10:00:06. A clock that runs behind is covered too: a last move at
                 // 10:00:30 and a clock at 10:00:10 give 10:00:31. Equal stamps would not do,
                 // since applyAroundPending takes a move only when it is later.
                 if (r.patientMovedAt && stamp.isBefore(r.patientMovedAt->add(std::chrono::seconds(1))))
                   stamp = r.patientMovedAt->add(std::chrono::seconds(1));
                 r.patientId = newPatientId;
                 r.patientMovedAt = stamp;
               },
           .right = Capability::imagingWrite,
           .checksFormerPatient = true});
}

// An empty set means that no queued row holds a column back; an empty optional means that nothing
// may be merged around the queue.
std::optional<QSet<QString>> OfflineRadiographRepository::pendingColumns(Connection& c, const QString& id) {
  QueuedKeys queued;
  OutboxStore(c).queuedOf(kFilms, {id}, [&queued](const OutboxStore::QueuedRow& row) { addQueued(queued, row); });
  return queued.value(id, QSet<QString>{});
}

void OfflineRadiographRepository::applyRemote(Connection& c, const Json& row) {
  const auto id = jsonOptString(row, "id");
  // Handles one row by the same split as applyRows, asking the queue for this film alone. A row
  // without an id goes on to applyPulled.
  if (id && !id->isEmpty() && OutboxStore(c).hasPending(kFilms, *id)) {
    applyAroundPending(c, *id, row, pendingColumns(c, *id));
    return;
  }
  applyPulled(c, row);
}

QCoro::Task<int> OfflineRadiographRepository::purgeDeletedFiles(FileDeleter deleteFile, DateTime olderThan) {
  try {
    // Changed local data ends the purge quietly with a count of 0. Any other exception from this
    // check goes on to the caller.
    sync_.assertCanWrite(kFilms);
  } catch (const LocalDataChangedException&) {
    co_return 0;
  }
  std::vector<std::pair<QString, QString>> candidates;
  try {
    // A remote reference is required because the local file may be the last copy without one. The
    // age is measured on updated_at, so any later stamped change to a deleted film starts the wait
    // anew.
    candidates = co_await db_.run([olderThan](Connection& c) {
      std::vector<std::pair<QString, QString>> out;
      for (const auto& row : c.selectRows<RadiographsTable>(
               QStringLiteral("WHERE deleted = 1 AND local_path IS NOT NULL AND local_path <> '' "
                              "AND remote_url IS NOT NULL AND remote_url <> '' AND updated_at < ?"),
               {ColumnTraits<DateTime>::toSql(olderThan)}))
        out.emplace_back(row.id, *row.localPath);
      return out;
    });
  } catch (const std::exception& e) {
    AppLogger::info(kTag, QStringLiteral("deleted-film purge skipped: ") + errorLogText(e));
    co_return 0;
  }
  int removed = 0;
  for (const auto& [id, path] : candidates) {
    // Caught for each film, so one file that cannot be removed does not keep the others from being
    // tried.
    try {
      // A queued change may still concern this film, so its file waits for a later purge.
      if (co_await sync_.hasPending(kFilms, id)) continue;
      // Asked again for each film, since the loop suspends between films and the answer may have
      // changed since the start.
      sync_.assertCanWrite(kFilms);
      // The file goes first and the row lets go of its path only after: a
      // removal that fails leaves the path named, so the next purge tries
      // again instead of leaving an X-ray on disk that no record knows.
      const auto [stillDeleted, shared] = co_await db_.run([id, path](Connection& c) {
        const auto count = [&](const QString& where) {
          return c.scalar(QStringLiteral("SELECT COUNT(*) FROM radiographs WHERE ") + where, {path, id}).toInteger();
        };
        return std::pair<bool, bool>(count(QStringLiteral("local_path = ? AND id = ? AND deleted = 1")) > 0,
                                     count(QStringLiteral("local_path = ? AND id <> ?")) > 0);
      });
      if (!stillDeleted) continue;
      // A file that another film also names stays on disk; this row just gives up its claim to it.
      if (!shared) co_await deleteFile(path);
      // Gone from the disk: no row, live again or not, may name it any more
      // (a film restored meanwhile is read from the cloud).
      const QString forgetWhere = shared ? QStringLiteral("id = ? AND deleted = 1 AND local_path = ?")
                                         : QStringLiteral("id = ? AND local_path = ?");
      co_await db_.run([id, path, forgetWhere](Connection& c) {
        RadiographsCompanion change;
        // Setting the column to an empty optional writes null; leaving it unset would keep the old
        // path. No stamp is set and nothing is queued, as the change concerns this device alone.
        change.localPath = std::nullopt;
        return c.updateWhere(change, forgetWhere, {id, path});
      });
      // The count returned is of files removed, so a path that was merely forgotten is not added.
      if (shared) continue;
      ++removed;
    } catch (const std::exception& e) {
      AppLogger::info(kTag, QStringLiteral("deleted film's file kept for now: ") + errorLogText(e));
    }
  }
  co_return removed;
}

}  // namespace qiv
