// Insurance through the app's own wiring, as the front desk meets it: a
// contract, a coverage with a ceiling, a claim built from one day's charges
// with its estimate, submitted (the profile's pending claims and the
// ledger's awaited insurance follow), filed in each of the backend's modes,
// marked paid, then moved off paid by a receptionist (a reversal) and paid
// again under the next payment id.

#include "core/di/service_registry.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/sync_date.h"
#include "data/insurance/offline_claim_submission_repository.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_engine.h"
#include "domain/access/access_refused.h"
#include "domain/charting/plan_ports.h"
#include "domain/insurance/claim_builder.h"
#include "domain/insurance/claim_errors.h"
#include "domain/insurance/insurance_estimator.h"
#include "domain/ledger/payment_ledger.h"
#include "domain/patients/household_sources.h"
#include "domain/patients/patient_repository.h"
#include "domain/procedures/procedure_catalog.h"
#include "local_backend/backend_standin.h"
#include "presentation/features/claim/claim_builder_page.h"
#include "presentation/features/claim/claim_card.h"
#include "presentation/features/claim/claim_cubit.h"
#include "presentation/features/claim/claim_page.h"
#include "presentation/features/insurance/insurance_estimate_card.h"
#include "presentation/features/insurance/insurance_receivables_page.h"
#include "presentation/features/insurance/patient_insurance_page.h"
#include "presentation/features/patient_profile/profile_cards.h"
#include "presentation/features/sync_status/sync_status_sheet.h"
#include "presentation/features/sync_status/sync_status_views.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/money_literals.h"
#include "support/qstring_printer.h"
#include "support/shown_notice.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"

#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTest>
#include <QUuid>
#include <chrono>

