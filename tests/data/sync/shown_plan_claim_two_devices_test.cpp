// Two desks of a clinic over the local backend. The acting desk's page reads
// a record (a plan line on its plan screen, a claim on its card); the other
// desk corrects what the record says (the crown's tooth, the member number)
// and syncs; the acting desk then completes or files the record from what
// its page showed, having pulled the correction meanwhile or not yet. What
// is completed or filed is what the page showed: pulled, the write is
// refused on the desk before anything is written; not yet pulled, the server
// refuses it and the desk takes it back, told (an electronic filing, which
// the server makes from the claim it holds, is refused in its answer: the
// desk reads the claim again and says so). Either way nothing of it stands
// (no charge, no finding on either tooth, no filing, nothing sent to the
// insurer), and done again over what the page now shows, it stands with the
// correction. A completion sent again after its answer was lost keeps what
// it wrote.

#include "data/insurance/offline_claim_repository.h"
#include "data/insurance/offline_claim_submission_repository.h"
#include "data/ledger/offline_ledger_repository.h"
#include "data/plans/offline_treatment_plan_repository.h"
#include "data/sync/take_backs.h"
#include "domain/insurance/claim_builder.h"
#include "domain/insurance/claim_errors.h"
#include "domain/plans/completion_charge.h"
#include "domain/plans/plan_line_changed.h"
#include "domain/plans/plan_rules.h"
#include "presentation/features/claim/claim_cubit.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"

