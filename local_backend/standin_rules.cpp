// The rules a client's write must meet beyond the clinic (what the hosted
// service's row-level policies and triggers keep), and what a lab seat reads
// of a patient. The table of rules is in README.md beside this file.

#include "local_backend/standin_filters.h"
#include "local_backend/standin_impl.h"

#include <QHash>
#include <QSet>

namespace qiv::local_backend {
namespace {

// Written by the backend's own functions only: sign-up, clinic creation,
// joining a clinic and the member administration; the app reads them.
const QSet<QString> kServerWritten = {QStringLiteral("clinics"), QStringLiteral("clinic_members"),
                                      QStringLiteral("member_doctor_links"), QStringLiteral("clinic_roles"),
                                      QStringLiteral("client_config")};

// A profile's clinic and role are set by sign-up and joining.
const char* const kProfileFixed[] = {"clinic_id", "role"};

// What a lab seat may change of a case of its clinic: what the app's editor
// offers a technician (its days, status and notes), never the lab or the patient.
const QSet<QString> kLabCaseSeatColumns = {
    QStringLiteral("status"), QStringLiteral("sent_date"),  QStringLiteral("expected_return_date"),
    QStringLiteral("notes"),  QStringLiteral("updated_at"), QStringLiteral("changed_columns")};

// The personal columns of a patient that a lab seat never holds: the app cuts
// the same ones from its own store on a lab seat.
const char* const kLabCutColumns[] = {"date_of_birth",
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

StandInRefusal refusedBy(const QString& table, bool anon) {
  return StandInRefusal{
      anon ? 401 : 403,
      restError(QStringLiteral("42501"),
                QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(table))};
}

// Equal as the database would compare them: instants as instants, numbers as numbers.
bool sameValue(const Json& a, const Json& b) {
  if (a == b) return true;
  if (a.is_null() || b.is_null()) return false;
  return compareJson(a, b) == 0;
}

Json valueOf(const Json& row, const char* key) { return row.value(key, Json()); }

// Whether `merged` differs from `existing` only in the `allowed` columns.
bool changesOnly(const Json& existing, const Json& merged, const QSet<QString>& allowed) {
  for (auto it = merged.begin(); it != merged.end(); ++it) {
    if (allowed.contains(QString::fromStdString(it.key()))) continue;
    if (!sameValue(existing.value(it.key(), Json()), it.value())) return false;
  }
  return true;
}

// Who wrote the row, recorded from the writer's session on the first insert.
const QHash<QString, const char*> kAuthorColumns = {
    {QStringLiteral("treatment_plans"), "created_by"},  {QStringLiteral("ledger_entries"), "created_by"},
    {QStringLiteral("payment_requests"), "created_by"}, {QStringLiteral("prescriptions"), "created_by"},
    {QStringLiteral("lab_cases"), "created_by"},        {QStringLiteral("inventory_transactions"), "by_user_id"}};

// What a payer answered a filing: written by the server's filing function only.
const char* const kFilingAnswer[] = {"submission_ref", "submitted_at", "response_message"};

bool isCompleted(const Json& row) { return jsonText(valueOf(row, "status")) == u"Completed"; }

// What still changes on a signed prescription: the links of its photos.
const QSet<QString> kSignedRxColumns = {QStringLiteral("images_json"), QStringLiteral("updated_at")};

bool isSignedRx(const Json& row) { return jsonText(valueOf(row, "status")).trimmed().toLower() == u"signed"; }

}  // namespace

void BackendStandIn::Impl::ownServerColumns(const StandInCaller& caller, const QString& table,
                                            const std::optional<Json>& existing, Json& merged) {
  if (!merged.is_object()) return;
  const auto keep = [&](const char* column) { merged[column] = existing ? valueOf(*existing, column) : Json(); };
  if (const char* author = kAuthorColumns.value(table)) {
    if (existing) keep(author);
    else merged[author] = caller.anon ? Json() : Json(caller.userId);
  }
  if (table == u"treatment_plan_items") {
    // Who moved the line to "Completed"; nobody once it leaves it.
    if (!isCompleted(merged)) merged["completed_by"] = nullptr;
    else if (existing && isCompleted(*existing)) keep("completed_by");
    else merged["completed_by"] = caller.anon ? Json() : Json(caller.userId);
  }
  if (table == u"claim_submissions") {
    for (const char* column : kFilingAnswer) keep(column);
    // A late "pending" from the device never overwrites the payer's answer.
    if (existing) {
      const Json answer = valueOf(*existing, "response_status");
      if (answer.is_string() && jsonText(answer) != u"pending") merged["response_status"] = answer;
    }
  }
}

void BackendStandIn::Impl::checkWrite(const StandInCaller& caller, const QString& table, WriteKind kind,
                                      const std::optional<Json>& existing, const Json& merged) {
  const auto refuse = [&] { return refusedBy(table, caller.anon); };
  if (caller.anon || kServerWritten.contains(table)) throw refuse();
  // A write lands on the row of its own id, and on nothing of another clinic.
  if (existing && kind != WriteKind::remove && clinicOfRow(table, *existing) != clinicOfRow(table, merged))
    throw refuse();
  if (table == u"profiles") {
    if (kind != WriteKind::update || !existing) throw refuse();
    for (const char* column : kProfileFixed) {
      if (!sameValue(valueOf(*existing, column), valueOf(merged, column))) throw refuse();
    }
  }
  // The clinic's clinicians are kept by whoever manages the team.
  if (table == u"providers") {
    const auto self = membershipOf(caller.userId);
    if (!self || !memberHoldsRight(*self, Capability::userManagement)) throw refuse();
  }
  // The audit trail is appended to, by its author only.
  if (table == u"audit_log") {
    if (kind != WriteKind::insert || jsonText(valueOf(merged, "user_id")) != caller.userId) throw refuse();
  }
  // A draft saved offline elsewhere never un-signs a script everywhere. The
  // refusal names the row's content, so the device parks the change in time.
  if (table == u"prescriptions" && existing && isSignedRx(*existing) &&
      (kind == WriteKind::remove || !changesOnly(*existing, merged, kSignedRxColumns)))
    throw StandInRefusal{400, restError(QStringLiteral("23514"),
                                        QStringLiteral("new row for relation \"prescriptions\" violates check "
                                                       "constraint \"signed_prescription_unchanged\""))};
  if (caller.lab) {
    // A lab seat moves the cases the clinic sent it along (their days, status
    // and notes), nothing else, and appends the trail of those moves (its own
    // entries, as checked above).
    if (table == u"audit_log") return;
    if (table != u"lab_cases" || kind != WriteKind::update || !existing ||
        !changesOnly(*existing, merged, kLabCaseSeatColumns))
      throw refuse();
  }
}

bool BackendStandIn::Impl::cutsColumns(const StandInCaller& caller, const QString& table) {
  return caller.lab && table == u"patients";
}

Json BackendStandIn::Impl::servedRow(const StandInCaller& caller, const QString& table, Json row) {
  if (!cutsColumns(caller, table) || !row.is_object()) return row;
  for (const char* column : kLabCutColumns) row.erase(column);
  return row;
}

}  // namespace qiv::local_backend