namespace qiv::test {
namespace {

// Builds a ledger entry of type "Charge" under an id the test chooses, so that later checks can
// name it, as with "tp-line-1". Fields not set here keep the defaults of LedgerEntry. The amount
// goes in as given, positive for a charge.
LedgerEntry serviceCharge(const QString& id, const QString& patientId, Money amount, const DateTime& date,
                          const QString& description) {
  LedgerEntry e;
  e.id = id;
  e.patientId = patientId;
  e.type = QStringLiteral("Charge");
  e.amount = amount;
  e.date = date;
  e.description = description;
  return e;
}

// Finds the claims page whether it is the shell's current page itself or a widget somewhere inside
// it. Gives null while there is no page or while another page is showing, so it can be polled
// inside waitUntil during a navigation.
ClaimPage* claimsPageOf(AppHarness& app) {
  QWidget* page = app.page();
  if (auto* self = qobject_cast<ClaimPage*>(page)) return self;
  return page ? page->findChild<ClaimPage*>() : nullptr;
}

// Reads the figure under the pending claims label from the page's summary bands. The label is
// matched in both languages and the value is turned into Latin digits, so a caller compares with
// "1" whichever look is on. An empty string means that no page or no such label was found, which
// differs from a shown "0".
QString pendingClaimsShown(QWidget* page) {
  if (!page) return {};
  for (auto* band : page->findChildren<SummaryBand*>())
    for (const auto& [label, value] : band->shownFigures())
      if (label == u"Pending claims" || label == u"مطالبات بیمهٔ در انتظار") return latinDigits(value);
  return {};
}

TEST(WholeAppInsurance, AClaimFromOneDaysChargesIsFiledPaidAndReversed) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  // Checks up front that the insurance services are registered, so a missing registration stops
  // the test here with a plain failure and not later inside registry.get.
  for (bool registered :
       {registry.isRegistered<ClaimRepository>(), registry.isRegistered<ClaimSubmissionRepository>(),
        registry.isRegistered<TaminClaimService>(), registry.isRegistered<PatientCoverageRepository>(),
        registry.isRegistered<PayerContractRepository>(), registry.isRegistered<PatientClaimSource>()})
    ASSERT_TRUE(registered);
  QList<Patient> patients;
  // The patients may not be on the device yet when the session is ready, so the list is read again
  // on each poll until it has at least one. The first patient is then used for the whole test.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    patients = runTask(registry.get<PatientRepository>().getAllPatients());
    return !patients.isEmpty();
  }));
  const QString patient = patients.first().id;

  // The clinic's contract with Social Security and the patient's coverage with a ceiling.
  PayerContract contract{.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                         .payerId = QStringLiteral("tamin"),
                         .payerNameEn = QStringLiteral("Social Security (Tamin Ejtemaei)"),
                         .kind = QStringLiteral("basic"),
                         .patientSharePercent = 30,
                         .coverageRules = CoverageRule::encode({{"D1110", false, {}, {}}})};
  runTask(registry.get<PayerContractRepository>().upsert(contract));
  PatientCoverage coverage{.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                           .patientId = patient,
                           .payerId = QStringLiteral("tamin"),
                           .payerNameEn = contract.payerNameEn,
                           .kind = QStringLiteral("basic"),
                           .memberId = QStringLiteral("۱۲-۳۴۵"),
                           .annualCeiling = 1000};
  runTask(registry.get<PatientCoverageRepository>().upsert(coverage));

  // Two service days of charges; the claim bills the first.
  LedgerRepository& ledger = registry.get<LedgerRepository>();
  // The service day starts 72 hours before the start of today in the clinic's calendar. The
  // charges below sit 10 and 11 hours into it, and the one at 34 hours falls 10 hours into the
  // following day, so the builder has two days to tell apart.
  const DateTime day = ClinicClock::dayStart(ClinicClock::today()).subtract(std::chrono::hours(24 * 3));
  const DateTime later = day.add(std::chrono::hours(24 + 10));
  runTask(ledger.addLedgerEntry(serviceCharge("tp-line-1", patient, 900_money, day.add(std::chrono::hours(10)),
                                              "Full-ceramic / zirconia crown · #16")));
  runTask(ledger.addLedgerEntry(
      serviceCharge("tp-line-2", patient, 300_money, day.add(std::chrono::hours(11)), "Scaling & polishing")));
  runTask(ledger.addLedgerEntry(serviceCharge("other-day", patient, 50_money, later, "Exam")));
  // The entries are read back from the ledger and not reused from above, so the sources are built
  // from what was stored. They serve further down to ask which claims bill a given charge.
  const auto entries = runTask(ledger.getLedgerForPatient(patient));
  const QList<ClaimSource> sources =
      ClaimBuilder::billableSources(QList<LedgerEntry>(entries.begin(), entries.end()), {});
  const ProcedureCatalog& catalog = ProcedureCatalog::builtIn();

  // The claims page's New claim opens the builder: the coverage, then the first day's two charges.
  app.setLook(false, false);
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient + QStringLiteral("/claims")));
  // Kept as a pointer only until the builder opens. Saving there leads back to a claims page that
  // has to be looked up again.
  ClaimPage* claimsPage = claimsPageOf(app);
  ASSERT_TRUE(claimsPage);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return claimsPage->cubit()->state().loaded(); }));
  QTest::mouseClick(claimsPage->newClaimButton(), Qt::LeftButton);
  ClaimBuilderPage* builder = nullptr;
  // The builder counts as ready once it exists and its form has finished loading. Before that the
  // payer choices and the charges could still be missing, and the lookups below would fail for the
  // wrong reason.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    builder = app.page() ? app.page()->findChild<ClaimBuilderPage*>() : nullptr;
    if (!builder) builder = qobject_cast<ClaimBuilderPage*>(app.page());
    return builder && !builder->form().loading();
  }));
  QComboBox* payer = builder->payerField();
  // A coverage is listed in the payer field under "cov:" and its id, which sets it apart from a
  // plain payer id. findData gives -1 when the entry is missing, hence the check before the index
  // is used.
  const int coverAt = payer->findData(QStringLiteral("cov:") + coverage.id);
  ASSERT_GE(coverAt, 0);
  payer->setCurrentIndex(coverAt);
  // Setting the index from code does not make a QComboBox emit activated, which stands for a
  // choice by the user. The signal is sent by hand so that whatever listens for a user's choice
  // runs too.
  Q_EMIT payer->activated(coverAt);
  for (const char* charge : {"tp-line-1", "tp-line-2"}) {
    bool added = false;
    // Looks for the row that carries the wanted charge by its source id and not by position, so
    // the order of the list does not matter. The loop stops once the row's button has been
    // clicked.
    for (int row = 0; row < builder->sourceModel()->rowCount() && !added; ++row) {
      const QModelIndex at = builder->sourceModel()->index(row, 0);
      if (at.data(ClaimSourceModel::sourceIdRole).toString() != QLatin1String(charge)) continue;
      // The row is scrolled into view first: buttonRect is in viewport coordinates, and a click
      // outside the visible part would not land on the button.
      builder->sourceList()->scrollTo(at);
      QTest::mouseClick(builder->sourceList()->viewport(), Qt::LeftButton, {},
                        builder->sourceList()->buttonRect(at).center());
      added = true;
    }
    ASSERT_TRUE(added) << "no charge " << charge;
  }
  ASSERT_EQ(builder->form().lines().size(), 2);
  // The charge's text "Full-ceramic / zirconia crown · #16" has been taken apart: the name gives
  // the code D2740, the tooth 16 comes from the end of the text, and the amount 900 from the
  // entry.
  EXPECT_EQ(builder->form().lines()[0].procedure, (ClaimProcedure{"D2740", "Full-ceramic / zirconia crown", 900, 16}));
  EXPECT_EQ(builder->form().lines()[1].procedure.code, QStringLiteral("D1110"));
  // The patient's share in the contract is 30 percent, so the insurer bears 70 percent of 900,
  // which is 630. D1110 is marked as not covered, so its 300 falls to the patient: 270 + 300 =
  // 570. The annual ceiling of 1000 lies above 630 and cuts nothing.
  const QStringList estimate = builder->estimateCard()->shownTexts();
  EXPECT_TRUE(estimate.contains(ClinicConfig::instance().money(false, 630)) &&
              estimate.contains(ClinicConfig::instance().money(false, 570)))
      << "70% of the crown; scaling is not covered: " << estimate.join('|').toStdString();
  QTest::mouseClick(builder->saveButton(), Qt::LeftButton);
  // The old pointer is dropped before waiting, since the page it named may be gone after the save.
  // The loop finds the page again and waits for the one new card.
  claimsPage = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    claimsPage = claimsPageOf(app);
    return claimsPage && claimsPage->cards().size() == 1;
  }));

  // What the builder stored: the day's two lines, the estimate's split, the coverage's member.
  const auto stored = runTask(registry.get<ClaimRepository>().getClaimsForPatient(patient));
  ASSERT_EQ(stored.size(), 1);
  const InsuranceClaim claim = stored.first();
  EXPECT_EQ(claim.payerId, QStringLiteral("tamin"));
  EXPECT_EQ(claim.memberId, QStringLiteral("12-345")) << "the coverage's member id, in Latin digits";
  // 900 + 300 = 1200, the full sum of the two billed lines. The shares checked below add up to the
  // same figure, 630 + 570.
  EXPECT_EQ(claim.totalAmount, 1200);
  EXPECT_EQ(claim.insurerShare, 630.0);
  EXPECT_EQ(claim.patientShare, 570.0);
  EXPECT_EQ(claim.dateOfService, ClinicClock::dayOf(day));
  EXPECT_EQ(claim.statusKey(), QStringLiteral("draft"));
  const QList<ClaimLine> storedLines = ClaimBuilder::decodeLines(claim.proceduresList);
  ASSERT_EQ(storedLines.size(), 2);
  EXPECT_EQ(storedLines[0].procedure, (ClaimProcedure{"D2740", "Full-ceramic / zirconia crown", 900, 16}));
  EXPECT_EQ(storedLines[1].procedure.code, QStringLiteral("D1110"));

  // A cubit of the test's own over the same repositories as the page. It lets the steps below be
  // run and awaited directly, without dialogs, while the stored data stays the app's. It knows no
  // claims until load() has run.
  ClaimCubit cubit(ledger, patient, registry.get<ClaimRepository>(), registry.get<ClaimSubmissionRepository>(),
                   registry.get<TaminClaimService>(), ClinicSession::instance());
  runTask(cubit.load());
  ASSERT_EQ(cubit.state().claims.size(), 1);
  EXPECT_EQ(cubit.state().claims[0].statusKey(), QStringLiteral("draft"));
  // The other day's charge stays billable; the billed ones are on this claim.
  EXPECT_EQ(ClaimBuilder::claimsBilling("tp-line-1", cubit.state().claims, catalog, {}, sources).size(), 1);
  // The charge of 50 on the following day was not put on the claim, so no claim bills it, although
  // it belongs to the same patient and went through the same list of sources.
  EXPECT_TRUE(ClaimBuilder::claimsBilling("other-day", cubit.state().claims, catalog, {}, sources).isEmpty());

  // The last argument is the status the caller believes the claim has, here "draft". The result is
  // empty because the move touched no payment. From this point the insurer's share of 630 counts
  // as awaited.
  EXPECT_FALSE(runTask(cubit.updateStatus(claim.id, QStringLiteral("submitted"), QStringLiteral("draft"))));
  EXPECT_EQ(runTask(registry.get<PaymentLedger>().awaitingInsurance(patient)), 630_money);
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return pendingClaimsShown(app.page()) == u"1"; }))
      << pendingClaimsShown(app.page()).toStdString();
  // A second device's move is noticed: the shown status no longer holds.
  EXPECT_THROW(runTask(cubit.updateStatus(claim.id, QStringLiteral("denied"), QStringLiteral("draft"))),
               ClaimChangedException);

  // Filing in each of the backend's modes; each attempt is a new filing, sent before the call.
  BackendStandIn& backend = app.backend();
  // One way the backend can answer a filing, with the result the cubit should give. With drop set
  // the request is met by a fault, so the status and body of that case are not what the result is
  // judged by.
  struct Mode {
    const char* name;
    int status;
    Json body;
    bool drop;
    bool ok;
    bool notConfigured;
  };
  const Mode modes[] = {
      {"not configured", 503, Json{{"error", "tamin_not_configured"}}, false, false, true},
      {"not implemented", 501, Json{{"error", "not_implemented"}}, false, false, true},
      {"failing", 500, Json("gateway down"), false, false, false},
      {"no answer", 200, Json::object(), true, false, false},
      {"accepted", 200, Json{{"queued", true}}, false, true, false},
  };
  int filings = 0;
  for (const Mode& m : modes) {
    // The answer is set anew for each mode, and the faults are cleared right after the call, so
    // one mode's trouble does not reach the next one or the syncs that follow.
    backend.setTaminAnswer(m.status, m.body);
    if (m.drop)
      backend.addFault({.path = QStringLiteral("/functions/v1/tamin-submit-claim"),
                        .times = -1,
                        .action = StandInFault::Action::drop});
    const TaminSubmitResult result = runTask(cubit.submitToTamin(claim.id));
    backend.clearFaults();
    // Counted whether or not the filing succeeded. The backend must hold as many filing rows as
    // there were attempts, so after the five modes there are five, four of them from attempts that
    // did not go through.
    ++filings;
    EXPECT_EQ(result.ok, m.ok) << m.name;
    EXPECT_EQ(result.notConfigured, m.notConfigured) << m.name;
    // A plain text body of a failing answer comes through unchanged as the error.
    if (m.status == 500) EXPECT_EQ(result.error, QStringLiteral("gateway down"));
    EXPECT_EQ(backend.rows(QStringLiteral("claim_submissions")).size(), filings) << m.name;
    // Whatever the outcome, the member gets some words about it. The check is on the message being
    // there, not on its wording.
    EXPECT_EQ(ClaimCubit::filingMessage(result, false).isEmpty(), false);
  }
  EXPECT_TRUE(backend.row(QStringLiteral("insurance_claims"), claim.id)) << "the claim went before its filing";
  // The insurer's answer reaches the device through the pull.
  const QString lastFiling = cubit.state().submissions.value(claim.id).id;
  ASSERT_TRUE(backend.answerFiling(lastFiling, QStringLiteral("accepted"), QStringLiteral("TM-77"), {}));
  SyncEngine& sync = registry.get<SyncEngine>();
  // Pulling and loading are both needed on each turn: the sync brings the answer into the store,
  // and the cubit's state follows the store only after load().
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    runTask(cubit.load());
    return cubit.state().submissions.value(claim.id).statusKey() == u"accepted";
  }));
  EXPECT_EQ(cubit.state().submissions.value(claim.id).submissionRef, QStringLiteral("TM-77"));

  // Paid: the amount rounded to cents under "claim-<id>", nothing awaited any more.
  const ClaimPaidResult paid = runTask(cubit.markPaid(claim.id, 600.555, ClaimCubit::paymentDescription(claim, false),
                                                      QStringLiteral("submitted"), DateTime::now()));
  ASSERT_TRUE(paid.payment);
  EXPECT_EQ(paid.payment->id, ClaimCubit::ledgerEntryIdFor(claim.id));
  EXPECT_EQ(paid.payment->amount, 600.56_money);
  EXPECT_EQ(cubit.state().payments.value(claim.id).amount, 600.56_money);
  // The insurer paid 600.56 of the 630 expected. The difference of 29.44 is not carried on as
  // awaited, because a paid claim awaits nothing more.
  EXPECT_EQ(runTask(registry.get<PaymentLedger>().awaitingInsurance(patient)), 0_money);
  // Even the owner cannot delete a claim while it is paid. It has to be moved off paid first,
  // which deals with the payment in the ledger.
  EXPECT_THROW(runTask(cubit.deleteClaim(claim.id, QStringLiteral("paid"))), ClaimPaidDeleteRefused);

  // A receptionist moves it off paid: a reversing entry, not a void; paying again takes the next id.
  ClinicSession& session = ClinicSession::instance();
  // The session is one object shared by the whole process, so its role and owner flag are kept
  // here and put back below. Both are changed together, and bumpRevision() follows once they
  // agree.
  const UserRole ownerRole = session.role;
  const bool wasOwner = session.isOwner;
  session.role = UserRole::receptionist;
  session.isOwner = false;
  session.bumpRevision();
  const auto change = runTask(cubit.updateStatus(claim.id, QStringLiteral("submitted"), QStringLiteral("paid")));
  // The desk's role takes the payment back with a second entry. The original stays in the ledger,
  // so its id remains in use.
  EXPECT_EQ(change, ClaimPaymentChange::reversed);
  const auto after = runTask(ledger.getLedgerForPatient(patient));
  // The reversal's id is "rev-" in front of the payment's own id, which gives "rev-claim-" and the
  // claim's id. Its amount is the payment's with the sign turned, so the two add up to zero.
  const auto reversal = std::find_if(after.begin(), after.end(), [&](const LedgerEntry& e) {
    return e.id == QStringLiteral("rev-claim-") + claim.id;
  });
  ASSERT_NE(reversal, after.end());
  EXPECT_EQ(reversal->amount, -600.56_money);
  // The reversed payment no longer counts as the claim's payment, and the insurer's full share of
  // 630 is awaited again, not the 600.56 that had been received.
  EXPECT_FALSE(cubit.state().payments.contains(claim.id));
  EXPECT_EQ(runTask(registry.get<PaymentLedger>().awaitingInsurance(patient)), 630_money);
  const ClaimPaidResult again = runTask(cubit.markPaid(claim.id, 630, ClaimCubit::paymentDescription(claim, false),
                                                       QStringLiteral("submitted"), DateTime::now()));
  // The first id is still held by the reversed payment, so the new one takes the same id with "~2"
  // at its end. Reusing the first would overwrite an entry that has been posted.
  EXPECT_EQ(again.payment->id, ClaimCubit::ledgerEntryIdFor(claim.id) + QStringLiteral("~2"));
  session.role = ownerRole;
  session.isOwner = wasOwner;
  session.bumpRevision();
  // The owner moves it off paid: the payment is voided, and its id stays its own when paid again.
  EXPECT_EQ(runTask(cubit.updateStatus(claim.id, QStringLiteral("submitted"), QStringLiteral("paid"))),
            ClaimPaymentChange::removed);
  const ClaimPaidResult third = runTask(cubit.markPaid(claim.id, 630, ClaimCubit::paymentDescription(claim, false),
                                                       QStringLiteral("submitted"), DateTime::now()));
  // The voided "~2" does not free its id either, so the third payment becomes "~3". The ids of a
  // claim's payments therefore move forward however the earlier ones were taken back.
  EXPECT_EQ(third.payment->id, ClaimCubit::ledgerEntryIdFor(claim.id) + QStringLiteral("~3"));

  // Everything reaches the backend: the claim's status is the device's last move.
  runTask(sync.syncNow());
  // Checks the claim's status and the second payment together. The "~2" entry is looked for
  // although it was voided on the device: a void leaves the row on the server. A missing status
  // reads as null and so does not match.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto row = backend.row(QStringLiteral("insurance_claims"), claim.id);
    return row && row->value("status", Json()) == "paid" &&
           backend.row(QStringLiteral("ledger_entries"), QStringLiteral("claim-") + claim.id + "~2");
  }));
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// Waits for a visible top-level window of the given type and object name, as menus and dialogs
// open a while after the click that asks for them. Visibility matters because a closed window of
// the same name may still exist. Gives null when the wait runs out, so callers assert on the
// result.
template <typename W>
W* waitForTopLevel(const QString& name) {
  W* found = nullptr;
  AppHarness::waitUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* hit = qobject_cast<W*>(w); hit && w->objectName() == name && w->isVisible()) found = hit;
    return found != nullptr;
  });
  return found;
}

