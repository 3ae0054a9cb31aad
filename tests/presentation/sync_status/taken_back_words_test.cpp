// What the sync sheet says of a change the clinic's record did not keep,
// where the record leaves the member something to do. Two desks over the
// local backend: the front desk changes a record and syncs; this desk, before
// its next pull, signs or completes it as it holds it, and is refused. The
// sheet's entry says what stands and what is left: the patient signs the
// consent again over its text as it now stands; the crown, named with its
// tooth, stays planned and is not billed.

#include "data/consents/offline_consent_repository.h"
#include "data/plans/offline_treatment_plan_repository.h"
#include "domain/plans/completion_charge.h"
#include "domain/plans/plan_rules.h"
#include "domain/procedures/procedure_catalog.h"
#include "presentation/features/sync_status/sync_status_sheet.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"

#include <QApplication>

namespace qiv::test {
namespace {

class RefusedDesk : public PatientDevice {
 public:
  RefusedDesk(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : PatientDevice(storePath, standIn, member, role) {
    session.isProvider = true;
    for (const char* right : {"clinicalChartWrite", "patientRecordsWrite"})
      session.capabilities.insert(QString::fromLatin1(right), true);
    session.bumpRevision();
    consents = std::make_unique<OfflineConsentRepository>(*db, *engine, session, *permissions);
    plans = std::make_unique<OfflineTreatmentPlanRepository>(*db, *engine, session, *permissions);
  }
  ~RefusedDesk() override {
    stop();
    plans.reset();
    consents.reset();
  }
  std::unique_ptr<OfflineConsentRepository> consents;
  std::unique_ptr<OfflineTreatmentPlanRepository> plans;
};

enum class Record { consent, planLine };

struct Refusal {
  const char* name;
  Record record;
  bool fa;
  // The entry's line ends with this.
  const char16_t* standing;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

const Refusal kRefusals[] = {
    {"ConsentSignedOverNewTextEnglish", Record::consent, false,
     u"The patient must sign again, over the consent's text as it now stands."},
    {"ConsentSignedOverNewTextPersian", Record::consent, true,
     u"بیمار باید دوباره روی متن کنونی رضایت‌نامه امضا کند."},
    {"CrownCompletedOverANewFeeEnglish", Record::planLine, false,
     u"\u2068Full-ceramic / zirconia crown\u2069 on tooth 16 stays planned and is not billed."},
    {"CrownCompletedOverANewFeePersian", Record::planLine, true,
     u"«\u2068روکش تمام‌سرامیک (زیرکونیا)\u2069» روی دندان ۱۶ همچنان برنامه‌ریزی‌شده است و به صورت‌حساب افزوده نشد."},
};

class TakenBackWordsTest : public SyncedDeviceFixture<RefusedDesk>, public ::testing::WithParamInterface<Refusal> {
 protected:
  void SetUp() override {
    SyncedDeviceFixture::SetUp();
    const auto member = standIn_->addMember(owner_.clinicId, QStringLiteral("front@clinic.test"),
                                            QStringLiteral("front-pass-1"), QStringLiteral("dentist"));
    front_ = newDevice(QStringLiteral("front"), member, UserRole::dentist);
    Patient p;
    p.id = QStringLiteral("p1");
    p.firstName = QStringLiteral("Sara");
    p.lastName = QStringLiteral("Zand");
    p.createdAt = DateTime::utc(2025, 3, 1, 9, 0);
    runTask(front_->patients->savePatient(p, false));
  }
  void TearDown() override {
    applyLook(nullptr, false, false);
    front_.reset();
    SyncedDeviceFixture::TearDown();
  }

