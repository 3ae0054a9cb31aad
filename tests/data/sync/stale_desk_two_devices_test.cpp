// Two desks of a clinic over the local backend, each with its own encrypted
// store; one of them writes from a copy a few seconds old (before its next
// pull) or offline. Each road ends with what the server and both desks hold:
// no change lands over a value another desk wrote that the writing desk never
// saw, a change refused on one column takes the columns it came with along,
// and the desk that wrote it is told (a value waiting for its member's
// choice, or the refusal of its save).

#include "core/errors/app_error_kind.h"
#include "core/utils/sync_date.h"
#include "data/appointments/appointment_rows.h"
#include "data/appointments/offline_appointment_repository.h"
#include "data/forms/offline_intake_form_repository.h"
#include "data/insurance/offline_claim_repository.h"
#include "data/insurance/offline_patient_coverage_repository.h"
#include "data/insurance/offline_payer_contract_repository.h"
#include "data/lab_cases/offline_lab_case_repository.h"
#include "data/ledger/offline_ledger_repository.h"
#include "data/local/connection.h"
#include "data/local/tables/appointments_table.h"
#include "data/patients/offline_patient_status_store.h"
#include "data/perio/offline_perio_exam_repository.h"
#include "data/prescriptions/offline_prescription_repository.h"
#include "data/reminders/offline_reminder_repository.h"
#include "data/stock/offline_inventory_repository.h"
#include "data/sync/both_changed.h"
#include "data/team/offline_provider_repository.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"
#include "uikit/feedback/fresh_values.h"

#include <string>

