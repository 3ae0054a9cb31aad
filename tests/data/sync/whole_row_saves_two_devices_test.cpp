// One member's two devices of a clinic and the local backend, each with its
// own encrypted store: a claim, a prescription draft, a consent draft, a
// patient's alert and a coverage are saved whole by their editors. One device changes one column, and the other,
// from a copy that predates that change, saves another column; both changes
// hold on the server and on both devices.

#include "data/alerts/offline_patient_alert_repository.h"
#include "data/consents/offline_consent_repository.h"
#include "data/forms/offline_form_submission_repository.h"
#include "data/insurance/offline_claim_repository.h"
#include "data/insurance/offline_patient_coverage_repository.h"
#include "data/ledger/offline_ledger_repository.h"
#include "data/local/tables/form_submissions_table.h"
#include "data/prescriptions/offline_prescription_repository.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"

namespace qiv::test {
namespace {

// Two devices write different columns of one row, the second from a copy that lacks the first
// one's change, and both columns must survive on the server and in both stores. The first test
// drives this from a table of cases: each makes a row, syncs it to both devices, then lets each
// device read, alter and save its own copy through small coroutine helpers. The second test does
// the same with a form's answers against its removal and restoration. What makes the copy older is
// the order of the syncs: the second device saves before it pulls.
class DraftsDevice : public PatientDevice {
 public:
  DraftsDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : PatientDevice(storePath, standIn, member, role) {
    session.isProvider = true;
    session.capabilities.insert(QStringLiteral("clinicalChartWrite"), true);
    session.bumpRevision();
    ledger = std::make_unique<OfflineLedgerRepository>(*db, *engine, session, *permissions);
    // Takes a raw pointer to the ledger repository, so the ledger must be built first and outlive
    // the claims.
    claims = std::make_unique<OfflineClaimRepository>(*db, *engine, session, *permissions, ledger.get());
    prescriptions = std::make_unique<OfflinePrescriptionRepository>(*db, *engine, session);
    consents = std::make_unique<OfflineConsentRepository>(*db, *engine, session, *permissions);
    alerts = std::make_unique<OfflinePatientAlertRepository>(*db, *engine, session, *permissions);
    coverages = std::make_unique<OfflinePatientCoverageRepository>(*db, *engine, session, *permissions);
    forms = std::make_unique<OfflineFormSubmissionRepository>(*db, *engine, session, *permissions);
  }
  ~DraftsDevice() override {
    // Has to happen here, since these repositories would already be destroyed by the time the base
    // destructor ran. The resets then undo the constructor's order, which drops the claims before
    // the ledger they point to.
    stop();
    forms.reset();
    coverages.reset();
    alerts.reset();
    consents.reset();
    prescriptions.reset();
    claims.reset();
    ledger.reset();
  }

