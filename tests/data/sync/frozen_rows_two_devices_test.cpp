// Two desks of a clinic over the local backend, in Tehran's zone, their
// clocks minutes apart. The surgery's desk signs, completes, files or removes
// a record; the owner's desk, not yet pulled, changes or removes it (or adds a
// line under it) from the copy its page shows. What a signing wrote stays
// with its record (the visit's note), a removal never takes away a record
// signed, completed or filed since its page showed it, and no line lands
// under a record removed elsewhere: the server refuses the change, the
// owner's desk takes the record back (or lets its line go), nothing of it
// waits, and its member is told what the other desk did. The undo of a
// record's removal brings back no line added under it meanwhile.

#include "core/utils/device_zone.h"
#include "data/clinical_notes/offline_clinical_note_repository.h"
#include "data/clinical_notes/offline_visit_note_repository.h"
#include "data/consents/offline_consent_repository.h"
#include "data/forms/offline_form_submission_repository.h"
#include "data/forms/offline_intake_form_repository.h"
#include "data/insurance/offline_claim_repository.h"
#include "data/ledger/offline_ledger_repository.h"
#include "data/plans/offline_treatment_plan_repository.h"
#include "data/sync/sync_clock.h"
#include "data/sync/take_backs.h"
#include "data/wrapup/offline_visit_wrapup_repository.h"
#include "domain/clinical_notes/visit_note_repository.h"
#include "domain/plans/completion_charge.h"
#include "domain/plans/plan_rules.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"

