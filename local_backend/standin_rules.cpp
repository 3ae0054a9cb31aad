// The rules a client's write must meet beyond the clinic (what the hosted
// service's row-level policies and triggers keep), and what a lab seat reads
// of a patient. The table of rules is in README.md beside this file.
#include "domain/entities/status_codes.h"
#include "domain/insurance/insurance_codes.h"
#include "domain/ledger/ledger_entry_check.h"
#include "domain/ledger/payment_request_rules.h"
#include "domain/prescriptions/rx_status.h"
#include "local_backend/standin_filters.h"
#include "local_backend/standin_frozen_rows.h"
#include "local_backend/standin_impl.h"
#include "local_backend/standin_row_terms.h"
#include "local_backend/standin_signature_pictures.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>
#include <QUrlQuery>
#include <cmath>

namespace qiv::local_backend {
namespace {

// A profile's clinic and role are set by sign-up and joining.
const char* const kProfileFixed[] = {"clinic_id", "role"};

// What a lab seat may change of a case of its clinic: what the app's editor
// offers a technician (its days, status and notes), never the lab or the patient.
const QSet<QString> kLabCaseSeatColumns = {
    QStringLiteral("status"), QStringLiteral("sent_date"),  QStringLiteral("expected_return_date"),
    QStringLiteral("notes"),  QStringLiteral("updated_at"), QStringLiteral("changed_columns")};

// What still changes on a signed form: its signature's link and whether it is taken off.
const QSet<QString> kPendingAttachColumns = {QStringLiteral("attached"), QStringLiteral("updated_at")};
const QSet<QString> kSignedFormColumns = {QStringLiteral("signature_url"), QStringLiteral("updated_at"),
                                          QStringLiteral("deleted")};

// What a posted ledger entry keeps: its amount, type, patient, day, provider
// (whose production it counts in), description (what the receipt says) and
// the catalog procedure it charges for.
const char* const kPostedEntryColumns[] = {"amount",      "type",        "patient_id",    "date",
                                           "provider_id", "description", "procedure_code"};

// What changes of a claim past its draft: its status, by a move (a reopening
// among them), and whether it is taken off. Its amounts, lines and patient
// are what was filed or paid.
const QSet<QString> kFiledClaimColumns = {QStringLiteral("status"), QStringLiteral("updated_at"),
                                          QStringLiteral("deleted")};

// What changes of a row taken off: whether it is.
const QSet<QString> kTakenOffColumns = {QStringLiteral("updated_at"), QStringLiteral("deleted")};

// The id of an entry's reversal is the entry's own behind this.
const QString kReversalPrefix = ledgerReversalIdFor(QString());
// How far a chain of reversals is followed.
constexpr int kReversalChainLimit = 64;

// Where a claim that left its draft is noted, by its id.
const QString kClaimPastDraftPrefix = QStringLiteral("claim_past_draft/");

// Who was handed an upload address, by the digest of its token (as the object keeps it).
const QString kUploadSignerPrefix = QStringLiteral("upload_signer/");

// What still changes on a signed prescription: the links of its photos.
const QSet<QString> kSignedRxColumns = {QStringLiteral("images_json"), QStringLiteral("updated_at")};

// What still changes on a signed consent: its signature's link, and whether
// it is taken off (by whoever keeps the clinic's settings, as the app asks).
const QSet<QString> kSignedConsentColumns = {QStringLiteral("signature_url"), QStringLiteral("updated_at"),
                                             QStringLiteral("deleted")};

// The chart's records written by whoever may chart: the wrap-up's records
// of care with their lines of free text, and the periodontal exams with
// their teeth.
const QSet<QString> kChartedTables = {QStringLiteral("visit_records"),     QStringLiteral("clinical_entries"),
                                      QStringLiteral("clinical_problems"), QStringLiteral("visit_notes"),
                                      QStringLiteral("perio_exams"),       QStringLiteral("perio_measurements")};

// What an addendum changes of a signed visit record, and the count of its
// signed rows, which a device recounts when it gives up a row's upload.
const QSet<QString> kSignedRecordColumns = {QStringLiteral("summary"), QStringLiteral("digest"),
                                            QStringLiteral("outcome"), QStringLiteral("entry_count"),
                                            QStringLiteral("updated_at")};

// What a device writes on a signed record when it gives up a row's upload.
const QSet<QString> kRecountColumns = {QStringLiteral("entry_count"), QStringLiteral("updated_at")};

// As much of a machine's state as a ticket's diagnostics need (the app sends
// a few kilobytes); the desk keeps them.
constexpr qsizetype kTicketDiagnosticsBytes = 64 * 1024;

// What the interviewing engine writes of an interview: its report for the
// patient, its structuring and its reading of the answers. No client writes
// them; a finished interview also keeps its end.
const char* const kEngineInterviewColumns[] = {"patient_report_json", "structure_state", "structure_run_id",
                                               "interpretation_json"};

}  // namespace

void BackendStandIn::Impl::checkWrite(const StandInCaller& caller, const QString& table, WriteKind kind,
                                      const std::optional<Json>& existing, const Json& merged) {
  const auto refuse = [&] { return refusedBy(table, caller.anon); };
  const auto holds = [&](Capability capability) {
    const auto self = caller.anon ? std::nullopt : membershipOf(caller.userId);
    return self && memberHoldsRight(*self, capability);
  };
  // Owners and managers (or the clinic's owner), active.
  const auto isAdmin = [&] {
    const auto self = caller.anon ? std::nullopt : membershipOf(caller.userId);
    if (!self || memberStatusFromString(jsonString(*self, "status")) != MemberStatus::active) return false;
    const UserRole role = userRoleFromString(jsonString(*self, "role"));
    return role == UserRole::owner || role == UserRole::manager || jsonBool(*self, "is_owner");
  };
  if (caller.anon || kServerWritten.contains(table)) throw refuse();
  // An interview erased on request stays erased: no row of it is written again.
  if (interviewErased(table, existing ? *existing : merged)) throw refuse();
  // A write lands on the row of its own id, and on nothing of another clinic.
  if (existing && kind != WriteKind::remove && clinicOfRow(table, *existing) != clinicOfRow(table, merged))
    throw refuse();
  if (kind == WriteKind::remove && kSyncedTables.contains(table) && !kHardRemovable.contains(table)) throw refuse();
  if (kind != WriteKind::remove) checkNumbers(table, merged);
  if (kind != WriteKind::remove) checkSignaturePicture(*this, caller, table, existing, merged);
  // A member reads and dismisses alerts for themselves: a receipt is kept
  // under its alert and its member ("<alert>:<user>"), and only that member
  // writes or removes it. The receipts of an alert taken off go with it,
  // whoever's they are, as a purge of resolved alerts takes them.
  if (table == u"alert_receipts") {
    const Json& row = existing ? *existing : merged;
    const QString alertId = jsonText(valueOf(row, "alert_id"));
    const bool own = jsonText(valueOf(row, "user_id")) == caller.userId &&
                     jsonText(valueOf(row, "id")) == alertId + u':' + caller.userId &&
                     (kind == WriteKind::remove || sameValue(valueOf(merged, "alert_id"), valueOf(row, "alert_id")));
    const auto alert = own ? std::nullopt : storedRow(QStringLiteral("alerts"), alertId);
    const bool goesWithItsAlert =
        existing && kind != WriteKind::remove && (!alert || isDeleted(*alert)) && isDeleted(merged) &&
        changesOnly(*existing, merged, {QStringLiteral("deleted"), QStringLiteral("updated_at")});
    if (!own && !goesWithItsAlert) throw refuse();
  }
  if (table == u"profiles") {
    if (kind != WriteKind::update || !existing) throw refuse();
    for (const char* column : kProfileFixed) {
      if (!sameValue(valueOf(*existing, column), valueOf(merged, column))) throw refuse();
    }
  }
  // The clinic's clinicians are kept by whoever manages the team.
  if (table == u"providers" && !holds(Capability::userManagement)) throw refuse();
  // The audit trail is appended to, by its author only.
  if (table == u"audit_log") {
    if (kind != WriteKind::insert || jsonText(valueOf(merged, "user_id")) != caller.userId) throw refuse();
  }
  // The support desk's threads: members open tickets and add their messages;
  // what the desk answers (status, number, assignee, solved marks, its own
  // messages) is the server's to write. A repeated push ignores duplicates
  // and never gets here.
  if (table == u"support_tickets" || table == u"support_messages") {
    if (kind != WriteKind::insert) throw refuse();
    if (table == u"support_tickets" &&
        qsizetype(valueOf(merged, "diagnostics").dump().size()) > kTicketDiagnosticsBytes)
      throw StandInRefusal{
          413, restError(QStringLiteral("54000"),
                         QStringLiteral("a ticket's diagnostics take at most %1 bytes").arg(kTicketDiagnosticsBytes))};
  }
  // A row about a patient names one of the clinic's own, on every table: a
  // visit, a payment or a follow-up of another clinic's patient would show
  // that patient in this clinic's lists. A patient the server does not hold
  // yet is taken, its row may still be on its way.
  if (kind != WriteKind::remove) {
    const Json patient = valueOf(merged, "patient_id");
    const auto row = patient.is_string() ? store.row(QStringLiteral("patients"), jsonText(patient)) : std::nullopt;
    if (row && row->clinic != clinicOfRow(table, merged)) throw refuse();
  }
  // A draft saved offline elsewhere never un-signs a script everywhere. The
  // refusal names the row's content, so the device parks the change in time.
  if (table == u"prescriptions" && existing && isSignedRx(*existing) &&
      (kind == WriteKind::remove || !changesOnly(*existing, merged, kSignedRxColumns)))
    throw StandInRefusal{
        400, restError(QStringLiteral("23514"), QStringLiteral("new row for relation \"prescriptions\" violates check "
                                                               "constraint \"signed_prescription_unchanged\""))};
  // Work done and charged stays as it was done: a completed line's tooth,
  // procedure and fee change only once its completion is undone.
  if (table == u"treatment_plan_items" && existing && isCompleted(*existing) && isCompleted(merged) &&
      kind != WriteKind::remove) {
    for (const char* column : {"plan_id", "tooth_number", "procedure_code", "description", "fee"})
      if (!sameValue(valueOf(*existing, column), valueOf(merged, column)))
        throw constraintRefusal(table, "completed_plan_line_unchanged");
  }
  // What a patient signed stays as signed: its text, its signer, its status.
  if (table == u"consents" && existing && isSignedConsent(*existing) &&
      (kind == WriteKind::remove || !changesOnly(*existing, merged, kSignedConsentColumns)))
    throw StandInRefusal{
        400, restError(QStringLiteral("23514"), QStringLiteral("new row for relation \"consents\" violates check "
                                                               "constraint \"signed_consent_unchanged\""))};
  if (table == u"consents" && existing && isSignedConsent(*existing) && kind != WriteKind::remove &&
      isDeleted(merged) != isDeleted(*existing) && !holds(Capability::clinicSettingsWrite))
    throw refuse();
  // A completed intake or a signed form changes only in its signature's
  // link and its deleted flag, whichever device wrote the change: its
  // answers (an allergy among them) are what the patient signed.
  const bool formTable = table == u"intake_forms" || table == u"form_submissions";
  if (formTable && existing && isCompletedForm(*existing) &&
      (kind == WriteKind::remove || !changesOnly(*existing, merged, kSignedFormColumns)))
    throw StandInRefusal{
        400, restError(QStringLiteral("23514"), QStringLiteral("new row for relation \"%1\" violates check constraint "
                                                               "\"completed_form_unchanged\"")
                                                    .arg(table))};
  // A form stays the patient's it was filled for.
  if (formTable && existing && kind != WriteKind::remove &&
      !sameValue(valueOf(*existing, "patient_id"), valueOf(merged, "patient_id")))
    throw StandInRefusal{
        400, restError(QStringLiteral("23514"), QStringLiteral("new row for relation \"%1\" violates check constraint "
                                                               "\"form_patient_unchanged\"")
                                                    .arg(table))};
  // Films and mounts are taken, edited and moved to another patient by
  // whoever works with images, and taken off or back by whoever may delete
  // them, as the imaging screens check; a stored film's bytes are replaced
  // only by the member who took it or a dentist.
  if ((table == u"radiographs" || table == u"radiograph_mounts") && kind != WriteKind::remove) {
    if (!holds(Capability::imagingWrite)) throw refuse();
    if (isDeleted(merged) != (existing && isDeleted(*existing)) && !holds(Capability::imagingDelete)) throw refuse();
    const QString bytes = existing ? jsonText(valueOf(*existing, "remote_url")) : QString();
    if (table == u"radiographs" && !bytes.isEmpty() && jsonText(valueOf(merged, "remote_url")) != bytes) {
      const auto self = membershipOf(caller.userId);
      const bool dentist = self && userRoleFromString(jsonString(*self, "role")) == UserRole::dentist;
      if (!dentist && jsonText(valueOf(*existing, "created_by")) != caller.userId) throw refuse();
    }
  }
  // Forms are written by whoever keeps the patients' records; a completed
  // one is taken off or back by whoever keeps the clinic's settings too, and
  // templates are the clinic's settings.
  if (formTable && !holds(Capability::patientRecordsWrite)) throw refuse();
  if (formTable && existing && isCompletedForm(*existing) && kind != WriteKind::remove &&
      isDeleted(merged) != isDeleted(*existing) && !holds(Capability::clinicSettingsWrite))
    throw refuse();
  if (table == u"form_templates" && !holds(Capability::clinicSettingsWrite)) throw refuse();
  // The intakes patients send are the server's: a device only marks a stored
  // one attached, as whoever keeps the patients' records.
  if (table == u"pending_intakes" &&
      (!existing || kind == WriteKind::remove || valueOf(merged, "attached") != Json(true) ||
       !changesOnly(*existing, merged, kPendingAttachColumns) || !holds(Capability::patientRecordsWrite)))
    throw refuse();
  // A visit's record and rows, and a perio exam and its teeth, are the
  // chart's; a signed record takes only addenda: its summary, digest and
  // outcome, and new addendum rows.
  if (kChartedTables.contains(table) && !holds(Capability::clinicalChartWrite)) throw refuse();
  // An assistant linked to dentists charts and takes films of their patients only.
  if ((kChartedTables.contains(table) || table == u"radiographs" || table == u"radiograph_mounts") &&
      kind != WriteKind::remove) {
    QString patient = jsonText(valueOf(merged, "patient_id"));
    if (patient.isEmpty() && table == u"perio_measurements")
      if (const auto exam = storedRow(QStringLiteral("perio_exams"), jsonText(valueOf(merged, "exam_id"))))
        patient = jsonText(valueOf(*exam, "patient_id"));
    const QString before = existing ? jsonText(valueOf(*existing, "patient_id")) : QString();
    if ((!patient.isEmpty() && !withinDoctorScope(caller, patient)) ||
        (!before.isEmpty() && before != patient && !withinDoctorScope(caller, before)))
      throw refuse();
  }
  if (table == u"visit_records" && existing && isSignedRecord(*existing) &&
      !changesOnly(*existing, merged, kSignedRecordColumns))
    throw signedRecordRefusal(table);
  // A signature, and an addendum's change of what a signed record says, are
  // the visit-sign right's; the count a device recounts is not.
  if (table == u"visit_records" && kind != WriteKind::remove && isSignedRecord(merged) &&
      (!existing || !isSignedRecord(*existing) || !changesOnly(*existing, merged, kRecountColumns)) &&
      !holds(Capability::visitSign))
    throw refuse();
  // A signed record's rows stay as signed; a new row of it is an addendum:
  // it names the record or one of the record's own rows, and it is the
  // visit-sign right's, as the app's amendment is.
  if (table == u"clinical_entries" && kind != WriteKind::remove) {
    // A row signed with its record stays where it was signed: a write that
    // names another record (or none the server holds) moves it off the
    // signature all the same.
    if (existing) {
      const auto signedWith = storedRow(QStringLiteral("visit_records"), jsonText(valueOf(*existing, "record_id")));
      if (signedWith && isSignedRecord(*signedWith) && !changesOnly(*existing, merged, {}))
        throw signedRecordRefusal(table);
    }
    const auto record = storedRow(QStringLiteral("visit_records"), jsonText(valueOf(merged, "record_id")));
    if (record && isSignedRecord(*record)) {
      if (existing && !changesOnly(*existing, merged, {})) throw signedRecordRefusal(table);
      if (!existing) {
        const QString recordId = jsonText(valueOf(*record, "id"));
        const Json of = valueOf(merged, "addendum_of");
        const auto amended = of.is_string() && jsonText(of) != recordId ? storedRow(table, jsonText(of)) : std::nullopt;
        if (!of.is_string() ||
            (jsonText(of) != recordId && (!amended || jsonText(valueOf(*amended, "record_id")) != recordId)))
          throw signedRecordRefusal(table);
        // It is of the record's patient: one naming another would show on that patient's chart.
        if (!sameValue(valueOf(merged, "patient_id"), valueOf(*record, "patient_id"))) throw signedRecordRefusal(table);
        if (!holds(Capability::visitSign)) throw refuse();
      }
    }
  }
  // A visit note is a line of its record: it stays on that record and its
  // patient, and a signed record's lines stay as signed. The app's own
  // notes land before the signature that follows them (its sync holds the
  // signature back until they have), so after it only a write that changes
  // nothing (a lost answer sent again) is taken.
  if (table == u"visit_notes" && kind != WriteKind::remove) {
    if (existing && (!sameValue(valueOf(*existing, "record_id"), valueOf(merged, "record_id")) ||
                     !sameValue(valueOf(*existing, "patient_id"), valueOf(merged, "patient_id"))))
      throw constraintRefusal(table, "visit_note_record_unchanged");
    if (const auto record = storedRow(QStringLiteral("visit_records"), jsonText(valueOf(merged, "record_id")))) {
      if (!sameValue(valueOf(merged, "patient_id"), valueOf(*record, "patient_id")))
        throw constraintRefusal(table, "visit_note_record_unchanged");
      if (isSignedRecord(*record) && !(existing && changesOnly(*existing, merged, {})))
        throw signedRecordRefusal(table);
    }
  }
  checkFrozenAndOrphanedRows(*this, caller, table, kind, existing, merged);
  // Signing takes the signing right, by the backend's own rows.
  if (table == u"prescriptions" && kind != WriteKind::remove && isSignedRx(merged) &&
      !(existing && isSignedRx(*existing)) && !holds(Capability::rxSign))
    throw refuse();
  // What the app lets whom take off the books, as its repositories check it.
  const bool removing = kind != WriteKind::remove && isDeleted(merged) && !(existing && isDeleted(*existing));
  // A void, and bringing a voided entry back, are the managers'.
  if (table == u"ledger_entries" && kind != WriteKind::remove &&
      isDeleted(merged) != (existing && isDeleted(*existing)) && !isAdmin())
    throw refuse();
  // A reversal takes back an entry of this clinic's books, never a
  // reversal (that is voided): entry ids are one space for every clinic, so
  // another clinic's "rev-" of this clinic's entry would stand in the way of
  // this clinic's own, and a reversal of a reversal would put money back
  // while its request reads as taken back.
  if (table == u"ledger_entries" && kind != WriteKind::remove) {
    const QString id = jsonText(valueOf(merged, "id"));
    if (id.startsWith(kReversalPrefix)) {
      const QString reversed = id.mid(kReversalPrefix.size());
      if (reversed.startsWith(kReversalPrefix)) throw constraintRefusal(table, "reversal_of_an_entry");
      const auto entry = store.row(table, reversed);
      if (entry && entry->clinic != clinicOfRow(table, merged)) throw refuse();
    }
  }
  if (table == u"ledger_entries" && existing && kind != WriteKind::remove) {
    // What was posted stays posted, a request's payment too: a correction
    // is a void or a reversal and a new entry under the next id.
    for (const char* column : kPostedEntryColumns) {
      if (sameValue(valueOf(*existing, column), valueOf(merged, column))) continue;
      // A device keeps the day to the second: its copy of the entry drops what the first write sent past it.
      if (qstrcmp(column, "date") == 0 && sameSecond(valueOf(*existing, column), valueOf(merged, column))) continue;
      throw constraintRefusal(table, "posted_entry_unchanged");
    }
  }
  // A claim past its draft is what was filed or paid: it moves (reopened,
  // filed or paid again) by whoever keeps the patients' records, and its
  // amounts, lines and patient change only once it is a draft again. One
  // taken off comes back only as it was taken off, in the same status.
  if (table == u"insurance_claims" && existing && kind != WriteKind::remove &&
      !ClaimStatus::isEditable(jsonText(valueOf(*existing, "status")))) {
    if (!changesOnly(*existing, merged, isDeleted(*existing) ? kTakenOffColumns : kFiledClaimColumns))
      throw constraintRefusal(table, "filed_claim_unchanged");
    if (!sameValue(valueOf(*existing, "status"), valueOf(merged, "status")) && !holds(Capability::patientRecordsWrite))
      throw refuse();
  }
  // A paid request keeps its payment, and is marked unpaid again only once
  // that payment is off the books (voided, or reversed in full): else it
  // could be reopened and taken away while the money stays posted.
  if (table == u"payment_requests" && existing && kind != WriteKind::remove && isPaidRequest(*existing)) {
    const Json payment = valueOf(*existing, "ledger_entry_id");
    if (isPaidRequest(merged) ? !sameValue(payment, valueOf(merged, "ledger_entry_id"))
                              : payment.is_string() && paymentInForce(jsonText(payment)))
      throw constraintRefusal(table, "paid_request_keeps_its_payment");
  }
  if (removing && table == u"payment_requests" && existing && isPaidRequest(*existing)) throw refuse();
  // A claim that went past its draft is part of the books even once
  // reopened: taking it off stays a settings-level removal.
  if (removing && table == u"insurance_claims" && existing &&
      (!ClaimStatus::isEditable(jsonText(valueOf(*existing, "status"))) ||
       claimLeftItsDraft(jsonText(valueOf(*existing, "id")))) &&
      !holds(Capability::clinicSettingsWrite))
    throw refuse();
  // An assistant takes off only the perio exams they charted (one without
  // an author is nobody's to take off), as the perio chart lets them; any
  // member who charts may bring one back, as the chart's undo does.
  if (removing && table == u"perio_exams" && existing) {
    const auto self = membershipOf(caller.userId);
    const Json author = valueOf(*existing, "created_by");
    if (self && userRoleFromString(jsonString(*self, "role")) == UserRole::assistant &&
        (!author.is_string() || jsonText(author) != caller.userId))
      throw refuse();
  }
  if (table == u"interviews" || table == u"interview_turns" || table == u"interview_items")
    checkInterviewWrite(table, kind, existing, merged, holds(Capability::clinicalChartWrite));
  if (caller.lab) {
    // A lab seat moves the cases the clinic sent it along (their days, status
    // and notes), nothing else, appends the trail of those moves (its own
    // entries, as checked above) and keeps its own profile.
    if (table == u"audit_log" || table == u"profiles") return;
    if (table != u"lab_cases" || kind != WriteKind::update || !existing ||
        !changesOnly(*existing, merged, kLabCaseSeatColumns))
      throw refuse();
  }
}

bool BackendStandIn::Impl::withinDoctorScope(const StandInCaller& caller, const QString& patientId) {
  const auto self = caller.anon ? std::nullopt : membershipOf(caller.userId);
  if (!self || userRoleFromString(jsonString(*self, "role")) != UserRole::assistant) return true;
  const QString member = jsonString(*self, "id");
  const QString clinic = jsonString(*self, "clinic_id");
  const QByteArray memberText = member.toUtf8();
  QStringList doctors;
  StandInStore::Scan links;
  links.table = QStringLiteral("member_doctor_links");
  links.clinic = clinic;
  store.scan(links, [&](const StoredRow& stored) {
    if (!stored.body.contains(memberText)) return true;
    const Json link = parseStoredRow(stored.body);
    if (jsonString(link, "member_id") == member && !isDeleted(link))
      doctors.append(jsonString(link, "doctor_member_id"));
    return true;
  });
  if (doctors.isEmpty()) return true;
  QSet<QString> providers;
  for (const QString& doctor : doctors) {
    // A removed dentist keeps giving its provider while the link lives.
    const auto row = storedRow(QStringLiteral("clinic_members"), doctor);
    const QString provider = row ? jsonText(valueOf(*row, "provider_id")).trimmed() : QString();
    if (!provider.isEmpty()) providers.insert(provider);
  }
  bool inside = false;
  const QByteArray patientText = patientId.toUtf8();
  StandInStore::Scan visits;
  visits.table = QStringLiteral("appointments");
  visits.clinic = clinic;
  store.scan(visits, [&](const StoredRow& stored) {
    if (!stored.body.contains(patientText)) return true;
    const Json visit = parseStoredRow(stored.body);
    inside = jsonString(visit, "patient_id") == patientId &&
             providers.contains(jsonText(valueOf(visit, "provider_id")).trimmed());
    return !inside;
  });
  return inside;
}

bool BackendStandIn::Impl::paymentInForce(const QString& entryId) {
  const auto entry = storedRow(QStringLiteral("ledger_entries"), entryId);
  if (!entry || isDeleted(*entry)) return false;
  return !cancelledByItsReversal(*entry, 0);
}

bool BackendStandIn::Impl::cancelledByItsReversal(const Json& entry, int depth) {
  const QString table = QStringLiteral("ledger_entries");
  const auto reversal = storedRow(table, ledgerReversalIdFor(jsonText(valueOf(entry, "id"))));
  if (!reversal || isDeleted(*reversal) || clinicOfRow(table, *reversal) != clinicOfRow(table, entry) ||
      !sameValue(valueOf(*reversal, "patient_id"), valueOf(entry, "patient_id")))
    return false;
  // A reversal that is itself taken back (a store written before such
  // reversals were refused) cancels nothing: the chain is followed to its
  // end, which ids bound long before the limit here.
  if (depth < kReversalChainLimit && cancelledByItsReversal(*reversal, depth + 1)) return false;
  // The reversal cancels it in the balance, as the app writes one: a charge
  // by an adjustment of its amount, any other entry by its own type negated.
  const Json amount = valueOf(entry, "amount");
  const Json back = valueOf(*reversal, "amount");
  const auto money = amount.is_number() ? Money::tryFromReal(amount.get<double>()) : std::nullopt;
  const auto backMoney = back.is_number() ? Money::tryFromReal(back.get<double>()) : std::nullopt;
  if (!money || !backMoney) return false;
  const QString type = jsonText(valueOf(entry, "type"));
  const QString backType = jsonText(valueOf(*reversal, "type"));
  return type == u"Charge" ? backType == u"Adjustment" && *backMoney == *money
                           : backType == type && *backMoney == -*money;
}

bool BackendStandIn::Impl::claimLeftItsDraft(const QString& claimId) {
  return store.value(kClaimPastDraftPrefix + claimId).has_value();
}

void BackendStandIn::Impl::noteUploadAddress(const StandInCaller& caller, const QString& query) {
  const QByteArray token = QUrlQuery(query).queryItemValue(QStringLiteral("token")).toLatin1();
  if (token.isEmpty() || caller.userId.isEmpty()) return;
  store.setValue(
      kUploadSignerPrefix + QString::fromLatin1(QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex()),
      caller.userId.toUtf8());
}

bool BackendStandIn::Impl::mayRemoveObject(const StandInCaller& caller, const QString& key) {
  const std::string name = key.toStdString();
  bool named = false;
  for (const auto& [table, row] : rowsNamingObject(key)) {
    // Taking the bytes away is taking the record off and its link with it,
    // as the record's own writer would: whoever may not do that may not
    // remove them either.
    Json live = row;
    live["deleted"] = false;
    Json gone = live;
    gone["deleted"] = true;
    for (auto it = gone.begin(); it != gone.end(); ++it)
      if (it->is_string() && it->get<std::string>().find(name) != std::string::npos) *it = nullptr;
    named = true;
    try {
      // The settings row changes only through its merge, which holds its right.
      if (table == u"clinic_settings") mergeSettingsWrite(caller, live, gone);
      checkWrite(caller, table, WriteKind::update, live, gone);
    } catch (const StandInRefusal&) {
      return false;
    }
  }
  if (named) return true;
  // No record names it yet: its row may still be on its way (a film's row
  // follows its upload), and would point at missing bytes. Only the member
  // who was handed its upload address takes it back.
  const Json* meta = objects.find(key);
  const QString token = meta ? jsonString(*meta, "token") : QString();
  const auto signer = token.isEmpty() ? std::nullopt : store.value(kUploadSignerPrefix + token);
  return signer && QString::fromUtf8(*signer) == caller.userId;
}

void BackendStandIn::Impl::checkInterviewWrite(const QString& table, WriteKind kind,
                                               const std::optional<Json>& existing, const Json& merged,
                                               bool mayReview) {
  // Turns are appended: a stored one is never written again, but as it is.
  if (table == u"interview_turns") {
    if (existing && (kind == WriteKind::remove || !changesOnly(*existing, merged, {QStringLiteral("updated_at")})))
      throw refusedBy(table, false);
    return;
  }
  if (kind == WriteKind::remove) return;
  if (table == u"interviews") {
    for (const char* column : kEngineInterviewColumns) {
      const Json before = existing ? valueOf(*existing, column) : Json();
      if (!sameValue(before, valueOf(merged, column)) && !(before.is_null() && valueOf(merged, column).is_null()))
        throw constraintRefusal(table, "interview_engine_columns");
    }
    // Its end was kept above unless the write takes it away.
    if (existing && !valueOf(*existing, "ended_at").is_null() && valueOf(merged, "ended_at").is_null())
      throw constraintRefusal(table, "finished_interview_unchanged");
    return;
  }
  // Items: the review is the reviewers'; what the engine made of the
  // answers changes only by a reviewer's correction, and only the engine
  // makes a run's items.
  if (setsItemReview(existing, merged) && !mayReview) throw refusedBy(table, false);
  if (!existing && isEngineItem(merged)) throw constraintRefusal(table, "interview_engine_items");
  if (existing && isEngineItem(*existing)) {
    QSet<QString> allowed = {QStringLiteral("updated_at")};
    if (mayReview) allowed = kItemReviewColumns + kItemCorrectionColumns;
    if (!changesOnly(*existing, merged, allowed)) throw constraintRefusal(table, "interview_engine_items");
  }
}

bool BackendStandIn::Impl::signsOrCompletes(const QString& table, const Json& existing, const Json& merged) {
  if (table == u"prescriptions") return !isSignedRx(existing) && isSignedRx(merged);
  if (table == u"consents") return !isSignedConsent(existing) && isSignedConsent(merged);
  if (table == u"visit_records") return !isSignedRecord(existing) && isSignedRecord(merged);
  if (table == u"intake_forms" || table == u"form_submissions")
    return !isCompletedForm(existing) && isCompletedForm(merged);
  if (table == u"treatment_plan_items") return !isCompleted(existing) && isCompleted(merged);
  if (table == u"insurance_claims")
    return ClaimStatus::isEditable(jsonText(valueOf(existing, "status"))) &&
           !ClaimStatus::isEditable(jsonText(valueOf(merged, "status")));
  return false;
}

void BackendStandIn::Impl::noteClaimStatus(const Json& claim) {
  const QString id = jsonText(valueOf(claim, "id"));
  if (!ClaimStatus::isEditable(jsonText(valueOf(claim, "status"))) && !claimLeftItsDraft(id))
    store.setValue(kClaimPastDraftPrefix + id, QByteArrayLiteral("1"));
}

}  // namespace qiv::local_backend