namespace qiv::test {
namespace {

const QString kPlanClaimPatient = QStringLiteral("p-1");

class ShownRowDesk : public PatientDevice {
 public:
  ShownRowDesk(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : PatientDevice(storePath, standIn, member, role) {
    session.isProvider = true;
    session.capabilities.insert(QStringLiteral("clinicalChartWrite"), true);
    session.bumpRevision();
    ledger = std::make_unique<OfflineLedgerRepository>(*db, *engine, session, *permissions);
    claims = std::make_unique<OfflineClaimRepository>(*db, *engine, session, *permissions, ledger.get());
    plans = std::make_unique<OfflineTreatmentPlanRepository>(*db, *engine, session, *permissions);
    filings = std::make_unique<OfflineClaimSubmissionRepository>(
        *db, *engine, session, *permissions, [this]() -> QCoro::Task<> { co_await engine->push(); },
        [this]() -> QCoro::Task<> { co_await engine->syncNow(); });
    tamin = std::make_unique<TaminClaimService>(
        [this](Json body) { return TaminClaimService::callThrough(*client, std::move(body)); });
    claimsPage = std::make_unique<ClaimCubit>(*ledger, kPlanClaimPatient, *claims, *filings, *tamin, session);
  }
  ~ShownRowDesk() override {
    claimsPage.reset();
    stop();
    tamin.reset();
    filings.reset();
    plans.reset();
    claims.reset();
    ledger.reset();
  }

  std::unique_ptr<OfflineLedgerRepository> ledger;
  std::unique_ptr<OfflineClaimRepository> claims;
  std::unique_ptr<OfflineTreatmentPlanRepository> plans;
  std::unique_ptr<OfflineClaimSubmissionRepository> filings;
  std::unique_ptr<TaminClaimService> tamin;
  // The claims page's state holder, as its cards act.
  std::unique_ptr<ClaimCubit> claimsPage;
};

// A column of the desk's stored row, as its text.
QString shownRowColumn(ShownRowDesk& d, const QString& table, const QString& id, const QString& column) {
  return d.run([table, id, column](Connection& c) {
    QString out;
    c.query(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE id = ?"),
            {id}, [&out](const ResultRow& r) { out = r.isNull(0) ? QStringLiteral("null") : r.value(0).toText(); });
    return out;
  });
}

TreatmentPlanItem shownLineOn(ShownRowDesk& d, const QString& id) {
  for (const TreatmentPlanItem& line : runTask(d.plans->getItemsForPlan(QStringLiteral("plan-") + id)))
    if (line.id == id) return line;
  throw std::runtime_error("no plan line on this desk");
}

InsuranceClaim shownClaimOn(ShownRowDesk& d, const QString& id) {
  for (const InsuranceClaim& claim : runTask(d.claims->getClaimsForPatient(kPlanClaimPatient)))
    if (claim.id == id) return claim;
  throw std::runtime_error("no claim on this desk");
}

// One road: how the record is made and corrected, how the acting desk's page
// reads it and acts over what it read, and what the refusal on the desk is.
struct PlanClaimRoad {
  const char* name;
  const char* table;
  std::function<QCoro::Task<>(ShownRowDesk&, QString id)> make;
  std::function<QCoro::Task<>(ShownRowDesk&, QString id)> correct;
  // The page's read: answers its act over what it showed.
  std::function<std::function<QCoro::Task<>()>(ShownRowDesk&, QString id)> read;
  std::function<bool(const std::exception&)> refusedHere;
  const char* column;
  const char* corrected;  // as the store's text holds it
  const char* statusColumn;
  const char* unsignedStatus;
  const char* signedStatus;
  const char* act;  // as the take-back names it
  // The server's refusal comes back in the act's own answer (a server
  // function's), not as the take-back of a pushed change.
  bool refusedInItsAnswer;
  // What else the act wrote, as desk and server hold it: none of it while
  // the act does not stand, all of it (over the correction) once it does.
  std::function<void(ShownRowDesk&, BackendStandIn&, const QString& id, bool stands)> beside;
};

// The crown's charge and its work on the chart: on tooth 26, and only once
// the completion stands; never on tooth 16, which the correction left.
void crownUnitIs(ShownRowDesk& desk, BackendStandIn& server, const QString& id, bool stands) {
  const QString charge = QStringLiteral("tp-") + id;
  const std::optional<Json> there = server.row(QStringLiteral("ledger_entries"), charge);
  const qint64 chargedHere =
      desk.count(QStringLiteral("SELECT count(*) FROM ledger_entries WHERE id = ? AND deleted = 0"), {charge});
  for (const int tooth : {16, 26}) {
    SCOPED_TRACE(tooth);
    const qint64 doneHere = desk.count(QStringLiteral("SELECT count(*) FROM clinical_records WHERE patient_id = ? "
                                                      "AND tooth_number = ? AND deleted = 0 AND status = 'COMPLETED'"),
                                       {kPlanClaimPatient, tooth});
    qint64 doneThere = 0;
    for (const Json& f : server.rows(QStringLiteral("clinical_records")))
      if (f.value("tooth_number", Json()) == Json(tooth) && f.value("status", Json()) == Json("COMPLETED") &&
          !f.value("deleted", false))
        ++doneThere;
    const qint64 expected = stands && tooth == 26 ? 1 : 0;
    EXPECT_EQ(doneHere, expected) << "the chart shows the work where it was completed, and only there";
    EXPECT_EQ(doneThere, expected);
  }
  if (!stands) {
    EXPECT_EQ(chargedHere, 0);
    EXPECT_TRUE(!there || there->value("deleted", false)) << there->dump();
    for (const char* table : {"ledger_entries", "clinical_records", "treatment_plans"})
      EXPECT_EQ(desk.queued(QString::fromLatin1(table)).size(), 0u) << table;
    return;
  }
  EXPECT_EQ(chargedHere, 1);
  ASSERT_TRUE(there);
  EXPECT_FALSE(there->value("deleted", false));
  EXPECT_EQ(there->value("amount", Json()), Json(1200000.0));
}

void claimUnitIs(ShownRowDesk& desk, BackendStandIn&, const QString& id, bool stands) {
  // A filing that does not stand leaves a draft that never left it.
  EXPECT_EQ(shownRowColumn(desk, QStringLiteral("insurance_claims"), id, QStringLiteral("left_draft")),
            stands ? QStringLiteral("1") : QStringLiteral("0"));
}

// The claim's electronic filings: none sent to the insurer, and none shown
// awaiting the payer, while the filing does not stand; one sent once it does.
// A filing never moves the claim itself.
void filingUnitIs(ShownRowDesk& desk, BackendStandIn& server, const QString& id, bool stands) {
  int live = 0;
  int sent = 0;
  for (const Json& f : server.rows(QStringLiteral("claim_submissions"))) {
    if (f.value("claim_id", Json()) != Json(id.toStdString())) continue;
    if (!f.value("deleted", false)) ++live;
    if (f.value("submitted_at", Json()).is_string()) ++sent;
  }
  EXPECT_EQ(live, stands ? 1 : 0);
  EXPECT_EQ(sent, stands ? 1 : 0) << "what went to the insurer";
  const QHash<QString, ClaimSubmission> shown = runTask(desk.filings->latestByClaim({id}));
  EXPECT_EQ(shown.contains(id), stands) << "the desk's card shows a filing awaiting the payer";
  EXPECT_EQ(desk.queued(QStringLiteral("claim_submissions")).size(), 0u);
  EXPECT_EQ(shownRowColumn(desk, QStringLiteral("insurance_claims"), id, QStringLiteral("left_draft")),
            QStringLiteral("0"));
}

QCoro::Task<> makeClaim(ShownRowDesk& d, QString id) {
  InsuranceClaim c;
  c.id = id;
  c.patientId = kPlanClaimPatient;
  c.claimDate = DateTime::utc(2025, 3, 4, 9, 0);
  c.totalAmount = 1800000;
  c.proceduresList = ClaimBuilder::encodeLines({{{"D2740", "Crown", 1800000, 16}, std::nullopt}});
  c.payerName = QStringLiteral("Tamin");
  c.memberId = QStringLiteral("M-1");
  co_await d.claims->saveClaim(c);
}

QCoro::Task<> correctMemberNumber(ShownRowDesk& d, QString id) {
  const InsuranceClaim opened = shownClaimOn(d, id);
  InsuranceClaim edited = opened;
  edited.memberId = QStringLiteral("M-1234");
  co_await d.claims->saveClaimEdit(edited, opened);
}

std::vector<PlanClaimRoad> planClaimRoads() {
  return {
      {"a crown completed from the plan screen", "treatment_plan_items",
       [](ShownRowDesk& d, QString id) -> QCoro::Task<> {
         TreatmentPlan plan;
         plan.id = QStringLiteral("plan-") + id;
         plan.patientId = kPlanClaimPatient;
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
       [](ShownRowDesk& d, QString id) -> QCoro::Task<> {
         TreatmentPlanItem crown = shownLineOn(d, id);
         crown.toothNumber = 26;
         co_await d.plans->savePlanItem(crown);
       },
       [](ShownRowDesk& d, QString id) -> std::function<QCoro::Task<>()> {
         const TreatmentPlanItem shown = shownLineOn(d, id);
         ShownRowDesk* desk = &d;
         return [desk, shown]() -> QCoro::Task<> {
           PlanLineCompletion c;
           c.lineId = shown.id;
           c.shownFee = shown.fee;
           c.shown = shown;
           c.charge = [](const TreatmentPlanItem& line, const QString& patient, const DateTime& at) {
             return completionCharge(at, ProcedureCatalog::builtIn(), line, patient, QStringLiteral("dr-1"));
           };
           co_await desk->plans->completeItem(c);
         };
       },
       [](const std::exception& e) {
         const auto* changed = dynamic_cast<const PlanLineChanged*>(&e);
         return changed && changed->change() == PlanLineChange::changedSinceShown;
       },
       "tooth_number", "26", "status", "Planned", "Completed", "completed", false, crownUnitIs},
      {"a claim submitted from its card", "insurance_claims", makeClaim, correctMemberNumber,
       [](ShownRowDesk& d, QString id) -> std::function<QCoro::Task<>()> {
         const InsuranceClaim shown = shownClaimOn(d, id);
         ShownRowDesk* desk = &d;
         return [desk, shown]() -> QCoro::Task<> {
           co_await desk->claims->moveShownClaim(shown, QStringLiteral("submitted"));
         };
       },
       [](const std::exception& e) { return dynamic_cast<const ClaimContentChanged*>(&e) != nullptr; }, "member_id",
       "M-1234", "status", "Draft", "submitted", "filed", false, claimUnitIs},
      {"a claim filed with the insurer from its card", "insurance_claims", makeClaim, correctMemberNumber,
       [](ShownRowDesk& d, QString id) -> std::function<QCoro::Task<>()> {
         const InsuranceClaim shown = shownClaimOn(d, id);
         ShownRowDesk* desk = &d;
         return [desk, shown]() -> QCoro::Task<> {
           const TaminSubmitResult result = co_await desk->claimsPage->submitToTamin(shown.id, shown);
           if (!result.ok) throw std::runtime_error("not filed: " + result.error.value_or(QString()).toStdString());
         };
       },
       [](const std::exception& e) { return dynamic_cast<const ClaimContentChanged*>(&e) != nullptr; }, "member_id",
       "M-1234", "status", "Draft", "Draft", "filed", true, filingUnitIs},
  };
}

// Whether the acting desk pulled the correction between its page's read and the act.
enum class ActingDesk { pulledAfterItsRead, notYetPulled };

class ShownRowTwoDevicesTest : public SyncedDeviceFixture<ShownRowDesk>,
                               public ::testing::WithParamInterface<std::tuple<size_t, ActingDesk>> {};

TEST_P(ShownRowTwoDevicesTest, WhatIsCompletedOrFiledIsWhatThePageShowed) {
  const PlanClaimRoad road = planClaimRoads().at(std::get<0>(GetParam()));
  const ActingDesk when = std::get<1>(GetParam());
  auto acting = newDevice(QStringLiteral("surgery"),
                          standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                              QStringLiteral("dentist-pass-1"), QStringLiteral("dentist")),
                          UserRole::dentist);
  Patient sara;
  sara.id = kPlanClaimPatient;
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::utc(2025, 3, 1, 9, 0);
  runTask(device_->patients->savePatient(sara, false));
  // The clinic's insurer link takes what it is sent.
  standIn_->setTaminAnswer(200, Json{{"queued", true}});
  const QString table = QString::fromLatin1(road.table);
  const QString id = table + QStringLiteral("-1");
  runTask(road.make(*device_, id));
  device_->sync();
  acting->sync();

  const auto act = road.read(*acting, id);
  const auto refused = [&act, &road] {
    try {
      runTask(act());
    } catch (const std::exception& e) {
      if (road.refusedHere(e)) return true;
      ADD_FAILURE() << e.what();
    }
    return false;
  };
  runTask(road.correct(*device_, id));
  device_->sync();
  if (when == ActingDesk::pulledAfterItsRead) {
    acting->sync();
    ASSERT_EQ(shownRowColumn(*acting, table, id, QString::fromLatin1(road.column)), QString::fromLatin1(road.corrected))
        << "the desk holds the correction its page has not read";
    EXPECT_TRUE(refused()) << "refused on the desk, before anything was written";
    EXPECT_EQ(acting->queued(table).size(), 0u);
  } else if (road.refusedInItsAnswer) {
    EXPECT_TRUE(refused()) << "refused by the server, and said in its answer";
    EXPECT_EQ(shownRowColumn(*acting, table, id, QString::fromLatin1(road.column)), QString::fromLatin1(road.corrected))
        << "the desk read the record again as the server holds it";
  } else {
    runTask(act());
  }
  acting->sync();
  device_->sync();

  const std::optional<Json> server = standIn_->row(table, id);
  ASSERT_TRUE(server);
  EXPECT_EQ(server->value(road.statusColumn, Json()), Json(road.unsignedStatus)) << server->dump();
  EXPECT_EQ(QString::fromStdString(server->value(road.column, Json()).dump()).remove(u'"'),
            QString::fromLatin1(road.corrected))
      << server->dump();
  EXPECT_EQ(shownRowColumn(*acting, table, id, QString::fromLatin1(road.statusColumn)),
            QString::fromLatin1(road.unsignedStatus));
  EXPECT_EQ(shownRowColumn(*acting, table, id, QString::fromLatin1(road.column)), QString::fromLatin1(road.corrected));
  EXPECT_EQ(acting->outboxCount(), 0);
  EXPECT_EQ(acting->count(QStringLiteral("SELECT count(*) FROM both_changed_values")), 0);
  road.beside(*acting, *standIn_, id, false);
  // Refused here, nothing was sent, so nothing is taken back; refused by the
  // server, the act is taken back and told on the desk that made it.
  const std::vector<take_backs::TakenBack> told = runTask(acting->engine->takenBackChanges());
  if (when == ActingDesk::pulledAfterItsRead || road.refusedInItsAnswer) {
    EXPECT_TRUE(told.empty());
  } else {
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rowId, id);
    EXPECT_EQ(told[0].act, QString::fromLatin1(road.act));
    EXPECT_EQ(told[0].cause, QStringLiteral("changed_elsewhere"));
    EXPECT_EQ(told[0].patient, QStringLiteral("Sara Zand"));
  }

