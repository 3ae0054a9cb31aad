/*
 * Ranks alerts, converts them to and from stored rows, and turns audit records into actions, tones
 * and ledger lines. An alert takes its severity from the catalogue entry of its kind unless its
 * own arguments raise it, and the sort order uses that result. On the audit side, an operation
 * text is first resolved to an action, and the action then gives its tone. Unknown input does not
 * throw in the code here: it yields none, an empty description or the value passed in.
 */
#include "domain/entities/alert.h"

#include "domain/entities/entity_json.h"

namespace qiv {

// An alert can be raised to urgent by its own arguments but never lowered by them. Only a JSON
// boolean true counts; the type is tested before the value is read, so a string or number under
// "critical" leaves the catalogue's severity in force.
AlertSeverity Alert::severity() const {
  if (args.is_object()) {
    auto it = args.find("critical");
    if (it != args.end() && it->is_boolean() && it->get<bool>()) return AlertSeverity::urgent;
  }
  return spec().severity;
}

// Negative puts a first: higher severity, then the later instant, then the id, which gives alerts
// of equal rank and time a fixed order.
int Alert::compare(const Alert& a, const Alert& b) {
  // Severity ranks urgent 3, attention 2, info 1: the enumeration's order.
  const int ra = int(a.severity()), rb = int(b.severity());
  // Only the sign carries meaning, as the difference can exceed 1: urgent against info gives -2.
  if (ra != rb) return rb - ra;
  if (a.raisedAt.microsecondsSinceEpoch() != b.raisedAt.microsecondsSinceEpoch())
    return a.raisedAt.isAfter(b.raisedAt) ? -1 : 1;
  return a.id.compare(b.id);
}

std::optional<Alert> Alert::fromJson(const Json& row) {
  const auto kind = AlertCatalog::kindOf(jsonString(row, "kind"));
  // A row whose kind the catalogue does not know gives no alert at all, because severity and code
  // text both depend on the kind.
  if (!kind) return std::nullopt;
  Alert a;
  a.id = jsonString(row, "id");
  a.kind = *kind;
  a.dedupeKey = jsonString(row, "dedupe_key");
  a.entityId = jsonOptString(row, "entity_id");
  a.patientId = jsonOptString(row, "patient_id");
  a.label = jsonString(row, "label");
  a.args = jsonObjectColumn(row, "args_json");
  a.raisedAt = jsonInstantOr(row, "raised_at");
  a.resolvedAt = jsonOptInstant(row, "resolved_at");
  return a;
}

Json Alert::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["kind"] = spec().codeText();
  j["dedupe_key"] = dedupeKey;
  j["entity_id"] = jsonOpt(entityId);
  j["patient_id"] = jsonOpt(patientId);
  j["label"] = label;
  // The arguments are stored as JSON text inside the row, not as a nested object; anything but an
  // object is written as an empty one.
  j["args_json"] = toJsonText(args.is_object() ? args : Json::object());
  j["raised_at"] = jsonInstant(raisedAt);
  j["resolved_at"] = jsonInstant(resolvedAt);
  return j;
}