namespace qiv::test {
namespace {

// A device with a repository for each kind of record the roads write, all built over the store,
// engine and session it inherits. A write through any of them stays in this desk's store until
// sync() is called, and that gap is what lets a road make one desk stale.
class Desk : public PatientDevice {
 public:
  Desk(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : PatientDevice(storePath, standIn, member, role) {
    // The owner of these tests treats patients too: a prescription is hers to write.
    session.capabilities.insert(QStringLiteral("clinicalChartWrite"), true);
    // The capability goes in before the revision is bumped and before the first repository is
    // built, so none of them starts over a session that lacks it.
    session.bumpRevision();
    appointments = std::make_unique<OfflineAppointmentRepository>(*db, *engine, session, *permissions, listeners);
    statuses = std::make_unique<OfflinePatientStatusStore>(*db, *engine, session, *permissions);
    reminders = std::make_unique<OfflineReminderRepository>(*db, *engine, session, *permissions, nullptr);
    coverages = std::make_unique<OfflinePatientCoverageRepository>(*db, *engine, session, *permissions);
    contracts = std::make_unique<OfflinePayerContractRepository>(*db, *engine, session, *permissions);
    providers = std::make_unique<OfflineProviderRepository>(*db, session, *engine, permissions.get());
    ledger = std::make_unique<OfflineLedgerRepository>(*db, *engine, session, *permissions);
    // The claims repository is handed a raw pointer to the ledger repository, so the ledger has to
    // be built first and released later. The destructor keeps that order.
    claims = std::make_unique<OfflineClaimRepository>(*db, *engine, session, *permissions, ledger.get());
    intake = std::make_unique<OfflineIntakeFormRepository>(*db, *engine, session, *permissions);
    prescriptions = std::make_unique<OfflinePrescriptionRepository>(*db, *engine, session);
    perio = std::make_unique<OfflinePerioExamRepository>(*db, *engine, session, *permissions);
    stock = std::make_unique<OfflineInventoryRepository>(*db, *engine, session);
    labCases = std::make_unique<OfflineLabCaseRepository>(*db, *engine, session, *permissions);
  }
  ~Desk() override {
    // stop() comes first, while every repository is still alive. They are then released in the
    // reverse order of their making. All of it happens before the base class is torn down, since
    // they were built on references to its store, engine and session. A repository added to the
    // constructor needs its reset in the mirrored place here.
    stop();
    labCases.reset();
    stock.reset();
    perio.reset();
    prescriptions.reset();
    intake.reset();
    claims.reset();
    ledger.reset();
    providers.reset();
    contracts.reset();
    coverages.reset();
    reminders.reset();
    statuses.reset();
    appointments.reset();
  }

  // Reads the visit from this desk's own store, not from the server, so it shows what a page on
  // this desk would show, stale or not. The id must already be in that store, because the result
  // is dereferenced straight away.
  Appointment visit(const QString& id) {
    return appointmentFromRow(
        *run([id](Connection& c) { return c.selectOne<AppointmentsTable>(QStringLiteral("WHERE id = ?"), {id}); }));
  }
  // Lists the waiting values of the whole desk, those left by earlier roads included. A caller
  // that asks about one row has to filter by rowId.
  std::vector<both_changed::WaitingValue> waiting() { return runTask(engine->bothChangedValues()); }
  // The member keeps her own value of `column` of the row `rowId`.
  void keepMine(const QString& rowId, const QString& column) {
    // Matches on row and column together, since one refused change can leave several columns of a
    // row waiting. It passes on the first match and stops: the tests expect that one choice to
    // settle the columns that came with it.
    for (const both_changed::WaitingValue& v : waiting())
      if (v.rowId == rowId && v.column == column) {
        runTask(engine->keepBothChanged(v.id, true));
        return;
      }
    // A non-fatal failure: the test is marked failed but goes on, so the checks after it still
    // report what the server holds.
    ADD_FAILURE() << "nothing waits of " << column.toStdString();
  }

  // Passed to the appointment repository by the constructor. It is declared ahead of the
  // repositories, so it outlives them when the members are destroyed.
  AppointmentChangeListeners listeners;
  std::unique_ptr<OfflineAppointmentRepository> appointments;
  std::unique_ptr<OfflinePatientStatusStore> statuses;
  std::unique_ptr<OfflineReminderRepository> reminders;
  std::unique_ptr<OfflinePatientCoverageRepository> coverages;
  std::unique_ptr<OfflinePayerContractRepository> contracts;
  std::unique_ptr<OfflineProviderRepository> providers;
  std::unique_ptr<OfflineLedgerRepository> ledger;
  std::unique_ptr<OfflineClaimRepository> claims;
  std::unique_ptr<OfflineIntakeFormRepository> intake;
  std::unique_ptr<OfflinePrescriptionRepository> prescriptions;
  std::unique_ptr<OfflinePerioExamRepository> perio;
  std::unique_ptr<OfflineInventoryRepository> stock;
  std::unique_ptr<OfflineLabCaseRepository> labCases;
};

using StaleDeskTwoDevicesTest = SyncedDeviceFixture<Desk>;

// Picks one record out of a list a repository returned and hands back a copy. The roads keep that
// copy as what an editor or page had open, and later syncs do not touch it. A missing id throws,
// which fails the test instead of letting a road run on with an empty record.
template <typename Record>
Record shownRecord(const QList<Record>& all, const QString& id) {
  for (const Record& r : all)
    if (r.id == id) return r;
  throw std::runtime_error("no such record");
}

// One road: `play` drives desk 1 (the stale one) and desk 2 through the app's
// own calls, syncing where the road says; `stands` is what the server holds
// of the row afterwards (wire column and value; a null string: any instant);
// `told`: the columns desk 1 is asked about.
struct Road {
  std::string name;
  const char* table;
  // The id comes by reference because a road may replace it. Whatever it holds when play returns
  // is the row that the checks look up.
  std::function<void(Desk& d1, Desk& d2, QString& id)> play;
  // Json() as an expected value is met by a column that is null and by one that is absent, because
  // the check reads the row with Json() as its default. Columns left out of the list are not
  // checked.
  std::vector<std::pair<const char*, Json>> stands;
  QStringList told;
  // After desk 1's member keeps her own values: what the server holds then.
  std::vector<std::pair<const char*, Json>> afterKeepingMine = {};
};

// A marker and not a value the server could hold: a road cannot know the exact moment of a
// check-in or a sending. When the checks meet it, they ask for a non-empty string in that column
// instead of comparing.
const Json kAnyInstant = Json("any instant");

// All roads run one after another on the same two desks and the same server, and most of them
// share the patient p-1. This works because each road has a row id of its own, and because after
// each road both outboxes must be empty and desk 2 must have nothing waiting. Values may stay
// waiting on desk 1, so the checks there look at one row.
TEST_F(StaleDeskTwoDevicesTest, NothingLandsOverWhatTheStaleDeskNeverSawAndItIsTold) {
  standIn_->treatPatients(owner_.memberId);
  auto d2 = newDevice(QStringLiteral("front-desk"), owner_);
  Patient sara;
  sara.id = QStringLiteral("p-1");
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::now().truncatedToSeconds();
  // She is saved on desk 1 alone and reaches desk 2 through the syncs of the first road. The
  // ledger road opens with a write about her on desk 2 without syncing first, so it belongs after
  // a road that has brought her there.
  runTask(device_->patients->savePatient(sara, false));
  const DateTime tomorrow = DateTime::now().add(std::chrono::hours(24)).truncatedToSeconds();
  // Counts the visits made so far, so that no two of them overlap in the one chair. The first
  // starts at tomorrow plus one hour and ends at plus one and a half, the second starts at plus
  // two. It sits behind a shared pointer because makeVisit captures by copy and is not mutable,
  // yet has to move the count on.
  auto slot = std::make_shared<int>(0);
  const auto makeVisit = [tomorrow, slot](Desk& d, const QString& id, const QString& patient = QStringLiteral("p-1")) {
    Appointment visit;
    visit.id = id;
    visit.patientId = patient;
    visit.startTime = tomorrow.add(std::chrono::hours(++*slot));
    visit.endTime = visit.startTime.add(std::chrono::minutes(30));
    visit.operatoryId = QStringLiteral("Chair 1");
    visit.typeCode = QStringLiteral("checkup");
    visit.notes = QStringLiteral("Bring the x-rays");
    visit.createdAt = DateTime::now().truncatedToSeconds();
    runTask(d.appointments->saveAppointment(visit));
  };
  // Names "scheduled" as the status the desk believes in, so the write is taken when this desk's
  // own copy still says so, even if the server has moved on. The outcome speaks for the local
  // store; what the server makes of the change shows at the next sync.
  const auto checkIn = [](Desk& d, const QString& id) {
    const VisitStatusWritten w = runTask(
        d.appointments->setVisitStatusFrom({id, QStringLiteral("scheduled"), QStringLiteral("arrived"), std::nullopt}));
    EXPECT_EQ(w.outcome, GuardedWrite::written);
  };
  const QString cancelNote = QStringLiteral("Cancelled at the patient's request");

  std::vector<Road> roads = {
      {"the undo of an archive's cancellation over a check-in another desk kept with Keep mine",
       "appointments",
       [&](Desk& d1, Desk& d2, QString& id) {
         // Most roads open this way: desk 1 saves and syncs, then desk 2 syncs. The order matters,
         // since the second sync is what gives desk 2 the row. From there both desks start from
         // the same values.
         makeVisit(d1, id);
         d1.sync();
         d2.sync();
         StatusChangeRequest archive{QStringLiteral("p-1"),
                                     QStringLiteral("archived"),
                                     {{id, "scheduled"}},
                                     {},
                                     std::nullopt,
                                     std::nullopt,
                                     cancelNote,
                                     std::nullopt};
         // The outcome is kept because its record is what the undo below works from.
         const StatusChangeOutcome outcome = runTask(d1.statuses->changeStatus(archive));
         d1.sync();
         // Desk 2 checks her in from its copy before its pull, and keeps its check-in.
         checkIn(d2, id);
         // This sync has to come before keepMine: the check-in meets the cancellation on the
         // server here, and only then is there a value waiting to be kept. The sync after keepMine
         // sends the kept value, so the server ends at "arrived" while desk 1 still holds
         // "cancelled".
         d2.sync();
         d2.keepMine(id, QStringLiteral("visit_status"));
         d2.sync();
         EXPECT_TRUE(d2.waiting().empty());
         // Desk 1, not having pulled the check-in, undoes the archive.
         runTask(d1.statuses->undoStatusChange(outcome.record));
         // The undo was made over the cancellation that desk 1 still held, so it goes through
         // locally and meets "arrived" on the server only at this sync. The check-in stands, and
         // desk 1 is asked about both columns the undo wanted to write.
         d1.sync();
       },
       {{"visit_status", Json("arrived")}, {"arrived_at", kAnyInstant}},
       {QStringLiteral("visit_status"), QStringLiteral("arrived_at")}},
      {"a cancellation on one desk and a check-in on the other, both offline",
       "appointments",
       [&](Desk& d1, Desk& d2, QString& id) {
         makeVisit(d1, id);
         d1.sync();
         d2.sync();
         checkIn(d2, id);
         runTask(d1.appointments->setVisitStatusFrom(
             {id, QStringLiteral("scheduled"), QStringLiteral("cancelled"), cancelNote}));
         // The order of the two syncs decides who is asked. Desk 2 sends first, so its check-in
         // lands, and the cancellation that follows is the stale one. Its note is held back as
         // well, although nobody else touched the notes: they stay at "Bring the x-rays" until the
         // member keeps her cancellation, and then gain the cancel note on a line of its own.
         d2.sync();
         d1.sync();
       },
       {{"visit_status", Json("arrived")}, {"arrived_at", kAnyInstant}, {"notes", Json("Bring the x-rays")}},
       {QStringLiteral("visit_status"), QStringLiteral("arrived_at"), QStringLiteral("notes")},
       {{"visit_status", Json("cancelled")},
        {"arrived_at", Json()},
        {"notes", Json("Bring the x-rays\nCancelled at the patient's request")}}},
      {"a visit booked on another desk while the archive question is open",
       "appointments",
       [&](Desk& d1, Desk& d2, QString& id) {
         Patient reza;
         reza.id = QStringLiteral("p-2");
         reza.firstName = QStringLiteral("Reza");
         reza.lastName = QStringLiteral("Navabi");
         reza.createdAt = DateTime::now().truncatedToSeconds();
         runTask(d1.patients->savePatient(reza, false));
         // This second visit is the one the archive question lists. The road's own id is kept for
         // the visit booked later, because that is the row the final checks look at.
         const QString shown = id + QStringLiteral("-shown");
         makeVisit(d1, shown, reza.id);
         d1.sync();
         d2.sync();
         // The question lists the one upcoming visit; meanwhile desk 2 books another, and desk 1 pulls it.
         const QStringList listed{shown};
         makeVisit(d2, id, reza.id);
         d2.sync();
         d1.sync();
         StatusChangeRequest archive{
             reza.id, QStringLiteral("archived"), {{shown, "scheduled"}}, {}, std::nullopt, std::nullopt, cancelNote,
             listed};
         // The last field of the request carries the list the member was shown. Desk 1 now holds
         // two upcoming visits, road-3-shown and road-3, and the list names the first. So that one
         // is cancelled, and road-3 is left scheduled and comes back in bookedSince, for the
         // member to learn of it.
         const StatusChangeOutcome outcome = runTask(d1.statuses->changeStatus(archive));
         QStringList told;
         for (const Appointment& a : outcome.bookedSince) told.append(a.id);
         EXPECT_EQ(told, QStringList{id});
         d1.sync();
         // The checks after the road cover the visit named by id alone, so the cancelled one is
         // checked here.
         EXPECT_EQ(standIn_->row(QStringLiteral("appointments"), shown)->value("visit_status", Json()),
                   Json("cancelled"));
       },
       {{"visit_status", Json("scheduled")}},
       {}},
      {"a check-in taken back on the desk that made it",
       "appointments",
       [&](Desk& d1, Desk& d2, QString& id) {
         makeVisit(d1, id);
         d1.sync();
         d2.sync();
         const VisitStatusWritten w = runTask(d1.appointments->setVisitStatusFrom(
             {id, QStringLiteral("scheduled"), QStringLiteral("arrived"), std::nullopt}));
         // A fatal assertion inside a lambda leaves the lambda and not the test. The loop that
         // plays the roads asks HasFatalFailure() for this reason and stops there.
         ASSERT_TRUE(w.before && w.after);
         d1.sync();
         // The undo gets the visit as it was before and after the check-in, and goes through
         // because this desk still holds it as the check-in left it. Having synced its own write
         // in between does not count as a change from elsewhere. The arrival time goes back to
         // null along with the status.
         EXPECT_EQ(runTask(d1.appointments->undoVisitStatus(*w.before, *w.after)).outcome, GuardedWrite::written);
         d1.sync();
       },
       {{"visit_status", Json("scheduled")}, {"arrived_at", Json()}},
       {}},
      {"a reminder's addition undone after another desk marked it done",
       "reminders",
       [&](Desk& d1, Desk& d2, QString& id) {
         Reminder r;
         r.id = id;
         r.patientId = QStringLiteral("p-1");
         r.title = QStringLiteral("Call about the crown");
         r.dueDate = tomorrow;
         runTask(d1.reminders->saveReminder(r));
         // Read back before any sync, so this copy is the reminder exactly as the addition wrote
         // it, still pending. deleteAdded takes it as the state the undo expects to find.
         const Reminder added = shownRecord(runTask(d1.reminders->getRemindersForPatient(QStringLiteral("p-1"))), id);
         d1.sync();
         d2.sync();
         runTask(d2.reminders->updateStatusFrom(id, QStringLiteral("pending"), QStringLiteral("done")));
         d2.sync();
         // The notice's Undo on desk 1, before its pull: made over what the
         // addition wrote, refused; the reminder as the server holds it is
         // taken back, and the member is asked about its status.
         runTask(d1.reminders->deleteAdded(added));
         d1.sync();
         const Reminder now = shownRecord(runTask(d1.reminders->getRemindersForPatient(QStringLiteral("p-1"))), id);
         EXPECT_EQ(now.status, QStringLiteral("done"));
         // Pulled since, the same Undo is refused at once.
         EXPECT_THROW(runTask(d1.reminders->deleteAdded(added)), ChangedElsewhereRefused);
       },
       {{"status", Json("done")}, {"deleted", Json(false)}},
       {QStringLiteral("status")}},
      {"a reminder's text message sent, then the reminder moved",
       "reminders",
       [&](Desk& d1, Desk&, QString& id) {
         Patient mina;
         mina.id = QStringLiteral("p-3");
         mina.firstName = QStringLiteral("Mina");
         mina.lastName = QStringLiteral("Sadeghi");
         mina.phoneNumber = QStringLiteral("+98 912 765 4321");
         mina.createdAt = DateTime::now().truncatedToSeconds();
         runTask(d1.patients->savePatient(mina, false));
         Reminder r;
         r.id = id;
         r.patientId = mina.id;
         r.title = QStringLiteral("Your check-up");
         r.channel = QStringLiteral("sms");
         // Two hours past, so that moving it an hour later further down still leaves it an hour
         // past and due to be sent.
         r.dueDate = DateTime::now().add(std::chrono::hours(-2)).truncatedToSeconds();
         runTask(d1.reminders->saveReminder(r));
         d1.sync();
         EXPECT_EQ(standIn_->sendDueReminderCopies(), 1);
         d1.sync();
         // Moved to another time, still due: its copy goes out again, once.
         r = shownRecord(runTask(d1.reminders->getRemindersForPatient(mina.id)), id);
         // The sending of a text message is stamped in emailSentAt too. The stamp is made on the
         // server, so desk 1 has it only because it synced after the sending.
         ASSERT_TRUE(r.emailSentAt);
         r.dueDate = r.dueDate.add(std::chrono::hours(1));
         // The record saved here still carries the old stamp. The count of 1 below shows that the
         // new due date alone makes the copy go out again, and the 0 after it that the second
         // sending was stamped in its turn.
         runTask(d1.reminders->saveReminder(r));
         d1.sync();
         EXPECT_EQ(standIn_->sendDueReminderCopies(), 1);
         EXPECT_EQ(standIn_->sendDueReminderCopies(), 0);
       },
       {{"email_sent_at", kAnyInstant}},
       {}},
      {"a coverage removed on one desk, ended and its end undone on the other",
       "patient_coverages",
       [&](Desk& d1, Desk& d2, QString& id) {
         PatientCoverage c;
         c.id = id;
         c.patientId = QStringLiteral("p-1");
         c.payerId = QStringLiteral("tamin");
         c.payerNameEn = QStringLiteral("Social Security");
         c.memberId = QStringLiteral("M-100");
         runTask(d1.coverages->upsert(c));
         d1.sync();
         d2.sync();
         runTask(d2.coverages->softDelete(id));
         d2.sync();
         // The page's end and its notice's Undo, an edit of the coverage as the end left it.
         const PatientCoverage shown = shownRecord(runTask(d1.coverages->getForPatient(QStringLiteral("p-1"))), id);
         PatientCoverage ended = shown;
         ended.active = false;
         runTask(d1.coverages->upsertEdit(ended, shown));
         // The sync between the end and its undo brings the removal to desk 1. The undo is then
         // refused at the call itself, leaves no question behind, and the coverage stays removed.
         d1.sync();
         PatientCoverage back = ended;
         back.active = true;
         EXPECT_THROW(runTask(d1.coverages->upsertEdit(back, ended)), ChangedElsewhereRefused);
         d1.sync();
       },
       {{"deleted", Json(true)}},
       {}},
      {"a provider's editor held open while another desk removed the provider",
       "providers",
       [&](Desk& d1, Desk& d2, QString& id) {
         runTask(
             d1.providers->saveProvider(Provider{id, QStringLiteral("Dr Karimi"), QStringLiteral("DDS"), {}, true}));
         d1.sync();
         d2.sync();
         // The editor's copy is taken before desk 2 removes the row and is not read again. The
         // edit passes it beside the changed record, so the save can tell what the member changed
         // and what she changed it from.
         const Provider opened = shownRecord(runTask(d1.providers->getProviders()), id);
         runTask(d2.providers->deleteProvider(id));
         d2.sync();
         d1.sync();
         Provider edited = opened;
         edited.title = QStringLiteral("Orthodontist");
         EXPECT_THROW(runTask(d1.providers->saveProviderEdit(edited, opened)), ChangedElsewhereRefused);
         // A sync after a refused save shows that the refusal was complete: had the edit been
         // queued before the throw, it would go out now. The title still being "DDS" on the server
         // confirms that none of it was sent.
         d1.sync();
       },
       {{"deleted", Json(true)}, {"title", Json("DDS")}},
       {}},
      {"an insurer contract's editor held open while another desk removed the contract",
       "payer_contracts",
       [&](Desk& d1, Desk& d2, QString& id) {
         PayerContract contract;
         contract.id = id;
         contract.payerId = QStringLiteral("dana");
         contract.payerNameEn = QStringLiteral("Dana Insurance");
         contract.patientSharePercent = 30;
         runTask(d1.contracts->upsert(contract));
         d1.sync();
         d2.sync();
         const PayerContract opened = shownRecord(runTask(d1.contracts->getAll()), id);
         runTask(d2.contracts->softDelete(id));
         d2.sync();
         d1.sync();
         PayerContract edited = opened;
         edited.patientSharePercent = 20;
         EXPECT_THROW(runTask(d1.contracts->upsertEdit(edited, opened)), ChangedElsewhereRefused);
         d1.sync();
       },
       {{"deleted", Json(true)}},
       {}},
      {"a void of a ledger entry copied before its procedure code reached the desk",
       "ledger_entries",
       [&](Desk& d1, Desk& d2, QString& id) {
         LedgerEntry e;
         e.id = id;
         e.patientId = QStringLiteral("p-1");
         e.type = QStringLiteral("Charge");
         e.amount = Money::fromReal(250000);
         e.date = DateTime::now().truncatedToSeconds();
         e.description = QStringLiteral("Filling");
         e.procedureCode = QStringLiteral("D2391");
         runTask(d2.ledger->addLedgerEntry(e));
         d2.sync();
         d1.sync();
         // Desk 1's copy as a store of an earlier release holds it, without the code.
         d1.exec(QStringLiteral("UPDATE ledger_entries SET procedure_code = NULL WHERE id = ?"), {id});
         // The void has to reach the server without the rest of the desk's copy. The code is
         // expected to stay D2391, so the empty value held here neither overwrites it nor counts
         // as a clash that blocks the void.
         runTask(d1.ledger->deleteLedgerEntry(id));
         d1.sync();
       },
       {{"deleted", Json(true)}, {"procedure_code", Json("D2391")}},
       {}},
      {"a draft claim's editor held open while another desk removed the claim",
       "insurance_claims",
       [&](Desk& d1, Desk& d2, QString& id) {
         InsuranceClaim claim;
         claim.id = id;
         claim.patientId = QStringLiteral("p-1");
         claim.claimDate = DateTime::now().truncatedToSeconds();
         claim.totalAmount = 2500000;
         claim.payerName = QStringLiteral("Tamin");
         runTask(d1.claims->saveClaim(claim));
         d1.sync();
         d2.sync();
         const InsuranceClaim opened = shownRecord(runTask(d1.claims->getClaimsForPatient(QStringLiteral("p-1"))), id);
         runTask(d2.claims->deleteClaim(id));
         d2.sync();
         d1.sync();
         InsuranceClaim edited = opened;
         // The claim had no referral number before, so a null in that column at the end proves
         // that nothing of this edit reached the server.
         edited.referralNumber = QStringLiteral("R-77");
         EXPECT_THROW(runTask(d1.claims->saveClaimEdit(edited, opened)), ChangedElsewhereRefused);
         d1.sync();
       },
       {{"deleted", Json(true)}, {"referral_number", Json()}},
       {}},
      {"a prescription draft's editor held open while another desk removed the draft",
       "prescriptions",
       [&](Desk& d1, Desk& d2, QString& id) {
         Prescription rx;
         rx.id = id;
         rx.patientId = QStringLiteral("p-1");
         rx.date = DateTime::now().truncatedToSeconds();
         rx.medicationsJson = QStringLiteral(R"([{"name":"Amoxicillin 500 mg","dose":"1 capsule"}])");
         rx.doctorName = QStringLiteral("Dr Owner");
         rx.status = QStringLiteral("draft");
         runTask(d1.prescriptions->savePrescription(rx));
         d1.sync();
         d2.sync();
         const std::optional<Prescription> opened = runTask(d1.prescriptions->getPrescriptionById(id));
         ASSERT_TRUE(opened);
         runTask(d2.prescriptions->deletePrescription(id));
         d2.sync();
         d1.sync();
         Prescription edited = *opened;
         edited.notes = QStringLiteral("After meals");
         EXPECT_THROW(runTask(d1.prescriptions->savePrescriptionEdit(edited, *opened)), ChangedElsewhereRefused);
         d1.sync();
       },
       {{"deleted", Json(true)}, {"notes", Json()}},
       {}},
      {"an intake form's editor held open while another desk removed the form",
       "intake_forms",
       [&](Desk& d1, Desk& d2, QString& id) {
         IntakeForm form;
         form.id = id;
         form.patientId = QStringLiteral("p-1");
         form.chiefComplaint = QStringLiteral("Pain on 36");
         form.createdAt = DateTime::now().truncatedToSeconds();
         runTask(d1.intake->saveForm(form));
         d1.sync();
         d2.sync();
         const std::optional<IntakeForm> opened = runTask(d1.intake->getFormById(id));
         ASSERT_TRUE(opened);
         runTask(d2.intake->deleteForm(id));
         d2.sync();
         d1.sync();
         IntakeForm edited = *opened;
         edited.allergies = QStringLiteral("Penicillin");
         EXPECT_THROW(runTask(d1.intake->saveIntakeEdit(edited, *opened)), ChangedElsewhereRefused);
         d1.sync();
       },
       {{"deleted", Json(true)}},
       {}},
  };

  // An editor held open while another desk removed its row, on a desk that
  // pulled the removal before the save (refused at once) or not yet (refused
  // on the server, and asked about).
  const auto heldOverRemoved = [&](const char* name, const char* table,
                                   std::vector<std::pair<const char*, Json>> stands, auto open, auto save) {
    // Adds two roads for each call, which differ in one sync. The two callables and the flag are
    // captured by copy, because the roads are played long after this helper has returned. For the
    // flag to mean what the name says, `open` must end with desk 2's removal sent and desk 1 not
    // synced since.
    for (const bool pulled : {true, false})
      roads.push_back({std::string(name) + (pulled ? ", the removal pulled" : ", the removal not pulled yet"), table,
                       [open, save, pulled](Desk& d1, Desk& d2, QString& id) {
                         auto opened = open(d1, d2, id);
                         if (pulled) d1.sync();
                         // `save` is told which case it is in because the two end differently.
                         // With the removal pulled, the desk itself turns the save down; without
                         // it, the save is taken here and the sync that follows carries it to the
                         // server, which leaves a question about "deleted".
                         save(d1, opened, pulled);
                         d1.sync();
                       },
                       stands, pulled ? QStringList() : QStringList{QStringLiteral("deleted")}});
  };
  heldOverRemoved(
      "a perio tooth's editor held open while another desk removed the tooth's figures", "perio_measurements",
      {{"deleted", Json(true)}},
      [](Desk& d1, Desk& d2, QString& id) {
        // The exam gets an id derived from the road's, so the two runs of this road do not share
        // one. It is saved ahead of the tooth that refers to it and is not removed, so that the
        // tooth's own figures are the only thing gone.
        const PerioExam exam{id + QStringLiteral("-exam"), QStringLiteral("p-1"), DateTime::now().truncatedToSeconds(),
                             std::nullopt, std::nullopt};
        runTask(d1.perio->saveExam(exam));
        PerioMeasurement tooth;
        tooth.id = id;
        tooth.examId = exam.id;
        tooth.toothNumber = 16;
        tooth.probingDepths = {3, 2, 3, 3, 2, 3};
        tooth.bleeding = {false, false, false, false, false, false};
        tooth.suppuration = {false, false, false, false, false, false};
        runTask(d1.perio->saveMeasurement(tooth));
        d1.sync();
        d2.sync();
        const PerioMeasurement opened = shownRecord(runTask(d1.perio->getMeasurementsForExam(exam.id)), id);
        runTask(d2.perio->deleteMeasurement(id));
        d2.sync();
        return opened;
      },
      [](Desk& d1, const PerioMeasurement& opened, bool pulled) {
        PerioMeasurement edited = opened;
        edited.probingDepths[0] = 5;
        // Both outcomes are checked by hand because the perio repository refuses with a type of
        // its own that carries a reason. With the removal pulled, a save that returns is a
        // failure; without it, a throw is one. Even the expected throw must give changedElsewhere
        // as its reason.
        try {
          runTask(d1.perio->saveMeasurementEdit(edited, opened));
          if (pulled) ADD_FAILURE() << "the save went over the removed tooth";
        } catch (const PerioWriteRefused& e) {
          EXPECT_TRUE(pulled);
          EXPECT_EQ(e.refusal(), PerioWriteRefusal::changedElsewhere);
        }
      });
  heldOverRemoved(
      "an inventory item's editor held open while another desk removed the item", "inventory_items",
      {{"deleted", Json(true)}, {"reorder_level", Json(2)}},
      [](Desk& d1, Desk& d2, QString& id) {
        const InventoryItem made =
            runTask(d1.stock->createItem(QStringLiteral("Gloves"), 10, QStringLiteral("box"), std::nullopt, 2));
        // The repository picks the id of a new item, so it is written back through the reference.
        // Without this the checks would look for a row named after the road and find none.
        id = made.id;
        d1.sync();
        d2.sync();
        const InventoryItem opened = shownRecord(runTask(d1.stock->getAllItems()), id);
        EXPECT_TRUE(runTask(d2.stock->deleteItem(id)));
        d2.sync();
        return opened;
      },
      [](Desk& d1, const InventoryItem& opened, bool pulled) {
        InventoryItem edited = opened;
        // The level goes from 2 to 5 in the editor. The server must still hold 2 in both runs,
        // whether the save was refused here or there.
        edited.reorderLevel = 5;
        if (pulled) EXPECT_THROW(runTask(d1.stock->updateDetailsEdit(edited, opened)), ChangedElsewhereRefused);
        else runTask(d1.stock->updateDetailsEdit(edited, opened));
      });
  heldOverRemoved(
      "a lab case's editor held open while another desk removed the case", "lab_cases",
      {{"deleted", Json(true)}, {"notes", Json("Shade A2")}},
      [](Desk& d1, Desk& d2, QString& id) {
        LabCase made;
        made.id = id;
        made.patientId = QStringLiteral("p-1");
        made.labName = QStringLiteral("Dena Lab");
        made.sentDate = DateTime::local(2026, 1, 20);
        made.expectedReturnDate = DateTime::local(2026, 2, 3);
        made.status = QStringLiteral("Sent");
        made.notes = QStringLiteral("Shade A2");
        made.createdAt = DateTime::now().truncatedToSeconds();
        runTask(d1.labCases->saveLabCase(made));
        d1.sync();
        d2.sync();
        const LabCase opened = shownRecord(runTask(d1.labCases->getLabCasesForPatient(made.patientId)), id);
        EXPECT_TRUE(runTask(d2.labCases->deleteLabCase(id)));
        d2.sync();
        return opened;
      },
      [](Desk& d1, const LabCase& opened, bool pulled) {
        LabCase edited = opened;
        edited.notes = QStringLiteral("Shade A3");
        // Pulled, the case is gone from this desk: its editor is told so.
        EXPECT_EQ(runTask(d1.labCases->saveLabCaseEdit(edited, opened)), !pulled);
      });

  int n = 0;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    const QString table = QString::fromLatin1(road.table);
    // A road whose row takes an id of its own names it here.
    QString id = QStringLiteral("road-%1").arg(++n);
    road.play(*device_, *d2, id);
    // A road that broke off at a fatal assertion leaves the desks half way through, and the roads
    // share them, so the rest would fail for reasons not their own.
    if (HasFatalFailure()) return;
    d2->sync();
    // Looks up the row after the road has run, since the road may have changed the id that is
    // captured here by reference. If the row is missing, the assertion leaves this lambda and the
    // other checks of the road still run.
    const auto holds = [&](const std::vector<std::pair<const char*, Json>>& stands) {
      const std::optional<Json> server = standIn_->row(table, id);
      ASSERT_TRUE(server);
      for (const auto& [column, value] : stands) {
        const Json held = server->value(column, Json());
        if (value == kAnyInstant) EXPECT_TRUE(held.is_string() && !held.get<std::string>().empty()) << column;
        else EXPECT_EQ(held, value) << column << " in " << server->dump();
      }
    };
    holds(road.stands);
    QStringList told;
    for (const both_changed::WaitingValue& v : device_->waiting())

      if (v.rowId == id) told.append(v.column);
    // The named columns must be among those asked about, and further ones are let through. An
    // empty list is strict: nothing of the row may be waiting.
    for (const QString& column : road.told) EXPECT_TRUE(told.contains(column)) << column.toStdString();
    if (road.told.isEmpty()) EXPECT_TRUE(told.isEmpty()) << told.join(u',').toStdString();
    // No road may leave a question on the desk whose change landed first. In the first road desk 2
    // does get one, and answers it itself.
    EXPECT_TRUE(d2->waiting().empty());
    if (!road.afterKeepingMine.empty()) {
      // One column is chosen, the first that the road names, and the loop below expects no other
      // value of the row to be waiting after it. A change refused as a whole is thus also kept as
      // a whole.
      device_->keepMine(id, road.told.front());
      for (const both_changed::WaitingValue& v : device_->waiting()) EXPECT_NE(v.rowId, id) << v.column.toStdString();
      device_->sync();
      d2->sync();
      holds(road.afterKeepingMine);
    }
    // The outbox must be empty even where a question is still open: a change the server refused
    // waits for the member and is not sent again by itself.
    EXPECT_EQ(device_->outboxCount(), 0);
    EXPECT_EQ(d2->outboxCount(), 0);
  }
}

// A claim's editor held open while another desk changes the crown's fee on
// it and adds a line: the member's own fee for the crown is refused, told on
// that line; she keeps it and saves again, and that save is made over the
// line as it was shown (the editor's copy takes it, as every held editor
// does), so it stands, with the other desk's new line beside it.
TEST_F(StaleDeskTwoDevicesTest, TheNextSaveAfterAClashOnALineIsMadeOverTheLineAsShown) {
  auto d2 = newDevice(QStringLiteral("front-desk"), owner_);
  Patient sara;
  sara.id = QStringLiteral("p-1");
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::now().truncatedToSeconds();
  runTask(device_->patients->savePatient(sara, false));
  const auto line = [](const char* code, const char* description, double fee, std::optional<int> tooth) {
    return ClaimProcedure{QString::fromLatin1(code), QString::fromLatin1(description), fee, tooth};
  };
  // A claim keeps its procedures as one encoded text in a single column. Comparing that text as a
  // whole would make any two edits clash, so the outcome below depends on the lines being compared
  // one by one.
  const auto lines = [](const QList<ClaimProcedure>& all) { return InsuranceClaim::encodeProcedures(all); };
  InsuranceClaim claim;
  claim.id = QStringLiteral("claim-1");
  claim.patientId = sara.id;
  claim.claimDate = DateTime::now().truncatedToSeconds();
  claim.payerName = QStringLiteral("Tamin");
  claim.proceduresList = lines({line("D2740", "Crown", 9000000, 36), line("D1110", "Scaling", 700000, std::nullopt)});
  // The sum of the two lines: 9,000,000 for the crown and 700,000 for the scaling.
  claim.totalAmount = 9700000;
  runTask(device_->claims->saveClaim(claim));
  device_->sync();
  d2->sync();
  // The editor's copy, with the crown at 9,000,000. It is left as it is through the syncs below
  // and changes only when the refusal is worked into it.
  InsuranceClaim opened = shownRecord(runTask(device_->claims->getClaimsForPatient(sara.id)), claim.id);

  InsuranceClaim other = shownRecord(runTask(d2->claims->getClaimsForPatient(sara.id)), claim.id);
  InsuranceClaim theirs = other;
  // Desk 2 raises the crown to 9,500,000 and adds a composite filling. It leaves totalAmount
  // alone, as desk 1 does in its own edit further down.
  theirs.proceduresList = lines({line("D2740", "Crown", 9500000, 36), line("D1110", "Scaling", 700000, std::nullopt),
                                 line("D2391", "Composite", 400000, 16)});
  runTask(d2->claims->saveClaimEdit(theirs, other));
  d2->sync();
  device_->sync();

  InsuranceClaim mine = opened;
  // The crown now has three values: 9,000,000 as shown, 9,500,000 in the store since the pull and
  // 10,000,000 wanted here. That is the clash. The scaling is the same in all three, and the
  // composite is missing here because the editor was opened before it existed.
  mine.proceduresList = lines({line("D2740", "Crown", 10000000, 36), line("D1110", "Scaling", 700000, std::nullopt)});
  std::exception_ptr refused;
  try {
    runTask(device_->claims->saveClaimEdit(mine, opened));
  } catch (const ChangedElsewhereRefused&) {
    // Kept as an exception pointer because current_exception() gives the exception only while it
    // is being handled, and withFreshValues needs it after the catch block has ended.
    refused = std::current_exception();
  }
  ASSERT_TRUE(refused) << "the crown's fee changed on both desks";
  // What the claim's editor does with the refusal it showed.
  opened = withFreshValues(opened, refused);
  EXPECT_NO_THROW(runTask(device_->claims->saveClaimEdit(mine, opened)));
  device_->sync();
  d2->sync();

  const std::optional<Json> server = standIn_->row(QStringLiteral("insurance_claims"), claim.id);
  ASSERT_TRUE(server);
  std::map<std::string, double> fees;
  // The column holds the lines as text, so it is parsed once more. Collecting the fees by code
  // makes the check independent of the order of the lines. D2391 must be among them: its absence
  // from `mine` is not to be read as a removal.
  for (const Json& l : Json::parse(server->value("procedures_list", std::string("[]"))))
    fees[l.value("code", std::string())] = l.value("fee", 0.0);
  EXPECT_EQ(fees, (std::map<std::string, double>{{"D1110", 700000}, {"D2391", 400000}, {"D2740", 10000000}}))
      << server->dump();
  // 10,000,000 for the crown, 700,000 for the scaling and 400,000 for the composite. Neither desk
  // typed this total, both edits having left 9,700,000 in place, so it has to follow from the
  // merged lines.
  EXPECT_DOUBLE_EQ(server->value("total_amount", 0.0), 11100000.0);
  EXPECT_EQ(device_->outboxCount(), 0);
}

// Status marks from two desks, desk 1 marking from the copy its page read
// before desk 2's mark: having pulled that mark since, and again not yet. A
// mark names only the status columns it writes, each with what the visit
// held there as the page showed it, so a check-in and the patient's answer
// land side by side, and a mark over another desk's step on the same column
// is refused at once (pulled) or asked about (not pulled), never lost. Each
// road reads the visit back on the server and on both desks.
TEST_F(StaleDeskTwoDevicesTest, AStatusMarkNamesWhatItWritesEachWithTheBaseItsPageShowed) {
  auto d2 = newDevice(QStringLiteral("front-desk"), owner_);
  Patient sara;
  sara.id = QStringLiteral("p-1");
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::now().truncatedToSeconds();
  runTask(device_->patients->savePatient(sara, false));
  const DateTime tomorrow = DateTime::now().add(std::chrono::hours(24)).truncatedToSeconds();
  const QString note = QStringLiteral("Bring the x-rays");
  const QString cancelNote = QStringLiteral("Cancelled at the patient's request");
  // Takes the status the page showed as its base and returns whether the desk wrote the mark,
  // leaving the verdict to the caller.
  const auto checkIn = [](Desk& d, const QString& id, const QString& shown) {
    return runTask(d.appointments->setVisitStatusFrom({id, shown, QStringLiteral("arrived"), std::nullopt})).outcome ==
           GuardedWrite::written;
  };
  const auto answer = [](Desk& d, const QString& id, const QString& shown, const char* to) {
    return runTask(d.appointments->setConfirmationStatusFrom(id, shown, QString::fromLatin1(to))) ==
           GuardedWrite::written;
  };
  // The request lists the visit with the status its page showed, so the cancellation inside the
  // archive is guarded like a direct one.
  const auto archive = [&](Desk& d, const QString& id, const Appointment& shown) {
    return runTask(d.statuses->changeStatus({sara.id,
                                             QStringLiteral("archived"),
                                             {{id, shown.visitStatus}},
                                             {},
                                             std::nullopt,
                                             std::nullopt,
                                             cancelNote,
                                             std::nullopt}));
  };
  // What the notes hold once a cancellation stands: the visit's own note, a line break, then the
  // cancel note. A refused cancellation leaves the first part alone.
  const Json joined = Json((note + u'\n' + cancelNote).toStdString());

  // One road of status marks, run twice. The loop calls `before`, reads the visit as desk 1's
  // page, then calls `other` and `mark`. Since `shown` is read between the first two, anything
  // done in `before` is known to the page and anything in `other` is not.
  struct StatusRoad {
    std::string name;
    // Before desk 1's page reads the visit (both desks hold it synced).
    std::function<void(Desk& d1, Desk& d2, const QString& id)> before;
    // Desk 2's mark, from its own copy, then sent.
    std::function<void(Desk& d2, const QString& id)> other;
    // Desk 1's mark from what its page showed; whether it was written here.
    std::function<bool(Desk& d1, const Appointment& shown, const QString& id)> mark;
    std::vector<std::pair<const char*, Json>> stands;  // on the server, both desks
    bool refusedOncePulled = false;                    // desk 1's guard refuses it once it pulled desk 2's mark
    QStringList told;                                  // asked of desk 1, not pulled
    // Columns that the mark did not write, and so must not be asked about even though desk 2
    // changed them.
    QStringList notTold;
    std::vector<std::pair<const char*, Json>> afterKeepingMine = {};
  };
  // Carries the record from the archive made in `before` to the undo made in `mark`, within the
  // last road. Each run overwrites it, so an undo works from the archive of its own visit.
  auto archived = std::make_shared<StatusChangeRecord>();
  const std::vector<StatusRoad> roads = {
      {"a check-in over the patient's answer taken on the other desk",
       {},
       [&](Desk& d, const QString& id) { EXPECT_TRUE(answer(d, id, QStringLiteral("unconfirmed"), "confirmed")); },
       [&](Desk& d, const Appointment& shown, const QString& id) { return checkIn(d, id, shown.visitStatus); },
       {{"visit_status", Json("arrived")}, {"confirmation_status", Json("confirmed")}, {"arrived_at", kAnyInstant}},
       false,
       {},
       {}},
      {"the patient's answer over a check-in made on the other desk",
       {},
       [&](Desk& d, const QString& id) { EXPECT_TRUE(checkIn(d, id, QStringLiteral("scheduled"))); },
       [&](Desk& d, const Appointment& shown, const QString& id) {
         // The page still shows "unconfirmed", and so does the store, because desk 2 wrote other
         // columns. The answer therefore goes through in both runs, with no question asked.
         return answer(d, id, shown.confirmationStatus, "confirmed");
       },
       {{"visit_status", Json("arrived")}, {"confirmation_status", Json("confirmed")}, {"arrived_at", kAnyInstant}},
       false,
       {},
       {}},
      {"the board's Confirmed step over a check-in made on the other desk",
       {},
       [&](Desk& d, const QString& id) { EXPECT_TRUE(checkIn(d, id, QStringLiteral("scheduled"))); },
       [&](Desk& d, const Appointment& shown, const QString& id) {
         // Unlike a plain check-in, this step also writes the patient's answer and clears the
         // arrival time. So when the visit status clashes, the answer is held back too and stays
         // "unconfirmed", until desk 1 keeps its own and all three columns take effect.
         return runTask(d.appointments->setVisitStatusFrom(
                            {id, shown.visitStatus, QStringLiteral("confirmed"), std::nullopt}))
                    .outcome == GuardedWrite::written;
       },
       {{"visit_status", Json("arrived")}, {"confirmation_status", Json("unconfirmed")}, {"arrived_at", kAnyInstant}},
       true,
       {QStringLiteral("visit_status"), QStringLiteral("arrived_at"), QStringLiteral("confirmation_status")},
       {},
       {{"visit_status", Json("confirmed")}, {"confirmation_status", Json("confirmed")}, {"arrived_at", Json()}}},
      {"a cancellation over the answer and check-in taken on the other desk",
       {},
       [&](Desk& d, const QString& id) {
         // Desk 2 changes two columns, and the cancellation clashes with one of them. It does not
         // write the patient's answer, so "confirmed" stands on the server throughout, even after
         // the member has kept her cancellation.
         EXPECT_TRUE(answer(d, id, QStringLiteral("unconfirmed"), "confirmed"));
         EXPECT_TRUE(checkIn(d, id, QStringLiteral("scheduled")));
       },
       [&](Desk& d, const Appointment& shown, const QString& id) {
         return runTask(d.appointments->setVisitStatusFrom(
                            {id, shown.visitStatus, QStringLiteral("cancelled"), cancelNote}))
                    .outcome == GuardedWrite::written;
       },
       {{"visit_status", Json("arrived")},
        {"confirmation_status", Json("confirmed")},
        {"arrived_at", kAnyInstant},
        {"notes", Json(note.toStdString())}},
       true,
       {QStringLiteral("visit_status"), QStringLiteral("arrived_at"), QStringLiteral("notes")},
       {QStringLiteral("confirmation_status")},
       {{"visit_status", Json("cancelled")},
        {"confirmation_status", Json("confirmed")},
        {"arrived_at", Json()},
        {"notes", joined}}},
      {"an archive's cancellation over the answer and check-in taken on the other desk",
       {},
       [&](Desk& d, const QString& id) {
         EXPECT_TRUE(answer(d, id, QStringLiteral("unconfirmed"), "confirmed"));
         EXPECT_TRUE(checkIn(d, id, QStringLiteral("scheduled")));
       },
       [&](Desk& d, const Appointment& shown, const QString& id) {
         const StatusChangeOutcome done = archive(d, id, shown);
         // A visit that has moved on does not make the archive throw; it is just left out of the
         // cancelled list. So one entry means that the cancellation was written here, and none
         // that it was refused.
         return done.record.cancelled.size() == 1;
       },
       {{"visit_status", Json("arrived")},
        {"confirmation_status", Json("confirmed")},
        {"arrived_at", kAnyInstant},
        {"notes", Json(note.toStdString())}},
       true,
       {QStringLiteral("visit_status"), QStringLiteral("arrived_at"), QStringLiteral("notes")},
       {QStringLiteral("confirmation_status")},
       {{"visit_status", Json("cancelled")},
        {"confirmation_status", Json("confirmed")},
        {"arrived_at", Json()},
        {"notes", joined}}},
      {"the undo of the patient's answer over a check-in made on the other desk since",
       [&](Desk& d1, Desk& d2, const QString& id) {
         // The answer is made and shared with both desks first, so that the page shows "confirmed"
         // and the mark below can take it back as an ordinary answer from "confirmed" to
         // "unconfirmed".
         EXPECT_TRUE(answer(d1, id, QStringLiteral("unconfirmed"), "confirmed"));
         d1.sync();
         d2.sync();
       },
       [&](Desk& d, const QString& id) { EXPECT_TRUE(checkIn(d, id, QStringLiteral("scheduled"))); },
       [&](Desk& d, const Appointment& shown, const QString& id) {
         return answer(d, id, shown.confirmationStatus, "unconfirmed");
       },
       {{"visit_status", Json("arrived")}, {"confirmation_status", Json("unconfirmed")}, {"arrived_at", kAnyInstant}},
       false,
       {},
       {}},
      {"the undo of an archive's cancellation over the answer the other desk took before it pulled the archive",
       [&](Desk& d1, Desk&, const QString& id) {
         const StatusChangeOutcome done = archive(d1, id, d1.visit(id));
         EXPECT_EQ(done.record.cancelled.size(), 1);
         *archived = done.record;
         // Only desk 1 syncs here. Desk 2 must not hear of the archive before it takes the answer,
         // as that is the case the road is about.
         d1.sync();
       },
       [&](Desk& d, const QString& id) { EXPECT_TRUE(answer(d, id, QStringLiteral("unconfirmed"), "confirmed")); },
       [&](Desk& d, const Appointment&, const QString&) {
         // Works from the record and not from what the page shows. Returning true satisfies the
         // loop, which expects this mark to be written in both runs; the proof lies in the row
         // afterwards, with the status and notes restored and desk 2's "confirmed" still there.
         runTask(d.statuses->undoStatusChange(*archived));
         return true;
       },
       {{"visit_status", Json("scheduled")},
        {"confirmation_status", Json("confirmed")},
        {"arrived_at", Json()},
        {"notes", Json(note.toStdString())}},
       false,
       {},
       {}},
  };

  int n = 0;
  for (const StatusRoad& road : roads)
    for (const bool pulled : {true, false}) {
      SCOPED_TRACE(road.name + (pulled ? ", desk 2's mark pulled" : ", desk 2's mark not pulled yet"));
      // Seven roads, each run with and without the pull, give the visits mark-1 to mark-14. Using
      // the same number for the start hour keeps these half-hour visits apart in their one chair.
      const QString id = QStringLiteral("mark-%1").arg(++n);
      Appointment visit;
      visit.id = id;
      visit.patientId = sara.id;
      visit.startTime = tomorrow.add(std::chrono::hours(n));
      visit.endTime = visit.startTime.add(std::chrono::minutes(30));
      visit.operatoryId = QStringLiteral("Chair 1");
      visit.notes = note;
      visit.createdAt = DateTime::now().truncatedToSeconds();
      runTask(device_->appointments->saveAppointment(visit));
      device_->sync();
      d2->sync();
      if (road.before) road.before(*device_, *d2, id);
      // What desk 1's page shows from here on.
      const Appointment shown = device_->visit(id);
      road.other(*d2, id);
      d2->sync();
      // The one difference between the two runs: whether desk 1's store already knows of desk 2's
      // mark when its own is made.
      if (pulled) device_->sync();
      // A refusal on the spot is expected when two things hold together: the mark was pulled, and
      // it touched a column that desk 1 writes too. Without the pull the desk cannot know, so the
      // write must be taken and any clash comes up at the sync.
      EXPECT_EQ(road.mark(*device_, shown, id), !(pulled && road.refusedOncePulled));
      // Desk 1 sends its mark, desk 2 pulls the result, and desk 1 syncs once more. Both stores
      // have to have caught up, because the check below compares them with the server.
      device_->sync();
      d2->sync();
      device_->sync();

      const auto holds = [&](const std::vector<std::pair<const char*, Json>>& stands) {
        const std::optional<Json> server = standIn_->row(QStringLiteral("appointments"), id);
        ASSERT_TRUE(server);
        for (Desk* desk : {device_.get(), d2.get()}) {
          const Appointment here = desk->visit(id);
          // Desk 1 must match the server even while it has a question open: its refused value is
          // kept aside as a waiting one, and the visit itself shows what the server holds.
          EXPECT_EQ(here.visitStatus, QString::fromStdString(server->value("visit_status", std::string())));
          EXPECT_EQ(here.confirmationStatus,
                    QString::fromStdString(server->value("confirmation_status", std::string())));
          // Read as Json and tested for null, because a visit not checked in has null here, and
          // reading that as a string would throw. Whether a time is there is compared, not the
          // time itself.
          EXPECT_EQ(here.arrivedAt.has_value(), !server->value("arrived_at", Json()).is_null());
          EXPECT_EQ(here.notes.value_or(QString()), QString::fromStdString(server->value("notes", std::string())));
        }
        for (const auto& [column, value] : stands) {
          const Json held = server->value(column, Json());
          if (value == kAnyInstant) EXPECT_TRUE(held.is_string() && !held.get<std::string>().empty()) << column;
          else EXPECT_EQ(held, value) << column << " in " << server->dump();
        }
      };
      holds(road.stands);
      QStringList told;
      for (const both_changed::WaitingValue& v : device_->waiting())
        if (v.rowId == id) told.append(v.column);
      // With desk 2's mark pulled, a clash was already refused at the call, so there is nothing
      // left to ask and the list has to be empty.
      const QStringList asked = pulled ? QStringList() : road.told;
      for (const QString& column : asked) EXPECT_TRUE(told.contains(column)) << column.toStdString();
      for (const QString& column : road.notTold) EXPECT_FALSE(told.contains(column)) << column.toStdString();
      if (asked.isEmpty()) EXPECT_TRUE(told.isEmpty()) << told.join(u',').toStdString();
      EXPECT_TRUE(d2->waiting().empty());
      // After a refusal on the spot no value is waiting, so there is something to keep only in the
      // run without the pull.
      if (!pulled && !road.afterKeepingMine.empty()) {
        device_->keepMine(id, road.told.front());
        device_->sync();
        d2->sync();
        device_->sync();
        // Stricter than a check of one row: the whole desk must be free of questions. This holds
        // because every road here that raises one also answers it, so none is carried into the
        // next run.
        EXPECT_TRUE(device_->waiting().empty());
        holds(road.afterKeepingMine);
      }
      EXPECT_EQ(device_->outboxCount(), 0);
      EXPECT_EQ(d2->outboxCount(), 0);
    }
}

}  // namespace
}  // namespace qiv::test