namespace qiv::test {
namespace {

// Ties the records to one patient: the builders below put this id on what they make, and each test
// first saves Sara Zand under it. The taken-back notices are checked for her name, so a record
// built with another id would fail there.
const QString kFrozenPatient = QStringLiteral("p-1");

// One desk with the repositories the roads need, built over the database, engine, session and
// permissions it gets from PatientDevice. Its two small readers look straight at the stored rows,
// past the repositories, so a test can check a column that a repository's own records may not
// show.
class FrozenDesk : public PatientDevice {
 public:
  // The rights are put on this desk's own session after the base has set it up. The tests make a
  // separate treatPatients call on the backend for the owner's member.
  FrozenDesk(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : PatientDevice(storePath, standIn, member, role) {
    // Both desks chart: the owner treats patients too.
    session.isProvider = true;
    for (const char* right : {"clinicalChartWrite", "visitSign"})
      session.capabilities.insert(QString::fromLatin1(right), true);
    // Comes after the provider flag and both rights, so that one new revision covers all three
    // changes, and before the repositories are built on the session.
    session.bumpRevision();
    notes = std::make_unique<OfflineClinicalNoteRepository>(*db, *engine, session, *permissions);
    visitNotes = std::make_unique<OfflineVisitNoteRepository>(*db, *engine, session, *permissions);
    wrapups = std::make_unique<OfflineVisitWrapupRepository>(*db, *engine, session, *permissions);
    consents = std::make_unique<OfflineConsentRepository>(*db, *engine, session, *permissions);
    forms = std::make_unique<OfflineFormSubmissionRepository>(*db, *engine, session, *permissions);
    intakes = std::make_unique<OfflineIntakeFormRepository>(*db, *engine, session, *permissions);
    ledger = std::make_unique<OfflineLedgerRepository>(*db, *engine, session, *permissions);
    // Claims gets a plain pointer to the ledger repository and doesn't own it. The ledger must
    // therefore be built first and outlive it, which is why the destructor resets claims before
    // ledger.
    claims = std::make_unique<OfflineClaimRepository>(*db, *engine, session, *permissions, ledger.get());
    plans = std::make_unique<OfflineTreatmentPlanRepository>(*db, *engine, session, *permissions);
  }
  // Runs before the base's destructor, while the database and engine the repositories refer to
  // still exist. stop() goes first, with the repositories still whole, and they are then let go in
  // the reverse of the order they were built in.
  ~FrozenDesk() override {
    stop();
    plans.reset();
    claims.reset();
    ledger.reset();
    intakes.reset();
    forms.reset();
    consents.reset();
    wrapups.reset();
    visitNotes.reset();
    notes.reset();
  }

  // One column of the stored row, as the store's text holds it ("" when absent).
  QString stored(const QString& table, const QString& id, const QString& column) {
    return run([table, id, column](Connection& c) {
      QString out;
      // Table and column names can't be bound as SQL parameters, so they are joined into the text,
      // and the callers pass names written in this file. The id is a value and is bound. A NULL
      // column reads as "", the same as a missing row, so a check against "0" fails for both.
      c.query(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE id = ?"),
              {id}, [&out](const ResultRow& r) { out = r.isNull(0) ? QString() : r.value(0).toText(); });
      return out;
    });
  }
  // Counts the row whether or not it is marked deleted. It answers "has this record reached the
  // desk", not "is it still shown"; for that the tests read the deleted column or count with
  // deleted = 0.
  bool holds(const QString& table, const QString& id) {
    return count(QStringLiteral("SELECT count(*) FROM ") + table + QStringLiteral(" WHERE id = ?"), {id}) > 0;
  }

  // The order of these members follows the order of construction, with ledger ahead of claims.
  // Keep it so when adding a repository, and reset the new one at the matching place in the
  // destructor.
  std::unique_ptr<OfflineClinicalNoteRepository> notes;
  std::unique_ptr<OfflineVisitNoteRepository> visitNotes;
  std::unique_ptr<OfflineVisitWrapupRepository> wrapups;
  std::unique_ptr<OfflineConsentRepository> consents;
  std::unique_ptr<OfflineFormSubmissionRepository> forms;
  std::unique_ptr<OfflineIntakeFormRepository> intakes;
  std::unique_ptr<OfflineLedgerRepository> ledger;
  std::unique_ptr<OfflineClaimRepository> claims;
  std::unique_ptr<OfflineTreatmentPlanRepository> plans;
};

// Finds a record by id in what a repository listed and returns a copy. It throws when there is
// none, because GoogleTest's ASSERT macros work only in functions that return void; the exception
// still fails the test.
template <typename Record>
Record frozenRecordOf(const QList<Record>& all, const QString& id) {
  for (const Record& r : all)
    if (r.id == id) return r;
  throw std::runtime_error("no such record on this desk");
}

// The surgery's desk and the owner's.
struct FrozenDesks {
  // Neither desk is owned here. The owner's is the fixture's own device and the surgery's belongs
  // to the running test, so a FrozenDesks must not outlive the test body.
  FrozenDesk& surgery;
  FrozenDesk& owner;
};

// Builds the same visit each time from its id alone. The roads rely on that: the draft, its later
// edit and the save that undoes a removal all start from this record and meet under one id.
VisitRecord frozenVisitOf(const QString& id) {
  VisitRecord r;
  r.id = id;
  r.patientId = kFrozenPatient;
  // Derived from the visit's id so that two visits don't share an appointment: "vr-1" gets
  // "appt-vr-1".
  r.appointmentId = QStringLiteral("appt-") + id;
  r.occurredAt = DateTime::utc(2025, 3, 4, 9, 0);
  r.visitKind = QStringLiteral("exam");
  r.narrative = QStringLiteral("Caries on 36.");
  return r;
}

// Only the id and the plan vary. Saving it again under the same id with another plan is thus a
// rewrite of that one field, and a check of the plan text tells which desk's version stands.
ClinicalNote clinicalNoteOf(const QString& id, const QString& plan) {
  return ClinicalNote{.id = id,
                      .patientId = kFrozenPatient,
                      .date = DateTime::utc(2025, 3, 4, 9, 20),
                      .subjective = QStringLiteral("Pain on 36 for three days."),
                      .objective = QStringLiteral("Deep distal caries on 36."),
                      .assessment = QStringLiteral("Irreversible pulpitis."),
                      .plan = plan};
}

// The visit signed with the dentist's note of it as the note it stands for.
void signWithItsNote(FrozenDesk& d, const QString& recordId, const QString& noteId) {
  // Starts from the record as this desk holds it, not from a freshly built one, so the signature
  // goes on what is stored. The visit's draft must already be on this desk.
  std::optional<VisitRecord> record = runTask(d.wrapups->getRecord(recordId));
  if (!record) throw std::runtime_error("no visit record");
  // This link is what makes the note part of the signed visit. The note roads later expect the
  // note to carry this record's id as its signedRecordId, and they don't touch the note itself
  // when signing.
  record->soapNoteId = noteId;
  record->outcome = VisitOutcome::done;
  runTask(d.wrapups->signRecord(*record));
}

// Saves a plan with a single line, so the plan's total is that line's fee. The completed-line road
// counts on this when it expects a total of 1200000 after the refused removal.
void makePlanWithCrown(FrozenDesk& d, const QString& planId, const QString& lineId) {
  TreatmentPlan plan;
  plan.id = planId;
  plan.patientId = kFrozenPatient;
  plan.planDate = plan.createdAt = DateTime::utc(2025, 3, 4, 9, 0);
  TreatmentPlanItem crown;
  crown.id = lineId;
  crown.planId = plan.id;
  crown.toothNumber = 16;
  crown.procedureCode = QStringLiteral("D2740");
  crown.description = QStringLiteral("Full-ceramic / zirconia crown");
  // The same amount appears as shownFee when the line is completed and as the expected
  // total_estimate on the server and both desks. Change them together.
  crown.fee = Money::fromReal(1200000);
  crown.status = PlanCodes::planned;
  runTask(d.plans->savePlanWithItems(plan, {crown}, {}));
}

// What the owner's desk is told of its change: its act and the cause.
struct FrozenTold {
  // Both point at string literals, which live as long as the program, so roads can be copied and
  // returned freely.
  const char* act;
  const char* cause;
};

// One way for two desks to collide, as steps the test runs in a fixed order: make, syncs until
// both desks hold the record, meanwhile on the surgery's desk and its sync, stale on the owner's
// desk, a sync of each, then stands. The steps leave syncing to the test, since a sync of the
// owner's desk between meanwhile and stale would bring it the other desk's work and the copy would
// no longer be old.
struct FrozenRoad {
  const char* name;
  // The record the owner's change is about (or the line it adds).
  const char* table;
  // The owner's desk makes what the road needs; both desks hold it then.
  std::function<void(FrozenDesks&, const QString& id)> make;
  // The surgery's desk signs, completes, files or removes it, and syncs.
  std::function<void(FrozenDesks&, const QString& id)> meanwhile;
  // The owner's desk, not yet pulled, changes it from its copy.
  std::function<void(FrozenDesks&, const QString& id)> stale;
  // What then stands, on the server and on both desks.
  std::function<void(FrozenDesks&, BackendStandIn&, const QString& id)> stands;
  // Compared word for word with the act and cause of the one notice the owner's desk must hold at
  // the end.
  FrozenTold told;
};

// A record that stands as the other desk left it, everywhere: live, in the
// status that desk gave it.
void standsEverywhere(FrozenDesks& d, BackendStandIn& server, const QString& table, const QString& id,
                      const QString& status) {
  // The server's row is looked at first, then each desk's, so a failure shows whether the server
  // took the stale change or a desk failed to follow it. The check below must stop on a missing
  // row, as the lines after it dereference this.
  const std::optional<Json> there = server.row(table, id);
  ASSERT_TRUE(there);
  // The fallback is a null Json, so a row without the key fails the comparison instead of passing
  // as not deleted.
  EXPECT_EQ(there->value("deleted", Json()), Json(false)) << there->dump();
  EXPECT_EQ(QString::fromStdString(there->value("status", std::string())), status) << there->dump();
  for (FrozenDesk* desk : {&d.surgery, &d.owner}) {
    SCOPED_TRACE(desk == &d.owner ? "the owner's desk" : "the surgery's desk");
    // The owner's desk is the telling one: it removed the row itself, so "0" here means the
    // removal was undone locally and not merely refused by the server.
    EXPECT_EQ(desk->stored(table, id, QStringLiteral("deleted")), QStringLiteral("0")) << "in every list again";
    EXPECT_EQ(desk->stored(table, id, QStringLiteral("status")), status);
  }
}

// The order of this list matters outside it: a test case picks its road by index, and
// frozenCaseName names it by the same index. A new road needs its name at the same place there.
std::vector<FrozenRoad> frozenRoads() {
  // An hour and a half after the records' creation at 9:00 UTC. In Tehran, three and a half hours
  // ahead, that is 14:00 the same day.
  const DateTime signedAt = DateTime::utc(2025, 3, 4, 10, 30);
  // Builds the roads about a signed visit's note, which differ only in what the owner's desk does
  // to it and what it is told. The expected end is the same for both: the note as it was signed.
  const auto noteRoad = [](const char* name, std::function<void(FrozenDesk&, const QString&)> change, FrozenTold told) {
    return FrozenRoad{
        name,
        "clinical_notes",
        [](FrozenDesks& d, const QString& id) {
          // Here it is the surgery's desk that writes both the visit and the note. With the note
          // "clinical_notes-1" the visit is "vr-clinical_notes-1", and the signing and the checks
          // rebuild that id the same way.
          runTask(d.surgery.wrapups->createDraftIfAbsent(frozenVisitOf(QStringLiteral("vr-") + id)));
          runTask(d.surgery.notes->saveNote(clinicalNoteOf(id, QStringLiteral("Root canal next visit."))));
        },
        [](FrozenDesks& d, const QString& id) { signWithItsNote(d.surgery, QStringLiteral("vr-") + id, id); },
        [change](FrozenDesks& d, const QString& id) { change(d.owner, id); },
        [](FrozenDesks& d, BackendStandIn& server, const QString& id) {
          const std::optional<Json> there = server.row(QStringLiteral("clinical_notes"), id);
          ASSERT_TRUE(there);
          EXPECT_EQ(there->value("deleted", Json()), Json(false)) << there->dump();
          EXPECT_EQ(there->value("plan", Json()), Json("Root canal next visit.")) << "the note stays as signed";
          // Shows that the refused change left the visit signed too, not just the note unchanged.
          // The note would mean little as a signed one if its visit had gone back to a draft.
          EXPECT_EQ(server.row(QStringLiteral("visit_records"), QStringLiteral("vr-") + id)->value("status", Json()),
                    Json("signed"));
          for (FrozenDesk* desk : {&d.surgery, &d.owner}) {
            SCOPED_TRACE(desk == &d.owner ? "the owner's desk" : "the surgery's desk");
            // Reads through the repository, as opposed to the stored columns, because the link to
            // the signed visit is checked on the record it returns. A note missing from the list
            // makes frozenRecordOf throw.
            const QList<ClinicalNote> shown = runTask(desk->notes->getNotesForPatient(kFrozenPatient));
            const ClinicalNote note = frozenRecordOf(shown, id);
            EXPECT_EQ(note.plan, QStringLiteral("Root canal next visit."));
            EXPECT_EQ(note.signedRecordId, std::optional(QStringLiteral("vr-") + id)) << "shown signed with its visit";
          }
        },
        told};
  };
  // Builds the roads where the surgery's desk moves a draft on to a final status and the owner's
  // desk removes its old draft. The single status argument is what the row must show on the server
  // and both desks, so it has to equal the one that the sign step sets. The steps and names are
  // captured by value, since the road outlives this call.
  const auto removalRoad =
      [](const char* name, const char* table, std::function<void(FrozenDesks&, const QString&)> make,
         std::function<void(FrozenDesk&, const QString&)> sign, std::function<void(FrozenDesk&, const QString&)> remove,
         const char* status, FrozenTold told) {
        return FrozenRoad{name,
                          table,
                          make,
                          [sign](FrozenDesks& d, const QString& id) { sign(d.surgery, id); },
                          [remove](FrozenDesks& d, const QString& id) { remove(d.owner, id); },
                          [table, status](FrozenDesks& d, BackendStandIn& server, const QString& id) {
                            standsEverywhere(d, server, QString::fromLatin1(table), id, QString::fromLatin1(status));
                          },
                          told};
      };
  return {
      noteRoad("the signed visit note deleted from its page",
               [](FrozenDesk& d, const QString& id) { runTask(d.notes->deleteNote(id)); },
               {"removed", "signed_elsewhere"}),
      noteRoad("the signed visit note's plan rewritten",
               [](FrozenDesk& d, const QString& id) {
                 // Saves under the id the signed note already has, so on the owner's desk this
                 // replaces a note it still takes for unsigned.
                 runTask(d.notes->saveNote(clinicalNoteOf(id, QStringLiteral("Extraction instead."))));
               },
               {"changed", "signed_elsewhere"}),
      removalRoad(
          "a consent signed on the tablet, removed as a draft", "consents",
          [](FrozenDesks& d, const QString& id) {
            // The second argument is the version the page showed before the edit. A new consent
            // has none, hence nullopt.
            runTask(d.owner.consents->saveConsent(Consent{.id = id,
                                                          .patientId = kFrozenPatient,
                                                          .type = ConsentType::treatment,
                                                          .title = QStringLiteral("Extraction consent"),
                                                          .body = QStringLiteral("Removal of tooth 38."),
                                                          .status = QStringLiteral("draft"),
                                                          .createdAt = DateTime::utc(2025, 3, 4, 9, 0)},
                                                  std::nullopt));
          },
          [signedAt](FrozenDesk& d, const QString& id) {
            const Consent shown = frozenRecordOf(runTask(d.consents->getConsentsForPatient(kFrozenPatient)), id);
            // The version read from the desk is kept apart from the one being signed, and both are
            // passed on: the new consent and what it was made from. Editing the read copy in place
            // would make the two equal.
            Consent consent = shown;
            consent.status = QStringLiteral("signed");
            consent.signedAt = signedAt;
            consent.signerName = QStringLiteral("Sara Zand");
            runTask(d.consents->saveConsent(consent, shown));
          },
          [](FrozenDesk& d, const QString& id) { runTask(d.consents->deleteConsent(id)); }, "signed",
          {"removed", "signed_elsewhere"}),
      removalRoad(
          "a clinic form signed on the tablet, removed as a draft", "form_submissions",
          [](FrozenDesks& d, const QString& id) {
            // The status is left at its default. The surgery's desk is the one to set "completed",
            // which is then the status expected everywhere.
            FormSubmission s;
            s.id = id;
            s.patientId = kFrozenPatient;
            s.templateId = QStringLiteral("tpl-sedation");
            s.templateCode = QStringLiteral("sedation");
            s.titleEn = QStringLiteral("Sedation questions");
            s.answers = Json{{"fasting", "since 8 am"}};
            s.createdAt = DateTime::utc(2025, 3, 4, 9, 0);
            runTask(d.owner.forms->saveSubmission(s, std::nullopt));
          },
          [signedAt](FrozenDesk& d, const QString& id) {
            // Signs the form this desk received by sync, so the step also proves that the owner's
            // form came through. The unchanged copy goes along with the save, as for the consent.
            const FormSubmission shown = frozenRecordOf(runTask(d.forms->getSubmissionsForPatient(kFrozenPatient)), id);
            FormSubmission form = shown;
            form.status = QStringLiteral("completed");
            form.signedAt = signedAt;
            form.signerName = QStringLiteral("Sara Zand");
            runTask(d.forms->saveSubmission(form, shown));
          },
          [](FrozenDesk& d, const QString& id) { runTask(d.forms->deleteSubmission(id)); }, "completed",
          {"removed", "signed_elsewhere"}),
      removalRoad(
          "an intake completed on the tablet, removed as a draft", "intake_forms",
          [](FrozenDesks& d, const QString& id) {
            IntakeForm f;
            f.id = id;
            f.patientId = kFrozenPatient;
            f.chiefComplaint = QStringLiteral("Pain on the lower left");
            f.allergies = QStringLiteral("Penicillin");
            f.createdAt = DateTime::utc(2025, 3, 4, 9, 0);
            runTask(d.owner.intakes->saveForm(f));
          },
          [signedAt](FrozenDesk& d, const QString& id) {
            // An empty result means the form hasn't reached this desk. The step throws then,
            // because it has nothing to complete and the road would end up testing a plain
            // removal.
            const std::optional<IntakeForm> opened = runTask(d.intakes->getFormById(id));
            if (!opened) throw std::runtime_error("no intake form");
            IntakeForm edited = *opened;
            edited.status = QStringLiteral("completed");
            edited.signedAt = signedAt;
            edited.signerName = QStringLiteral("Sara Zand");
            runTask(d.intakes->saveIntakeEdit(edited, *opened));
          },
          [](FrozenDesk& d, const QString& id) { runTask(d.intakes->deleteForm(id)); }, "completed",
          {"removed", "completed_elsewhere"}),
      removalRoad(
          "a claim filed with its insurer, removed as a draft", "insurance_claims",
          [](FrozenDesks& d, const QString& id) {
            InsuranceClaim c;
            c.id = id;
            c.patientId = kFrozenPatient;
            c.claimDate = DateTime::utc(2025, 3, 4, 9, 0);
            c.totalAmount = 1800000;
            c.payerName = QStringLiteral("Tamin");
            c.memberId = QStringLiteral("M-1");
            runTask(d.owner.claims->saveClaim(c));
          },
          [](FrozenDesk& d, const QString& id) {
            // Filing changes the status by id alone, without a copy of the claim as it was shown.
            runTask(d.claims->updateClaimStatus(id, QStringLiteral("submitted")));
          },
          [](FrozenDesk& d, const QString& id) { runTask(d.claims->deleteClaim(id)); }, "submitted",
          {"removed", "submitted_elsewhere"}),
      FrozenRoad{
          "a plan line the dentist completed and charged, removed as planned",
          "treatment_plan_items",
          [](FrozenDesks& d, const QString& id) { makePlanWithCrown(d.owner, QStringLiteral("plan-") + id, id); },
          [](FrozenDesks& d, const QString& id) {
            // Completing a line does more than change its status: it also posts a charge to the
            // ledger. This is why the road has its own checks in place of removalRoad's.
            PlanLineCompletion c;
            c.lineId = id;
            // The fee the dentist saw when completing the line, equal to the fee makePlanWithCrown
            // gave it.
            c.shownFee = Money::fromReal(1200000);
            // The callback makes the ledger entry from the line, patient and time it is handed,
            // not from values captured here.
            c.charge = [](const TreatmentPlanItem& fresh, const QString& patient, const DateTime& at) {
              return completionCharge(at, ProcedureCatalog::builtIn(), fresh, patient, QStringLiteral("dr-1"));
            };
            runTask(d.surgery.plans->completeItem(c));
          },
          [](FrozenDesks& d, const QString& id) { runTask(d.owner.plans->deletePlanItem(id)); },
          [](FrozenDesks& d, BackendStandIn& server, const QString& id) {
            standsEverywhere(d, server, QStringLiteral("treatment_plan_items"), id, PlanCodes::completed);
            // Its charge stays on the ledger, and the plan counts the line, on every desk.
            const QString charge = QStringLiteral("tp-") + id;
            // For the line "treatment_plan_items-1" the charge is "tp-treatment_plan_items-1" and
            // the plan "plan-treatment_plan_items-1", the latter as the make step named it.
            const QString plan = QStringLiteral("plan-") + id;
            const std::optional<Json> posted = server.row(QStringLiteral("ledger_entries"), charge);
            ASSERT_TRUE(posted);
            EXPECT_EQ(posted->value("deleted", Json()), Json(false)) << posted->dump();
            const Json total = server.row(QStringLiteral("treatment_plans"), plan)->value("total_estimate", Json());
            // Compared as numbers, so the server's row may hold 1200000 or 1200000.0. A total of 0
            // would mean the owner's removal had still reached the plan although its line stayed.
            EXPECT_EQ(total, Json(1200000.0));
            for (FrozenDesk* desk : {&d.surgery, &d.owner}) {
              SCOPED_TRACE(desk == &d.owner ? "the owner's desk" : "the surgery's desk");
              EXPECT_EQ(desk->stored(QStringLiteral("ledger_entries"), charge, QStringLiteral("deleted")),
                        QStringLiteral("0"));
              // On the desks the total is compared as text, so it must read "1200000" with no
              // decimals.
              EXPECT_EQ(desk->stored(QStringLiteral("treatment_plans"), plan, QStringLiteral("total_estimate")),
                        QStringLiteral("1200000"))
                  << "the plan and the ledger agree";
            }
          },
          {"removed", "completed_elsewhere"}},
  };
}

// How far the owner's desk's clock runs from the server's, in seconds.
class FrozenRowsTwoDevicesTest : public SyncedDeviceFixture<FrozenDesk>,
                                 public ::testing::WithParamInterface<std::tuple<size_t, int>> {
 protected:
  // As a member of the fixture it is in force before the test body starts and until after it ends,
  // so both desks work in Tehran's zone throughout. The dates in this file are given in UTC.
  DeviceZone tehran_{"Asia/Tehran"};
};

// Runs one road at one clock difference. The clock must make no difference to the outcome: the
// surgery's work stands even when the owner's desk, running fast, dates its change later than it
// really was.
TEST_P(FrozenRowsTwoDevicesTest, AChangeOverARecordSignedOrCompletedElsewhereIsTakenBackAndTold) {
  const FrozenRoad road = frozenRoads().at(std::get<0>(GetParam()));
  const std::chrono::seconds clockAhead(std::get<1>(GetParam()));
  standIn_->treatPatients(owner_.memberId);
  // The surgery's desk signs in as a second member of the same clinic, with its own store. The
  // fixture's device_ plays the owner's desk.
  auto surgery = newDevice(QStringLiteral("surgery"),
                           standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                               QStringLiteral("dentist-pass-1"), QStringLiteral("dentist")),
                           UserRole::dentist);
  FrozenDesks d{*surgery, *device_};
  Patient sara;
  sara.id = kFrozenPatient;
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::utc(2025, 3, 1, 9, 0);
  runTask(device_->patients->savePatient(sara, false));
  const QString table = QString::fromLatin1(road.table);
  // The table's name makes the id, for example "consents-1", and the roads derive their other ids
  // from it.
  const QString id = table + QStringLiteral("-1");
  // The patient goes up from the owner's desk and down to the surgery's before any record is made,
  // since some roads make theirs on the surgery's desk.
  device_->sync();
  surgery->sync();
  road.make(d, id);
  // Three syncs serve both kinds of road. A record made on the owner's desk goes up with the first
  // and reaches the surgery with the second; a note made at the surgery goes up with the second
  // and reaches the owner with the third.
  device_->sync();
  surgery->sync();
  device_->sync();
  ASSERT_TRUE(device_->holds(table, id)) << "the owner's desk shows the record";
  road.meanwhile(d, id);
  // The signature is now on the server, and the owner's desk deliberately isn't synced. Its copy
  // stays a draft until after the stale change.
  surgery->sync();
  // The owner's desk, its clock apart and not yet pulled, changes its copy.
  struct ClockBack {
    // A destructor puts the clock back even when an ASSERT returns early or a step throws. Without
    // it the offset, set through a static call, could carry over into the next test.
    ~ClockBack() { SyncClock::setOffset(std::nullopt); }
  } clockBack;
  // The sign turns round: a desk 180 seconds ahead gets an offset of -180 seconds, and one 240
  // seconds slow, given as -240, gets +240.
  SyncClock::setOffset(-clockAhead);
  road.stale(d, id);
  // The owner's desk goes first, so its change meets the server's refusal. The surgery's desk
  // syncs after it and would receive the change if the server had let it in.
  device_->sync();
  surgery->sync();