// The checks run from the most specific to the most general and the first match wins, so their
// order is part of the result.
AuditWhat describeAuditOperation(const QString& table, const QString& operation) {
  const QString op = operation.trimmed();
  if (op == u"upsert") return AuditWhat::write(table, false);
  if (op == u"delete") return AuditWhat::write(table, true);

  // Only the first colon splits: "set_role: admin" gives the verb "set_role" and the detail
  // "admin", and a text without a colon is all verb.
  const qsizetype colon = op.indexOf(u':');
  const QString verb = (colon < 0 ? op : op.left(colon)).trimmed();
  const QString detail = colon < 0 ? QString() : op.mid(colon + 1).trimmed();

  // Must come before the verb list, which ignores the detail and would report a failed password
  // check as a completed transfer.
  if (verb == u"transfer_ownership" && detail == u"reauth_failed")
    return AuditWhat::of(AuditAction::ownershipWrongPassword);
  // The verb list has no "accept_invitation", so with any other detail it falls through to the
  // checks by table.
  if (verb == u"accept_invitation" && detail == u"invalid_code") return AuditWhat::of(AuditAction::invitationWrongCode);

  static const QList<std::pair<QString, AuditAction>> verbs = {
      {QStringLiteral("set_role"), AuditAction::roleChanged},
      {QStringLiteral("disable"), AuditAction::accessTurnedOff},
      {QStringLiteral("activate"), AuditAction::accessTurnedOn},
      {QStringLiteral("set_provider"), AuditAction::providerFlagChanged},
      {QStringLiteral("link_provider"), AuditAction::scheduleLinkChanged},
      {QStringLiteral("set_capability"), AuditAction::permissionChanged},
      {QStringLiteral("transfer_ownership"), AuditAction::ownershipTransferred},
      {QStringLiteral("redeem_invitation"), AuditAction::joinedTeam},
      {QStringLiteral("admin_password_reset"), AuditAction::passwordReset},
      {QStringLiteral("set_links"), AuditAction::doctorLinksChanged},
      {QStringLiteral("set_role_permission"), AuditAction::rolePermissionChanged},
      {QStringLiteral("create_invitation"), AuditAction::invitationCreated},
      {QStringLiteral("revoke_invitation"), AuditAction::invitationWithdrawn},
      {QStringLiteral("revoke_device"), AuditAction::deviceRemoved},
      {QStringLiteral("allow_device"), AuditAction::deviceAllowed},
      {QStringLiteral("approve_device"), AuditAction::deviceApproved},
      {QStringLiteral("rename_device"), AuditAction::deviceRenamed},
  };
  for (const auto& [name, action] : verbs)
    if (verb == name) return AuditWhat::of(action);

  // "export" and "tombstone" say too little alone, so the table picks the action.
  if (verb == u"export" && table == u"clinic_data") return AuditWhat::of(AuditAction::dataExported);
  if (verb == u"tombstone" && table == u"interviews") return AuditWhat::of(AuditAction::interviewDeleted);
  if (verb == u"tombstone" && table == u"interview_items") return AuditWhat::of(AuditAction::interviewRowDeleted);
  if (verb == u"export" && table == u"interviews") return AuditWhat::of(AuditAction::interviewsExported);
  // Catches whatever operation on this table is still unmatched; "upsert" and "delete" have
  // already returned as plain writes.
  if (table == u"clinic_settings") return AuditWhat::of(AuditAction::settingsChanged);
  return {};
}

AuditTone auditActionTone(AuditAction action) {
  // There is no default label, so a compiler that checks enum switches can point out an action
  // without a tone; the return after the switch serves values outside the enumeration.
  switch (action) {
    case AuditAction::roleChanged:
    case AuditAction::providerFlagChanged:
    case AuditAction::scheduleLinkChanged:
    case AuditAction::permissionChanged:
    case AuditAction::doctorLinksChanged:
    case AuditAction::rolePermissionChanged:
    case AuditAction::deviceRenamed:
    case AuditAction::settingsChanged: return AuditTone::edit;
    case AuditAction::accessTurnedOff:
    case AuditAction::invitationWithdrawn:
    case AuditAction::deviceRemoved:
    case AuditAction::interviewDeleted:
    case AuditAction::interviewRowDeleted: return AuditTone::remove;
    case AuditAction::ownershipTransferred:
    case AuditAction::ownershipWrongPassword:
    case AuditAction::invitationWrongCode:
    case AuditAction::passwordReset: return AuditTone::security;
    case AuditAction::invitationCreated:
    case AuditAction::joinedTeam:
    case AuditAction::deviceApproved:
    case AuditAction::deviceAllowed:
    case AuditAction::accessTurnedOn: return AuditTone::create;
    case AuditAction::dataExported:
    case AuditAction::interviewsExported: return AuditTone::export_;
  }
  return AuditTone::edit;
}

// Works out a ledger line as it stands after one audit record, with `summary` carrying the line's
// type. The result has the same form as `current`, so it can be passed in again with the next
// record.
std::optional<LedgerEntry> auditLedgerOf(const QString& rowId, std::optional<double> amount, const DateTime& at,
                                         const std::optional<LedgerEntry>& current,
                                         const std::optional<QString>& summary) {
  const QString type = summary.value_or(QString()).trimmed();
  // A record without an amount or a type changes nothing, and the line known so far is handed
  // back, which may be none.
  if (!amount || type.isEmpty()) return current;
  LedgerEntry line;
  line.id = rowId;
  line.type = type;
  const std::optional<Money> money = Money::tryFromReal(*amount);
  // An amount that Money cannot represent is treated like a missing one, so no half-filled line
  // gets out.
  if (!money) return current;
  line.amount = *money;
  // The record supplies only id, type and amount; patient, date, description and provider carry
  // over. An edit therefore keeps the line's earlier date, and `at` is not used.
  if (current) {
    line.patientId = current->patientId;
    line.date = current->date;
    line.description = current->description;
    line.providerId = current->providerId;
  } else {
    // The first record of a line has nothing to carry over, so its own time becomes the line's
    // date.
    line.date = at;
  }
  return line;
}

}  // namespace qiv
