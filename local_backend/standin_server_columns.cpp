// What the server writes of a row itself, whatever the client sent: who
// wrote, signed, completed or claimed it, what its functions answered, and
// which money and stock columns must hold numbers.

#include "domain/entities/status_codes.h"
#include "local_backend/standin_filters.h"
#include "local_backend/standin_impl.h"
#include "local_backend/standin_row_terms.h"

#include <QHash>
#include <cmath>

namespace qiv::local_backend {
namespace {

// Columns of money and stock counts: finite numbers, and never empty where
// the row needs one.
struct NumberColumn {
  const char* table;
  const char* column;
  bool required;
};
constexpr NumberColumn kNumberColumns[] = {
    {"ledger_entries", "amount", true},           {"payment_requests", "amount", true},
    {"insurance_claims", "total_amount", true},   {"insurance_claims", "insurer_share", false},
    {"insurance_claims", "patient_share", false}, {"insurance_claims", "referral_ceiling", false},
    {"inventory_transactions", "delta", true},    {"inventory_transactions", "resulting_qty", true}};

// Who wrote the row, recorded from the writer's session on the first insert.
const QHash<QString, const char*> kAuthorColumns = {
    {QStringLiteral("treatment_plans"), "created_by"},   {QStringLiteral("ledger_entries"), "created_by"},
    {QStringLiteral("payment_requests"), "created_by"},  {QStringLiteral("prescriptions"), "created_by"},
    {QStringLiteral("lab_cases"), "created_by"},         {QStringLiteral("inventory_transactions"), "by_user_id"},
    {QStringLiteral("perio_exams"), "created_by"},       {QStringLiteral("radiographs"), "created_by"},
    {QStringLiteral("intake_forms"), "created_by"},      {QStringLiteral("form_submissions"), "created_by"},
    {QStringLiteral("visit_records"), "created_by"},     {QStringLiteral("clinical_entries"), "created_by"},
    {QStringLiteral("clinical_problems"), "created_by"}, {QStringLiteral("interview_turns"), "created_by"},
    {QStringLiteral("visit_notes"), "created_by"},       {QStringLiteral("appointments"), "created_by"},
    {QStringLiteral("communication_log"), "created_by"}, {QStringLiteral("follow_ups"), "created_by"},
    {QStringLiteral("clinical_notes"), "created_by"},    {QStringLiteral("clinical_records"), "created_by"},
    {QStringLiteral("consents"), "created_by"},          {QStringLiteral("patient_documents"), "created_by"},
    {QStringLiteral("patients"), "created_by"}};

// What a payer answered a filing: written by the server's filing function only.
const char* const kFilingAnswer[] = {"submission_ref", "submitted_at", "response_message"};

}  // namespace

void BackendStandIn::Impl::ownServerColumns(const StandInCaller& caller, const QString& table,
                                            const std::optional<Json>& existing, Json& merged) {
  if (!merged.is_object()) return;
  const auto keep = [&](const char* column) { merged[column] = existing ? valueOf(*existing, column) : Json(); };
  if (const char* author = kAuthorColumns.value(table)) {
    if (existing) keep(author);
    else merged[author] = caller.anon ? Json() : Json(caller.userId);
  }
  if (table == u"support_tickets" && !existing) {
    // A new request: the support desk's next number for the clinic, unclaimed,
    // stamped by the server (a clinic only names it, its kind and title).
    qint64 last = 0;
    eachRow(table, clinicOfRow(table, merged), [&last](const QString&, const Json& row) {
      const Json n = valueOf(row, "number");
      if (n.is_number()) last = std::max(last, n.get<qint64>());
      return true;
    });
    const Json now = nowIso();
    merged["number"] = last + 1;
    merged["status"] = "new";
    merged["channel"] = "app";
    merged["opened_by"] = caller.anon ? Json() : Json(caller.userId);
    merged["assignee_name"] = nullptr;
    merged["last_from"] = "clinic";
    merged["solved_at"] = nullptr;
    merged["solved_feedback"] = nullptr;
    merged["solved_feedback_at"] = nullptr;
    merged["last_message_at"] = now;
    merged["created_at"] = now;
    merged["updated_at"] = now;
    merged["deleted"] = false;
  }
  if (table == u"support_messages" && !existing) {
    // The clinic's side of the thread, written now by the caller.
    const Json now = nowIso();
    merged["side"] = "clinic";
    merged["author_id"] = caller.anon ? Json() : Json(caller.userId);
    merged["redacted"] = false;
    if (!valueOf(merged, "attachments").is_array()) merged["attachments"] = Json::array();
    merged["created_at"] = now;
    merged["updated_at"] = now;
    merged["deleted"] = false;
  }
  if (table == u"visit_notes") {
    // Whether the note's writer signs visits, as of its first write: a
    // wrap-up heads the signer's words as the dentist's on every device.
    if (existing) {
      keep("by_signer");
    } else {
      const auto self = caller.anon ? std::nullopt : membershipOf(caller.userId);
      merged["by_signer"] = self.has_value() && memberHoldsRight(*self, Capability::visitSign);
    }
  }
  if (table == u"treatment_plan_items") {
    // Who moved the line to "Completed"; nobody once it leaves it.
    if (!isCompleted(merged)) merged["completed_by"] = nullptr;
    else if (existing && isCompleted(*existing)) keep("completed_by");
    else merged["completed_by"] = caller.anon ? Json() : Json(caller.userId);
  }
  if (table == u"claim_submissions") {
    // The payer's answer: "pending" until the filing function writes it.
    for (const char* column : kFilingAnswer) keep(column);
    const Json answer = existing ? valueOf(*existing, "response_status") : Json();
    merged["response_status"] = answer.is_string() ? answer : Json("pending");
  }
  if (table == u"prescriptions") {
    // Who signed the script: the member whose write signed it.
    if (!isSignedRx(merged)) merged["signed_by"] = nullptr;
    else if (existing && isSignedRx(*existing)) keep("signed_by");
    else merged["signed_by"] = caller.anon ? Json() : Json(caller.userId);
  }
  if (table == u"radiographs") {
    // Who wrote the film's note and when: the member whose write changed it,
    // kept while it stays, nobody once it is gone.
    if (!hasNote(merged)) {
      merged["note_by"] = nullptr;
      merged["note_at"] = nullptr;
    } else if (existing && hasNote(*existing) && sameValue(valueOf(*existing, "note"), valueOf(merged, "note"))) {
      keep("note_by");
      keep("note_at");
    } else {
      merged["note_by"] = caller.anon ? Json() : Json(caller.userId);
      merged["note_at"] = nowIso();
    }
  }
  if (table == u"visit_records") {
    // Who signed the record: the member whose write signed it.
    if (!isSignedRecord(merged)) merged["signed_by"] = nullptr;
    else if (existing && isSignedRecord(*existing)) keep("signed_by");
    else merged["signed_by"] = caller.anon ? Json() : Json(caller.userId);
  }
  // A finished interview keeps its first end: a device whose end crossed
  // the engine's (or another device's) still brings its flags and rating.
  if (table == u"interviews" && existing && !valueOf(*existing, "ended_at").is_null() &&
      !valueOf(merged, "ended_at").is_null())
    for (const char* column : kInterviewEndColumns) keep(column);
  // A run's item keeps the engine's own stamps: a device writes them back
  // to the second it keeps when it reviews the item.
  if (table == u"interview_items" && existing && isEngineItem(*existing))
    for (const char* column : {"recorded_at", "created_at", "observed_at"}) keep(column);
  // A copy sent out is the server's to note; a reminder moved to another
  // time after its copy went out is sent again for its new time.
  if (table == u"reminders") {
    keep("email_sent_at");
    const auto at = [](const Json& row) {
      const Json due = valueOf(row, "due_date");
      return due.is_string() ? instantMicros(jsonText(due)) : std::nullopt;
    };
    if (existing && at(*existing) != at(merged)) merged["email_sent_at"] = nullptr;
  }
  // Set by a password reset, cleared by the member's next password change.
  if (table == u"profiles" && existing) keep("must_change_password");
  const Json self = caller.anon ? Json() : Json(caller.userId);
  if (table == u"appointments") {
    // Who moved the visit along (a no-show marked, an arrival): the member
    // whose write moved it; nobody for a new visit still only booked.
    const auto visitOf = [](const Json& row) {
      const Json v = valueOf(row, "visit_status");
      return VisitStatus::normalize(v.is_string() ? std::optional(jsonText(v)) : std::nullopt);
    };
    if (existing && visitOf(*existing) == visitOf(merged)) keep("status_by");
    else if (!existing && visitOf(merged) == VisitStatus::scheduled) merged["status_by"] = nullptr;
    else merged["status_by"] = self;
  }
  if (table == u"follow_ups") {
    // Who took the follow-up on: the member whose write claimed it; a
    // release leaves it nobody's.
    const Json claimed = valueOf(merged, "claimed_by");
    if (existing && sameValue(valueOf(*existing, "claimed_by"), claimed)) keep("claimed_by");
    else if (!claimed.is_null()) merged["claimed_by"] = self;
  }
  if (table == u"interviews") {
    // Who started the interview: the member whose write first named one.
    if (existing && !valueOf(*existing, "started_by").is_null()) keep("started_by");
    else if (!valueOf(merged, "started_by").is_null()) merged["started_by"] = self;
  }
  // Who reviewed an item: the member whose write set its review.
  if (table == u"interview_items") {
    if (setsItemReview(existing, merged)) merged["reviewed_by"] = self;
    else keep("reviewed_by");
  }
  // A receipt of an alert is the member's who first wrote it, whoever's id it was sent with.
  if (table == u"alert_receipts") {
    if (existing) keep("user_id");
    else merged["user_id"] = self;
  }
}

void BackendStandIn::Impl::checkNumbers(const QString& table, const Json& merged) {
  for (const NumberColumn& c : kNumberColumns) {
    if (table != QLatin1String(c.table) || !merged.contains(c.column)) continue;
    const Json& value = merged.at(c.column);
    if (value.is_null() && !c.required) continue;
    if (value.is_null())
      throw contentRefusal(QStringLiteral("23502"),
                           QStringLiteral("null value in column \"%1\" of relation \"%2\" violates not-null constraint")
                               .arg(QLatin1String(c.column), table));
    if (!value.is_number() || !std::isfinite(value.get<double>()))
      throw contentRefusal(
          QStringLiteral("22P02"),
          QStringLiteral("invalid input syntax for type numeric in column \"%1\"").arg(QLatin1String(c.column)));
  }
}

}  // namespace qiv::local_backend