  // The front desk rewrites a consent's text; this desk signs the text it holds.
  void signOverNewText() {
    Consent draft{.id = QStringLiteral("consent-1"),
                  .patientId = QStringLiteral("p1"),
                  .type = ConsentType::treatment,
                  .title = QStringLiteral("Extraction consent"),
                  .body = QStringLiteral("Removal of tooth 38."),
                  .status = QStringLiteral("draft"),
                  .createdAt = DateTime::utc(2025, 3, 4, 9, 0)};
    runTask(front_->consents->saveConsent(draft, std::nullopt));
    front_->sync();
    device_->sync();
    Consent rewritten = draft;
    rewritten.body = QStringLiteral("Removal of teeth 38 and 48, with sedation.");
    runTask(front_->consents->saveConsent(rewritten, draft));
    front_->sync();
    Consent signedHere = draft;
    signedHere.status = QStringLiteral("signed");
    signedHere.signedAt = DateTime::utc(2025, 3, 4, 10, 30);
    signedHere.signerName = QStringLiteral("Sara Zand");
    runTask(device_->consents->saveConsent(signedHere, draft));
  }

  // The front desk sets the crown's fee; this desk completes it at the fee it shows.
  void completeOverNewFee() {
    TreatmentPlan plan;
    plan.id = QStringLiteral("plan-1");
    plan.patientId = QStringLiteral("p1");
    plan.planDate = plan.createdAt = DateTime::utc(2025, 3, 2, 9, 0);
    TreatmentPlanItem crown;
    crown.id = QStringLiteral("line-1");
    crown.planId = plan.id;
    crown.toothNumber = 16;
    crown.procedureCode = QStringLiteral("D2740");
    crown.description = QStringLiteral("Full-ceramic / zirconia crown");
    crown.fee = Money::fromReal(1200);
    crown.status = PlanCodes::planned;
    runTask(front_->plans->savePlanWithItems(plan, {crown}, {}));
    front_->sync();
    device_->sync();
    runTask(front_->plans->updateItemFee(crown.id, Money::fromReal(1400)));
    front_->sync();
    PlanLineCompletion completion;
    completion.lineId = crown.id;
    completion.shownFee = crown.fee;
    completion.shown = crown;
    completion.charge = [](const TreatmentPlanItem& fresh, const QString& patient, const DateTime& at) {
      return completionCharge(at, ProcedureCatalog::builtIn(), fresh, patient, QStringLiteral("dr-1"));
    };
    runTask(device_->plans->completeItem(completion));
  }

  std::unique_ptr<RefusedDesk> front_;
};

TEST_P(TakenBackWordsTest, TheEntrySaysWhatStandsAndWhatIsLeftToDo) {
  const Refusal& road = GetParam();
  if (road.record == Record::consent) signOverNewText();
  else completeOverNewFee();
  device_->sync();
  ASSERT_GT(device_->engine->snapshot().takenBack, 0) << "the server refused it";

  auto sheet = std::make_unique<SyncStatusSheet>(SyncSheetServices::of(device_->engine.get()));
  applyLook(sheet.get(), road.fa, false);
  sheet->resize(520, 1000);
  sheet->show();
  ASSERT_TRUE(waitUntil([&] { return sheet->takenBackRows().size() == 1; }));
  SyncSheetRow* row = sheet->takenBackRows().front();
  EXPECT_TRUE(row->value().endsWith(QString::fromUtf16(road.standing))) << row->value().toStdString();
  EXPECT_TRUE(row->title().contains(QStringLiteral("Sara Zand"))) << row->title().toStdString();
  if (road.record == Record::planLine) {
    const std::optional<Json> server = standIn_->row(QStringLiteral("treatment_plan_items"), QStringLiteral("line-1"));
    ASSERT_TRUE(server);
    EXPECT_EQ(server->value("status", Json()), Json(PlanCodes::planned.toStdString()));
    // Not billed: the clinic's ledger holds no charge of the patient's.
    for (const Json& entry : standIn_->rows(QStringLiteral("ledger_entries")))
      EXPECT_TRUE(entry.value("patient_id", Json()) != Json("p1") || entry.value("deleted", Json(false)) == Json(true))
          << entry.dump();
  }
}

INSTANTIATE_TEST_SUITE_P(Refusals, TakenBackWordsTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qiv::test