  // Done again over what the page shows now, it stands with the correction.
  runTask(road.read(*acting, id)());
  acting->sync();
  device_->sync();
  const std::optional<Json> done = standIn_->row(table, id);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->value(road.statusColumn, Json()), Json(road.signedStatus)) << done->dump();
  EXPECT_EQ(QString::fromStdString(done->value(road.column, Json()).dump()).remove(u'"'),
            QString::fromLatin1(road.corrected));
  EXPECT_EQ(shownRowColumn(*device_, table, id, QString::fromLatin1(road.statusColumn)),
            QString::fromLatin1(road.signedStatus));
  road.beside(*acting, *standIn_, id, true);
}

std::string shownRowCaseName(const ::testing::TestParamInfo<std::tuple<size_t, ActingDesk>>& info) {
  static const char* const kRoads[] = {"PlanLineCompleted", "ClaimSubmitted", "ClaimFiledElectronically"};
  return std::string(kRoads[std::get<0>(info.param)]) +
         (std::get<1>(info.param) == ActingDesk::pulledAfterItsRead ? "PulledAfterItsPageRead" : "NotYetPulled");
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, ShownRowTwoDevicesTest,
                         ::testing::Combine(::testing::Range<size_t>(0, planClaimRoads().size()),
                                            ::testing::Values(ActingDesk::pulledAfterItsRead,
                                                              ActingDesk::notYetPulled)),
                         &shownRowCaseName);

// The desk's own check of what its page showed, where the server's would
// let the act through: the acting desk pulled the correction, and the other
// desk then put the record back as the page shows it, not yet pulled here.
// The server holds what the page shows (an electronic filing's function
// finds the content it is named by), yet the desk holds the record changed
// since its page read it: the act is refused on the desk, before anything is
// written or sent, and nothing of it stands anywhere.
using ShownRowServerAgreesTest = SyncedDeviceFixture<ShownRowDesk>;

TEST_F(ShownRowServerAgreesTest, WhatTheDeskHoldsChangedIsRefusedThereEvenWhereTheServerHoldsItAsShown) {
  auto acting = newDevice(QStringLiteral("surgery"),
                          standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                              QStringLiteral("dentist-pass-1"), QStringLiteral("dentist")),
                          UserRole::dentist);
  Patient sara;
  sara.id = kPlanClaimPatient;
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::utc(2025, 3, 1, 9, 0);
  runTask(device_->patients->savePatient(sara, false));
  standIn_->setTaminAnswer(200, Json{{"queued", true}});
  // The other desk's correction taken back: the record as it was made.
  const auto putBack = [](ShownRowDesk& d, const QString& table, const QString& id) -> QCoro::Task<> {
    if (table == u"treatment_plan_items") {
      TreatmentPlanItem crown = shownLineOn(d, id);
      crown.toothNumber = 16;
      co_await d.plans->savePlanItem(crown);
      co_return;
    }
    const InsuranceClaim opened = shownClaimOn(d, id);
    InsuranceClaim edited = opened;
    edited.memberId = QStringLiteral("M-1");
    co_await d.claims->saveClaimEdit(edited, opened);
  };
  int n = 0;
  for (const PlanClaimRoad& road : planClaimRoads()) {
    SCOPED_TRACE(road.name);
    const QString table = QString::fromLatin1(road.table);
    const QString id = table + QStringLiteral("-agrees-%1").arg(++n);
    runTask(road.make(*device_, id));
    device_->sync();
    acting->sync();
    const auto act = road.read(*acting, id);
    runTask(road.correct(*device_, id));
    device_->sync();
    acting->sync();
    ASSERT_EQ(shownRowColumn(*acting, table, id, QString::fromLatin1(road.column)),
              QString::fromLatin1(road.corrected));
    runTask(putBack(*device_, table, id));
    device_->sync();
    ASSERT_NE(QString::fromStdString(standIn_->row(table, id)->value(road.column, Json()).dump()).remove(u'"'),
              QString::fromLatin1(road.corrected))
        << "the server holds the record as the page shows it";

    bool refusedHere = false;
    try {
      runTask(act());
    } catch (const std::exception& e) {
      refusedHere = road.refusedHere(e);
      if (!refusedHere) ADD_FAILURE() << e.what();
    }
    EXPECT_TRUE(refusedHere) << "refused on the desk, before anything was written";
    EXPECT_EQ(acting->outboxCount(), 0);
    acting->sync();
    device_->sync();
    const std::optional<Json> server = standIn_->row(table, id);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->value(road.statusColumn, Json()), Json(road.unsignedStatus)) << server->dump();
    EXPECT_EQ(shownRowColumn(*acting, table, id, QString::fromLatin1(road.statusColumn)),
              QString::fromLatin1(road.unsignedStatus));
    road.beside(*acting, *standIn_, id, false);
    EXPECT_TRUE(runTask(acting->engine->takenBackChanges()).empty()) << "nothing was sent, so nothing is taken back";
  }
}

