// Two desks of a clinic over the local backend besides the owner's: a
// dentist's, and an assistant's or a receptionist's, whose role may remove a
// draft consent, clinic form or claim but not one signed, completed or filed.
// The dentist's desk signs, completes or files the record; the other desk,
// not yet pulled, removes it as the draft its page showed. The server answers
// with what the other desk did, not with her role's want of a right she never
// lost: her desk takes the record back, holds nothing for a right, and tells
// her what was done to it.

#include "core/utils/device_zone.h"
#include "data/consents/offline_consent_repository.h"
#include "data/forms/offline_form_submission_repository.h"
#include "data/insurance/offline_claim_repository.h"
#include "data/ledger/offline_ledger_repository.h"
#include "data/sync/sync_snapshot.h"
#include "data/sync/take_backs.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"

namespace qiv::test {
namespace {

// The makers below put this id on their records, and the consent and form steps list by it to find
// them again, so the patient the test saves must carry the same one.
const QString kRolesPatient = QStringLiteral("p-1");

class RolesDesk : public PatientDevice {
 public:
  // The repositories are built over the base device's store, engine, session and permissions,
  // which exist by the time this body runs. The ledger comes before the claims, which are given
  // its bare pointer.
  RolesDesk(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : PatientDevice(storePath, standIn, member, role) {
    consents = std::make_unique<OfflineConsentRepository>(*db, *engine, session, *permissions);
    forms = std::make_unique<OfflineFormSubmissionRepository>(*db, *engine, session, *permissions);
    ledger = std::make_unique<OfflineLedgerRepository>(*db, *engine, session, *permissions);
    claims = std::make_unique<OfflineClaimRepository>(*db, *engine, session, *permissions, ledger.get());
  }
  // stop() runs while the repositories still exist. They then go in the reverse of the order they
  // were made, the claims before the ledger whose pointer they were given; the base part of the
  // device is destroyed after this body.
  ~RolesDesk() override {
    stop();
    claims.reset();
    ledger.reset();
    forms.reset();
    consents.reset();
  }

  // One column of the stored row, as the store's text holds it ("" when absent).
  QString stored(const QString& table, const QString& id, const QString& column) {
    // Table and column names are joined into the SQL text because a bound value cannot stand for a
    // name, so callers must pass fixed names; the id is bound. A row marked deleted is still read,
    // as nothing filters on that column. A null value and a missing row both give an empty string,
    // which matches neither the "0" nor the statuses the test expects.
    return run([table, id, column](Connection& c) {
      QString out;
      c.query(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE id = ?"),
              {id}, [&out](const ResultRow& r) { out = r.isNull(0) ? QString() : r.value(0).toText(); });
      return out;
    });
  }

  std::unique_ptr<OfflineConsentRepository> consents;
  std::unique_ptr<OfflineFormSubmissionRepository> forms;
  std::unique_ptr<OfflineLedgerRepository> ledger;
  std::unique_ptr<OfflineClaimRepository> claims;
};

template <typename Record>
Record rolesRecordOf(const QList<Record>& all, const QString& id) {
  // The caller gets a copy, which outlives the list it came from. A missing record throws, since a
  // blank one would be edited and saved as if the desk had shown it.
  for (const Record& r : all)
    if (r.id == id) return r;
  throw std::runtime_error("no such record on this desk");
}

// One record: how the dentist's desk makes it as a draft and then signs,
// completes or files it, how the other desk removes it, the status it keeps
// and the cause its take-back is told with.
struct RolesRecord {
  const char* name;
  const char* table;
  // Each step takes the desk it acts on, so the test can run make and moveOn at one desk and
  // remove at the other.
  std::function<void(RolesDesk&, const QString& id)> make;
  std::function<void(RolesDesk&, const QString& id)> moveOn;
  std::function<void(RolesDesk&, const QString& id)> remove;
  // Must equal the status moveOn writes: the test compares it with the server's row and with the
  // rows of both desks.
  const char* status;
  const char* cause;
};

std::vector<RolesRecord> rolesRecords() {
  // The moveOn steps capture this by value because they are called after this function has
  // returned.
  const DateTime signedAt = DateTime::utc(2025, 3, 4, 10, 30);
  return {
      {"ConsentSignedSince", "consents",
       [](RolesDesk& d, const QString& id) {
         // The second argument is the copy an edit started from; a new consent has none, hence
         // nullopt.
         runTask(d.consents->saveConsent(Consent{.id = id,
                                                 .patientId = kRolesPatient,
                                                 .type = ConsentType::treatment,
                                                 .title = QStringLiteral("Extraction consent"),
                                                 .body = QStringLiteral("Removal of tooth 38."),
                                                 .status = QStringLiteral("draft"),
                                                 .createdAt = DateTime::utc(2025, 3, 4, 9, 0)},
                                         std::nullopt));
       },
       [signedAt](RolesDesk& d, const QString& id) {
         // The copy as read stays untouched beside the edited one, so the save is given both the
         // state the desk held and the state wanted.
         const Consent shown = rolesRecordOf(runTask(d.consents->getConsentsForPatient(kRolesPatient)), id);
         Consent consent = shown;
         consent.status = QStringLiteral("signed");
         consent.signedAt = signedAt;
         consent.signerName = QStringLiteral("Sara Zand");
         runTask(d.consents->saveConsent(consent, shown));
       },
       [](RolesDesk& d, const QString& id) { runTask(d.consents->deleteConsent(id)); }, "signed", "signed_elsewhere"},
      {"ClinicFormCompletedSince", "form_submissions",
       [](RolesDesk& d, const QString& id) {
         // No status is set here, so the form starts with the type's own default; the claim below
         // does the same.
         FormSubmission s;
         s.id = id;
         s.patientId = kRolesPatient;
         s.templateId = QStringLiteral("tpl-sedation");
         s.templateCode = QStringLiteral("sedation");
         s.titleEn = QStringLiteral("Sedation questions");
         s.answers = Json{{"fasting", "since 8 am"}};
         s.createdAt = DateTime::utc(2025, 3, 4, 9, 0);
         runTask(d.forms->saveSubmission(s, std::nullopt));
       },
       [signedAt](RolesDesk& d, const QString& id) {
         const FormSubmission shown = rolesRecordOf(runTask(d.forms->getSubmissionsForPatient(kRolesPatient)), id);
         FormSubmission form = shown;
         form.status = QStringLiteral("completed");
         form.signedAt = signedAt;
         form.signerName = QStringLiteral("Sara Zand");
         runTask(d.forms->saveSubmission(form, shown));
       },
       [](RolesDesk& d, const QString& id) { runTask(d.forms->deleteSubmission(id)); }, "completed",
       "signed_elsewhere"},
      {"ClaimFiledSince", "insurance_claims",
       [](RolesDesk& d, const QString& id) {
         // A claim moves on by id through updateClaimStatus, with no former copy to hand over, so
         // its moveOn needs no lookup as the consent's and the form's do.
         InsuranceClaim c;
         c.id = id;
         c.patientId = kRolesPatient;
         c.claimDate = DateTime::utc(2025, 3, 4, 9, 0);
         c.totalAmount = 1800000;
         c.payerName = QStringLiteral("Tamin");
         c.memberId = QStringLiteral("M-1");
         runTask(d.claims->saveClaim(c));
       },
       [](RolesDesk& d, const QString& id) { runTask(d.claims->updateClaimStatus(id, QStringLiteral("submitted"))); },
       [](RolesDesk& d, const QString& id) { runTask(d.claims->deleteClaim(id)); }, "submitted", "submitted_elsewhere"},
  };
}

struct RolesCase {
  // This goes to the device while roleName goes to the server's account, so both must name the
  // same role, or desk and server would hold different ones for her.
  UserRole role;
  const char* email;
  const char* roleName;
};

// The order matters: rolesCaseName labels the cases by position in this table.
const RolesCase kRolesCases[] = {
    {UserRole::assistant, "assistant@clinic.test", "assistant"},
    {UserRole::receptionist, "reception@clinic.test", "receptionist"},
};

// The two parameters are indexes, the first into rolesRecords() and the second into kRolesCases.
class ShownStateRolesTwoDevicesTest : public SyncedDeviceFixture<RolesDesk>,
                                      public ::testing::WithParamInterface<std::tuple<size_t, size_t>> {
 protected:
  // Being a fixture member, it is made before the test body starts and lasts until the body has
  // ended, so it spans the work of all the desks.
  DeviceZone tehran_{"Asia/Tehran"};
};

// The order of the syncs makes the conflict: the draft reaches both desks, the dentist's change
// reaches the server, and then the other desk sends a removal based on the draft.
TEST_P(ShownStateRolesTwoDevicesTest, ARemovalOverARecordSignedSinceIsTakenBackAsWhatTheOtherDeskDid) {
  // Taken by value because rolesRecords() returns a temporary list; a reference into it would
  // dangle after this line.
  const RolesRecord record = rolesRecords().at(std::get<0>(GetParam()));
  const RolesCase& who = kRolesCases[std::get<1>(GetParam())];
  auto dentist = newDevice(QStringLiteral("dentist"),
                           standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                               QStringLiteral("dentist-pass-1"), QStringLiteral("dentist")),
                           UserRole::dentist);
  auto floor = newDevice(QString::fromLatin1(who.roleName),
                         standIn_->addMember(owner_.clinicId, QString::fromLatin1(who.email),
                                             QStringLiteral("floor-pass-1"), QString::fromLatin1(who.roleName)),
                         who.role);
  Patient sara;
  sara.id = kRolesPatient;
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::utc(2025, 3, 1, 9, 0);
  runTask(device_->patients->savePatient(sara, false));
  // The patient goes up first, so that the dentist's sync below can bring her down before a record
  // is made for her.
  device_->sync();
  const QString table = QString::fromLatin1(record.table);
  const QString id = table + QStringLiteral("-2");
  dentist->sync();
  record.make(*dentist, id);
  dentist->sync();
  floor->sync();
  ASSERT_EQ(floor->stored(table, id, QStringLiteral("deleted")), QStringLiteral("0")) << "her page shows the draft";
  record.moveOn(*dentist, id);
  // This must come before the other desk's next sync. Otherwise the removal would reach the server
  // while the record was still a draft, and there would be nothing to refuse.
  dentist->sync();
  // Not yet pulled, her desk removes what her page showed her, a draft.
  record.remove(*floor, id);
  // Her sync sends the removal and brings back the answer. The dentist's sync follows it, so a
  // removal that had wrongly gone through would show on that desk too.
  floor->sync();
  dentist->sync();

