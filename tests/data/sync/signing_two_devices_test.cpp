// Two desks of a clinic over the local backend. The front desk changes what a
// record says and syncs; the signing desk signs (or completes, or files) the
// record from its own copy, either before its next pull or while offline,
// before the front desk's change. What is signed is what the signer saw: the
// server refuses the signature, the signing desk takes the server's record
// back (unsigned, with the change to read), with everything the signing
// wrote beside it (a completion's charge, chart finding and plan totals; a
// filing's mark of having left its draft), and a signature made over what it
// now shows stands.

#include "core/utils/sync_date.h"
#include "data/consents/offline_consent_repository.h"
#include "data/forms/offline_form_submission_repository.h"
#include "data/forms/offline_intake_form_repository.h"
#include "data/insurance/offline_claim_repository.h"
#include "data/ledger/offline_ledger_repository.h"
#include "data/plans/offline_treatment_plan_repository.h"
#include "data/prescriptions/offline_prescription_repository.h"
#include "data/sync/sync_clock.h"
#include "data/sync/take_backs.h"
#include "data/wrapup/offline_visit_wrapup_repository.h"
#include "domain/plans/completion_charge.h"
#include "domain/plans/plan_rules.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"

namespace qiv::test {
namespace {

class SigningDevice : public PatientDevice {
 public:
  SigningDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : PatientDevice(storePath, standIn, member, role) {
    session.isProvider = true;
    for (const char* right : {"clinicalChartWrite", "rxSign", "visitSign"})
      session.capabilities.insert(QString::fromLatin1(right), true);
    session.bumpRevision();
    prescriptions = std::make_unique<OfflinePrescriptionRepository>(*db, *engine, session);
    consents = std::make_unique<OfflineConsentRepository>(*db, *engine, session, *permissions);
    wrapups = std::make_unique<OfflineVisitWrapupRepository>(*db, *engine, session, *permissions);
    intakes = std::make_unique<OfflineIntakeFormRepository>(*db, *engine, session, *permissions);
    forms = std::make_unique<OfflineFormSubmissionRepository>(*db, *engine, session, *permissions);
    ledger = std::make_unique<OfflineLedgerRepository>(*db, *engine, session, *permissions);
    claims = std::make_unique<OfflineClaimRepository>(*db, *engine, session, *permissions, ledger.get());
    plans = std::make_unique<OfflineTreatmentPlanRepository>(*db, *engine, session, *permissions);
  }
  ~SigningDevice() override {
    stop();
    plans.reset();
    claims.reset();
    ledger.reset();
    forms.reset();
    intakes.reset();
    wrapups.reset();
    consents.reset();
    prescriptions.reset();
  }

