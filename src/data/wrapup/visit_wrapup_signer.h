#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/clinical_entry.h"
#include "domain/entities/visit_note.h"
#include "domain/entities/visit_record.h"
#include "domain/procedures/procedure_catalog.h"
#include "domain/wrapup/signing_plan.h"
#include "domain/wrapup/visit_digest.h"
#include "domain/wrapup/visit_events.h"
#include "domain/wrapup/wrapup_facts.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class AppointmentRepository;
class ClinicalNoteRepository;
class ClinicalRecordRepository;
class ConsentRepository;
class OfflineFollowUpRepository;
class LabCaseRepository;
class Permissions;
class PrescriptionRepository;
class TreatmentPlanRepository;
class VisitWrapupRepository;

// What signing a visit needs to know, as the wrap-up holds it.
struct SignRequest {
  VisitRecord record;  // the draft being signed
  WrapupFacts facts;
  QList<ClinicalEntry> rows;  // every current row, proposed and deleted ones too
  QList<SyncItem> ticked;     // the ticked signing-plan items, in plan order
  QList<VisitEvent> events;
  bool markVisitDone = false;
  VisitOutcome outcome = VisitOutcome::done;
  std::optional<VisitDigest> digest;
  QString doctorName;               // the signing dentist's document name
  std::optional<QString> signerId;  // the signing member, who knowingly continued past its red warnings
  bool fa = false;
  ProcedureCatalog catalog;
  QList<VisitNote> notes;  // the record's notes, for its narrative
  // The document names of the notes' authors by their ids: the signed note
  // says who wrote each line that is not the signer's.
  QHash<QString, QString> authorNames;
};

struct SignOutcome {
  // The writes into other features that could not be made, in the order tried.
  QList<QString> skipped;
  friend bool operator==(const SignOutcome&, const SignOutcome&) = default;
};

// Filing history rows of a signed visit into the patient's intake form and
// alerts, with words in the language given (visit_history_filing.h). Without
// it the signing names the medical history among what it could not write.
using HistoryFiling =
    std::function<QCoro::Task<>(VisitRecord record, QList<ClinicalEntry> rows, DateTime now, bool fa)>;

// Signs a visit record: fixes its rows, files the problems, writes the SOAP
// note and locks the record; then, the lock held, marks the visit done when
// asked and makes the ticked writes into the plan, chart, prescriptions,
// consents, lab cases, history and follow-ups, and finishes the follow-up
// whose result the record holds (each an attempt: a failure is
// named in the outcome and signing goes on). Every record it writes has an id
// made from the record and what it stands for: signing again writes nothing
// twice, and a row that changed since an earlier signing wrote it is left as
// it is and named in the outcome.
class VisitWrapupSigner {
 public:
  struct Stores {
    VisitWrapupRepository& wrapups;
    AppointmentRepository& appointments;
    TreatmentPlanRepository& plans;
    ClinicalRecordRepository& chart;
    ClinicalNoteRepository& notes;
    PrescriptionRepository& prescriptions;
    ConsentRepository& consents;
    LabCaseRepository& labs;
    Permissions& permissions;
    // None until the follow-up engine's store is built: follow-up rows are
    // then named among the writes not made.
    OfflineFollowUpRepository* followUps = nullptr;
    HistoryFiling filing;
    // Marks what follows as the record's signing's writes into other
    // features while the hold lives, so that they wait behind its signature
    // (SyncEngine::holdSideWrites); none: they are queued as they come.
    std::function<std::shared_ptr<void>(QString recordId, QString patientId)> holdSideWrites{};
    // The signing member's provider: the dentist of the work of a record
    // between visits, and of a visit booked with no dentist. None: no provider.
    std::function<QCoro::Task<std::optional<QString>>()> signerProviderId{};
  };
  explicit VisitWrapupSigner(Stores stores);

  // Refused (AccessRefused) before anything is written when the member may
  // not sign visits.
  QCoro::Task<SignOutcome> sign(SignRequest request);
  // After an addendum row is saved: the summary and the digest of the signed
  // record again. The note its signing wrote stays as signed, as its lines
  // do: the addendum is the change.
  QCoro::Task<> amend(QString line, bool fa, std::optional<VisitOutcome> outcome, VisitRecord record,
                      QList<ClinicalEntry> rows, QList<VisitNote> notes);

  // The rows signing writes for the visit's events, from ord 900.
  static QList<ClinicalEntry> eventRows(const VisitRecord& record, const QList<VisitEvent>& events);

 private:
  struct Signing;
  // False when the row it writes stands changed since an earlier signing of
  // the record wrote it, and is left so.
  QCoro::Task<bool> perform(Signing& s, const SyncItem& item);
  QCoro::Task<QString> addLine(Signing& s, const QString& code, std::optional<int> tooth, bool accepted,
                               const ClinicalEntry* row, const QString& key);
  QCoro::Task<> complete(Signing& s, const QString& lineId, const ClinicalEntry* row);
  QCoro::Task<> followUps(Signing& s);
  // A between-visits record that holds a follow-up's result finishes that
  // follow-up: its result is recorded.
  QCoro::Task<> finishResultFollowUp(Signing& s);
  void mustSign() const;

  Stores stores_;
};

}  // namespace qiv