  road.stands(d, *standIn_, id);
  EXPECT_EQ(device_->outboxCount(), 0) << "nothing of the refused change waits";
  const std::vector<take_backs::TakenBack> told = runTask(device_->engine->takenBackChanges());
  // Exactly one notice is wanted, also on the plan road, where a line, its plan's total and a
  // charge are involved. It must be an ASSERT because the next lines read told[0].
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].table, table);
  EXPECT_EQ(told[0].rowId, id);
  EXPECT_EQ(told[0].act, QString::fromLatin1(road.told.act));
  EXPECT_EQ(told[0].cause, QString::fromLatin1(road.told.cause));
  // The notice names the patient by full name, not by id.
  EXPECT_EQ(told[0].patient, QStringLiteral("Sara Zand"));
  EXPECT_FALSE(told[0].seen);
  EXPECT_TRUE(runTask(surgery->engine->takenBackChanges()).empty()) << "the desk whose work stands is told nothing";
}

// Joins the road's name and the clock's: index 2 with 180 gives "ConsentSignedSinceClock3MinFast".
// GoogleTest allows no spaces or minus signs in such names, so a slow clock is told by the word
// and not by its sign.
std::string frozenCaseName(const ::testing::TestParamInfo<std::tuple<size_t, int>>& info) {
  // Read by road index without a check, so it must have as many names as frozenRoads() has roads,
  // in the same order.
  static const char* const kRoads[] = {"SignedNoteDeleted",     "SignedNoteRewritten",  "ConsentSignedSince",
                                       "ClinicFormSignedSince", "IntakeCompletedSince", "ClaimFiledSince",
                                       "PlanLineCompletedSince"};
  const int ahead = std::get<1>(info.param);
  const std::string clock = ahead == 0  ? "SameClock"
                            : ahead < 0 ? "Clock" + std::to_string(-ahead / 60) + "MinSlow"
                                        : "Clock" + std::to_string(ahead / 60) + "MinFast";
  return std::string(kRoads[std::get<0>(info.param)]) + clock;
}