  std::unique_ptr<OfflinePrescriptionRepository> prescriptions;
  std::unique_ptr<OfflineConsentRepository> consents;
  std::unique_ptr<OfflineVisitWrapupRepository> wrapups;
  std::unique_ptr<OfflineIntakeFormRepository> intakes;
  std::unique_ptr<OfflineFormSubmissionRepository> forms;
  std::unique_ptr<OfflineLedgerRepository> ledger;
  std::unique_ptr<OfflineClaimRepository> claims;
  std::unique_ptr<OfflineTreatmentPlanRepository> plans;
};

const QString kPatient = QStringLiteral("p-1");

QString signedRxLines(const QString& dose) {
  Medication m;
  m.name = QStringLiteral("Amoxicillin 500 mg");
  m.dose = dose;
  return encodeMedications({m});
}

std::optional<Json> signingRowOf(SigningDevice& device, const QString& table, const QString& id) {
  return device.run([table, id](Connection& c) {
    std::optional<Json> out;
    c.query(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE id = ?"), {id},
            [&out](const ResultRow& r) {
              Json j = Json::object();
              for (int i = 0; i < r.columnCount(); ++i)
                j[r.columnNames().at(i).toStdString()] = r.isNull(i) ? Json() : Json(r.value(i).toText().toStdString());
              out = std::move(j);
            });
    return out;
  });
}

template <typename Record>
Record found(const QList<Record>& records, const QString& id) {
  for (const Record& r : records)
    if (r.id == id) return r;
  throw std::runtime_error("no such record on this desk");
}

// One road that signs a record: how the front desk makes it and changes what
// it says, and how the signing desk signs it from the copy it holds.
struct SigningRoad {
  const char* name;
  const char* table;
  std::function<QCoro::Task<>(SigningDevice&, QString id)> make;
  std::function<QCoro::Task<>(SigningDevice&, QString id)> change;
  std::function<QCoro::Task<>(SigningDevice&, QString id)> sign;
  // The column the front desk changes, as the server stores it after the change.
  const char* column;
  std::function<Json()> changed;
  // The status column: unsigned, and signed.
  const char* statusColumn;
  Json unsignedStatus;
  Json signedStatus;
  // Written by whoever charts: the other desk is a colleague dentist's, not the front desk.
  bool charted = false;
  // What else the signing wrote, as the signing desk and the server hold it
  // once the signature was refused (`signedNow` false) and once it stands.
  std::function<void(SigningDevice& signer, BackendStandIn& server, const QString& id, bool signedNow)> beside{};
};

// A column as the server stores it, or as the store's text holds it (a number in its shortest form).
bool holds(const Json& value, const Json& expected) {
  if (value == expected) return true;
  return expected.is_number() && value.is_string() &&
         value.get<std::string>() == QString::number(expected.get<double>(), 'g', 17).toStdString();
}

QCoro::Task<> editPrescription(SigningDevice& d, QString id, std::function<void(Prescription&)> edit) {
  const std::optional<Prescription> opened = co_await d.prescriptions->getPrescriptionById(id);
  if (!opened) throw std::runtime_error("no prescription");
  Prescription edited = *opened;
  edit(edited);
  co_await d.prescriptions->savePrescriptionEdit(edited, *opened);
}

QCoro::Task<> editIntake(SigningDevice& d, QString id, std::function<void(IntakeForm&)> edit) {
  const std::optional<IntakeForm> opened = co_await d.intakes->getFormById(id);
  if (!opened) throw std::runtime_error("no intake form");
  IntakeForm edited = *opened;
  edit(edited);
  co_await d.intakes->saveIntakeEdit(edited, *opened);
}

QCoro::Task<> rewriteConsent(SigningDevice& d, QString id, std::function<void(Consent&)> edit) {
  const Consent shown = found(co_await d.consents->getConsentsForPatient(kPatient), id);
  Consent consent = shown;
  edit(consent);
  co_await d.consents->saveConsent(consent, shown);
}

QCoro::Task<> rewriteForm(SigningDevice& d, QString id, std::function<void(FormSubmission&)> edit) {
  const FormSubmission shown = found(co_await d.forms->getSubmissionsForPatient(kPatient), id);
  FormSubmission form = shown;
  edit(form);
  co_await d.forms->saveSubmission(form, shown);
}

QCoro::Task<> rewriteRecord(SigningDevice& d, QString id, QString narrative, bool sign) {
  std::optional<VisitRecord> record = co_await d.wrapups->getRecord(id);
  if (!record) throw std::runtime_error("no visit record");
  if (!sign) record->narrative = narrative;
  if (sign) co_await d.wrapups->signRecord(*record);
  else co_await d.wrapups->saveRecord(*record);
}

QCoro::Task<InsuranceClaim> signedClaimOn(SigningDevice& d, QString id) {
  co_return found(co_await d.claims->getClaimsForPatient(kPatient), id);
}

// The line completed at the fee this desk shows, charged as the plan screen charges it.
QCoro::Task<> completeLine(SigningDevice& d, QString id) {
  const std::optional<Json> line = signingRowOf(d, QStringLiteral("treatment_plan_items"), id);
  if (!line) throw std::runtime_error("no plan line");
  PlanLineCompletion c;
  c.lineId = id;
  c.shownFee = Money::fromReal(QString::fromStdString(line->value("fee", std::string())).toDouble());
  c.charge = [](const TreatmentPlanItem& fresh, const QString& patient, const DateTime& at) {
    return completionCharge(at, ProcedureCatalog::builtIn(), fresh, patient, QStringLiteral("dr-1"));
  };
  co_await d.plans->completeItem(c);
}

// A completion refused is taken back whole, on the desk and on the server:
// no charge, no completed work on the chart, the plan's totals those of the
// fee that now stands; completed again, all of it stands at that fee.
void completionUnitIs(SigningDevice& signer, BackendStandIn& server, const QString& id, bool signedNow) {
  const QString charge = QStringLiteral("tp-") + id;
  const std::optional<Json> here = signingRowOf(signer, QStringLiteral("ledger_entries"), charge);
  const std::optional<Json> there = server.row(QStringLiteral("ledger_entries"), charge);
  const qint64 doneHere =
      signer.count(QStringLiteral("SELECT count(*) FROM clinical_records WHERE patient_id = ? AND tooth_number = 16 "
                                  "AND deleted = 0 AND status = 'COMPLETED'"),
                   {kPatient});
  qint64 doneThere = 0;
  for (const Json& f : server.rows(QStringLiteral("clinical_records")))
    if (f.value("tooth_number", Json()) == Json(16) && f.value("status", Json()) == Json("COMPLETED") &&
        !f.value("deleted", false))
      ++doneThere;
  const QString planId = QStringLiteral("plan-") + id;
  const std::optional<Json> planHere = signingRowOf(signer, QStringLiteral("treatment_plans"), planId);
  const std::optional<Json> planThere = server.row(QStringLiteral("treatment_plans"), planId);
  ASSERT_TRUE(planHere && planThere);
  EXPECT_TRUE(holds(planHere->value("total_estimate", Json()), Json(900000.0))) << planHere->dump();
  EXPECT_EQ(planThere->value("total_estimate", Json()), Json(900000.0)) << planThere->dump();
  EXPECT_EQ(planHere->value("status", Json()), planThere->value("status", Json()));
  if (!signedNow) {
    EXPECT_FALSE(here) << "no charge of a completion that does not stand: " << here->dump();
    EXPECT_TRUE(!there || there->value("deleted", false)) << there->dump();
    EXPECT_EQ(doneHere, 0) << "the chart shows no work the refused completion did";
    EXPECT_EQ(doneThere, 0);
    for (const char* table : {"ledger_entries", "clinical_records", "treatment_plans"})
      EXPECT_EQ(signer.queued(QString::fromLatin1(table)).size(), 0u) << table;
    return;
  }
  ASSERT_TRUE(here && there);
  EXPECT_EQ(there->value("amount", Json()), Json(900000.0)) << there->dump();
  EXPECT_FALSE(there->value("deleted", false));
  EXPECT_EQ(doneHere, 1);
  EXPECT_EQ(doneThere, 1);
}

std::vector<SigningRoad> signingRoads() {
  const DateTime signedAt = DateTime::utc(2025, 3, 4, 10, 30);
  return {
      {"a prescription signed from its editor", "prescriptions",
       [](SigningDevice& d, QString id) -> QCoro::Task<> {
         Prescription p;
         p.id = id;
         p.patientId = kPatient;
         p.date = DateTime::utc(2025, 3, 4, 9, 0);
         p.medicationsJson = signedRxLines(QStringLiteral("1 capsule"));
         p.doctorName = QStringLiteral("Dr Owner");
         p.status = QStringLiteral("draft");
         co_await d.prescriptions->savePrescription(p);
       },
       [](SigningDevice& d, QString id) {
         return editPrescription(
             d, id, [](Prescription& p) { p.medicationsJson = signedRxLines(QStringLiteral("2 capsules")); });
       },
       [signedAt](SigningDevice& d, QString id) {
         return editPrescription(d, id, [signedAt](Prescription& p) {
           p.status = QStringLiteral("signed");
           p.signedAt = signedAt;
           p.doctorName = QStringLiteral("Dr Sara Karimi");
         });
       },
       "medications_json", [] { return Json(signedRxLines(QStringLiteral("2 capsules")).toStdString()); }, "status",
       Json("draft"), Json("signed")},
      {"a consent signed at the chair", "consents",
       [](SigningDevice& d, QString id) -> QCoro::Task<> {
         co_await d.consents->saveConsent(Consent{.id = id,
                                                  .patientId = kPatient,
                                                  .type = ConsentType::treatment,
                                                  .title = QStringLiteral("Extraction consent"),
                                                  .body = QStringLiteral("Removal of tooth 38."),
                                                  .status = QStringLiteral("draft"),
                                                  .createdAt = DateTime::utc(2025, 3, 4, 9, 0)},
                                          std::nullopt);
       },
       [](SigningDevice& d, QString id) {
         return rewriteConsent(
             d, id, [](Consent& c) { c.body = QStringLiteral("Removal of teeth 38 and 48, with sedation."); });
       },
       [signedAt](SigningDevice& d, QString id) {
         return rewriteConsent(d, id, [signedAt](Consent& c) {
           c.status = QStringLiteral("signed");
           c.signedAt = signedAt;
           c.signerName = QStringLiteral("Sara Zand");
         });
       },
       "body", [] { return Json("Removal of teeth 38 and 48, with sedation."); }, "status", Json("draft"),
       Json("signed")},
      {"a visit's record signed at its wrap-up", "visit_records",
       [](SigningDevice& d, QString id) -> QCoro::Task<> {
         VisitRecord r;
         r.id = id;
         r.patientId = kPatient;
         r.appointmentId = QStringLiteral("appt-") + id;
         r.occurredAt = DateTime::utc(2025, 3, 4, 9, 0);
         r.visitKind = QStringLiteral("exam");
         co_await d.wrapups->createDraftIfAbsent(r);
         r.narrative = QStringLiteral("Caries on 36.");
         co_await d.wrapups->saveRecord(r);
       },
       [](SigningDevice& d, QString id) {
         return rewriteRecord(d, id, QStringLiteral("Caries on 36 and 37; 37 to be filled first."), false);
       },
       [](SigningDevice& d, QString id) { return rewriteRecord(d, id, QString(), true); }, "narrative",
       [] { return Json("Caries on 36 and 37; 37 to be filled first."); }, "status", Json("draft"), Json("signed"),
       true},
      {"an intake form completed", "intake_forms",
       [](SigningDevice& d, QString id) -> QCoro::Task<> {
         IntakeForm f;
         f.id = id;
         f.patientId = kPatient;
         f.chiefComplaint = QStringLiteral("Pain on the lower left");
         f.allergies = QStringLiteral("None");
         f.createdAt = DateTime::utc(2025, 3, 4, 9, 0);
         co_await d.intakes->saveForm(f);
       },
       [](SigningDevice& d, QString id) {
         return editIntake(d, id, [](IntakeForm& f) { f.allergies = QStringLiteral("Penicillin"); });
       },
       [signedAt](SigningDevice& d, QString id) {
         return editIntake(d, id, [signedAt](IntakeForm& f) {
           f.status = QStringLiteral("completed");
           f.signedAt = signedAt;
           f.signerName = QStringLiteral("Sara Zand");
         });
       },
       "allergies", [] { return Json("Penicillin"); }, "status", Json("draft"), Json("completed")},
      {"a clinic form signed", "form_submissions",
       [](SigningDevice& d, QString id) -> QCoro::Task<> {
         FormSubmission s;
         s.id = id;
         s.patientId = kPatient;
         s.templateId = QStringLiteral("tpl-sedation");
         s.templateCode = QStringLiteral("sedation");
         s.titleEn = QStringLiteral("Sedation questions");
         s.answers = Json{{"fasting", "since 8 am"}};
         s.createdAt = DateTime::utc(2025, 3, 4, 9, 0);
         co_await d.forms->saveSubmission(s, std::nullopt);
       },
       [](SigningDevice& d, QString id) {
         return rewriteForm(d, id, [](FormSubmission& s) { s.answers = Json{{"fasting", "since midnight"}}; });
       },
       [signedAt](SigningDevice& d, QString id) {
         return rewriteForm(d, id, [signedAt](FormSubmission& s) {
           s.status = QStringLiteral("completed");
           s.signedAt = signedAt;
           s.signerName = QStringLiteral("Sara Zand");
         });
       },
       "answers_json",
       [] {
         return Json(toJsonText(Json{{"fasting", "since midnight"}}).toStdString());
       },
       "status", Json("draft"), Json("completed")},
      {"a claim filed", "insurance_claims",
       [](SigningDevice& d, QString id) -> QCoro::Task<> {
         InsuranceClaim c;
         c.id = id;
         c.patientId = kPatient;
         c.claimDate = DateTime::utc(2025, 3, 4, 9, 0);
         c.totalAmount = 1800000;
         c.payerName = QStringLiteral("Tamin");
         c.memberId = QStringLiteral("M-1");
         co_await d.claims->saveClaim(c);
       },
       [](SigningDevice& d, QString id) -> QCoro::Task<> {
         const InsuranceClaim opened = co_await signedClaimOn(d, id);
         InsuranceClaim edited = opened;
         edited.memberId = QStringLiteral("M-1234");
         co_await d.claims->saveClaimEdit(edited, opened);
       },
       [](SigningDevice& d, QString id) -> QCoro::Task<> {
         co_await d.claims->updateClaimStatus(id, QStringLiteral("submitted"));
       },
       "member_id", [] { return Json("M-1234"); }, "status", Json("Draft"), Json("submitted"), false,
       [](SigningDevice& signer, BackendStandIn&, const QString& id, bool signedNow) {
         // A filing not kept leaves the claim a draft that never left it, as
         // before the filing: not one reopened after it was filed.
         const std::optional<Json> here = signingRowOf(signer, QStringLiteral("insurance_claims"), id);
         ASSERT_TRUE(here);
         EXPECT_EQ(here->value("left_draft", Json()), Json(signedNow ? "1" : "0")) << here->dump();
       }},
      {"a plan line completed", "treatment_plan_items",
       [](SigningDevice& d, QString id) -> QCoro::Task<> {
         TreatmentPlan plan;
         plan.id = QStringLiteral("plan-") + id;
         plan.patientId = kPatient;
         plan.planDate = plan.createdAt = DateTime::utc(2025, 3, 4, 9, 0);
         TreatmentPlanItem crown;
         crown.id = id;
         crown.planId = plan.id;
         crown.toothNumber = 16;
         crown.procedureCode = QStringLiteral("D2740");
         crown.description = QStringLiteral("Full-ceramic / zirconia crown");
         crown.fee = Money::fromReal(1200000);
         crown.status = PlanCodes::planned;
         co_await d.plans->savePlanWithItems(plan, {crown}, {});
       },
       [](SigningDevice& d, QString id) -> QCoro::Task<> {
         co_await d.plans->updateItemFee(id, Money::fromReal(900000));
       },
       completeLine, "fee", [] { return Json(900000.0); }, "status", Json(PlanCodes::planned.toStdString()),
       Json(PlanCodes::completed.toStdString()), false, completionUnitIs},
  };
}

// When the signing desk signs: before its next pull (the front desk's change
// already on the server), or offline (the change made after the signature,
// which waits until the desk is back).
enum class SignerIs { stale, offline };

// How far the signing desk's clock runs from the server's, in seconds: a
// desk's clock orders nothing, and refuses nothing.
class SigningTwoDevicesTest : public SyncedDeviceFixture<SigningDevice>,
                              public ::testing::WithParamInterface<std::tuple<size_t, SignerIs, int>> {};

TEST_P(SigningTwoDevicesTest, ASignatureOverContentAnotherDeskChangedIsRefusedTakenBackAndMadeAgainOverWhatItShows) {
  const SigningRoad road = signingRoads().at(std::get<0>(GetParam()));
  const SignerIs when = std::get<1>(GetParam());
  const std::chrono::seconds clockAhead(std::get<2>(GetParam()));
  const auto dentist = standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                           QStringLiteral("dentist-pass-1"), QStringLiteral("dentist"));
  auto signer = newDevice(QStringLiteral("surgery"), dentist, UserRole::dentist);
  auto colleague = newDevice(QStringLiteral("surgery-2"),
                             standIn_->addMember(owner_.clinicId, QStringLiteral("colleague@clinic.test"),
                                                 QStringLiteral("colleague-pass-1"), QStringLiteral("dentist")),
                             UserRole::dentist);
  SigningDevice& front = road.charted ? *colleague : *device_;
  Patient sara;
  sara.id = kPatient;
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.phoneNumber = QStringLiteral("09120000001");
  sara.createdAt = DateTime::utc(2025, 3, 1, 9, 0);
  runTask(device_->patients->savePatient(sara, false));
  device_->sync();
  const QString table = QString::fromLatin1(road.table);
  const QString id = table + QStringLiteral("-1");
  runTask(road.make(front, id));
  front.sync();
  signer->sync();
  ASSERT_TRUE(signingRowOf(*signer, table, id)) << "the signing desk holds the record";
  // From here on the signing desk stamps its writes by its own clock, uncorrected.
  struct ClockBack {
    ~ClockBack() { SyncClock::setOffset(std::nullopt); }
  } clockBack;
  SyncClock::setOffset(-clockAhead);
  if (when == SignerIs::stale) {
    runTask(road.change(front, id));
    front.sync();
    runTask(road.sign(*signer, id));
  } else {
    runTask(road.sign(*signer, id));
    runTask(road.change(front, id));
    front.sync();
  }
  signer->sync();

