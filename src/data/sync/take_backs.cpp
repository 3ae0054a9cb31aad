#include "data/sync/take_backs.h"

#include "core/utils/sync_date.h"
#include "data/local/connection.h"
#include "data/local/tables/appointments_table.h"
#include "data/sync/audit_note.h"
#include "data/sync/changed_columns.h"
#include "data/sync/outbox_batching.h"

namespace qiv::take_backs {
namespace {

// The last ones seen stay listed a while beside the new ones.
constexpr int kSeenKept = 20;

QString statusOf(const Json& row) {
  const Json status = row.is_object() ? row.value("status", Json()) : Json();
  return status.is_string() ? QString::fromStdString(status.get<std::string>()).trimmed().toLower() : QString();
}

bool submittedOrAnswered(const QString& status) {
  return status == u"submitted" || status == u"sent" || status == u"paid" || status == u"denied";
}

std::optional<QString> textField(const Json& row, const char* key) {
  const Json v = row.is_object() ? row.value(key, Json()) : Json();
  if (!v.is_string()) return std::nullopt;
  return QString::fromStdString(v.get<std::string>());
}

// A confirmation session's end: an intake version moved to completed and
// nothing else, refused because another desk filed into the draft since.
// Nothing of the chart is lost: the server's draft holds every answer filed
// into it (each filing that did not land is told on its own) and, newer than
// the completed versions, it counts in the chart as it stands.
bool sessionEndOverAFiledDraft(const OutboxEntry& row, const Json& payload, const Json& serverRow) {
  if (row.remoteTable != u"intake_forms" || statusOf(payload) != u"completed") return false;
  if (!serverRow.is_object() || serverRow.value("deleted", Json()) == Json(true) || statusOf(serverRow) == u"completed")
    return false;
  const Json named = payload.value("changed_columns", Json());
  const Json from = payload.value(kChangedFrom, Json::object());
  if (!named.is_array() || !from.is_object()) return false;
  for (const Json& column : named) {
    if (!column.is_string() || column == Json("status")) continue;
    const std::string key = column.get<std::string>();
    if (!from.contains(key) || from.at(key) != payload.value(key, Json())) return false;
  }
  return true;
}

// A whole row this device made that the server holds alike (the same record
// made on another device first, under the same id): every value it carries
// stands there, but for the moments each desk recorded it at, who did it (the
// server's), and what it left empty. Nothing of it is lost.
bool madeAlike(const Json& payload, const Json& serverRow) {
  if (!serverRow.is_object() || payload.contains("changed_columns")) return false;
  for (auto it = payload.begin(); it != payload.end(); ++it) {
    const std::string& key = it.key();
    if (key == "id" || key == "updated_at" || key == "created_at" || key == "recorded_at" || describesTheWrite(key) ||
        it->is_null())
      continue;
    const Json held = serverRow.value(key, Json());
    if (held == *it) continue;
    if (held.is_number() && it->is_number() && held.get<double>() == it->get<double>()) continue;
    if (key.size() > 3 && key.compare(key.size() - 3, 3, "_by") == 0) continue;
    // One instant however it is spelled.
    const std::optional<DateTime> was = held.is_string() ? SyncDate::parse(held) : std::nullopt;
    const std::optional<DateTime> is = it->is_string() ? SyncDate::parse(*it) : std::nullopt;
    if (was && is && was->microsecondsSinceEpoch() == is->microsecondsSinceEpoch()) continue;
    return false;
  }
  return true;
}

}  // namespace

QString actOf(const QString& operation, const Json& payload) {
  if (payload.is_object() && payload.value("deleted", Json()) == Json(true)) return QStringLiteral("removed");
  if (signsOverContent(payload)) {
    const QString status = statusOf(payload);
    if (status == u"signed") return QStringLiteral("signed");
    if (status == u"completed") return QStringLiteral("completed");
    return QStringLiteral("filed");
  }
  if (operation == u"insert") return QStringLiteral("added");
  return QStringLiteral("changed");
}

QString causeOf(const QString& remoteTable, const Json& serverRow) {
  if (serverRow.is_object() && serverRow.value("deleted", Json()) == Json(true))
    return QStringLiteral("removed_elsewhere");
  // Said as what the other desk did: a clinic form is completed by its
  // signature, an intake version or a plan line without one, and a claim
  // sent on to its insurer was neither signed nor completed.
  const QString status = statusOf(serverRow);
  if (status == u"signed" || (status == u"completed" && remoteTable == u"form_submissions"))
    return QStringLiteral("signed_elsewhere");
  if (status == u"completed") return QStringLiteral("completed_elsewhere");
  if (submittedOrAnswered(status)) return QStringLiteral("submitted_elsewhere");
  return QStringLiteral("changed_elsewhere");
}

void noteTakenBack(Connection& c, const OutboxEntry& row, const Json& serverRow, const DateTime& now,
                   const std::optional<QString>& kept) {
  // The device's own bookkeeping (an alert its engine raised) is no member's change to tell.
  if (isBookkeepingTable(row.remoteTable)) return;
  const Json payload = decodePayloadObject(row.payload).value_or(Json::object());
  if (sessionEndOverAFiledDraft(row, payload, serverRow) || madeAlike(payload, serverRow)) return;
  TakeBacksCompanion change;
  change.id = QString::number(row.id) + u'\n' + row.remoteTable + u'\n' + row.rowId;
  change.remoteTable = row.remoteTable;
  change.rowId = row.rowId;
  change.act = actOf(row.operation, payload);
  change.cause = causeOf(row.remoteTable, serverRow);
  std::optional<QString> patient =
      row.remoteTable == u"patients" ? std::optional(row.rowId) : textField(serverRow, "patient_id");
  if (!patient) patient = textField(payload, "patient_id");
  // A plan's line is the plan's patient's (a line the server never held names its plan itself).
  std::optional<QString> plan = textField(serverRow, "plan_id");
  if (!plan) plan = textField(payload, "plan_id");
  if (!patient && plan && c.holdsTable(QStringLiteral("treatment_plans"))) {
    const SqlValue of = c.scalar(QStringLiteral("SELECT patient_id FROM treatment_plans WHERE id = ?"), {*plan});
    if (!of.isNull()) patient = of.toText();
  }
  change.patientId = patient;
  change.madeAt = row.createdAt;
  change.takenAt = now;
  change.seen = false;
  change.kept = kept;
  // What her note said stays told, whatever becomes of the note's row.
  const QString words = textField(payload, "body").value_or(QString()).trimmed();
  if (row.remoteTable == u"visit_notes" && actOf(row.operation, payload) != u"removed" && !words.isEmpty())
    change.words = words;
  c.insertOrUpdate(change);
}

void noteLeftStanding(Connection& c, const QString& remoteTable, const QString& rowId, const QString& act,
                      const QString& cause, const std::optional<QString>& patientId, const DateTime& madeAt,
                      const DateTime& now) {
  if (!c.holdsTable(QStringLiteral("take_backs"))) return;
  const QString id = act + u'\n' + remoteTable + u'\n' + rowId;
  // Told once: a row the member has read about already stays read.
  if (c.selectOne<TakeBacksTable>(QStringLiteral("WHERE id = ?"), {id})) return;
  TakeBacksCompanion change;
  change.id = id;
  change.remoteTable = remoteTable;
  change.rowId = rowId;
  change.act = act;
  change.cause = cause;
  change.patientId = patientId;
  change.madeAt = madeAt;
  change.takenAt = now;
  change.seen = false;
  c.insertOrUpdate(change);
}

std::vector<TakenBack> recent(Connection& c) {
  std::vector<TakenBack> out;
  if (!c.holdsTable(QStringLiteral("take_backs"))) return out;
  const bool patients = c.holdsTable(QStringLiteral("patients"));
  const bool visits = c.holdsTable(QStringLiteral("appointments"));
  const auto add = [&](const TakeBackRow& row) {
    TakenBack t{row.id,
                row.remoteTable,
                row.rowId,
                row.act,
                row.cause,
                {},
                row.madeAt,
                row.takenAt,
                row.seen,
                {},
                row.kept.value_or(QString()),
                row.words.value_or(QString())};
    if (patients && row.patientId && !row.patientId->isEmpty())
      c.query(QStringLiteral("SELECT first_name, last_name FROM patients WHERE id = ?"), {*row.patientId},
              [&t](const ResultRow& r) { t.patient = (r.text(0) + u' ' + r.text(1)).trimmed(); });
    if (visits && row.remoteTable == u"appointments")
      if (const auto visit = c.selectOne<AppointmentsTable>(QStringLiteral("WHERE id = ?"), {row.rowId}))
        t.visitAt = visit->startTime;
    out.push_back(std::move(t));
  };
  for (const TakeBackRow& row :
       c.selectRows<TakeBacksTable>(QStringLiteral("WHERE seen = 0 ORDER BY taken_at DESC, id")))
    add(row);
  for (const TakeBackRow& row : c.selectRows<TakeBacksTable>(
           QStringLiteral("WHERE seen = 1 ORDER BY taken_at DESC, id LIMIT %1").arg(kSeenKept)))
    add(row);
  return out;
}

int unseen(Connection& c) {
  if (!c.holdsTable(QStringLiteral("take_backs"))) return 0;
  return int(c.scalar(QStringLiteral("SELECT count(*) FROM take_backs WHERE seen = 0")).toInteger());
}

void markSeen(Connection& c) {
  if (!c.holdsTable(QStringLiteral("take_backs"))) return;
  c.execute(QStringLiteral("UPDATE take_backs SET seen = 1 WHERE seen = 0"));
  // What was seen long ago goes: only the last ones stay listed.
  c.execute(QStringLiteral("DELETE FROM take_backs WHERE seen = 1 AND id NOT IN (SELECT id FROM take_backs WHERE "
                           "seen = 1 ORDER BY taken_at DESC, id LIMIT %1)")
                .arg(kSeenKept));
}

}  // namespace qiv::take_backs