// A claim filed from its page on a desk apart, after another desk changed the
// draft on the server: the server refuses the filing, the claim is a draft
// again here as the other desk left it, and the page says the filing was not
// kept, in the member's language.
TEST(WholeAppInsurance, AFilingTheServerRefusedBecauseTheClaimChangedElsewhereIsTold) {
  // The whole story runs once for each language with an app of its own, so the second round starts
  // without the claims, notices or queued writes of the first.
  for (const bool persian : {false, true}) {
    SCOPED_TRACE(persian ? "Persian" : "English");
    AppHarness app;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
    ASSERT_TRUE(app.waitForSession());
    ServiceRegistry& registry = app.registry();
    SyncEngine& sync = registry.get<SyncEngine>();
    QList<Patient> patients;
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      patients = runTask(registry.get<PatientRepository>().getAllPatients());
      return !patients.isEmpty();
    }));
    const QString patient = patients.first().id;
    InsuranceClaim claim{.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                         .patientId = patient,
                         .claimDate = DateTime::now().truncatedToSeconds(),
                         .status = QStringLiteral("draft"),
                         .totalAmount = 1200,
                         .proceduresList = ClaimBuilder::encodeLines({{{"D2740", "Crown", 1200, 16}, std::nullopt}}),
                         .payerName = QStringLiteral("typed"),
                         .memberId = QStringLiteral("55-1"),
                         .payerId = QStringLiteral("dana"),
                         .insurerShare = 840,
                         .patientShare = 360};
    runTask(registry.get<ClaimRepository>().saveClaim(claim));
    const QString table = QStringLiteral("insurance_claims");
    // The draft must be on the server and nothing may be waiting before the other desk's change is
    // made. Otherwise the later refusal could not be told apart from this desk's first upload of
    // the claim.
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      runTask(sync.syncNow());
      return app.backend().row(table, claim.id).has_value() && sync.snapshot().pending == 0;
    }));
    ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient + QStringLiteral("/claims")));
    ClaimPage* page = nullptr;
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      page = qobject_cast<ClaimPage*>(app.page());
      return page && page->cards().size() == 1;
    }));
    app.setLook(persian, false);

    app.stopBackend();
    Json theirs = *app.backend().row(table, claim.id);
    theirs["member_id"] = "55-2";
    // The stamp is renewed with the edit, as another device would do, so that the row counts as
    // changed after the version this desk holds.
    theirs["updated_at"] = SyncDate::toIso(SyncClock::now());
    app.backend().putRow(table, theirs);
    runTask(page->moveTo(claim.id, QStringLiteral("submitted")));
    // The card already says "submitted" although the server has not heard of it: the move is made
    // in the local store first. The refusal later has to undo precisely this state.
    ASSERT_TRUE(AppHarness::waitUntil(
        [&] { return !page->cards().isEmpty() && page->cards().first()->view().claim.statusKey() == u"submitted"; }));
    // Lets the offline move finish and then clears what it said, so that the notice read at the
    // end comes from the refused submission.
    app.waitSettled();
    clearNotices(page);

    ASSERT_TRUE(app.startBackend());
    // Once the server answers again, the queued submission is refused and the server's row is
    // taken over. Both signs are awaited together: the status is back to draft, and the member
    // number is the other desk's 55-2 and not this desk's 55-1.
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      runTask(sync.syncNow());
      return !page->cards().isEmpty() && page->cards().first()->view().claim.statusKey() == u"draft" &&
             page->cards().first()->view().claim.memberId == u"55-2";
    }));
    const QString told =
        persian
            ? QStringLiteral(
                  u"ارسال نگه داشته نشد: مطالبه پیش از رسیدن ارسال به کلینیک در دستگاهی دیگر تغییر "
                  u"کرده بود. اکنون با همان تغییر دوباره پیش‌نویس است؛ آن را بازبینی کنید و دوباره "
                  u"ارسال کنید.")
            : QStringLiteral(
                  "A submission was not kept: the claim changed on another device before it reached "
                  "the clinic. It is a draft again, as it now stands: review it and submit it again.");
    EXPECT_TRUE(AppHarness::waitUntil([&] { return noticeText(page) == told; })) << noticeText(page).toStdString();
    // The server's row is checked as well, since a card that shows a draft would not prove that
    // the submission left no trace there.
    const auto server = app.backend().row(table, claim.id);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->value("status", std::string()), "draft");
  }
}