// Seven roads with three clocks each, 21 cases: equal, four minutes slow and three minutes fast.
// Range leaves out its end, so the indexes run from 0 to 6 and follow the list's size.
INSTANTIATE_TEST_SUITE_P(EveryRoad, FrozenRowsTwoDevicesTest,
                         ::testing::Combine(::testing::Range<size_t>(0, frozenRoads().size()),
                                            ::testing::Values(0, -240, 180)),
                         &frozenCaseName);

using FrozenNoteTwoDevicesTest = SyncedDeviceFixture<FrozenDesk>;

// Pulled, the signed note is refused on the desk at once: nothing is queued,
// nothing is told, and the note stays as signed.
TEST_F(FrozenNoteTwoDevicesTest, ASignedVisitNoteIsRefusedOnADeskThatHoldsItsSignature) {
  auto surgery = newDevice(QStringLiteral("surgery"),
                           standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                               QStringLiteral("dentist-pass-1"), QStringLiteral("dentist")),
                           UserRole::dentist);
  standIn_->treatPatients(owner_.memberId);
  Patient sara;
  sara.id = kFrozenPatient;
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::utc(2025, 3, 1, 9, 0);
  runTask(device_->patients->savePatient(sara, false));
  device_->sync();
  surgery->sync();
  // The draft, the note and the signature are all made before this desk syncs, so the owner's desk
  // first receives the note with its visit already signed.
  runTask(surgery->wrapups->createDraftIfAbsent(frozenVisitOf(QStringLiteral("vr-1"))));
  runTask(surgery->notes->saveNote(clinicalNoteOf(QStringLiteral("cn-1"), QStringLiteral("Root canal next visit."))));
  signWithItsNote(*surgery, QStringLiteral("vr-1"), QStringLiteral("cn-1"));
  surgery->sync();
  // This pull is the whole difference from the note roads above: the desk now holds the signature
  // and can refuse by itself, where before it had to let the change through and take it back.
  device_->sync();
  EXPECT_THROW(runTask(device_->notes->deleteNote(QStringLiteral("cn-1"))), VisitRecordSignedException);
  EXPECT_THROW(runTask(device_->notes->saveNote(clinicalNoteOf(QStringLiteral("cn-1"), QStringLiteral("Extraction.")))),
               VisitRecordSignedException);
  // The throws alone wouldn't prove that nothing was written first. The empty outbox and the two
  // stored columns below do.
  EXPECT_EQ(device_->outboxCount(), 0);
  EXPECT_EQ(device_->stored(QStringLiteral("clinical_notes"), QStringLiteral("cn-1"), QStringLiteral("deleted")),
            QStringLiteral("0"));
  EXPECT_EQ(device_->stored(QStringLiteral("clinical_notes"), QStringLiteral("cn-1"), QStringLiteral("plan")),
            QStringLiteral("Root canal next visit."));
}

