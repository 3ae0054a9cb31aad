// The claim builder's state over loaded lists: what a new and an edited claim
// start with and store, the payer entries and member number, the date of
// service following the lines, charges on this and other claims, the
// referral amount under a contract, the stored shares of an edited draft,
// and the page over a load that is slow or fails.

#include "presentation/features/claim/claim_builder_form.h"
#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/device_zone.h"
#include "data/session/clinic_config.h"
#include "presentation/features/claim/claim_builder_page.h"
#include "presentation/features/insurance/insurance_estimate_card.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/test_gate.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/fields/app_text_field.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QCoro/QCoroSignal>
#include <QLineEdit>
#include <stdexcept>

namespace qiv {
namespace {

// Feeds hand-made ledgers, coverages and contracts to a claim form through apply() and reads back
// what it would store through claim(), saveCheck() and its row lists. The page tests run the same
// data through a ClaimBuilderPage whose loading, closing, custom line and date picking are
// lambdas, so the test decides when a load ends and whether it fails. The form moves from loading
// to usable only once apply() or loadFailed() has run, and the tests call them in that order.
// Fixture dates are offsets from this one day, and several expected amounts rest on the charges of
// 900 and 300 in builderLoaded().
const DateTime kDay = DateTime::local(2026, 5, 4);

// The id given here is the one addSource() and the source rows use later, so tests name a charge
// by it.
LedgerEntry builderCharge(const QString& id, double amount, const DateTime& at, const QString& description) {
  LedgerEntry e;
  e.id = id;
  e.patientId = QStringLiteral("p1");
  e.type = QStringLiteral("Charge");
  e.amount = Money::fromReal(amount);
  e.date = at;
  e.description = description;
  return e;
}

// The display name follows from the payer id: "tamin" gives Social Security and any other id gives
// Dana Insurance. No expiry or ceiling is set, so a test that needs one sets it on the result.
PatientCoverage builderCoverage(const char* id, const char* patient, const char* payer, const char* member) {
  PatientCoverage c;
  c.id = QString::fromLatin1(id);
  c.patientId = QString::fromLatin1(patient);
  c.payerId = QString::fromLatin1(payer);
  c.payerNameEn = c.payerId == u"tamin" ? QStringLiteral("Social Security") : QStringLiteral("Dana Insurance");
  c.memberId = QString::fromLatin1(member);
  return c;
}

// The share is the patient's percentage, not the insurer's: 30 leaves the insurer 70%, which is
// 840 of 1200. The id is built from the payer, so contracts with two payers stay distinct.
PayerContract builderContract(const char* payer, double share) {
  PayerContract k;
  k.id = QStringLiteral("k-") + QString::fromLatin1(payer);
  k.payerId = QString::fromLatin1(payer);
  k.patientSharePercent = share;
  return k;
}

// Two days of charges: a crown and a scaling on the first, an exam on the next.
ClaimBuilderLoaded builderLoaded() {
  ClaimBuilderLoaded l;
  // Offsets of 10 and 11 hours stay on the first day, while 34 hours is 24 + 10 and falls on the
  // next. The order matters too: tests take sources[0] as the crown and sources[1] as the scaling.
  const QList<LedgerEntry> ledger{
      builderCharge("tp-crown", 900, kDay.add(std::chrono::hours(10)), "Full-ceramic / zirconia crown · #16"),
      builderCharge("tp-scale", 300, kDay.add(std::chrono::hours(11)), "Scaling & polishing"),
      builderCharge("exam", 50, kDay.add(std::chrono::hours(34)), "Exam"),
  };
  l.sources = ClaimBuilder::billableSources(ledger, {});
  l.coverages = {builderCoverage("c-own", "p1", "tamin", "12-34")};
  l.contracts = {builderContract("tamin", 30)};
  return l;
}

// No stored claim is passed, so the form starts a new one. The last argument is a fixed moment two
// days after kDay, where the edited-claim tests pass DateTime::now(), which keeps these results
// independent of the day they run.
ClaimBuilderForm newForm() {
  return ClaimBuilderForm(QStringLiteral("p1"), std::nullopt, ProcedureCatalog::builtIn(), false,
                          kDay.add(std::chrono::hours(48)));
}

TEST(ClaimBuilderFormTest, ANewClaimWithOneCustomLineStoresNothingElse) {
  ClaimBuilderForm form = newForm();
  EXPECT_EQ(form.saveCheck(), ClaimBuilderForm::SaveCheck::loading);
  // Even an empty load has to be applied: it is what takes saveCheck() from loading to noLines.
  form.apply({});
  EXPECT_EQ(form.saveCheck(), ClaimBuilderForm::SaveCheck::noLines);
  form.addCustomLine({QString(), QStringLiteral("Night guard"), 120, std::nullopt});
  ASSERT_EQ(form.saveCheck(), ClaimBuilderForm::SaveCheck::ok);
  const InsuranceClaim c = form.claim();
  EXPECT_EQ(c.status, QStringLiteral("draft"));
  EXPECT_FALSE(c.id.isEmpty());
  EXPECT_EQ(c.id, form.claim().id) << "one id for the page's life";
  EXPECT_EQ(c.payerId, std::nullopt);
  EXPECT_EQ(c.payerName, std::nullopt);
  EXPECT_EQ(c.dateOfService, std::nullopt) << "custom lines do not move the date of service";
  // With no payer there is no contract to split the total by, so both shares stay unset rather
  // than zero.
  EXPECT_EQ(c.insurerShare, std::nullopt);
  EXPECT_EQ(c.patientShare, std::nullopt);
  EXPECT_EQ(c.totalAmount, 120);
}

TEST(ClaimBuilderFormTest, ChargesFollowTheDateOfServiceAndCannotBeAddedTwice) {
  ClaimBuilderForm form = newForm();
  ClaimBuilderLoaded loaded = builderLoaded();
  InsuranceClaim other;
  other.id = QStringLiteral("other");
  other.patientId = QStringLiteral("p1");
  other.claimDate = kDay;
  other.status = QStringLiteral("submitted");
  other.payerId = QStringLiteral("dana");
  // These encoded lines are the only thing on the other claim that refers to the scaling charge,
  // so the form has to decode them to know the charge is taken.
  other.proceduresList =
      ClaimBuilder::encodeLines({ClaimBuilder::lineFor(loaded.sources[1], ProcedureCatalog::builtIn())});
  loaded.patientClaims = {other};
  form.apply(loaded);
  ASSERT_TRUE(form.addSource(QStringLiteral("tp-crown")));
  EXPECT_EQ(form.dateOfService(), ClinicClock::dayOf(kDay)) << "the first charge's day";
  EXPECT_FALSE(form.addSource(QStringLiteral("tp-crown")));
  QHash<QString, ClaimSourceRow> rows;
  // Header rows stand for a day, not a charge, and are left out so that the map holds one entry
  // per charge id.
  for (const ClaimSourceRow& r : form.sourceRows())
    if (!r.header) rows.insert(r.sourceId, r);
  EXPECT_TRUE(rows.value("tp-crown").onClaim);
  EXPECT_EQ(rows.value("tp-crown").note, QStringLiteral("On this claim"));
  // The other claim carries only the payer id "dana" and no name, so the name in the note has to
  // be looked up from the id. The text between the two checked ends is not compared.
  EXPECT_TRUE(rows.value("tp-scale").note.startsWith(QStringLiteral("Already on a claim: Dana Insurance · ")))
      << rows.value("tp-scale").note.toStdString();
  EXPECT_TRUE(rows.value("tp-scale").note.endsWith(QStringLiteral(" · Submitted")));
  EXPECT_TRUE(rows.value("exam").note.isEmpty());
  ASSERT_TRUE(form.addSource(QStringLiteral("tp-scale"))) << "a charge on another claim can still be added";
  // The exam's day is newer, yet the first row is the crown's day: the date of service leads the
  // list, whatever its age.
  EXPECT_EQ(form.sourceRows().first().dayText,
            AppDate::formatFor(ClinicClock::dayOf(kDay), false) + QStringLiteral(" — date of service"));
  // Index 0 twice empties the claim, because the second line moves up when the first is removed.
  form.removeLine(0);
  form.removeLine(0);
  EXPECT_EQ(form.dateOfService(), std::nullopt) << "back to none with the lines gone";
  // Five days after kDay matches no charge. If the date still followed the lines, adding the exam
  // would move it to the day after kDay.
  form.setDateOfService(kDay.add(std::chrono::hours(24 * 5)));
  form.addSource(QStringLiteral("exam"));
  EXPECT_EQ(form.dateOfService(), kDay.add(std::chrono::hours(24 * 5))) << "a picked date no longer follows";
}

TEST(ClaimBuilderFormTest, PayersMembersAndTheReferralUnderAContract) {
  ClaimBuilderForm form = newForm();
  ClaimBuilderLoaded loaded = builderLoaded();
  // Expired thirty days before kDay, so it is out of force on any date this test uses, even though
  // a contract with its payer is added below.
  PatientCoverage expired = builderCoverage("c-old", "p1", "dana", "D-9");
  expired.expiryDate = kDay.subtract(std::chrono::hours(24 * 30));
  loaded.coverages.append(expired);
  loaded.contracts.append(builderContract("dana", 10));
  form.apply(loaded);
  form.addSource(QStringLiteral("tp-crown"));
  form.addSource(QStringLiteral("tp-scale"));
  const QList<ClaimPayerItem> items = form.payerItems();
  // Keys carry their kind: "cov:" with a coverage id, "payer:" with a payer id. The patient's
  // coverages come first and the free-text insurer last.
  EXPECT_EQ(items[0], (ClaimPayerItem{"cov:c-own", "Social Security · Contracted"}));
  EXPECT_EQ(items[1], (ClaimPayerItem{"cov:c-old", "Dana Insurance · Expired"}));
  EXPECT_EQ(items.last().key, ClaimBuilderForm::kOther);
  for (const ClaimPayerItem& i : items)
    EXPECT_NE(i.key, QStringLiteral("payer:tamin")) << "a coverage's payer is not repeated";

  // The second argument is the member number now in the field, and the result is the one to show
  // there.
  EXPECT_EQ(form.pickPayer(QStringLiteral("cov:c-own"), QString()), QStringLiteral("12-34"));
  ASSERT_TRUE(form.selectedContract());
  const auto estimate = form.estimate();
  ASSERT_TRUE(estimate);
  EXPECT_EQ(estimate->insurerTotal, Money::fromReal(840)) << "70% of 1200";
  form.referralNumber = QStringLiteral("R-1");
  // Text that is no number and a negative amount are both refused while a contract applies.
  for (const QString& bad : {QStringLiteral("abc"), QStringLiteral("-5")}) {
    form.referralCap = bad;
    EXPECT_EQ(form.saveCheck(), ClaimBuilderForm::SaveCheck::badReferral) << bad.toStdString();
  }
  form.referralCap = QStringLiteral("۵۰۰");
  EXPECT_EQ(form.saveCheck(), ClaimBuilderForm::SaveCheck::ok);
  EXPECT_EQ(form.claim().referralCeiling, 500.0) << "Persian digits are read";
  // The insurer pays the smaller of the contract's 840 and the letter's 500.
  EXPECT_EQ(form.estimate()->insurerTotal, Money::fromReal(500)) << "the letter's amount caps the insurer";
  // An empty field means no ceiling at all, not a ceiling of zero.
  form.referralCap.clear();
  EXPECT_EQ(form.claim().referralCeiling, std::nullopt);

  // Another payer empties the referral fields; the coverage's member number follows, the user's own stays.
  form.referralCap = QStringLiteral("400");
  // Nothing was typed by hand yet, so the new coverage's number takes over. Below, "typed-1" is
  // neither coverage's number and therefore survives the change of payer.
  EXPECT_EQ(form.pickPayer(QStringLiteral("cov:c-old"), form.memberId), QStringLiteral("D-9"));
  EXPECT_TRUE(form.referralNumber.isEmpty() && form.referralCap.isEmpty());
  EXPECT_FALSE(form.selectedContract()) << "an expired coverage has no contract";
  EXPECT_FALSE(form.estimate());
  form.memberId = QStringLiteral("typed-1");
  EXPECT_EQ(form.pickPayer(QStringLiteral("cov:c-own"), form.memberId), QStringLiteral("typed-1"));

  // Outside a contract the approved amount is kept out of the claim, whatever was typed.
  form.pickPayer(QStringLiteral("payer:asia"), form.memberId);
  // Negative and too large for a double, so it would be refused under a contract. This payer has
  // none, so the text neither blocks saving nor reaches the claim.
  form.referralCap = QStringLiteral("-1e999");
  EXPECT_EQ(form.saveCheck(), ClaimBuilderForm::SaveCheck::ok);
  EXPECT_EQ(form.claim().referralCeiling, std::nullopt);
  EXPECT_EQ(form.claim().payerId, QStringLiteral("asia"));

  // A typed insurer name that is a catalog payer's, spaces aside, stores that payer.
  form.pickPayer(ClaimBuilderForm::kOther, form.memberId);
  // Extra spaces at both ends and inside the name must not prevent the match. A name that matches
  // no catalog payer is stored as typed, with no payer id.
  form.insurerName = QStringLiteral("  Dana   Insurance ");
  EXPECT_EQ(form.claim().payerId, QStringLiteral("dana"));
  EXPECT_EQ(form.claim().payerName, QStringLiteral("Dana Insurance"));
  form.insurerName = QStringLiteral("Village fund");
  EXPECT_EQ(form.claim().payerId, std::nullopt);
  EXPECT_EQ(form.claim().payerName, QStringLiteral("Village fund"));

  // Two contracted coverages in force: the estimate supposes this insurer alone.
  ClaimBuilderForm both = newForm();
  ClaimBuilderLoaded two = builderLoaded();
  two.coverages.append(builderCoverage("c-dana", "p1", "dana", "D-1"));
  two.contracts.append(builderContract("dana", 10));
  both.apply(two);
  EXPECT_TRUE(both.billedAlone());
}

TEST(ClaimBuilderFormTest, AnEditedClaimFindsItsCoverageAndKeepsOrClearsItsShares) {
  const ClaimBuilderLoaded loaded = builderLoaded();
  InsuranceClaim stored;
  stored.id = QStringLiteral("edit-me");
  stored.patientId = QStringLiteral("p1");
  stored.claimDate = kDay;
  stored.status = QStringLiteral("draft");
  stored.payerId = QStringLiteral("tamin");
  // The coverage holds the same number as "12-34". Before the load there is no coverage to compare
  // with, so the form falls back on the plain payer key.
  stored.memberId = QStringLiteral("1234");
  stored.dateOfService = ClinicClock::dayOf(kDay);
  QList<ClaimLine> lines{ClaimBuilder::lineFor(loaded.sources[0], ProcedureCatalog::builtIn()),
                         ClaimBuilder::lineFor(loaded.sources[1], ProcedureCatalog::builtIn())};
  lines[1].source.reset();  // stored before lines carried their charge
  stored.proceduresList = ClaimBuilder::encodeLines(lines);
  // 630 and 570 add up to the 1200 of the two lines but differ from the contract's own split of
  // 840 and 360, so a stored share can be told from a computed one.
  stored.insurerShare = 630;
  stored.patientShare = 570;
  ClaimBuilderForm form(QStringLiteral("p1"), stored, ProcedureCatalog::builtIn(), false, DateTime::now());
  EXPECT_EQ(form.payerKey(), QStringLiteral("payer:tamin"));
  // A stored date of service counts as chosen, so changes to the lines do not move it.
  EXPECT_FALSE(form.dayFollowsLines());
  form.apply(loaded);
  EXPECT_EQ(form.payerKey(), QStringLiteral("cov:c-own")) << "the member numbers match, separators aside";
  // Only this line needs matching; the first was encoded with its charge id.
  EXPECT_EQ(form.lines()[1].source, QStringLiteral("tp-scale")) << "the older line found its charge";
  EXPECT_EQ(form.claim().payerId, QStringLiteral("tamin"));
  EXPECT_EQ(form.claim().id, QStringLiteral("edit-me"));

  // The contract has ended since: unchanged, the stored shares stay and nothing warns.
  ClaimBuilderLoaded ended = loaded;
  ended.contracts.first().active = false;
  ClaimBuilderForm draft(QStringLiteral("p1"), stored, ProcedureCatalog::builtIn(), false, DateTime::now());
  draft.apply(ended);
  EXPECT_EQ(draft.claim().insurerShare, 630.0);
  EXPECT_EQ(draft.splitToClear(), std::nullopt);
  // Removing the scaling drops the total from 1200 to 900, which 630 and 570 no longer add up to,
  // and the ended contract offers no new split. splitToClear() reports the insurer share about to
  // be lost, and claim() leaves both shares out.
  draft.removeLine(1);
  EXPECT_EQ(draft.splitToClear(), 630.0);
  EXPECT_EQ(draft.claim().insurerShare, std::nullopt);
  EXPECT_EQ(draft.claim().patientShare, std::nullopt);

  // A charge reversed since is flagged once the load is in; not while loading, nor after a failed load.
  ClaimBuilderLoaded reversed = loaded;
  // Removes the crown, which is the charge behind the stored claim's first line.
  reversed.sources.removeFirst();
  ClaimBuilderForm flagged(QStringLiteral("p1"), stored, ProcedureCatalog::builtIn(), false, DateTime::now());
  // Before the load no charge is known, so a missing one proves nothing yet. The same holds after
  // a failed load.
  EXPECT_FALSE(flagged.lineRows()[0].danger);
  flagged.apply(reversed);
  EXPECT_TRUE(flagged.lineRows()[0].danger);
  ClaimBuilderForm failed(QStringLiteral("p1"), stored, ProcedureCatalog::builtIn(), false, DateTime::now());
  failed.loadFailed();
  EXPECT_FALSE(failed.lineRows()[0].danger);
}

TEST(ClaimBuilderFormTest, TheOwnCoverageCountsThePatientsClaimsAndTheHeadsCoverTheHousehold) {
  ClaimBuilderLoaded loaded = builderLoaded();
  // Both coverages name the same payer, so the payer id alone cannot tell whose claims use up the
  // ceiling; that depends on the coverage picked.
  PatientCoverage own = builderCoverage("c-own", "p1", "dana", "");
  own.annualCeiling = 1000;
  PatientCoverage head = builderCoverage("c-head", "head", "dana", "");
  head.annualCeiling = 1000;
  head.coversFamily = true;
  loaded.coverages = {own, head};
  loaded.contracts = {builderContract("dana", 0)};
  loaded.headId = QStringLiteral("head");
  const auto billed = [](const char* id, const char* patient, double share) {
    InsuranceClaim c;
    c.id = QString::fromLatin1(id);
    c.patientId = QString::fromLatin1(patient);
    c.claimDate = kDay;
    c.dateOfService = kDay;
    c.status = QStringLiteral("submitted");
    c.payerId = QStringLiteral("dana");
    c.insurerShare = share;
    return c;
  };
  loaded.patientClaims = {billed("mine", "p1", 100)};
  // The patient's own claim is in both lists. The head's ceiling must count it once: 1000 - 100 -
  // 300 = 600, where adding the lists together would give 500.
  loaded.householdClaims = {billed("mine", "p1", 100), billed("sister", "p2", 300)};
  ClaimBuilderForm form = newForm();
  form.apply(loaded);
  form.pickPayer(QStringLiteral("cov:c-own"), QString());
  // The form has no lines here: this is what remains before the claim itself, 1000 - 100 = 900.
  EXPECT_EQ(form.ceilingBefore(), Money::fromReal(900));
  form.pickPayer(QStringLiteral("cov:c-head"), QString());
  EXPECT_EQ(form.ceilingBefore(), Money::fromReal(600));
}

TEST(ClaimBuilderPageTest, LinesAddedWhileLoadingStayAndAFailedLoadLeavesThePageWorking) {
  test::applyLook(nullptr, false, false);
  test::TestGate gate;
  bool fail = false;
  std::optional<InsuranceClaim> finished;
  bool closed = false;
  ClaimBuilderDeps deps;
  deps.catalog = ProcedureCatalog::builtIn();
  // Suspends until the gate opens, and reads the failure flag only after that, so a test may set
  // the flag at any time before opening. The lambda holds references to the locals above, which
  // must outlive the pages.
  deps.load = [&](QString, std::optional<InsuranceClaim>) -> QCoro::Task<ClaimBuilderLoaded> {
    co_await qCoro(&gate, &test::TestGate::opened);
    if (fail) throw std::runtime_error("disk gone");
    co_return builderLoaded();
  };
  // Records the outcome instead of closing anything, so the page can still be examined. The
  // separate flag tells a page closed without a claim from one not closed.
  deps.finish = [&](QWidget*, std::optional<InsuranceClaim> c) {
    finished = c;
    closed = true;
  };
  deps.customLine = [](QWidget*) -> QCoro::Task<std::optional<ClaimProcedure>> {
    co_return ClaimProcedure{QStringLiteral("X1"), QStringLiteral("Splint"), 80, std::nullopt};
  };
  {
    ClaimBuilderPage page(QStringLiteral("p1"), std::nullopt, deps);
    page.resize(900, 900);
    EXPECT_EQ(page.titleText(), QStringLiteral("New claim"));
    EXPECT_FALSE(page.payerField()->isEnabled());
    EXPECT_FALSE(page.saveButton()->isEnabled());
    test::runTask(page.addCustomLine());
    EXPECT_EQ(page.form().lines().size(), 1);
    // Called once the page exists, because a signal emitted while nobody awaits it is not kept.
    gate.openSoon();
    ASSERT_TRUE(test::waitUntil([&] { return !page.form().loading(); }));
    EXPECT_EQ(page.form().lines().size(), 1) << "the line typed while loading stays";
    EXPECT_EQ(page.sourceModel()->rowCount(), 5) << "two days and three charges";
    page.choosePayer(QStringLiteral("cov:c-own"));
    EXPECT_EQ(page.memberField()->lineEdit()->text(), QStringLiteral("12-34"));
    EXPECT_TRUE(page.referralCapField()->isVisibleTo(&page));
    // A tap on a charge's add button puts it on the claim.
    page.show();
    // Gives the list a chance to lay out its rows before a button's position is asked for.
    QApplication::processEvents();
    // Rows are: 0 the later day, 1 the exam, 2 the first day, 3 the crown, 4 the scaling. The
    // custom line set no date of service, so no day is moved to the front yet.
    const QModelIndex crown = page.sourceModel()->index(3, 0);  // the newest day first
    ASSERT_EQ(crown.data(ClaimSourceModel::sourceIdRole).toString(), QStringLiteral("tp-crown"));
    QTest::mouseClick(page.sourceList()->viewport(), Qt::LeftButton, {}, page.sourceList()->buttonRect(crown).center());
    EXPECT_EQ(page.form().lines().size(), 2);
    // The row is looked up afresh, since the index taken before the click may no longer point to
    // the crown.
    EXPECT_EQ(page.sourceModel()->index(1, 0).data(ClaimSourceModel::sourceIdRole).toString(),
              QStringLiteral("tp-crown"))
        << "its day, now the date of service, moved first";
    EXPECT_TRUE(page.sourceModel()->index(1, 0).data(ClaimSourceModel::onClaimRole).toBool());
    EXPECT_TRUE(page.estimateCard()->isVisibleTo(&page));
    page.referralCapField()->lineEdit()->setText(QStringLiteral("x"));
    // Qt sends textEdited only for a user's typing, not for setText(), so the test emits it to
    // make the page react.
    Q_EMIT page.referralCapField()->lineEdit()->textEdited(QStringLiteral("x"));
    EXPECT_EQ(page.referralCapField()->shownError(), QStringLiteral("Enter a valid amount"));
    page.save();
    EXPECT_FALSE(closed) << "an unreadable approved amount keeps the page";
    // The unreadable amount has to go first, or the next save would be refused as well.
    page.referralCapField()->lineEdit()->setText(QString());
    Q_EMIT page.referralCapField()->lineEdit()->textEdited(QString());
    test::shootEveryLook(QStringLiteral("insurance"), QStringLiteral("claim_builder_page"), &page,
                         [&](bool fa, bool dark) { test::applyLook(&page, fa, dark); });
    page.save();
    ASSERT_TRUE(closed);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->payerId, QStringLiteral("tamin"));
    // The splint at 80 and the crown at 900.
    EXPECT_EQ(finished->totalAmount, 980);
  }
  // The load lambda refers to this flag, so the copy of deps held by the next page sees the
  // change. The first page is already destroyed and does not hear the gate open again.
  fail = true;
  ClaimBuilderPage page(QStringLiteral("p1"), std::nullopt, deps);
  gate.openSoon();
  // A failed load ends the loading state too, so the page does not stay locked.
  ASSERT_TRUE(test::waitUntil([&] { return !page.form().loading(); }));
  EXPECT_TRUE(page.form().failed());
  EXPECT_EQ(page.sourceModel()->rowCount(), 0);
  EXPECT_TRUE(page.payerField()->isEnabled()) << "catalog payers and another insurer are still offered";
  EXPECT_TRUE(page.saveButton()->isEnabled());
}

// A new claim is dated with the clinic's today (a day), and its date picker opens on
// the day the field shows, on a device west or east of the clinic and on
// either side of the clinic's midnight.
TEST(ClaimBuilderPageTest, TheClaimDatePickerOpensOnTheDayTheFieldShows) {
  test::applyLook(nullptr, false, false);
  // The clinic configuration installs its own zone when first used: first, so the test's stands.
  ClinicConfig::instance();
  // Restores the configured zone in its destructor, so a failed ASSERT that leaves the test early
  // does not pass the Tehran zone on to later tests.
  struct ClinicZone {
    ClinicZone() {
      ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
    }
    ~ClinicZone() {
      ClinicClock::setZoneProvider([] { return ClinicConfig::timezone(); });
    }
  } clinic;
  DeviceZone device("America/Los_Angeles");
  // Day, hour and minute are the clinic's wall clock, ten minutes either side of its midnight. At
  // 00:10 on the 21st in Tehran it is still 12:40 on the 20th in Los Angeles; at 23:50 on the 20th
  // it is already 05:20 on the 21st in Tokyo. In those two cases the device's day is the wrong
  // one.
  const struct {
    const char* device;
    int day, hour, minute;
  } cases[] = {
      {"America/Los_Angeles", 20, 23, 50},
      {"America/Los_Angeles", 21, 0, 10},
      {"Asia/Tokyo", 20, 23, 50},
      {"Asia/Tokyo", 21, 0, 10},
  };
  ClockOverride clock(DateTime::utc(2026, 1, 20));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.day) + "th " + std::to_string(c.hour));
    // The device zone is set before the date-times below, so that local ones are made under it.
    device.set(c.device);
    // Turns the clinic's wall clock reading into the actual moment, which the overridden clock
    // then reports.
    clock.set(ClinicClock::instant(DateTime::local(2026, 1, c.day, c.hour, c.minute)));
    std::optional<DateTime> opened;
    ClaimBuilderDeps deps;
    deps.catalog = ProcedureCatalog::builtIn();
    deps.load = [](QString, std::optional<InsuranceClaim>) -> QCoro::Task<ClaimBuilderLoaded> {
      co_return builderLoaded();
    };
    // Notes the day the picker was opened on and answers as if cancelled, so the claim date
    // checked at the end is still the one the page started with.
    deps.pickDate = [&opened](QWidget*, DateTime initial) -> QCoro::Task<std::optional<DateTime>> {
      opened = initial;
      co_return std::nullopt;
    };
    // Created only after the zone and clock are in place, because a new claim takes its date from
    // the clinic's today.
    ClaimBuilderPage page(QStringLiteral("p1"), std::nullopt, deps);
    page.resize(900, 900);
    page.show();
    ASSERT_TRUE(test::waitUntil([&] { return !page.form().loading(); }));
    const QString day = AppDate::formatFor(DateTime::local(2026, 1, c.day), false);
    EXPECT_TRUE(page.claimDateButton()->text().endsWith(day)) << page.claimDateButton()->text().toStdString();
    QTest::mouseClick(page.claimDateButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return opened.has_value(); }));
    EXPECT_EQ(AppDate::formatFor(*opened, false), day);
    // The claim keeps the clinic's day, as a picked date is kept, not the
    // clinic's wall clock read as this device's time.
    EXPECT_EQ(page.form().claim().claimDate, DateTime::local(2026, 1, c.day));
  }
}

}  // namespace
}  // namespace qiv