// The card showed the claim before another desk's correction of its member
// number was pulled; Submit chosen over it is refused on the desk, nothing
// filed or queued, and the page says so over the card that now shows the
// correction.
TEST(WholeAppInsurance, ASubmissionOverACardThatShowedTheClaimBeforeAPulledCorrectionIsRefusedAndSaid) {
  for (const bool persian : {false, true}) {
    SCOPED_TRACE(persian ? "Persian" : "English");
    AppHarness app;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
    ASSERT_TRUE(app.waitForSession());
    ServiceRegistry& registry = app.registry();
    SyncEngine& sync = registry.get<SyncEngine>();
    QList<Patient> patients;
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      patients = runTask(registry.get<PatientRepository>().getAllPatients());
      return !patients.isEmpty();
    }));
    const QString patient = patients.first().id;
    InsuranceClaim claim{.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                         .patientId = patient,
                         .claimDate = DateTime::now().truncatedToSeconds(),
                         .status = QStringLiteral("draft"),
                         .totalAmount = 1200,
                         .proceduresList = ClaimBuilder::encodeLines({{{"D2740", "Crown", 1200, 16}, std::nullopt}}),
                         .payerName = QStringLiteral("typed"),
                         .memberId = QStringLiteral("55-1"),
                         .payerId = QStringLiteral("dana")};
    runTask(registry.get<ClaimRepository>().saveClaim(claim));
    const QString table = QStringLiteral("insurance_claims");
    // The claim must be known to the server first: the correction below is made by editing the
    // server's row, and a pending upload from this desk would blur the later check that nothing is
    // waiting.
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      runTask(sync.syncNow());
      return app.backend().row(table, claim.id).has_value() && sync.snapshot().pending == 0;
    }));
    ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient + QStringLiteral("/claims")));
    ClaimPage* page = nullptr;
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      page = qobject_cast<ClaimPage*>(app.page());
      return page && page->cards().size() == 1;
    }));
    app.setLook(persian, false);
    // A copy of the claim as the card showed it, with member number 55-1. It stands for what the
    // member had in view when choosing Submit, and is handed on later even though the card itself
    // has moved on.
    const InsuranceClaim shown = page->cards().first()->view().claim;
    ASSERT_EQ(shown.memberId, u"55-1");

    Json theirs = *app.backend().row(table, claim.id);
    theirs["member_id"] = "55-2";
    theirs["updated_at"] = SyncDate::toIso(SyncClock::now());
    app.backend().putRow(table, theirs);
    // Here the correction is pulled before the submission, unlike in the test above where it is
    // still unknown to the desk. The store therefore holds 55-2 while the copy taken earlier says
    // 55-1.
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      runTask(sync.syncNow());
      return !page->cards().isEmpty() && page->cards().first()->view().claim.memberId == u"55-2";
    }));
    clearNotices(page);
    // The third argument is the claim the member was looking at. The status is still "draft" on
    // both sides, so a check of the status alone would let this through; it is the changed member
    // number that makes the desk refuse.
    runTask(page->moveTo(claim.id, QStringLiteral("submitted"), shown));
    const QString told =
        persian
            ? QStringLiteral(
                  u"این مطالبه پس از نمایش در دستگاه دیگری تغییر کرده است. چیزی ارسال نشد؛ مطالبه را "
                  u"همان‌طور که اکنون هست بررسی کنید و دوباره ارسال کنید.")
            : QStringLiteral(
                  "This claim was changed on another device since it was shown. Nothing was submitted: check "
                  "the claim as it stands now, then submit it again.");
    EXPECT_TRUE(AppHarness::waitUntil([&] { return noticeText(page) == told; })) << noticeText(page).toStdString();
    EXPECT_EQ(page->cards().first()->view().claim.statusKey(), u"draft");
    EXPECT_EQ(page->cards().first()->view().claim.memberId, u"55-2");
    EXPECT_EQ(sync.snapshot().pending, 0) << "nothing of the refused filing waits to go";
    // One more sync after the refusal gives a submission that had slipped into the queue the
    // chance to arrive. The server's row is read only after that.
    runTask(sync.syncNow());
    const auto server = app.backend().row(table, claim.id);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->value("status", std::string()), "draft");
    EXPECT_EQ(server->value("member_id", std::string()), "55-2");
    // Sent to the insurer from the same card: refused before any filing is made.
    EXPECT_THROW(runTask(page->cubit()->submitToTamin(claim.id, shown)), ClaimContentChanged);
    // No filing may exist for the claim on the device. A row made before the refusal would show up
    // here as the claim's latest filing.
    EXPECT_TRUE(runTask(registry.get<ClaimSubmissionRepository>().latestByClaim({claim.id})).isEmpty());
  }
}

// The card showed the claim before another desk corrected its member number,
// and this desk has not pulled the correction: sent to the insurer from the
// card, the server, which files the claim it holds, refuses it. Nothing goes
// to the insurer, the page says so in the card's words, the card shows the
// correction, and no filing is left awaiting the payer.
TEST(WholeAppInsurance, AFilingOverACardThatShowedTheClaimBeforeACorrectionNotYetPulledIsRefusedAndSaid) {
  for (const bool persian : {false, true}) {
    SCOPED_TRACE(persian ? "Persian" : "English");
    AppHarness app;
    // Only this desk's own pulls bring it the correction.
    app.backend().setRealtimeMode(StandInRealtimeMode{.refuseJoins = true});
    // The realtime mode is set before the start so that it already holds when the app first tries
    // to join. A live update would otherwise bring the correction to the card and turn this into
    // the previous test's case.
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
    ASSERT_TRUE(app.waitForSession());
    // The insurer's side is set to accept filings, so a refusal further down cannot come from it.
    // It has to come from the check on the claim's content.
    app.backend().setTaminAnswer(200, Json{{"queued", true}});
    ServiceRegistry& registry = app.registry();
    SyncEngine& sync = registry.get<SyncEngine>();
    QList<Patient> patients;
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      patients = runTask(registry.get<PatientRepository>().getAllPatients());
      return !patients.isEmpty();
    }));
    const QString patient = patients.first().id;
    // The payer id differs from that of the neighbouring tests on purpose of the action used
    // below: a card with payer "dana" does not list "tamin" among its actions.
    InsuranceClaim claim{.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                         .patientId = patient,
                         .claimDate = DateTime::now().truncatedToSeconds(),
                         .status = QStringLiteral("draft"),
                         .totalAmount = 1200,
                         .proceduresList = ClaimBuilder::encodeLines({{{"D2740", "Crown", 1200, 16}, std::nullopt}}),
                         .payerName = QStringLiteral("typed"),
                         .memberId = QStringLiteral("55-1"),
                         .payerId = QStringLiteral("tamin")};
    runTask(registry.get<ClaimRepository>().saveClaim(claim));
    const QString table = QStringLiteral("insurance_claims");
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      runTask(sync.syncNow());
      return app.backend().row(table, claim.id).has_value() && sync.snapshot().pending == 0;
    }));
    ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient + QStringLiteral("/claims")));
    ClaimPage* page = nullptr;
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      page = qobject_cast<ClaimPage*>(app.page());
      return page && page->cards().size() == 1;
    }));
    app.setLook(persian, false);

    Json theirs = *app.backend().row(table, claim.id);
    theirs["member_id"] = "55-2";
    theirs["updated_at"] = SyncDate::toIso(SyncClock::now());
    app.backend().putRow(table, theirs);
    // Guards the premise of the test: the server already holds 55-2, but this desk still shows
    // 55-1. If a pull had come in between, the refusal would be made on the desk and the server's
    // own check would go untested.
    ASSERT_EQ(page->cards().first()->view().claim.memberId, u"55-1");
    clearNotices(page);
    // Runs the card's action by its name, so the page takes the claim from the card as shown,
    // without the test handing over a copy.
    runTask(page->runAction(claim.id, QStringLiteral("tamin")));
    const QString told =
        persian
            ? QStringLiteral(
                  u"این مطالبه پس از نمایش در دستگاه دیگری تغییر کرده است. چیزی ارسال نشد؛ مطالبه را "
                  u"همان‌طور که اکنون هست بررسی کنید و دوباره ارسال کنید.")
            : QStringLiteral(
                  "This claim was changed on another device since it was shown. Nothing was submitted: check "
                  "the claim as it stands now, then submit it again.");
    EXPECT_TRUE(AppHarness::waitUntil([&] { return noticeText(page) == told; })) << noticeText(page).toStdString();
    // The test does not sync here. The card has to come to 55-2 through what the refused filing
    // itself sets off.
    EXPECT_TRUE(AppHarness::waitUntil([&] {
      return !page->cards().isEmpty() && page->cards().first()->view().claim.memberId == u"55-2";
    })) << "the card shows the claim as it stands";
    EXPECT_FALSE(page->cards().first()->view().submission) << "no filing shown awaiting the payer";
    // A filing row may have reached the server before the refusal, so the rows are not required to
    // be absent. One that is there must be marked deleted and must have no time of submission. A
    // row without a "submitted_at" field passes as well, since the default is null.
    for (const Json& filing : app.backend().rows(QStringLiteral("claim_submissions")))
      if (filing.value("claim_id", std::string()) == claim.id.toStdString()) {
        EXPECT_TRUE(filing.value("deleted", false)) << filing.dump();
        EXPECT_TRUE(filing.value("submitted_at", Json()).is_null()) << "sent to the insurer: " << filing.dump();
      }
    const auto server = app.backend().row(table, claim.id);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->value("member_id", std::string()), "55-2");
  }
}

