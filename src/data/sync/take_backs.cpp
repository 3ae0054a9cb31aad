#include "data/sync/take_backs.h"

#include "core/utils/sync_date.h"
#include "data/local/connection.h"
#include "data/local/tables/appointments_table.h"
#include "data/sync/audit_note.h"
#include "data/sync/changed_columns.h"
#include "data/sync/outbox_batching.h"
#include "data/sync/sync_clock.h"

namespace qiv::take_backs {
namespace {

// The last ones seen stay listed a while beside the new ones.
constexpr int kSeenKept = 20;

// A paper printed from a change still queued: a row of its own, never told,
// named by the change's outbox entry, until the change's take-back takes it
// or the change has left the queue.
constexpr char16_t kPrintedAct[] = u"printed";
QString printedMarkOf(qint64 outboxId) { return QStringLiteral("printed\n") + QString::number(outboxId); }

// A visit note's words are its text; every other record's are what she typed
// and whether a paper was printed, as a JSON object.
bool wordsAreText(const QString& remoteTable) { return remoteTable == u"visit_notes"; }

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

// An interview answer's confirmation or filed mark refused because another
// desk's filing of the same answer landed first: the server holds the answer
// filed (into that desk's version, under another id) and says what this desk
// confirmed, the same fact however it was cased or spaced. Nothing of the
// chart is lost.
bool filedAlikeElsewhere(const OutboxEntry& row, const Json& payload, const Json& serverRow) {
  if (row.remoteTable != u"interview_items" || !serverRow.is_object()) return false;
  const Json named = payload.value("changed_columns", Json());
  if (!named.is_null() && named != Json::array({"filed_to"})) return false;
  if (!textField(serverRow, "filed_to") || serverRow.value("deleted", Json()) == Json(true) ||
      serverRow.value("tombstone", Json()) == Json(true) || !serverRow.value("superseded_by", Json()).is_null())
    return false;
  for (const char* key : {"kind", "attr", "polarity", "status", "event_at", "event_precision", "detail"})
    if (serverRow.value(key, Json()) != payload.value(key, Json())) return false;
  const auto sameValue = [](const Json& a, const Json& b) {
    const std::optional<Json> x = a.is_string() ? tryParseJson(a.get<QString>()) : std::optional<Json>(a);
    const std::optional<Json> y = b.is_string() ? tryParseJson(b.get<QString>()) : std::optional<Json>(b);
    return x && y && *x == *y;
  };
  if (!sameValue(serverRow.value("value_json", Json()), payload.value("value_json", Json()))) return false;
  const auto said = [](const Json& r) { return textField(r, "text").value_or(QString()).simplified().toCaseFolded(); };
  return said(serverRow) == said(payload);
}

// A list column's items, from the array or from the JSON text the row holds.
std::optional<Json> itemsIn(const Json& value) {
  std::optional<Json> list = value.is_string() ? tryParseJson(value.get<QString>()) : std::optional<Json>(value);
  if (!list || !list->is_array()) return std::nullopt;
  for (const Json& item : *list)
    if (!item.is_object()) return std::nullopt;
  return list;
}

// An item's identity and the name she reads it by: its own id, else its
// catalog code, else its name.
QString identityOf(const Json& item) {
  for (const char* key : {"id", "code", "name"})
    if (const auto text = textField(item, key); text && !text->trimmed().isEmpty())
      return QLatin1String(key) + u'\n' + text->trimmed();
  return {};
}

QString itemName(const Json& item) {
  for (const char* key : {"name", "description", "code"})
    if (const auto text = textField(item, key); text && !text->trimmed().isEmpty()) return text->trimmed();
  return {};
}

// What she typed with a change of named columns: each named column she set
// to another value than its base; a list by the items she added or changed.
std::vector<TypedValue> typedIn(const Json& payload) {
  std::vector<TypedValue> out;
  const Json named = payload.value("changed_columns", Json());
  if (!named.is_array()) return out;
  const Json from = payload.value(kChangedFrom, Json::object());
  for (const Json& column : named) {
    if (!column.is_string()) continue;
    const std::string key = column.get<std::string>();
    if (key == "id" || key == "updated_at" || key == "clinic_id" || describesTheWrite(key)) continue;
    const Json value = payload.value(key, Json());
    const Json base = from.is_object() ? from.value(key, Json()) : Json();
    // Content named only to sign over it.
    if (value == base) continue;
    const std::optional<Json> items = itemsIn(value);
    const std::optional<Json> bases = itemsIn(base);
    if (!items || !bases) {
      out.push_back({QString(), QString::fromStdString(key), value});
      continue;
    }
    for (const Json& item : *items) {
      const QString id = identityOf(item);
      const Json* was = nullptr;
      for (const Json& b : *bases)
        if (!id.isEmpty() && identityOf(b) == id) was = &b;
      if (!was) {
        if (!bases->empty() || !items->empty()) out.push_back({itemName(item), QString(), item});
        continue;
      }
      for (auto it = item.begin(); it != item.end(); ++it)
        if (!it->is_structured() && was->value(it.key(), Json()) != *it)
          out.push_back({itemName(item), QString::fromStdString(it.key()), *it});
    }
  }
  return out;
}

Json wordsObject(const std::vector<TypedValue>& typed, bool printed) {
  Json words = Json::object();
  if (!typed.empty()) {
    Json list = Json::array();
    for (const TypedValue& t : typed) list.push_back(Json{{"item", t.item}, {"column", t.column}, {"value", t.value}});
    words["typed"] = std::move(list);
  }
  if (printed) words["printed"] = true;
  return words;
}

void readWordsObject(const QString& text, TakenBack& t) {
  const std::optional<Json> words = tryParseJson(text);
  if (!words || !words->is_object()) return;
  if (const Json typed = words->value("typed", Json()); typed.is_array())
    for (const Json& v : typed)
      if (v.is_object())
        t.typed.push_back({textField(v, "item").value_or(QString()), textField(v, "column").value_or(QString()),
                           v.value("value", Json())});
  t.printed = words->value("printed", Json()) == Json(true);
}

// Which of the patient's records it was: a plan line by its procedure and
// tooth, a script by its drugs.
void nameTheRecord(Connection& c, TakenBack& t) {
  if (t.table == u"treatment_plan_items" && c.holdsTable(QStringLiteral("treatment_plan_items")))
    c.query(QStringLiteral("SELECT procedure_code, description, tooth_number FROM treatment_plan_items WHERE id = ?"),
            {t.rowId}, [&t](const ResultRow& r) {
              t.procedureCode = r.text(0);
              t.procedureDescription = r.text(1);
              if (!r.isNull(2)) t.tooth = r.integer(2);
            });
  if (t.table == u"prescriptions" && c.holdsTable(QStringLiteral("prescriptions")))
    c.query(QStringLiteral("SELECT medications_json FROM prescriptions WHERE id = ?"), {t.rowId},
            [&t](const ResultRow& r) {
              if (const std::optional<Json> items = itemsIn(Json(r.text(0))))
                for (const Json& item : *items)
                  if (const QString name = itemName(item); !name.isEmpty()) t.drugs.append(name);
            });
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
  if (sessionEndOverAFiledDraft(row, payload, serverRow) || madeAlike(payload, serverRow) ||
      filedAlikeElsewhere(row, payload, serverRow))
    return;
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
  // Queued by the device's clock: told by the server's, as the clinic's
  // record and every other desk read the moment.
  const std::optional<Micros> offset = SyncClock::offset();
  change.madeAt = offset ? row.createdAt.subtract(*offset) : row.createdAt;
  change.takenAt = now;
  change.seen = false;
  change.kept = kept;
  // A paper printed from it is told with it.
  const QString printedMark = printedMarkOf(row.id);
  const bool printed = c.deleteWhere<TakeBacksTable>(QStringLiteral("id = ? AND act = ?"),
                                                     {printedMark, QString::fromUtf16(kPrintedAct)}) > 0;
  if (wordsAreText(row.remoteTable)) {
    // What her note said stays told, whatever becomes of the note's row.
    const QString words = textField(payload, "body").value_or(QString()).trimmed();
    if (actOf(row.operation, payload) != u"removed" && !words.isEmpty()) change.words = words;
  } else if (const Json words = wordsObject(typedIn(payload), printed); !words.empty()) {
    change.words = toJsonText(words);
  }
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

bool notePrintedBeforeKept(Connection& c, const QString& remoteTable, const QString& rowId, const DateTime& now) {
  if (!c.holdsTable(QStringLiteral("take_backs"))) return false;
  // The newest signing of it still queued.
  std::optional<OutboxEntry> signing;
  for (const OutboxEntry& entry : c.selectRows<OutboxEntriesTable>(
           QStringLiteral("WHERE remote_table = ? AND row_id = ? ORDER BY id DESC"), {remoteTable, rowId})) {
    const QString status = statusOf(decodePayloadObject(entry.payload).value_or(Json::object()));
    if (status == u"signed" || status == u"completed") {
      signing = entry;
      break;
    }
  }
  if (!signing) return false;
  TakeBacksCompanion mark;
  mark.id = printedMarkOf(signing->id);
  mark.remoteTable = remoteTable;
  mark.rowId = rowId;
  mark.act = QString::fromUtf16(kPrintedAct);
  mark.cause = QString();
  mark.madeAt = now;
  mark.takenAt = now;
  mark.seen = true;
  mark.words = QString::number(signing->id);
  c.insertOrUpdate(mark);
  return true;
}

std::vector<TakenBack> recent(Connection& c) {
  std::vector<TakenBack> out;
  if (!c.holdsTable(QStringLiteral("take_backs"))) return out;
  const bool patients = c.holdsTable(QStringLiteral("patients"));
  const bool visits = c.holdsTable(QStringLiteral("appointments"));
  const auto add = [&](const TakeBackRow& row) {
    TakenBack t;
    t.id = row.id;
    t.table = row.remoteTable;
    t.rowId = row.rowId;
    t.act = row.act;
    t.cause = row.cause;
    t.madeAt = row.madeAt;
    t.takenAt = row.takenAt;
    t.seen = row.seen;
    t.kept = row.kept.value_or(QString());
    if (wordsAreText(row.remoteTable)) t.words = row.words.value_or(QString());
    else readWordsObject(row.words.value_or(QString()), t);
    nameTheRecord(c, t);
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
           QStringLiteral("WHERE seen = 1 AND act <> 'printed' ORDER BY taken_at DESC, id LIMIT %1").arg(kSeenKept)))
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
  c.execute(QStringLiteral("DELETE FROM take_backs WHERE seen = 1 AND act <> 'printed' AND id NOT IN (SELECT id FROM "
                           "take_backs WHERE seen = 1 AND act <> 'printed' ORDER BY taken_at DESC, id LIMIT %1)")
                .arg(kSeenKept));
  // A print noted with a change that has left the queue (kept by the record) tells nothing more.
  if (c.holdsTable(QStringLiteral("outbox_entries")))
    c.execute(
        QStringLiteral("DELETE FROM take_backs WHERE act = 'printed' AND NOT EXISTS (SELECT 1 FROM "
                       "outbox_entries WHERE outbox_entries.id = CAST(take_backs.words AS INTEGER))"));
}

}  // namespace qiv::take_backs