// A line added, on the owner's desk not yet pulled, under a record the
// surgery removed: a row or a note of a removed visit record, a line of a
// removed plan. The server holds none, the line leaves the owner's desk too
// and its member is told the record was removed; the record's undo brings it
// back without the line, on every desk.
struct OrphanRoad {
  const char* name;
  // The table of the line that is added. The field after it, owner, is the table of the record
  // above that line and has nothing to do with the owner's desk.
  const char* table;
  const char* owner;
  // The test runs make, remove and undo on the surgery's desk and addLine on the owner's, so each
  // step takes a single desk.
  std::function<void(FrozenDesk&, const QString& ownerId)> make;
  std::function<void(FrozenDesk&, const QString& ownerId)> remove;
  std::function<void(FrozenDesk&, const QString& ownerId, const QString& lineId)> addLine;
  // The undo of the removal, where the record's page offers one.
  std::function<void(FrozenDesk&, const QString& ownerId)> undo;
};

// As with frozenRoads(), a case finds its road by index, and orphanCaseName must list the names in
// this order.
std::vector<OrphanRoad> orphanRoads() {
  const auto makeVisit = [](FrozenDesk& d, const QString& recordId) {
    runTask(d.wrapups->createDraftIfAbsent(frozenVisitOf(recordId)));
    // Saves the draft again with a longer narrative, so the visit that is later removed has been
    // worked on and isn't just an empty start.
    VisitRecord record = frozenVisitOf(recordId);
    record.narrative = QStringLiteral("Caries on 36; 37 to be checked.");
    runTask(d.wrapups->saveRecord(record));
  };
  // A visit is removed by saving it with its deleted mark set; the other fields stay as this desk
  // holds them. The plan road uses a delete call instead.
  const auto removeVisit = [](FrozenDesk& d, const QString& recordId) {
    std::optional<VisitRecord> record = runTask(d.wrapups->getRecord(recordId));
    if (!record) throw std::runtime_error("no visit record");
    record->deleted = true;
    runTask(d.wrapups->saveRecord(*record));
  };
  // The record brought back as its removal left it.
  const auto undoVisit = [](FrozenDesk& d, const QString& recordId) {
    runTask(d.wrapups->saveRecord(frozenVisitOf(recordId)));
  };
  return {
      {"a clinical entry under a visit record removed elsewhere", "clinical_entries", "visit_records", makeVisit,
       removeVisit,
       [](FrozenDesk& d, const QString& recordId, const QString& lineId) {
         ClinicalEntry e;
         e.id = lineId;
         e.patientId = kFrozenPatient;
         // The link that makes this a line of the removed visit. The owner's desk still shows that
         // visit, so the save itself goes through.
         e.recordId = recordId;
         e.source = EntrySource::doctorManual;
         e.kind = QStringLiteral("finding");
         e.text = QStringLiteral("Caries on 37 too.");
         e.status = QStringLiteral("confirmed");
         runTask(d.wrapups->saveEntries({e}));
       },
       undoVisit},
      {"a visit note under a visit record removed elsewhere", "visit_notes", "visit_records", makeVisit, removeVisit,
       [](FrozenDesk& d, const QString& recordId, const QString& lineId) {
         VisitNote n;
         n.id = lineId;
         n.patientId = kFrozenPatient;
         n.recordId = recordId;
         n.kind = VisitNoteKind::narrative;
         n.body = QStringLiteral("Tramadol 50 mg given for pain.");
         n.writtenAt = n.createdAt = DateTime::utc(2025, 3, 4, 9, 30);
         runTask(d.visitNotes->saveNote(n));
       },
       undoVisit},
      {"a line added to a plan removed elsewhere", "treatment_plan_items", "treatment_plans",
       [](FrozenDesk& d, const QString& planId) { makePlanWithCrown(d, planId, planId + QStringLiteral("-crown")); },
       [](FrozenDesk& d, const QString& planId) { runTask(d.plans->deletePlan(planId)); },
       [](FrozenDesk& d, const QString& planId, const QString& lineId) {
         // Saved alone with savePlanItem, not together with its plan, as when a line is added to a
         // plan already on the page. On the owner's desk that plan still stands.
         TreatmentPlanItem filling;
         filling.id = lineId;
         filling.planId = planId;
         filling.toothNumber = 36;
         filling.procedureCode = QStringLiteral("D2391");
         filling.description = QStringLiteral("Composite filling");
         filling.fee = Money::fromReal(450000);
         filling.status = PlanCodes::planned;
         runTask(d.plans->savePlanItem(filling));
       },
       nullptr},
  };
}