// Takes one claim through the page as a member would: from draft to submitted by the card's menu,
// to paid by the dialog with a refused amount first, then set back by another device and paid once
// more in Persian.
TEST(WholeAppInsurance, TheClaimsPageMovesAClaimThroughItsMenuAndMarksItPaid) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  QList<Patient> patients;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    patients = runTask(registry.get<PatientRepository>().getAllPatients());
    return !patients.isEmpty();
  }));
  const QString patient = patients.first().id;
  InsuranceClaim claim{.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                       .patientId = patient,
                       .claimDate = DateTime::now().truncatedToSeconds(),
                       .status = QStringLiteral("draft"),
                       .totalAmount = 1200,
                       .proceduresList = ClaimBuilder::encodeLines({{{"D2740", "Crown", 1200, 16}, std::nullopt}}),
                       .payerName = QStringLiteral("typed"),
                       .memberId = QStringLiteral("55-1"),
                       .payerId = QStringLiteral("dana"),
                       .insurerShare = 840,
                       .patientShare = 360,
                       .referralNumber = QStringLiteral("R-9")};
  runTask(registry.get<ClaimRepository>().saveClaim(claim));

  // The profile's tile and the route lead to the claims page.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient + QStringLiteral("/claims")));
  ClaimPage* page = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    page = app.page() ? app.page()->findChild<ClaimPage*>() : nullptr;
    if (!page) page = qobject_cast<ClaimPage*>(app.page());
    return page && page->cards().size() == 1;
  }));
  app.setLook(false, false);
  ClaimCard* card = page->cards().first();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return card->lines().contains(QStringLiteral("Draft")); }));
  // The claim's stored payer name is "typed", yet the card leads with the name that belongs to the
  // payer id "dana". The id decides when both are there.
  EXPECT_EQ(card->lines().first(), QStringLiteral("Dana Insurance"));
  // Dana's claim is not filed with Social Security.
  EXPECT_EQ(card->actions(), (QStringList{"edit", "status", "pdf", "delete"}));

  // Change status from the card's menu: the dialog offers Submitted only.
  QTest::mouseClick(card->menuButton(), Qt::LeftButton);
  QMenu* menu = waitForTopLevel<QMenu>(QStringLiteral("claimCard:actions"));
  ASSERT_TRUE(menu);
  QAction* status = nullptr;
  // The menu entries are told apart by the action name kept in their data, the same names
  // card->actions() lists, so the check does not depend on the label's language.
  for (QAction* a : menu->actions())
    if (a->data().toString() == u"status") status = a;
  ASSERT_TRUE(status);
  // trigger() runs the action but does not close the popup as a real click would. The menu is
  // closed by hand so that it does not stay open over the dialog and take the clicks meant for it.
  status->trigger();
  menu->close();
  QDialog* dialog = waitForTopLevel<QDialog>(QStringLiteral("claimStatusDialog"));
  ASSERT_TRUE(dialog);
  // A draft cannot jump to paid: the choice is missing from the dialog, not just disabled.
  EXPECT_FALSE(dialog->findChild<QRadioButton*>(QStringLiteral("claimStatus:paid")));
  // On its indicator: the row is as wide as the dialog, its label only as wide as its words.
  auto* submitted = dialog->findChild<QRadioButton*>(QStringLiteral("claimStatus:submitted"));
  // visualPos mirrors the point for a right-to-left layout, so 8 pixels from the leading edge hits
  // the indicator in both directions.
  QTest::mouseClick(
      submitted, Qt::LeftButton, {},
      QStyle::visualPos(submitted->layoutDirection(), submitted->rect(), QPoint(8, submitted->height() / 2)));
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return page->cards().first()->lines().contains(QStringLiteral("Submitted")); }));
  // The card is fetched again because the list may have been rebuilt after the move, which would
  // leave the earlier pointer hanging.
  card = page->cards().first();
  EXPECT_EQ(card->actions(), (QStringList{"details", "status", "reopen", "pdf", "delete"}))
      << "the owner holds the settings right a submitted claim's delete needs";

  // Mark paid through the dialog: the amount typed in Persian digits, today's date.
  startDetached(page->moveTo(claim.id, QStringLiteral("paid")), QStringLiteral("test"), QStringLiteral("mark paid"));
  QDialog* paid = waitForTopLevel<QDialog>(QStringLiteral("claimPaidDialog"));
  ASSERT_TRUE(paid);
  auto* amount = paid->findChild<QLineEdit*>(QStringLiteral("claimPaid:amount"));
  // The amount is prefilled with the insurer's share of 840, not with the claim's total of 1200.
  EXPECT_EQ(amount->text(), QStringLiteral("840"));
  amount->clear();
  const auto typePersian = [amount](const QString& text) {
    // Persian digits arrive as an input method's text, as a Persian keyboard sends them.
    amount->setFocus();
    QInputMethodEvent typed;
    typed.setCommitString(text);
    QApplication::sendEvent(amount, &typed);
  };
  typePersian(QStringLiteral("۲۰۰۰"));
  // 2000 is more than the 1200 the claim bills, so the save is refused. The dialog stays open with
  // the error under the amount, and the same field is used again for the second try.
  QTest::mouseClick(paid->findChild<QPushButton*>(QStringLiteral("claimPaid:save")), Qt::LeftButton);
  auto* error = paid->findChild<QLabel*>(QStringLiteral("claimPaid:amountError"));
  EXPECT_TRUE(error->isVisible()) << "more than the claim bills";
  EXPECT_TRUE(error->text().startsWith(QStringLiteral("More than this claim bills")));
  amount->clear();
  // 800 lies below both the total and the prefilled share. A payment smaller than expected is
  // accepted, and the claim still becomes paid.
  typePersian(QStringLiteral("۸۰۰"));
  EXPECT_EQ(amount->text(), QStringLiteral("800")) << "typed digits become Latin ones";
  QTest::mouseClick(paid->findChild<QPushButton*>(QStringLiteral("claimPaid:save")), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->cards().first()->lines().contains(QStringLiteral("Paid")); }));
  const auto entries = runTask(registry.get<LedgerRepository>().getLedgerForPatient(patient));
  const auto payment = std::find_if(entries.begin(), entries.end(), [&](const LedgerEntry& e) {
    return e.id == ClaimCubit::ledgerEntryIdFor(claim.id);
  });
  ASSERT_NE(payment, entries.end());
  EXPECT_EQ(payment->amount, 800_money);
  // The description is built from the payer id's name again, not from the stored "typed".
  EXPECT_EQ(payment->description, QStringLiteral("Insurance payment — Dana Insurance"));
  EXPECT_TRUE(page->cards().first()->lines().join('\n').contains(QStringLiteral("Received ")));
  ASSERT_TRUE(app.waitForSplashDone());
  app.shootEveryLook(QStringLiteral("insurance"), QStringLiteral("claims_page"));

  // Set back on another device, its payment standing, and paid again here in
  // Persian: the notice, the earlier payment taken off included, is Persian.
  SyncEngine& sync = registry.get<SyncEngine>();
  // Claim and payment have to be on the server before the row is copied. The copy would otherwise
  // lack the paid state, and a write still waiting could later run over the other device's change.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    const auto row = app.backend().row(QStringLiteral("insurance_claims"), claim.id);
    return row && row->value("status", Json()) == "paid" && sync.snapshot().pending == 0;
  }));
  Json back = *app.backend().row(QStringLiteral("insurance_claims"), claim.id);
  // Only the claim's row is set back. The payment of 800 stays in the ledger, which is what makes
  // the next payment replace an earlier one.
  back["status"] = "submitted";
  back["updated_at"] = SyncDate::toIso(SyncClock::now());
  app.backend().putRow(QStringLiteral("insurance_claims"), back);
  // Shifts the clock that stamps the writes by two seconds against the stamp just given to the
  // server's row. Stamps count whole seconds, so the next write could otherwise share a second
  // with the other device's and have no clear order.
  SyncClock::setOffset(Micros(-std::chrono::seconds(2)));
  // The offset is shared by the whole process. The guard puts it back on every way out, including
  // the early return of a failed ASSERT, so that later tests start with the plain clock.
  const auto clockBack = qScopeGuard([] { SyncClock::setOffset(std::nullopt); });
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    runTask(page->cubit()->load());
    return !page->cards().isEmpty() && page->cards().first()->view().claim.statusKey() == u"submitted";
  }));
  app.setLook(true, false);
  startDetached(page->moveTo(claim.id, QStringLiteral("paid")), QStringLiteral("test"), QStringLiteral("pay again"));
  paid = waitForTopLevel<QDialog>(QStringLiteral("claimPaidDialog"));
  ASSERT_TRUE(paid);
  auto* again = paid->findChild<QLineEdit*>(QStringLiteral("claimPaid:amount"));
  ASSERT_TRUE(again);
  again->clear();
  // The field is focused before the event is sent, as the input method's text belongs to the
  // focused field. This dialog is a new one, so the helper above, which is bound to the first
  // amount field, cannot be used.
  again->setFocus();
  QInputMethodEvent typedAgain;
  typedAgain.setCommitString(QStringLiteral("۸۰۰"));
  QApplication::sendEvent(again, &typedAgain);
  QTest::mouseClick(paid->findChild<QPushButton*>(QStringLiteral("claimPaid:save")), Qt::LeftButton);
  QString said;
  // The notice may not be up yet or may still be an earlier one, so its text is read again on each
  // poll until it says that the payment was recorded. The last text seen is printed if the wait
  // fails.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    NoticeCard* card = AppHarness::currentNotice(page->window());
    said = card ? card->request().message : QString();
    return said.contains(QStringLiteral("در دفتر مالی بیمار ثبت شد"));
  })) << said.toStdString();
  // The owner's payment over a standing one voids the old entry, hence "removed". The sentence
  // about it has to close the notice, so the member learns that the earlier 800 was taken off and
  // not added to.
  EXPECT_TRUE(said.endsWith(*ClaimCubit::replacedPaymentMessage(ClaimPaymentChange::removed, true)))
      << said.toStdString();
  EXPECT_FALSE(said.contains(QStringLiteral("ledger"))) << "no English in the Persian notice: " << said.toStdString();
  app.setLook(false, false);
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// Seeds four claims for two patients and checks how the receivables page sorts them: by age for a
// known insurer, apart for a claim without one, with drafts counted but not owed. It then follows
// the tile of the claim without an insurer to its patient.
TEST(WholeAppInsurance, ReceivablesAgeWhatInsurersOweAndSendUnfiledClaimsToTheirPatient) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  QList<Patient> patients;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // Two patients are needed: one for the claims of a known insurer, the other for the claim that
    // has none.
    patients = runTask(registry.get<PatientRepository>().getAllPatients());
    return patients.size() >= 2;
  }));
  ClaimRepository& claims = registry.get<ClaimRepository>();
  const DateTime now = DateTime::now().truncatedToSeconds();
  // Makes a claim of 1000 that is the given number of days old. A piece of a random id follows the
  // readable prefix so that ids do not clash between runs. Without a payer id the claim carries a
  // typed name instead, and without a share there is no amount the insurer is known to owe.
  const auto claimOf = [&](const char* id, const QString& patient, const char* status, std::optional<QString> payer,
                           std::optional<double> share, int daysAgo) {
    InsuranceClaim c;
    c.id = QString::fromLatin1(id) + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    c.patientId = patient;
    c.claimDate = now.subtract(std::chrono::hours(24 * daysAgo));
    c.dateOfService = c.claimDate;
    c.status = QString::fromLatin1(status);
    c.totalAmount = 1000;
    c.proceduresList = QStringLiteral("[]");
    c.payerId = payer;
    c.payerName = payer ? std::nullopt : std::optional(QStringLiteral("Local fund"));
    c.insurerShare = share;
    return c;
  };
  const QString first = patients[0].id, second = patients[1].id;
  // The ages are chosen to fall well inside their groups: 10 days is in 0 to 30, 45 days is in 31
  // to 60. The third claim is left as a draft, and the fourth has neither payer nor share.
  QList<InsuranceClaim> seeded{claimOf("young", first, "draft", QStringLiteral("dana"), 400, 10),
                               claimOf("old", first, "draft", QStringLiteral("dana"), 250, 45),
                               claimOf("draft", first, "draft", QStringLiteral("dana"), 100, 1),
                               claimOf("unfiled", second, "draft", std::nullopt, std::nullopt, 3)};
  for (const InsuranceClaim& c : seeded) runTask(claims.saveClaim(c));
  // The claims are saved as drafts and then moved by the repository, as the app does it. Index 2
  // is left out, which keeps that claim a draft.
  for (int i : {0, 1, 3}) ASSERT_TRUE(runTask(claims.updateClaimStatus(seeded[i].id, QStringLiteral("submitted"))));
  // Makes sure of the premise: the second patient has no insurance in force. The page's hint about
  // missing insurance depends on it.
  ASSERT_TRUE(runTask(registry.get<PatientCoverageRepository>().getEffectiveForPatient(second)).isEmpty());

  ASSERT_TRUE(app.go(QStringLiteral("/reporting/insurance")));
  InsuranceReceivablesPage* page = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    page = app.page() ? app.page()->findChild<InsuranceReceivablesPage*>() : nullptr;
    if (!page) page = qobject_cast<InsuranceReceivablesPage*>(app.page());
    return page && page->receivables();
  }));
  app.setLook(false, false);
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return !page->summaryTexts().isEmpty() && page->summaryTexts()[0].startsWith("Outstanding"); }));
  const ClinicConfig& config = ClinicConfig::instance();
  // 400 + 250 = 650. The draft's 100 is not in the sum because it has not been sent, and the claim
  // without a share has nothing to add.
  EXPECT_EQ(page->summaryTexts()[0], QStringLiteral("Outstanding: ") + config.money(false, 650));
  const QList<QStringList> cards = page->cardTexts();
  // Two cards for four claims: the three with payer "dana" share the first, and the one without a
  // payer id has the second.
  ASSERT_EQ(cards.size(), 2);
  EXPECT_EQ(cards[0][0], QStringLiteral("Dana Insurance"));
  EXPECT_TRUE(cards[0].contains(QStringLiteral("0–30 days ") + config.money(false, 400)))
      << cards[0].join('|').toStdString();
  EXPECT_TRUE(cards[0].contains(QStringLiteral("31–60 days ") + config.money(false, 250)));
  EXPECT_TRUE(cards[0].contains(QStringLiteral("1 draft claim not sent yet")));
  // The typed name "Local fund" does not stand as the title here. What counts is that no payer id
  // is on file.
  EXPECT_EQ(cards[1][0], QStringLiteral("Insurer not on file"));
  EXPECT_TRUE(cards[1].join('\n').contains(QStringLiteral("No insurance on file for this patient")));
  ASSERT_TRUE(app.waitForSplashDone());
  app.shootEveryLook(QStringLiteral("insurance"), QStringLiteral("receivables_page"));

  // The unfiled claim's patient has no insurance: its tile opens the patient's insurance page.
  QWidget* tile = page->findChild<QWidget*>(QStringLiteral("unfiled-claim-") + seeded[3].id);
  ASSERT_TRUE(tile);
  QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.location().endsWith(QStringLiteral("/insurance")); }))
      << app.location().toStdString();
  EXPECT_TRUE(app.location().contains(second));
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// Follows a coverage through its life on the patient's insurance page: added in the editor, shown
// on a card, read by the estimate, ended, and brought back by the notice's Undo. The server's row
// is checked for the last two steps, since a change that stayed on the device would look the same
// on the page.
TEST(WholeAppInsurance, TheFrontDeskRecordsACoverageAndEndsIt) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  QList<Patient> patients;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    patients = runTask(registry.get<PatientRepository>().getAllPatients());
    return !patients.isEmpty();
  }));
  const QString patient = patients.first().id;
  // The contract must exist before the editor opens. It marks the insurer as contracted in the
  // list and supplies the annual ceiling of 5000 that the editor fills in.
  runTask(registry.get<PayerContractRepository>().upsert(PayerContract{.id = QStringLiteral("k-dana"),
                                                                       .payerId = QStringLiteral("dana"),
                                                                       .payerNameEn = QStringLiteral("Dana Insurance"),
                                                                       .payerNameFa = QStringLiteral("بیمه دانا"),
                                                                       .patientSharePercent = 20,
                                                                       .defaultAnnualCeiling = 5000}));

  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient + QStringLiteral("/insurance")));
  PatientInsurancePage* page = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    page = app.page() ? app.page()->findChild<PatientInsurancePage*>() : nullptr;
    if (!page) page = qobject_cast<PatientInsurancePage*>(app.page());
    return page && !page->loading();
  }));
  app.setLook(false, false);
  EXPECT_TRUE(page->coverages().isEmpty());

  // Add: supplementary, Dana (contracted: its default ceiling fills in), a member number typed in Persian digits.
  QTest::mouseClick(page->addButton(), Qt::LeftButton);
  QDialog* editor = waitForTopLevel<QDialog>(QStringLiteral("coverageEditor"));
  ASSERT_TRUE(editor);
  QTest::mouseClick(editor->findChild<QRadioButton*>(QStringLiteral("coverage:supplementary")), Qt::LeftButton);
  auto* insurer = editor->findChild<QComboBox*>(QStringLiteral("coverage:insurer"));
  const int dana = insurer->findData(QStringLiteral("dana"));
  ASSERT_EQ(dana, 1) << "a contracted insurer comes first";
  EXPECT_TRUE(insurer->itemText(dana).endsWith(QStringLiteral(" — Contracted")));
  // Found by typing a few letters of its name and taken from what the list narrowed to.
  insurer->lineEdit()->setFocus();
  // The text in the field is selected first so that the typed letters replace it. Appended to the
  // current entry they would match nothing.
  insurer->lineEdit()->selectAll();
  QTest::keyClicks(insurer->lineEdit(), QStringLiteral("dana"));
  QAbstractItemView* narrowed = insurer->completer()->popup();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return narrowed->isVisible(); }));
  // One match is needed for the next two keys to be certain of their target: Down goes to the
  // first row of the popup and Return takes it. The keys go to the popup, which has the keyboard
  // while it is open.
  ASSERT_EQ(insurer->completer()->completionCount(), 1);
  QTest::keyClick(narrowed, Qt::Key_Down);
  QTest::keyClick(narrowed, Qt::Key_Return);
  EXPECT_EQ(insurer->currentIndex(), dana);
  // The ceiling came with the choice of the insurer; nothing was typed into this field.
  EXPECT_EQ(editor->findChild<QLineEdit*>(QStringLiteral("coverage:ceiling"))->text(), QStringLiteral("5000"));
  auto* member = editor->findChild<QLineEdit*>(QStringLiteral("coverage:member"));
  member->setFocus();
  // Sent as committed text of an input method, as in the claims page test. The field turns the
  // Persian digits into Latin ones and leaves the dash in place, so the stored number can be
  // matched whichever keyboard was used.
  QInputMethodEvent typed;
  typed.setCommitString(QStringLiteral("۱۲-۳۴"));
  QApplication::sendEvent(member, &typed);
  EXPECT_EQ(member->text(), QStringLiteral("12-34"));
  const QString note = QStringLiteral("Referral letter on file, renew in spring");
  auto* notes = editor->findChild<QPlainTextEdit*>(QStringLiteral("coverage:notes"));
  notes->setFocus();
  QTest::keyClicks(notes, note);
  QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("coverage:save")), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->coverages().size() == 1; }));
  const PatientCoverage saved = page->coverages().first();
  EXPECT_EQ(saved.payerId, QStringLiteral("dana"));
  EXPECT_EQ(saved.kind, QStringLiteral("supplementary"));
  EXPECT_EQ(saved.memberId, QStringLiteral("12-34"));
  EXPECT_EQ(saved.annualCeiling, 5000.0);
  // The page's list of coverages can be filled before the cards are drawn from it, so the cards
  // are awaited on their own.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->cardTexts().isEmpty(); }));
  const QStringList card = page->cardTexts().first();
  EXPECT_EQ(card.mid(0, 3), (QStringList{"Dana Insurance", "Supplementary", "Contracted"}))
      << card.join('|').toStdString();
  // The two characters are Unicode's left-to-right isolate and its end mark. They keep a number
  // such as 12-34 from being reordered when it stands in right-to-left text, and are part of the
  // text the card holds.
  EXPECT_TRUE(card.contains(QStringLiteral("Member ID: ") + QChar(0x2066) + "12-34" + QChar(0x2069)));
  EXPECT_EQ(saved.notes, note);
  EXPECT_TRUE(card.contains(note)) << "the notes its dialog saved stand on the card";
  // What the patient has is what the claim builder and the estimate read.
  EXPECT_EQ(runTask(registry.get<PatientCoverageRepository>().getEffectiveForPatient(patient)).size(), 1);
  ASSERT_TRUE(app.waitForSplashDone());
  app.shootEveryLook(QStringLiteral("insurance"), QStringLiteral("patient_insurance_page"));

  // Ending it moves it under past insurance.
  runTask(page->setActive(saved, false));
  // The count in the title is the number of ended coverages. The row itself is kept and marked
  // inactive, as the next line reads from the store.
  EXPECT_EQ(page->pastTitle(), QStringLiteral("Past insurance (1)"));
  EXPECT_FALSE(runTask(registry.get<PatientCoverageRepository>().getForPatient(patient)).first().active);

  // Undone from its notice: the coverage is active again, here and on the
  // server (an undo that saved the copy from before changed nothing).
  const auto activeOnServer = [&] {
    runTask(registry.get<SyncEngine>().syncNow(), std::chrono::seconds(30));
    const auto row = app.backend().row(QString::fromLatin1(PatientCoverageRepository::kRemoteTable), saved.id);
    return row ? std::optional<bool>(row->value("active", Json()) == Json(true)) : std::nullopt;
  };
  // The ended state has to be on the server before it is undone. Without this wait the server
  // could still show the first, active version, and the check after the undo would pass without
  // the undo having been sent.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return activeOnServer() == std::optional(false); }, 30000));
  const std::optional<NoticeAction> undo = noticeAction(page);
  ASSERT_TRUE(undo);
  EXPECT_EQ(undo->label, QStringLiteral("Undo"));
  // The action is called directly, in place of a click on the notice, so the result does not hang
  // on the notice still being on screen.
  undo->onPressed();
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return runTask(registry.get<PatientCoverageRepository>().getForPatient(patient)).first().active; }));
  EXPECT_TRUE(AppHarness::waitUntil([&] { return activeOnServer() == std::optional(true); }, 30000));
  // With no ended coverage left the title is empty, not a heading with a count of zero.
  EXPECT_TRUE(AppHarness::waitUntil([&] { return page->pastTitle().isEmpty(); })) << page->pastTitle().toStdString();
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// A draft for one crown of 1200, split into 840 for the insurer and 360 for the patient. The id is
// new on each call, so two claims of the same patient stay apart and their payment ids start
// without a suffix.
InsuranceClaim crownClaim(const QString& patient) {
  return InsuranceClaim{.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                        .patientId = patient,
                        .claimDate = DateTime::now().truncatedToSeconds(),
                        .status = QStringLiteral("draft"),
                        .totalAmount = 1200,
                        .proceduresList = ClaimBuilder::encodeLines({{{"D2740", "Crown", 1200, 16}, std::nullopt}}),
                        .payerId = QStringLiteral("dana"),
                        .insurerShare = 840,
                        .patientShare = 360};
}