  const std::optional<Json> server = standIn_->row(table, id);
  ASSERT_TRUE(server);
  EXPECT_EQ(server->value(road.statusColumn, Json()), road.unsignedStatus) << server->dump();
  EXPECT_EQ(server->value(road.column, Json()), road.changed()) << server->dump();
  // The signing desk shows the record as it stands, unsigned, for its signer
  // to read; nothing of the refused signature waits to go.
  const std::optional<Json> here = signingRowOf(*signer, table, id);
  ASSERT_TRUE(here);
  EXPECT_EQ(here->value(road.statusColumn, Json()), road.unsignedStatus) << here->dump();
  EXPECT_TRUE(holds(here->value(road.column, Json()), road.changed())) << here->dump();
  EXPECT_EQ(signer->queued(table).size(), 0u);
  EXPECT_EQ(signer->count(QStringLiteral("SELECT count(*) FROM both_changed_values")), 0)
      << "the signer changed nothing of it: no value of hers waits for a choice";
  if (road.beside) road.beside(*signer, *standIn_, id, false);

  // The signature not kept is told on the desk that gave it, on whatever page
  // it stands, until its member has read it: who it was of, what she did,
  // what stands now.
  EXPECT_EQ(signer->engine->snapshot().takenBack, 1);
  const std::vector<take_backs::TakenBack> told = runTask(signer->engine->takenBackChanges());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].table, table);
  EXPECT_EQ(told[0].rowId, id);
  const QString status = QString::fromStdString(road.signedStatus.get<std::string>()).toLower();
  EXPECT_EQ(told[0].act, status == u"submitted" ? QStringLiteral("filed") : status);
  EXPECT_EQ(told[0].cause, QStringLiteral("changed_elsewhere"));
  EXPECT_EQ(told[0].patient, QStringLiteral("Sara Zand"));
  EXPECT_FALSE(told[0].seen);
  runTask(signer->engine->markTakenBackSeen());
  EXPECT_EQ(signer->engine->snapshot().takenBack, 0);
  EXPECT_EQ(signer->count(QStringLiteral("SELECT count(*) FROM take_backs WHERE seen = 0")), 0);

  // Signed over what it shows now, the signature stands, with the change.
  runTask(road.sign(*signer, id));
  signer->sync();
  front.sync();
  const std::optional<Json> signedRow = standIn_->row(table, id);
  ASSERT_TRUE(signedRow);
  EXPECT_EQ(signedRow->value(road.statusColumn, Json()), road.signedStatus) << signedRow->dump();
  EXPECT_EQ(signedRow->value(road.column, Json()), road.changed()) << signedRow->dump();
  const std::optional<Json> there = signingRowOf(front, table, id);
  ASSERT_TRUE(there);
  EXPECT_EQ(there->value(road.statusColumn, Json()), road.signedStatus) << there->dump();
  if (road.beside) road.beside(*signer, *standIn_, id, true);
  EXPECT_EQ(signer->engine->snapshot().takenBack, 0) << "a signature that stands is no take-back";
}