  // Not used by the tests directly; it exists for the claims repository. Its place above `claims`
  // also matters, because members are destroyed in reverse order of declaration.
  std::unique_ptr<OfflineLedgerRepository> ledger;
  std::unique_ptr<OfflineClaimRepository> claims;
  std::unique_ptr<OfflinePrescriptionRepository> prescriptions;
  std::unique_ptr<OfflineConsentRepository> consents;
  std::unique_ptr<OfflinePatientAlertRepository> alerts;
  std::unique_ptr<OfflinePatientCoverageRepository> coverages;
  std::unique_ptr<OfflineFormSubmissionRepository> forms;
};

using WholeRowSavesTwoDevicesTest = SyncedDeviceFixture<DraftsDevice>;

// A row made on the first device, one column changed there, and a save of
// another column on the second device from its copy of the row as first made.
struct CrossedSaves {
  const char* table;
  // Runs on the first device and finishes before it returns, unlike the two changes below, which
  // hand back a task for the caller to run.
  std::function<void(DraftsDevice&, const QString& id)> make;
  // The first device's change, then the second's from its own older copy.
  std::function<QCoro::Task<>(DraftsDevice&, const QString& id)> first;
  // Must touch a different column from `first`. If both wrote the same one, the case would be
  // about which write wins, not about both being kept.
  std::function<QCoro::Task<>(DraftsDevice&, const QString& id)> second;
  const char* firstColumn;
  // Compared with the server's JSON and with the local row, whose values are all turned into
  // strings. Only text columns fit this check: a number would be a JSON number on one side and a
  // string on the other.
  Json firstValue;
  const char* secondColumn;
  Json secondValue;
};

// The id and the change are taken by value because the coroutine may outlive the call: the lambdas
// below return its task at once, and a reference to their temporary function would then dangle.
// The device stays a reference and must outlive the task. An id that isn't found saves nothing and
// raises nothing; the column checks later show it.
QCoro::Task<> reclaim(DraftsDevice& d, QString id, std::function<void(InsuranceClaim&)> change) {
  // Iterates by value so that the change can alter the claim in place.
  for (InsuranceClaim c : co_await d.claims->getClaimsForPatient(QStringLiteral("p-1")))
    if (c.id == id) {
      change(c);
      // The whole claim goes in with no opened copy beside it, so the caller doesn't say which
      // column it changed.
      co_await d.claims->saveClaim(c);
    }
}

// Reads one prescription by id instead of searching the patient's list; an absent one ends the
// task quietly.
QCoro::Task<> rewrite(DraftsDevice& d, QString id, std::function<void(Prescription&)> change) {
  std::optional<Prescription> p = co_await d.prescriptions->getPrescriptionById(id);
  if (!p) co_return;
  change(*p);
  co_await d.prescriptions->savePrescription(*p);
}

// Differs from its neighbours in handing over two copies, the edited consent and the one it was
// read as.
QCoro::Task<> reword(DraftsDevice& d, QString id, std::function<void(Consent&)> change) {
  for (const Consent& shown : co_await d.consents->getConsentsForPatient(QStringLiteral("p-1")))
    if (shown.id == id) {
      // The edit is made on a copy so that `shown` still holds the values as read when both go to
      // the save.
      Consent c = shown;
      change(c);
      co_await d.consents->saveConsent(c, shown);
    }
}

// Same pattern as for claims: find the alert in the patient's list, alter it, save it whole.
QCoro::Task<> realert(DraftsDevice& d, QString id, std::function<void(PatientAlert&)> change) {
  for (PatientAlert a : co_await d.alerts->getAlertsForPatient(QStringLiteral("p-1")))
    if (a.id == id) {
      change(a);
      co_await d.alerts->saveAlert(a);
    }
}

// Saves through the same `upsert` that made the row, so creating and changing a coverage take one
// path.
QCoro::Task<> recover(DraftsDevice& d, QString id, std::function<void(PatientCoverage&)> change) {
  for (PatientCoverage c : co_await d.coverages->getForPatient(QStringLiteral("p-1")))
    if (c.id == id) {
      change(c);
      co_await d.coverages->upsert(c);
    }
}

TEST_F(WholeRowSavesTwoDevicesTest, OneDevicesChangeOfAColumnSurvivesTheOthersSaveOfAnotherFromAnOlderCopy) {
  auto b = newDevice(QStringLiteral("owner-laptop"), owner_);
  // Cut to whole seconds and copied into the lambdas, so the rows of all cases share one time.
  const DateTime today = DateTime::now().truncatedToSeconds();
  const std::vector<CrossedSaves> cases = {
      {"insurance_claims",
       [today](DraftsDevice& d, const QString& id) {
         // The referral number and member id are left unset here, so a value found in either
         // column at the end can only come from the crossed saves.
         InsuranceClaim c;
         c.id = id;
         c.patientId = QStringLiteral("p-1");
         c.claimDate = today;
         c.totalAmount = 2500000;
         c.payerName = QStringLiteral("Tamin");
         runTask(d.claims->saveClaim(c));
       },
       [](DraftsDevice& d, const QString& id) {
         return reclaim(d, id, [](InsuranceClaim& c) { c.referralNumber = QStringLiteral("R-77"); });
       },
       [](DraftsDevice& d, const QString& id) {
         // Runs on a copy whose referral number is still unset. If the save wrote each column as
         // held, it would wipe the "R-77" already on the server.
         return reclaim(d, id, [](InsuranceClaim& c) { c.memberId = QStringLiteral("M-1234"); });
       },
       "referral_number", Json("R-77"), "member_id", Json("M-1234")},
      {"prescriptions",
       [today](DraftsDevice& d, const QString& id) {
         Prescription p;
         p.id = id;
         p.patientId = QStringLiteral("p-1");
         p.date = today;
         p.medicationsJson = QStringLiteral("[]");
         p.doctorName = QStringLiteral("Dr Owner");
         // The row is kept a draft, and both later saves are ordinary edits that leave the status
         // alone.
         p.status = QStringLiteral("draft");
         runTask(d.prescriptions->savePrescription(p));
       },
       [](DraftsDevice& d, const QString& id) {
         return rewrite(d, id, [](Prescription& p) { p.notes = QStringLiteral("after meals"); });
       },
       [](DraftsDevice& d, const QString& id) {
         // Replaces a value that was set at creation, while the notes, added by the other device,
         // are still missing from this copy.
         return rewrite(d, id, [](Prescription& p) { p.doctorName = QStringLiteral("Dr Owner Karimi"); });
       },
       "notes", Json("after meals"), "doctor_name", Json("Dr Owner Karimi")},
      {"consents",
       [today](DraftsDevice& d, const QString& id) {
         Consent c;
         c.id = id;
         c.patientId = QStringLiteral("p-1");
         c.type = ConsentType::treatment;
         c.title = QStringLiteral("Treatment consent");
         c.body = QStringLiteral("I consent.");
         c.createdAt = today;
         // A new consent has no earlier copy to compare with, so none is passed.
         runTask(d.consents->saveConsent(c, std::nullopt));
       },
       [](DraftsDevice& d, const QString& id) {
         return reword(d, id, [](Consent& c) { c.title = QStringLiteral("Crown consent"); });
       },
       [](DraftsDevice& d, const QString& id) {
         // Here both columns had a value from the start. The second device's copy still says
         // "Treatment consent", and saving it must not bring that title back over "Crown consent".
         return reword(d, id, [](Consent& c) { c.body = QStringLiteral("I consent to the crown."); });
       },
       "title", Json("Crown consent"), "body", Json("I consent to the crown.")},
      {"patient_alerts",
       [today](DraftsDevice& d, const QString& id) {
         runTask(d.alerts->saveAlert(
             PatientAlert{id, QStringLiteral("p-1"), QStringLiteral("Allergy"), QStringLiteral("warning"), today}));
       },
       [](DraftsDevice& d, const QString& id) {
         // Changes the severity from "warning"; the other device then saves a new label while
         // still holding "warning".
         return realert(d, id, [](PatientAlert& a) { a.severity = QStringLiteral("critical"); });
       },
       [](DraftsDevice& d, const QString& id) {
         return realert(d, id, [](PatientAlert& a) { a.label = QStringLiteral("Allergy: penicillin"); });
       },
       "severity", Json("critical"), "label", Json("Allergy: penicillin")},
      {"patient_coverages",
       [](DraftsDevice& d, const QString& id) {
         // Neither the member id nor the policy number is set, so each crossed save fills in one
         // of them.
         PatientCoverage c;
         c.id = id;
         c.patientId = QStringLiteral("p-1");
         c.payerId = QStringLiteral("tamin");
         c.payerNameEn = QStringLiteral("Tamin");
         runTask(d.coverages->upsert(c));
       },
       [](DraftsDevice& d, const QString& id) {
         return recover(d, id, [](PatientCoverage& c) { c.memberId = QStringLiteral("M-55"); });
       },
       [](DraftsDevice& d, const QString& id) {
         return recover(d, id, [](PatientCoverage& c) { c.policyNumber = QStringLiteral("POL-3"); });
       },
       "member_id", Json("M-55"), "policy_number", Json("POL-3")},
  };
  Patient sara;
  sara.id = QStringLiteral("p-1");
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = today;
  // The patient goes out with the first case's sync, ahead of any read by the second device, which
  // finds most rows through p-1.
  runTask(device_->patients->savePatient(sara, false));
  for (const CrossedSaves& crossed : cases) {
    SCOPED_TRACE(crossed.table);
    const QString table = QString::fromLatin1(crossed.table);
    // One row per table, for example "row-insurance_claims", so the cases can't collide.
    const QString id = QStringLiteral("row-") + table;
    // After these two syncs both devices hold the row as first made, which is the common starting
    // point of both changes.
    crossed.make(*device_, id);
    device_->sync();
    b->sync();
    runTask(crossed.first(*device_, id));
    // The first change is on the server now, and the second device is deliberately not synced
    // before its save. A sync of that device here would give it a fresh copy and the case would
    // prove nothing.
    device_->sync();
    runTask(crossed.second(*b, id));
    // The second device sends its save, the first pulls it, and a last round on the second brings
    // in whatever is left, so both stores can be compared with the server.
    b->sync();
    device_->sync();
    b->sync();

    const std::optional<Json> server = standIn_->row(table, id);
    ASSERT_TRUE(server);
    // A missing column reads as null and fails against the expected string, with the whole row
    // printed.
    EXPECT_EQ(server->value(crossed.firstColumn, Json()), crossed.firstValue) << server->dump();
    EXPECT_EQ(server->value(crossed.secondColumn, Json()), crossed.secondValue) << server->dump();
    for (DraftsDevice* device : {device_.get(), b.get()}) {
      // Reads the local row without the repositories, so the check sees what is stored and not
      // what a repository makes of it.
      const auto row = device->run([table, id](Connection& c) {
        std::optional<Json> out;
        c.query(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE id = ?"), {id},
                [&out](const ResultRow& r) {
                  Json j = Json::object();
                  // Turns each column into a string or null under its own name, in the shape the
                  // expected values have.
                  for (int i = 0; i < r.columnCount(); ++i)
                    j[r.columnNames().at(i).toStdString()] =
                        r.isNull(i) ? Json() : Json(r.value(i).toText().toStdString());
                  out = std::move(j);
                });
        // Stays empty when the query yields no row, which the assertion below catches before the
        // value is used.
        return out;
      });
      ASSERT_TRUE(row);
      EXPECT_EQ(row->value(crossed.firstColumn, Json()), crossed.firstValue) << row->dump();
      EXPECT_EQ(row->value(crossed.secondColumn, Json()), crossed.secondValue) << row->dump();
      EXPECT_EQ(device->outboxCount(), 0);
    }
  }
}

// A clinic form's draft answered on one desk, then removed, and its removal
// undone, on the other from its copy that predates the answer: the removal
// and its undo change whether the form stands, never what it answers.
TEST_F(WholeRowSavesTwoDevicesTest, AFormsRemovalAndItsUndoFromAnOlderCopyKeepTheOtherDesksAnswer) {
  auto b = newDevice(QStringLiteral("owner-laptop"), owner_);
  Patient sara;
  sara.id = QStringLiteral("p-1");
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::now().truncatedToSeconds();
  runTask(device_->patients->savePatient(sara, false));
  FormSubmission form;
  form.id = QStringLiteral("form-1");
  form.patientId = sara.id;
  form.templateId = QStringLiteral("tpl-sedation");
  form.templateCode = QStringLiteral("sedation");
  form.titleEn = QStringLiteral("Sedation questions");
  form.answers = Json{{"fasting", "since 8 am"}};
  form.requiresSignature = false;
  form.createdAt = sara.createdAt;
  // Passed without an earlier copy because the submission is new.
  runTask(device_->forms->saveSubmission(form, std::nullopt));
  device_->sync();
  b->sync();
  FormSubmission answered = form;
  answered.answers = Json{{"fasting", "ate at 11 am"}};
  // Changes only the answers, with the first version given as the copy it was edited from.
  runTask(device_->forms->saveSubmission(answered, form));
  // Only the answering device syncs. The other still holds "since 8 am" when it removes the form,
  // so a removal that sent its whole row would put that answer back.
  device_->sync();
  // The column holds the answers as text, so the expected value is made with the same serializer
  // instead of being written out by hand.
  const std::string answers = toJsonText(answered.answers).toStdString();
  // The order is fixed: the second pass restores the very row the first one removed. The answer
  // must read "ate at 11 am" after both.
  for (const bool removed : {true, false}) {
    SCOPED_TRACE(removed ? "removed from the older copy" : "its removal undone from the older copy");
    // Both calls get just the id, so neither is handed any answers to write.
    if (removed) runTask(b->forms->deleteSubmission(form.id));
    else runTask(b->forms->restoreSubmission(form.id));
    b->sync();
    device_->sync();
    b->sync();
    const std::optional<Json> server = standIn_->row(QStringLiteral("form_submissions"), form.id);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->value("answers_json", Json()), Json(answers)) << server->dump();
    // On the server the mark is a JSON boolean, so it is compared as one and not as 0 or 1.
    EXPECT_EQ(server->value("deleted", Json()), Json(removed)) << server->dump();
    for (DraftsDevice* device : {device_.get(), b.get()}) {
      // The id is copied into the lambda. A missing row gives an empty text and false; the false
      // alone could pass in the second pass, but the empty text fails the answers check.
      const auto [held, gone] = device->run([id = form.id](Connection& c) {
        const auto row = c.selectOne<FormSubmissionsTable>(QStringLiteral("WHERE id = ?"), {id});
        return std::pair(row ? row->answersJson.toStdString() : std::string(), row && row->deleted);
      });
      EXPECT_EQ(held, answers);
      EXPECT_EQ(gone, removed);
      EXPECT_EQ(device->outboxCount(), 0);
    }
  }
}

}  // namespace
}  // namespace qiv::test