// Gives -1 when the row is absent or its amount is not a number, a value that none of the amounts
// compared here has. Reversals are negative too, such as -600, so the sign alone does not mean a
// missing row.
double amountOf(const std::optional<Json>& row) {
  const Json amount = row ? row->value("amount", Json()) : Json();
  return amount.is_number() ? amount.get<double>() : -1;
}

// True for a row that is there and marked deleted. An absent row gives false, the same as one that
// still stands, and so does a row without the field.
bool deletedOn(const std::optional<Json>& row) { return row && row->value("deleted", Json()) == Json(true); }

// A claim set back by another device while its payment stood is paid again:
// the payment that stood keeps what was posted (the owner voids it, a member
// who may not void reverses it), and the new amount and day are a new entry
// under the claim's next id. The server takes every write.
TEST(WholeAppInsurance, PayingAClaimAgainWhileItsPaymentStandsPostsANewEntry) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  QList<Patient> patients;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    patients = runTask(registry.get<PatientRepository>().getAllPatients());
    return !patients.isEmpty();
  }));
  const QString patient = patients.first().id;
  ClaimRepository& claims = registry.get<ClaimRepository>();
  SyncEngine& sync = registry.get<SyncEngine>();
  BackendStandIn& backend = app.backend();
  ClinicSession& session = ClinicSession::instance();
  ClaimCubit cubit(registry.get<LedgerRepository>(), patient, claims, registry.get<ClaimSubmissionRepository>(),
                   registry.get<TaminClaimService>(), session);
  // The same steps run under two roles, and the one difference expected is how the standing
  // payment is taken off: voided for the owner, reversed for the desk.
  const struct {
    const char* name;
    UserRole role;
    ClaimPaymentChange replaced;
  } cases[] = {{"the owner voids it", UserRole::owner, ClaimPaymentChange::removed},
               {"the desk reverses it", UserRole::receptionist, ClaimPaymentChange::reversed}};
  // Grows by two seconds in size with each case, to -2 and then -4 seconds, so that the second
  // case does not fall back onto stamps the first one already used.
  Micros ahead{0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const InsuranceClaim claim = crownClaim(patient);
    const QString first = ClaimCubit::ledgerEntryIdFor(claim.id);
    const QString next = first + QStringLiteral("~2");
    runTask(claims.saveClaim(claim));
    runTask(cubit.load());
    runTask(cubit.updateStatus(claim.id, QStringLiteral("submitted"), QStringLiteral("draft")));
    const ClaimPaidResult paid = runTask(cubit.markPaid(claim.id, 600, ClaimCubit::paymentDescription(claim, false),
                                                        QStringLiteral("submitted"), DateTime::now()));
    ASSERT_TRUE(paid.payment);
    EXPECT_EQ(paid.payment->id, first);
    // Nothing stood on the claim before its first payment, so there is nothing to report as
    // replaced. This is the contrast to the second payment below.
    EXPECT_FALSE(paid.replaced);
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      runTask(sync.syncNow());
      const auto row = backend.row(QStringLiteral("insurance_claims"), claim.id);
      return row && row->value("status", Json()) == "paid" && backend.row(QStringLiteral("ledger_entries"), first);
    }));

    // Another device sets the claim back; its payment stays on the books.
    // The member pays it again a while later (writes are stamped to the second).
    Json back = *backend.row(QStringLiteral("insurance_claims"), claim.id);
    // The edit touches the claim's row alone. The ledger row is left as it is, which gives the
    // state under test: a claim that is not paid but has a payment.
    back["status"] = "submitted";
    back["updated_at"] = SyncDate::toIso(SyncClock::now());
    backend.putRow(QStringLiteral("insurance_claims"), back);
    ahead -= std::chrono::seconds(2);
    SyncClock::setOffset(ahead);
    // Waits until the cubit itself shows the claim as submitted. markPaid below names "submitted"
    // as the status it expects, and would meet a mismatch while the claim still counts as paid
    // here.
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      runTask(sync.syncNow());
      runTask(cubit.load());
      for (const InsuranceClaim& shown : cubit.state().claims)
        if (shown.id == claim.id) return shown.statusKey() == u"submitted";
      return false;
    }));
    ASSERT_EQ(cubit.state().payments.value(claim.id).id, first) << "the payment stands on the unpaid claim";

    const bool wasOwner = session.isOwner;
    // The role is switched for the one call under test and put back straight after it, before the
    // first ASSERT could leave the function. The sync and the next case therefore run as the owner
    // who signed in.
    session.role = c.role;
    session.isOwner = c.role == UserRole::owner;
    session.bumpRevision();
    const ClaimPaidResult again = runTask(cubit.markPaid(claim.id, 630, ClaimCubit::paymentDescription(claim, false),
                                                         QStringLiteral("submitted"), DateTime::now()));
    session.role = UserRole::owner;
    session.isOwner = wasOwner;
    session.bumpRevision();
    ASSERT_TRUE(again.payment);
    EXPECT_EQ(again.payment->id, next);
    EXPECT_EQ(again.replaced, c.replaced);
    // The claim's payment in the cubit is now the new entry of 630, not the sum of both and not
    // the old 600.
    EXPECT_EQ(cubit.state().payments.value(claim.id).id, next);
    EXPECT_EQ(cubit.state().payments.value(claim.id).amount, 630_money);
    EXPECT_EQ(runTask(registry.get<PaymentLedger>().awaitingInsurance(patient)), 0_money);

    // Waits for the claim, for the new payment and for an empty queue. The last is needed because
    // the void or the reversal is a write of its own and may arrive after the other two.
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      runTask(sync.syncNow());
      const auto row = backend.row(QStringLiteral("insurance_claims"), claim.id);
      return row && row->value("status", Json()) == "paid" && backend.row(QStringLiteral("ledger_entries"), next) &&
             sync.snapshot().pending == 0;
    }));
    const auto old = backend.row(QStringLiteral("ledger_entries"), first);
    EXPECT_EQ(amountOf(old), 600) << "what was posted stays posted";
    const auto reversal = backend.row(QStringLiteral("ledger_entries"), QStringLiteral("rev-") + first);
    // For the owner the old entry is marked deleted and no reversal exists. For the desk it
    // stands, and a reversal of -600 offsets it. Either way the entries in force add up to 630:
    // the new one alone, or 600 - 600 + 630.
    if (c.replaced == ClaimPaymentChange::removed) {
      EXPECT_TRUE(deletedOn(old));
      EXPECT_FALSE(reversal);
    } else {
      EXPECT_FALSE(deletedOn(old));
      ASSERT_TRUE(reversal);
      EXPECT_EQ(amountOf(reversal), -600);
    }
    const auto posted = backend.row(QStringLiteral("ledger_entries"), next);
    EXPECT_EQ(amountOf(posted), 630);
    EXPECT_FALSE(deletedOn(posted));
    EXPECT_EQ(sync.snapshot().held, 0) << "nothing refused";
    EXPECT_EQ(sync.snapshot().parked, 0);
  }
  // Puts the shared clock back to its plain state for the tests that follow.
  SyncClock::setOffset(std::nullopt);
}