// The other order: the signing desk signs first and the front desk, not yet
// pulled, saves its change a moment after. The server keeps the signed
// record; the front desk keeps, shows and signs no version of its own: it
// takes the signed record, nothing of its change waits or is parked, and
// its member is told that it had been signed on another device first.
class ChangedAfterSigningTest : public SyncedDeviceFixture<SigningDevice>,
                                public ::testing::WithParamInterface<size_t> {};

TEST_P(ChangedAfterSigningTest, AChangeOverARecordSignedElsewhereGivesWayToItAndIsTold) {
  const SigningRoad road = signingRoads().at(GetParam());
  const auto dentist = standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                           QStringLiteral("dentist-pass-1"), QStringLiteral("dentist"));
  auto signer = newDevice(QStringLiteral("surgery"), dentist, UserRole::dentist);
  auto colleague = newDevice(QStringLiteral("surgery-2"),
                             standIn_->addMember(owner_.clinicId, QStringLiteral("colleague@clinic.test"),
                                                 QStringLiteral("colleague-pass-1"), QStringLiteral("dentist")),
                             UserRole::dentist);
  SigningDevice& front = road.charted ? *colleague : *device_;
  Patient sara;
  sara.id = kPatient;
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::utc(2025, 3, 1, 9, 0);
  runTask(device_->patients->savePatient(sara, false));
  device_->sync();
  const QString table = QString::fromLatin1(road.table);
  const QString id = table + QStringLiteral("-1");
  runTask(road.make(front, id));
  front.sync();
  signer->sync();
  runTask(road.sign(*signer, id));
  signer->sync();
  ASSERT_EQ(standIn_->row(table, id)->value(road.statusColumn, Json()), road.signedStatus);
  const Json signedThere = *standIn_->row(table, id);

  runTask(road.change(front, id));
  front.sync();
  EXPECT_EQ(standIn_->row(table, id)->value(road.column, Json()), signedThere.value(road.column, Json()))
      << "the signed record stands";
  const std::optional<Json> here = signingRowOf(front, table, id);
  ASSERT_TRUE(here);
  EXPECT_EQ(here->value(road.statusColumn, Json()), road.signedStatus) << here->dump();
  EXPECT_TRUE(holds(here->value(road.column, Json()), signedThere.value(road.column, Json()))) << here->dump();
  EXPECT_EQ(front.queued(table).size(), 0u);
  EXPECT_EQ(front.engine->snapshot().parked, 0);
  EXPECT_EQ(front.engine->snapshot().held, 0);
  const std::vector<take_backs::TakenBack> told = runTask(front.engine->takenBackChanges());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rowId, id);
  EXPECT_EQ(told[0].act, QStringLiteral("changed"));
  // Told as what the other desk did: signed, completed, or sent to the insurer.
  const QString done = QString::fromStdString(road.signedStatus.get<std::string>()).toLower();
  const bool signature = done == u"signed" || table == u"form_submissions";
  EXPECT_EQ(told[0].cause, signature              ? QStringLiteral("signed_elsewhere")
                           : done == u"completed" ? QStringLiteral("completed_elsewhere")
                                                  : QStringLiteral("submitted_elsewhere"));
}