  const std::optional<Json> there = standIn_->row(table, id);
  // Stops the test here when the row is missing, as the lines below dereference it.
  ASSERT_TRUE(there);
  // A missing field reads as null, which is not equal to false, so the check also fails if the
  // server's row has no such field.
  EXPECT_EQ(there->value("deleted", Json()), Json(false)) << there->dump();
  EXPECT_EQ(there->value("status", Json()), Json(record.status)) << there->dump();
  for (RolesDesk* desk : {dentist.get(), floor.get()}) {
    SCOPED_TRACE(desk == floor.get() ? "her desk" : "the dentist's desk");
    EXPECT_EQ(desk->stored(table, id, QStringLiteral("deleted")), QStringLiteral("0")) << "in every list again";
    EXPECT_EQ(desk->stored(table, id, QStringLiteral("status")), QString::fromLatin1(record.status));
  }
  EXPECT_EQ(floor->outboxCount(), 0) << "nothing of the refused removal waits";
  // An empty outbox alone would not show this: the snapshot must also give no cause for holding
  // work back.
  EXPECT_EQ(floor->engine->snapshot().heldCause, HeldCause::none) << "no right was taken from her";
  const std::vector<take_backs::TakenBack> told = runTask(floor->engine->takenBackChanges());
  // Exactly one notice is expected; stopping on any other count also keeps told[0] from being read
  // in an empty list.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].table, table);
  EXPECT_EQ(told[0].rowId, id);
  EXPECT_EQ(told[0].act, QStringLiteral("removed"));
  EXPECT_EQ(told[0].cause, QString::fromLatin1(record.cause));
  EXPECT_EQ(told[0].patient, QStringLiteral("Sara Zand"));
  EXPECT_TRUE(runTask(dentist->engine->takenBackChanges()).empty()) << "the desk whose work stands is told nothing";
}

std::string rolesCaseName(const ::testing::TestParamInfo<std::tuple<size_t, size_t>>& info) {
  // These follow the order of kRolesCases and are not derived from it, so a new role needs a label
  // here as well. Parameters (0, 1) give "ReceptionistConsentSignedSince".
  const char* const roles[] = {"Assistant", "Receptionist"};
  return std::string(roles[std::get<1>(info.param)]) + rolesRecords().at(std::get<0>(info.param)).name;
}

// Range leaves out its end, so three records and two roles give six cases. Both ends are taken
// from the tables, and a row added to either is run without a change here.
INSTANTIATE_TEST_SUITE_P(EveryRoleAndRecord, ShownStateRolesTwoDevicesTest,
                         ::testing::Combine(::testing::Range<size_t>(0, rolesRecords().size()),
                                            ::testing::Range<size_t>(0, std::size(kRolesCases))),
                         &rolesCaseName);

}  // namespace
}  // namespace qiv::test