class OrphanLinesTwoDevicesTest : public SyncedDeviceFixture<FrozenDesk>,
                                  public ::testing::WithParamInterface<std::tuple<size_t, int>> {
 protected:
  DeviceZone tehran_{"Asia/Tehran"};
};

// The line's desk doesn't know of the removal, so the line is saved there and refused only at the
// sync. The second half, for roads with an undo, checks that bringing the record back doesn't
// revive the line from either desk.
TEST_P(OrphanLinesTwoDevicesTest, ALineUnderARecordRemovedElsewhereLeavesIsToldAndNeverComesBackWithIt) {
  const OrphanRoad road = orphanRoads().at(std::get<0>(GetParam()));
  const std::chrono::seconds clockAhead(std::get<1>(GetParam()));
  standIn_->treatPatients(owner_.memberId);
  auto surgery = newDevice(QStringLiteral("surgery"),
                           standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                               QStringLiteral("dentist-pass-1"), QStringLiteral("dentist")),
                           UserRole::dentist);
  Patient sara;
  sara.id = kFrozenPatient;
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::utc(2025, 3, 1, 9, 0);
  runTask(device_->patients->savePatient(sara, false));
  device_->sync();
  surgery->sync();
  const QString ownerTable = QString::fromLatin1(road.owner);
  const QString table = QString::fromLatin1(road.table);
  // For the first road these give "visit_records-1" for the record and "clinical_entries-late" for
  // the line.
  const QString ownerId = ownerTable + QStringLiteral("-1");
  const QString lineId = table + QStringLiteral("-late");
  // The record is always made at the surgery here, so one sync of each desk is enough to have it
  // on both.
  road.make(*surgery, ownerId);
  surgery->sync();
  device_->sync();
  ASSERT_TRUE(device_->holds(ownerTable, ownerId));
  road.remove(*surgery, ownerId);
  // The removal must be on the server before the line is sent, and the owner's desk must not sync
  // in between, or it would learn of the removal before adding its line.
  surgery->sync();
  struct ClockBack {
    ~ClockBack() { SyncClock::setOffset(std::nullopt); }
  } clockBack;
  SyncClock::setOffset(-clockAhead);
  road.addLine(*device_, ownerId, lineId);
  device_->sync();
  surgery->sync();

  // Asks for no row at all, not for one marked deleted: the refused line must leave no trace on
  // the server.
  EXPECT_FALSE(standIn_->row(table, lineId)) << "nothing lands under the removed record";
  EXPECT_EQ(standIn_->row(ownerTable, ownerId)->value("deleted", Json()), Json(true));
  EXPECT_EQ(device_->outboxCount(), 0) << "nothing waits toward a line that can stand nowhere";
  // On the desk only live rows are counted, so the line may be gone altogether or be kept with its
  // deleted mark; in both cases no list shows it.
  EXPECT_EQ(
      device_->count(QStringLiteral("SELECT count(*) FROM ") + table + QStringLiteral(" WHERE id = ? AND deleted = 0"),
                     {lineId}),
      0);
  const std::vector<take_backs::TakenBack> told = runTask(device_->engine->takenBackChanges());
  // Searches for the line's notice where the other test reads the first one, because more than one
  // may be told here. The loop further down then requires the same cause of them all.
  const auto line = std::find_if(told.begin(), told.end(),
                                 [&](const take_backs::TakenBack& t) { return t.table == table && t.rowId == lineId; });
  ASSERT_NE(line, told.end()) << "its member is told";
  EXPECT_EQ(line->act, QStringLiteral("added"));
  EXPECT_EQ(line->cause, QStringLiteral("removed_elsewhere"));
  EXPECT_EQ(line->patient, QStringLiteral("Sara Zand"));
  for (const take_backs::TakenBack& t : told)
    EXPECT_EQ(t.cause, QStringLiteral("removed_elsewhere")) << t.table.toStdString();

  // An empty std::function counts as false, so the plan road ends here and the two visit roads go
  // on.
  if (!road.undo) return;
  road.undo(*surgery, ownerId);
  surgery->sync();
  // The owner's desk syncs with the record live again on the server. Had it kept the line waiting,
  // this is where the line could go up and be accepted, so the checks come after it.
  device_->sync();
  EXPECT_EQ(standIn_->row(ownerTable, ownerId)->value("deleted", Json()), Json(false)) << "the record is back";
  EXPECT_FALSE(standIn_->row(table, lineId)) << "without the line added while it was removed";
  for (FrozenDesk* desk : {surgery.get(), device_.get()}) {
    SCOPED_TRACE(desk == device_.get() ? "the owner's desk" : "the surgery's desk");
    EXPECT_EQ(desk->stored(ownerTable, ownerId, QStringLiteral("deleted")), QStringLiteral("0"));
    // Asked of both desks: the owner's must not bring its own line back along with the visit, and
    // the surgery's must not have received it.
    EXPECT_EQ(
        desk->count(QStringLiteral("SELECT count(*) FROM ") + table + QStringLiteral(" WHERE id = ? AND deleted = 0"),
                    {lineId}),
        0);
  }
}

std::string orphanCaseName(const ::testing::TestParamInfo<std::tuple<size_t, int>>& info) {
  // One name for each road of orphanRoads(), in its order. Index 1 with -240 gives
  // "VisitNoteClock4MinSlow".
  static const char* const kRoads[] = {"ClinicalEntry", "VisitNote", "PlanLine"};
  const int ahead = std::get<1>(info.param);
  const std::string clock = ahead == 0  ? "SameClock"
                            : ahead < 0 ? "Clock" + std::to_string(-ahead / 60) + "MinSlow"
                                        : "Clock" + std::to_string(ahead / 60) + "MinFast";
  return std::string(kRoads[std::get<0>(info.param)]) + clock;
}

// Three roads with the same three clocks, nine cases.
INSTANTIATE_TEST_SUITE_P(EveryRoad, OrphanLinesTwoDevicesTest,
                         ::testing::Combine(::testing::Range<size_t>(0, orphanRoads().size()),
                                            ::testing::Values(0, -240, 180)),
                         &orphanCaseName);

}  // namespace
}  // namespace qiv::test