// A claim reopened as a draft after it was submitted stays the settings
// right's to delete, as the server keeps it: the desk's claims page offers
// no delete of it, while a draft that never left stays the desk's to delete.
TEST(WholeAppInsurance, AClaimReopenedAfterItWasSubmittedIsNotOfferedForDeletionAtTheDesk) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  // Signed in as a receptionist because the delete of a once submitted claim depends on a right
  // that this role lacks. The owner has it, and would be offered the delete.
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  QList<Patient> patients;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    patients = runTask(registry.get<PatientRepository>().getAllPatients());
    return !patients.isEmpty();
  }));
  const QString patient = patients.first().id;
  ClaimRepository& claims = registry.get<ClaimRepository>();
  SyncEngine& sync = registry.get<SyncEngine>();
  BackendStandIn& backend = app.backend();
  const InsuranceClaim reopened = crownClaim(patient);
  const InsuranceClaim fresh = crownClaim(patient);
  runTask(claims.saveClaim(reopened));
  runTask(claims.saveClaim(fresh));
  ASSERT_TRUE(runTask(claims.updateClaimStatus(reopened.id, QStringLiteral("submitted"))));
  // The sync between the two moves matters: it sends the submitted state to the server, where the
  // two changes would otherwise arrive as a draft that was never anything else.
  runTask(sync.syncNow());
  ASSERT_TRUE(runTask(claims.updateClaimStatus(reopened.id, QStringLiteral("draft"))));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    const auto row = backend.row(QStringLiteral("insurance_claims"), reopened.id);
    return row && row->value("status", Json()) == "draft" && sync.snapshot().pending == 0;
  }));

  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient + QStringLiteral("/claims")));
  ClaimPage* page = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    page = claimsPageOf(app);
    return page && page->cardOf(reopened.id) && page->cardOf(fresh.id);
  }));
  // Both claims are plain drafts by status. The missing "delete" is the one difference between the
  // two lists, and it comes from what the first claim has been through.
  EXPECT_EQ(page->cardOf(reopened.id)->actions(), (QStringList{"edit", "status", "pdf"}));
  EXPECT_EQ(page->cardOf(fresh.id)->actions(), (QStringList{"edit", "status", "pdf", "delete"}));

  // The desk's draft goes, on the device and on the server; the reopened claim stays on both.
  runTask(page->cubit()->deleteClaim(fresh.id, QStringLiteral("draft")));
  // Calling the cubit directly goes round the menu, so this shows that the refusal does not rest
  // on the hidden entry alone.
  EXPECT_THROW(runTask(page->cubit()->deleteClaim(reopened.id, QStringLiteral("draft"))), AccessRefused);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return deletedOn(backend.row(QStringLiteral("insurance_claims"), fresh.id)) && sync.snapshot().pending == 0;
  }));
  EXPECT_FALSE(deletedOn(backend.row(QStringLiteral("insurance_claims"), reopened.id)));
  EXPECT_EQ(sync.snapshot().held, 0) << "nothing refused";

  // Submitted and reopened on another device between two pulls: this device
  // meets a draft like any other and cannot know. The server refuses its
  // delete; the sync sheet says why and a discard brings the claim back.
  const InsuranceClaim elsewhere = crownClaim(patient);
  // The row is built from the claim's own JSON, with the clinic, the deletion mark and the stamp
  // added, since it goes straight to the server and this device must not know the claim yet.
  Json filed = elsewhere.toJson();
  filed["clinic_id"] = ClinicSession::instance().clinicId.toStdString();
  filed["status"] = "submitted";
  filed["deleted"] = false;
  filed["updated_at"] = SyncDate::toIso(SyncClock::now());
  app.stopBackend();
  backend.putRow(QStringLiteral("insurance_claims"), filed);
  filed["status"] = "draft";
  backend.putRow(QStringLiteral("insurance_claims"), filed);
  ASSERT_TRUE(app.startBackend());
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    runTask(page->cubit()->load());
    return page->cardOf(elsewhere.id) != nullptr;
  }));
  EXPECT_TRUE(page->cardOf(elsewhere.id)->actions().contains(QStringLiteral("delete")));
  // The device has no ground to refuse, so the delete is carried out here and queued. The refusal
  // comes from the server at the next sync, and the write is then held: the count goes from 0 to
  // 1.
  runTask(page->cubit()->deleteClaim(elsewhere.id, QStringLiteral("draft")));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    return sync.snapshot().held == 1;
  }));
  EXPECT_FALSE(deletedOn(backend.row(QStringLiteral("insurance_claims"), elsewhere.id))) << "nothing lost";
  app.setLook(false, false);
  registry.get<SyncStatusViews>().openSheet(app.appWindow());
  SyncStatusSheet* sheet = nullptr;
  SyncSheetRow* refused = nullptr;
  // The sheet fills in after it opens, so both the sheet and its row are looked up on each poll.
  // Exactly one problem row is asked for, which ties the texts read below to this refused delete.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    sheet = app.appWindow()->findChild<SyncStatusSheet*>();
    refused = sheet && sheet->problemRows().size() == 1 ? sheet->problemRows().first() : nullptr;
    return refused && refused->isVisible();
  }));
  EXPECT_EQ(refused->value(), QStringLiteral("Insurance claim"));
  EXPECT_TRUE(
      refused->note().contains(QStringLiteral("This claim was submitted before, so deleting it takes the right "
                                              "to change the clinic's settings")))
      << refused->note().toStdString();
  ASSERT_TRUE(app.waitForSplashDone());
  shootEveryLook(QStringLiteral("insurance"), QStringLiteral("claim_delete_refused_sheet"), sheet,
                 [&app](bool fa, bool dark) { app.setLook(fa, dark); });
  ASSERT_TRUE(refused->action() && refused->action()->isVisible());
  QTest::mouseClick(refused->action(), Qt::LeftButton);
  QDialog* dialog = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    dialog = sheet->findChild<QDialog*>(QStringLiteral("syncStatus:discardDialog"));
    return dialog && dialog->isVisible();
  }));
  QTest::mouseClick(dialog->findChild<OrvaneButton*>(QStringLiteral("syncStatus:discardConfirm")), Qt::LeftButton);
  // Two things must hold together: the claim is back among the patient's claims, and no write is
  // held any longer. A discard that dropped the held delete but left the claim missing would not
  // pass.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const InsuranceClaim& c : runTask(claims.getClaimsForPatient(patient)))
      if (c.id == elsewhere.id) return sync.snapshot().held == 0;
    return false;
  })) << "the server's copy is back";

  // Paid on another device, its payment taken back and the claim reopened:
  // pulled as a draft with its payment and reversal on the ledger, it was
  // paid once, and stays the settings right's to delete.
  const InsuranceClaim paidElsewhere = crownClaim(patient);
  // The claim's row reaches the server as a draft and has no submitted state behind it there. What
  // speaks of its past is the pair of ledger entries made below.
  Json draft = paidElsewhere.toJson();
  draft["clinic_id"] = ClinicSession::instance().clinicId.toStdString();
  draft["status"] = "draft";
  draft["deleted"] = false;
  draft["updated_at"] = SyncDate::toIso(SyncClock::now());
  // Builds a ledger row as the server stores it, of type "Payment". The amount's sign is up to the
  // caller, so the same shape serves for the payment of 300 and for its reversal of -300.
  const auto entry = [&](const QString& id, double amount) {
    return Json{{"id", id.toStdString()},
                {"patient_id", patient.toStdString()},
                {"type", "Payment"},
                {"amount", amount},
                {"date", SyncDate::toIso(SyncClock::now())},
                {"description", "Insurer payment"},
                {"clinic_id", ClinicSession::instance().clinicId.toStdString()},
                {"updated_at", SyncDate::toIso(SyncClock::now())},
                {"deleted", false}};
  };
  const QString payment = QStringLiteral("claim-") + paidElsewhere.id;
  // The two entries cancel out, 300 - 300 = 0, so a balance would show nothing. It is their ids,
  // "claim-" and "rev-claim-" with the claim's id, that tie them to it. They are put in before the
  // claim, so they are on the server by the time a pull can bring it.
  backend.putRow(QStringLiteral("ledger_entries"), entry(payment, 300));
  backend.putRow(QStringLiteral("ledger_entries"), entry(QStringLiteral("rev-") + payment, -300));
  backend.putRow(QStringLiteral("insurance_claims"), draft);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    runTask(sync.syncNow());
    runTask(page->cubit()->load());
    return page->cardOf(paidElsewhere.id) != nullptr;
  }));
  EXPECT_EQ(page->cardOf(paidElsewhere.id)->actions(), (QStringList{"edit", "status", "pdf"}))
      << "a claim paid once is not the desk's to delete";
}

}  // namespace
}  // namespace qiv::test
