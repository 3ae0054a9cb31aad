/*
 * Keeps patient tags and contact preferences in the local database and hands each local change to
 * the sync contract. Each repository registers a handler when it is built, and through it rows
 * pulled from the server are checked, completed and stored by a plain function working on the
 * connection. A local write asks the sync contract first, takes a permission check, reads the row
 * held now to learn what changes, then queues a payload with a closure that repeats the permission
 * check on the connection and writes the local row. Removed rows stay in the table with deleted
 * set, so the reads that serve callers filter on deleted = 0.
 */
#include "data/patients/offline_patient_tag_repository.h"
#include "data/sync/pulled_row_start.h"

#include "core/utils/app_logger.h"
#include "core/utils/code_enum.h"
#include "core/utils/sync_date.h"
#include "data/access/permissions.h"
#include "data/analytics/analytics_sql.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/patient_contact_prefs_table.h"
#include "data/local/tables/patient_tags_table.h"
#include "data/session/clinic_session.h"
#include "data/sync/changed_columns.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "domain/entities/entity_json.h"

#include <algorithm>

namespace qiv {

const QString OfflinePatientTagRepository::kRemoteTable = QStringLiteral("patient_tags");
const QString OfflinePatientContactPrefsRepository::kRemoteTable = QStringLiteral("patient_contact_prefs");

namespace {

// Preference saves ask for this same right, so changing it here moves both tags and contact
// preferences.
constexpr Capability kTagWrite = Capability::patientRecordsWrite;

// A missing or non-text id throws, while a missing updated_at merely skips the row: {"id": 7}
// throws just as {} does, since without a text id there is no key to store or delete under.
QString textId(const Json& row) {
  const auto it = row.find("id");
  if (it == row.end() || !it->is_string()) throw AppException(QStringLiteral("a pulled row has no text id"));
  return QString::fromStdString(it->get<std::string>());
}

// The stamp of a pulled row; none (logged) when it has none, which is never
// made up from this device's clock.
std::optional<DateTime> pulledStamp(const Json& row, const QString& table) {
  // The row is const, so indexing it by a key it lacks is not allowed; a missing updated_at is
  // handed to the parser as JSON null instead.
  const auto at = SyncDate::parse(row.contains("updated_at") ? row["updated_at"] : Json());
  if (!at) AppLogger::warning(QStringLiteral("Patients"), table + QStringLiteral(" row without updated_at skipped"));
  return at;
}

// The deleted flag is lost here, so callers must have filtered out removed rows before converting.
PatientTag tagOf(const PatientTagRow& r) { return PatientTag{r.id, r.patientId, r.label, r.color, r.createdAt}; }

// Used for the new state of a tag and for the held one, so that both sides of the changed-column
// comparison have the same keys and formats. A new synced column has to be added here too.
Json tagPayload(const PatientTagRow& r) {
  Json j = Json::object();
  j["id"] = r.id;
  j["patient_id"] = r.patientId;
  j["label"] = r.label;
  j["color"] = jsonOpt(r.color);
  j["created_at"] = SyncDate::toIso(r.createdAt);
  j["clinic_id"] = r.clinicId;
  j["updated_at"] = SyncDate::toIso(r.updatedAt);
  j["deleted"] = r.deleted;
  return j;
}

void applyPulledTag(Connection& c, const Json& row) {
  const QString id = textId(row);
  // This marker removes the row itself and needs no stamp, so it is handled before updated_at is
  // read. A row with plain deleted = true goes on below and is kept as a hidden row.
  if (jsonFlag(row, "__deleted")) {
    c.deleteWhere<PatientTagsTable>(QStringLiteral("id = ?"), {id});
    return;
  }
  const auto updatedAt = pulledStamp(row, OfflinePatientTagRepository::kRemoteTable);
  if (!updatedAt) return;
  const auto stored = c.selectOne<PatientTagsTable>(QStringLiteral("WHERE id = ?"), {id});
  // Asked only when the row is held here; a tag this device lacks is taken whatever its stamp.
  if (stored && pulled_stamps::olderThanTaken(c, PatientTagsTable::info().sqlName(), id, *updatedAt)) return;
  PatientTagsCompanion change = PatientTagsCompanion::fromWire(row);
  change.id = id;
  // A pulled tag without patient_id or label gets an empty string, not the value stored before.
  change.patientId = jsonOptString(row, "patient_id").value_or(QString());
  change.label = jsonOptString(row, "label").value_or(QString());
  change.updatedAt = *updatedAt;
  // Catches both a field missing from the pulled row and one sent as null. With updated_at 10:00
  // and no created_at, a tag stored with creation time 08:00 keeps 08:00, and one new to this
  // device gets 10:00.
  if (!change.createdAt.isPresent() || !change.createdAt.value())
    change.createdAt = stored ? stored->createdAt : *updatedAt;
  // The flag is always written out, because the reads ask for deleted = 0 and a NULL there would
  // match neither state.
  if (!change.deleted.isPresent() || !change.deleted.value()) change.deleted = false;
  c.insertOrUpdate(change);
  // Noted after the write, so a write that throws leaves no stamp behind for a row that was not
  // stored.
  pulled_stamps::noteTaken(c, PatientTagsTable::info().sqlName(), id, *updatedAt);
}

// A patient without preferences: every switch off, no channel, no language.
PatientContactPrefs defaultsOf(const QString& patientId) {
  PatientContactPrefs p;
  p.patientId = patientId;
  return p;
}

// The match is exact: "fa" and "en" pass, while "FA", "de" or no value all give none. An empty
// optional compares unequal to any string, so it needs no test of its own.
std::optional<QString> languageOf(const std::optional<QString>& text) {
  if (text == QStringLiteral("fa") || text == QStringLiteral("en")) return text;
  return std::nullopt;
}

// Goes through the enum and back, so a channel code this build does not know is stored as none
// instead of as text no reader could use.
std::optional<QString> channelCode(const std::optional<QString>& text) {
  const auto channel = tryFromCode<MessageChannel>(text);
  if (!channel) return std::nullopt;
  return code(*channel);
}

void applyPulledPrefs(Connection& c, const Json& row) {
  const QString id = textId(row);
  if (jsonFlag(row, "__deleted")) {
    c.deleteWhere<PatientContactPrefsTableTable>(QStringLiteral("id = ?"), {id});
    return;
  }
  const auto updatedAt = pulledStamp(row, OfflinePatientContactPrefsRepository::kRemoteTable);
  if (!updatedAt) return;
  const auto stored = c.selectOne<PatientContactPrefsTableTable>(QStringLiteral("WHERE id = ?"), {id});
  if (stored && pulled_stamps::olderThanTaken(c, PatientContactPrefsTableTable::info().sqlName(), id, *updatedAt))
    return;
  PatientContactPrefsTableCompanion change = PatientContactPrefsTableCompanion::fromWire(row);
  change.id = id;
  // A preferences row has the patient's id as its own id, and the lookups go by id, so id can
  // stand in for a missing patient_id.
  change.patientId = jsonOptString(row, "patient_id").value_or(id);
  // The pulled row is taken as the whole state: a switch that is missing or null becomes false,
  // even if the stored row had it on.
  for (Value<bool>* flag : {&change.remindersOff, &change.careOff, &change.checkupsOff, &change.billingOff,
                            &change.marketingOptIn, &change.doNotContact})
    if (!flag->isPresent() || !flag->value()) *flag = false;
  // These three replace whatever fromWire read, so unknown codes do not reach the table and a
  // value missing from the pulled row clears the stored one.
  change.preferredChannel = channelCode(jsonOptString(row, "preferred_channel"));
  change.language = languageOf(jsonOptString(row, "language"));
  change.unsubscribedAt = row.contains("unsubscribed_at") ? SyncDate::parse(row["unsubscribed_at"]) : std::nullopt;
  change.updatedAt = *updatedAt;
  if (!change.createdAt.isPresent() || !change.createdAt.value())
    change.createdAt = stored ? stored->createdAt : *updatedAt;
  if (!change.deleted.isPresent() || !change.deleted.value()) change.deleted = false;
  c.insertOrUpdate(change);
  pulled_stamps::noteTaken(c, PatientContactPrefsTableTable::info().sqlName(), id, *updatedAt);
}

// The row a preference save leaves: the changed fields from `next`, the rest from `base`.
PatientContactPrefsRow mergedRow(const std::optional<PatientContactPrefsRow>& live, const PatientContactPrefs& next,
                                 const QSet<QString>& changed, const QString& clinicId, const DateTime& now) {
  // With reminders_off stored as true and language as "fa", a save whose changed set is {language}
  // and whose next holds "en" gives "en" and leaves reminders_off true, whatever next says about
  // reminders.
  const PatientContactPrefs base =
      live ? OfflinePatientContactPrefsRepository::toEntity(*live) : defaultsOf(next.patientId);
  // The keys must be spelled as PatientContactPrefs::changedBetween spells them; a key that does
  // not match silently keeps the base value and the edit is lost.
  const auto pick = [&changed](const char* key, auto mine, auto theirs) {
    return changed.contains(QLatin1String(key)) ? mine : theirs;
  };
  PatientContactPrefsRow r;
  r.id = next.patientId;
  r.patientId = next.patientId;
  r.remindersOff = pick("reminders_off", next.remindersOff, base.remindersOff);
  r.careOff = pick("care_off", next.careOff, base.careOff);
  r.checkupsOff = pick("checkups_off", next.checkupsOff, base.checkupsOff);
  r.billingOff = pick("billing_off", next.billingOff, base.billingOff);
  r.marketingOptIn = pick("marketing_opt_in", next.marketingOptIn, base.marketingOptIn);
  r.doNotContact = pick("do_not_contact", next.doNotContact, base.doNotContact);
  const auto channel = pick("preferred_channel", next.preferredChannel, base.preferredChannel);
  if (channel) r.preferredChannel = code(*channel);
  r.language = pick("language", next.language, base.language);
  // The unsubscribe time, creation time and clinic come from the live row and never from next, so
  // a save cannot alter them. The session's clinic and the current time serve only when there is
  // no live row.
  r.unsubscribedAt = live ? live->unsubscribedAt : std::nullopt;
  r.createdAt = live ? live->createdAt : now;
  r.clinicId = live ? live->clinicId : clinicId;
  r.updatedAt = now;
  r.deleted = false;
  return r;
}

// The whole row as a change set: a field without a value is written as null.
PatientContactPrefsTableCompanion asChange(const PatientContactPrefsRow& r) {
  // Each field is assigned even when empty, since an unassigned one would count as not part of the
  // change. A new preference needs its line here and in mergedRow, payloadOf, toEntity and
  // applyPulledPrefs.
  PatientContactPrefsTableCompanion c;
  c.id = r.id;
  c.patientId = r.patientId;
  c.remindersOff = r.remindersOff;
  c.careOff = r.careOff;
  c.checkupsOff = r.checkupsOff;
  c.billingOff = r.billingOff;
  c.marketingOptIn = r.marketingOptIn;
  c.doNotContact = r.doNotContact;
  c.preferredChannel = r.preferredChannel;
  c.language = r.language;
  c.unsubscribedAt = r.unsubscribedAt;
  c.createdAt = r.createdAt;
  c.clinicId = r.clinicId;
  c.updatedAt = r.updatedAt;
  c.deleted = r.deleted;
  return c;
}

// A row marked deleted counts as no row, so getFor answers with defaults and a save starts again
// from defaults, with a new creation time.
std::optional<PatientContactPrefsRow> livePrefs(Connection& c, const QString& patientId) {
  return c.selectOne<PatientContactPrefsTableTable>(QStringLiteral("WHERE id = ? AND deleted = 0"), {patientId});
}

}  // namespace

// ---------------------------------------------------------------- tags

OfflinePatientTagRepository::OfflinePatientTagRepository(Database& db, SyncContract& sync, ClinicSession& session,
                                                         Permissions& permissions)
    : db_(db), sync_(sync), session_(session), permissions_(permissions) {
  // The handler is given a free function, not a pointer to this repository, so applying a pulled
  // row does not depend on the repository still being alive.
  sync_.registerHandler(std::make_shared<FunctionSyncHandler>(kRemoteTable, applyPulledTag));
}

OfflinePatientTagRepository::~OfflinePatientTagRepository() = default;

QCoro::Task<QList<PatientTag>> OfflinePatientTagRepository::getAllTags() {
  co_return co_await db_.run(DbLane::screen, [](Connection& c) {
    // Without ORDER BY the order of the tags is not promised, unlike in the two reads by patient.
    QList<PatientTag> tags;
    for (const auto& r : c.selectRows<PatientTagsTable>(QStringLiteral("WHERE deleted = 0"))) tags.append(tagOf(r));
    return tags;
  });
}

QCoro::Task<QHash<QString, QList<PatientTag>>> OfflinePatientTagRepository::getTagsForPatients(QStringList patientIds) {
  // An id given twice could fall into two slices, and its tags would then be appended twice.
  patientIds.removeDuplicates();
  co_return co_await db_.run([patientIds](Connection& c) {
    // A patient without tags gets no entry, so callers must treat a missing key as an empty list.
    QHash<QString, QList<PatientTag>> tags;
    // Through the index on patient_id, in the stored order within a patient.
    analytics_sql::inSlices(patientIds, [&](const QStringList& slice) {
      SqlParams values(slice.cbegin(), slice.cend());
      for (const auto& r :
           c.selectRows<PatientTagsTable>(QStringLiteral("WHERE deleted = 0 AND patient_id IN (%1) ORDER BY rowid")
                                              .arg(analytics_sql::placeholders(slice.size())),
                                          values))
        tags[r.patientId].append(tagOf(r));
    });
    return tags;
  });
}

QCoro::Task<QList<PatientTag>> OfflinePatientTagRepository::getTagsForPatient(QString patientId) {
  co_return co_await db_.run([patientId](Connection& c) {
    // Newest first, whereas getTagsForPatients gives the stored order.
    QList<PatientTag> tags;
    for (const auto& r : c.selectRows<PatientTagsTable>(
             QStringLiteral("WHERE patient_id = ? AND deleted = 0 ORDER BY created_at DESC"), {patientId}))
      tags.append(tagOf(r));
    return tags;
  });
}

QCoro::Task<> OfflinePatientTagRepository::saveTag(PatientTag tag) {
  sync_.assertCanWrite(kRemoteTable);
  // Taken before the first co_await and carried by value into the write, as is the clinic id
  // below, so both belong to the moment the save was asked for.
  const WriteCheck check = permissions_.writeCheck();
  PatientTagRow row;
  row.id = tag.id;
  row.patientId = tag.patientId;
  row.label = tag.label;
  row.color = tag.color;
  row.createdAt = tag.createdAt;
  row.clinicId = session_.clinicId;
  row.updatedAt = SyncClock::now();
  row.deleted = false;
  // The row feeds the queued payload and this change feeds the local table; the two must carry the
  // same values, or this device and the server would part ways.
  PatientTagsCompanion change;
  change.id = row.id;
  change.patientId = row.patientId;
  change.label = row.label;
  change.color = row.color;
  change.createdAt = row.createdAt;
  change.clinicId = row.clinicId;
  change.updatedAt = row.updatedAt;
  change.deleted = false;
  // Whole for a new tag; over one this device holds, naming what changes.
  const auto held = co_await db_.run(
      [id = row.id](Connection& c) { return c.selectOne<PatientTagsTable>(QStringLiteral("WHERE id = ?"), {id}); });
  // The held row was read whatever its deleted flag, so saving over a removed tag differs from it
  // in deleted as well, which brings the tag back.
  co_await sync_.enqueueUpsert(
      kRemoteTable, row.id, withChangedColumns(tagPayload(row), held ? std::optional(tagPayload(*held)) : std::nullopt),
      [check, change, row](Connection& c) {
        check.require(c, kTagWrite, row.patientId);
        c.insertOrUpdate(change);
      });
}

QCoro::Task<> OfflinePatientTagRepository::deleteTag(QString id) {
  sync_.assertCanWrite(kRemoteTable);
  const WriteCheck check = permissions_.writeCheck();
  const DateTime now = SyncClock::now();
  auto stored = co_await db_.run(
      [id](Connection& c) { return c.selectOne<PatientTagsTable>(QStringLiteral("WHERE id = ?"), {id}); });
  // A tag this device does not hold ends here quietly, with nothing queued.
  if (!stored) co_return;
  // The copy differs from the stored row in updated_at and deleted alone, which keeps label and
  // color out of the difference between the two payloads.
  PatientTagRow removed = *stored;
  removed.updatedAt = now;
  removed.deleted = true;
  // The removal alone: a tag another desk changed or removed meanwhile is
  // refused on the server rather than written back as this desk read it.
  co_await sync_.enqueueUpsert(kRemoteTable, id, withChangedColumns(tagPayload(removed), tagPayload(*stored)),
                               [check, id, now](Connection& c) {
                                 check.require(c, kTagWrite);
                                 // Just the key and two fields are set, so a label or color pulled
                                 // since the read above stays. It is an update because these
                                 // fields are too few to make a new row.
                                 PatientTagsCompanion change;
                                 change.id = id;
                                 change.updatedAt = now;
                                 change.deleted = true;
                                 c.update(change);
                               });
}

// ---------------------------------------------------------------- contact preferences

OfflinePatientContactPrefsRepository::OfflinePatientContactPrefsRepository(Database& db, SyncContract& sync,
                                                                           ClinicSession& session,
                                                                           Permissions& permissions)
    : db_(db), sync_(sync), session_(session), permissions_(permissions) {
  sync_.registerHandler(std::make_shared<FunctionSyncHandler>(kRemoteTable, applyPulledPrefs));
}

OfflinePatientContactPrefsRepository::~OfflinePatientContactPrefsRepository() = default;

// An unknown channel or language reads as none. Clinic and creation time are dropped here, which
// is why mergedRow takes them from the row itself.
PatientContactPrefs OfflinePatientContactPrefsRepository::toEntity(const PatientContactPrefsRow& r) {
  PatientContactPrefs p;
  p.patientId = r.patientId;
  p.remindersOff = r.remindersOff;
  p.careOff = r.careOff;
  p.checkupsOff = r.checkupsOff;
  p.billingOff = r.billingOff;
  p.marketingOptIn = r.marketingOptIn;
  p.doNotContact = r.doNotContact;
  p.preferredChannel = tryFromCode<MessageChannel>(r.preferredChannel);
  p.language = languageOf(r.language);
  p.unsubscribedAt = r.unsubscribedAt;
  p.updatedAt = r.updatedAt;
  return p;
}

// Sends the full row, with changed_columns naming the fields that were really edited; the columns
// passed in must use the key names written below.
Json OfflinePatientContactPrefsRepository::payloadOf(const PatientContactPrefsRow& r, const QSet<QString>& columns) {
  Json j = Json::object();
  j["id"] = r.id;
  j["patient_id"] = r.patientId;
  j["reminders_off"] = r.remindersOff;
  j["care_off"] = r.careOff;
  j["checkups_off"] = r.checkupsOff;
  j["billing_off"] = r.billingOff;
  j["marketing_opt_in"] = r.marketingOptIn;
  j["do_not_contact"] = r.doNotContact;
  j["preferred_channel"] = jsonOpt(r.preferredChannel);
  j["language"] = jsonOpt(r.language);
  j["unsubscribed_at"] = jsonOpt(SyncDate::toIso(r.unsubscribedAt));
  j["created_at"] = SyncDate::toIso(r.createdAt);
  j["clinic_id"] = r.clinicId;
  j["updated_at"] = SyncDate::toIso(r.updatedAt);
  j["deleted"] = r.deleted;
  // A QSet has no fixed order, so the names are sorted to give the same payload for the same edit:
  // {language, care_off} becomes ["care_off", "language"].
  QStringList sorted(columns.begin(), columns.end());
  std::sort(sorted.begin(), sorted.end());
  Json list = Json::array();
  for (const QString& c : sorted) list.push_back(c);
  j["changed_columns"] = list;
  return j;
}

QCoro::Task<PatientContactPrefs> OfflinePatientContactPrefsRepository::getFor(QString patientId) {
  co_return co_await db_.run([patientId](Connection& c) {
    const auto row = livePrefs(c, patientId);
    // Reading creates no row; the defaults exist only in the answer until a save.
    return row ? toEntity(*row) : defaultsOf(patientId);
  });
}

QCoro::Task<> OfflinePatientContactPrefsRepository::save(PatientContactPrefs next, PatientContactPrefs previous) {
  // The difference is taken against what the caller had before editing, not against the table, so
  // only the caller's own edits count. Equal values return before the write checks, so saving
  // without edits raises no refusal.
  const QStringList changedList = PatientContactPrefs::changedBetween(previous, next);
  const QSet<QString> changed(changedList.begin(), changedList.end());
  if (changed.isEmpty()) co_return;
  sync_.assertCanWrite(kRemoteTable);
  const WriteCheck check = permissions_.writeCheck();
  // Stamped like every other write: an opt-out must not lose to a device clock running behind.
  const DateTime now = SyncClock::now();
  const QString patientId = next.patientId;
  const auto live = co_await db_.run([patientId](Connection& c) { return livePrefs(c, patientId); });
  QSet<QString> columns = changed;
  // Without a live row this save makes a new one, and none of the edited fields would name its
  // patient.
  if (!live) columns.insert(QStringLiteral("patient_id"));
  const QString clinicId = session_.clinicId;
  const Json payload = payloadOf(mergedRow(live, next, changed, clinicId, now), columns);
  // The payload was merged from the earlier read and the closure merges afresh, but both use the
  // same changed set and the same now, so the queued and the stored row agree on the edited fields
  // and the stamp.
  co_await sync_.enqueueUpsert(
      kRemoteTable, patientId, payload, [check, patientId, next, changed, clinicId, now](Connection& c) {
        check.require(c, kTagWrite, patientId);
        // Merged again over what is stored now, so a field pulled meanwhile keeps its value.
        c.insertOrUpdate(asChange(mergedRow(livePrefs(c, patientId), next, changed, clinicId, now)));
      });
}

}  // namespace qiv