std::string changedAfterSigningName(const ::testing::TestParamInfo<size_t>& info) {
  static const char* const kRoads[] = {"Prescription", "Consent", "VisitRecord", "IntakeForm",
                                       "ClinicForm",   "Claim",   "PlanLine"};
  return std::string(kRoads[info.param]);
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, ChangedAfterSigningTest, ::testing::Range<size_t>(0, signingRoads().size()),
                         &changedAfterSigningName);

using SigningCase = std::tuple<size_t, SignerIs, int>;

std::string signingCaseName(const ::testing::TestParamInfo<SigningCase>& info) {
  static const char* const kRoads[] = {"Prescription", "Consent", "VisitRecord", "IntakeForm",
                                       "ClinicForm",   "Claim",   "PlanLine"};
  const int ahead = std::get<2>(info.param);
  const std::string clock = ahead == 0  ? ""
                            : ahead < 0 ? "Clock" + std::to_string(-ahead / 60) + "MinSlow"
                                        : "Clock" + std::to_string(ahead / 60) + "MinFast";
  return std::string(kRoads[std::get<0>(info.param)]) +
         (std::get<1>(info.param) == SignerIs::stale ? "BeforeItsPull" : "Offline") + clock;
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, SigningTwoDevicesTest,
                         ::testing::Combine(::testing::Range<size_t>(0, signingRoads().size()),
                                            ::testing::Values(SignerIs::stale, SignerIs::offline),
                                            ::testing::Values(0, -240, 180, 600)),
                         &signingCaseName);

}  // namespace
}  // namespace qiv::test