// A completion whose answer was lost on the way back (the server stored it)
// is sent again and meets the line it completed already: it keeps its
// charge, its finding and its plan totals, on the desk and on the server,
// and nothing is taken back or told.
using ShownRowLostAnswerTest = SyncedDeviceFixture<ShownRowDesk>;

TEST_F(ShownRowLostAnswerTest, ACompletionSentAgainOverTheLineItCompletedKeepsItsCharges) {
  Patient sara;
  sara.id = kPlanClaimPatient;
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::utc(2025, 3, 1, 9, 0);
  runTask(device_->patients->savePatient(sara, false));
  const PlanClaimRoad road = planClaimRoads().front();
  const QString id = QStringLiteral("treatment_plan_items-1");
  runTask(road.make(*device_, id));
  device_->sync();
  for (const char* table : {"treatment_plan_items", "ledger_entries"})
    standIn_->addFault(
        StandInFault{.path = QStringLiteral("/rest/v1/") + QString::fromLatin1(table),
                     .rowId = QString::fromLatin1(table) == u"ledger_entries" ? QStringLiteral("tp-") + id : id,
                     .action = StandInFault::Action::applyThenDrop});
  runTask(road.read(*device_, id)());
  const int before = standIn_->requestCount(QStringLiteral("/rest/v1/treatment_plan_items"));
  device_->sync();
  device_->sync();
  EXPECT_GE(standIn_->requestCount(QStringLiteral("/rest/v1/treatment_plan_items")) - before, 2)
      << "the completion went again after its answer was lost";
  const std::optional<Json> line = standIn_->row(QStringLiteral("treatment_plan_items"), id);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->value("status", Json()), Json("Completed")) << line->dump();
  EXPECT_EQ(shownRowColumn(*device_, QStringLiteral("treatment_plan_items"), id, QStringLiteral("status")),
            QStringLiteral("Completed"));
  EXPECT_EQ(device_->outboxCount(), 0);
  EXPECT_TRUE(runTask(device_->engine->takenBackChanges()).empty());
  const QString charge = QStringLiteral("tp-") + id;
  const std::optional<Json> there = standIn_->row(QStringLiteral("ledger_entries"), charge);
  ASSERT_TRUE(there);
  EXPECT_FALSE(there->value("deleted", false)) << there->dump();
  EXPECT_EQ(there->value("amount", Json()), Json(1200000.0));
  EXPECT_EQ(
      device_->count(QStringLiteral("SELECT count(*) FROM ledger_entries WHERE id = ? AND deleted = 0"), {charge}), 1);
  EXPECT_EQ(device_->count(QStringLiteral("SELECT count(*) FROM clinical_records WHERE patient_id = ? AND "
                                          "tooth_number = 16 AND deleted = 0 AND status = 'COMPLETED'"),
                           {kPlanClaimPatient}),
            1);
  const std::optional<Json> plan = standIn_->row(QStringLiteral("treatment_plans"), QStringLiteral("plan-") + id);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->value("total_estimate", Json()), Json(1200000.0)) << plan->dump();
}

}  // namespace
}  // namespace qiv::test
