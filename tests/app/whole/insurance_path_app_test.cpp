// The front desk's insurance work as a new user meets it, through the app's
// own wiring: a Tamin contract with a coverage rule from the palette's
// contracts page; the household head's family coverage, seen on a member;
// a claim built from the member's charges of yesterday in the claim builder,
// submitted, marked paid to the clinic and reopened by a receptionist; the
// monthly insurer statement printed and read back; the insurer on the
// receivables page.

#include "core/di/service_registry.h"
#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "domain/charting/plan_ports.h"
#include "domain/insurance/insurance_repositories.h"
#include "domain/patients/patient_repository.h"
#include "local_backend/backend_standin.h"
#include "presentation/features/claim/claim_builder_page.h"
#include "presentation/features/claim/claim_card.h"
#include "presentation/features/claim/claim_page.h"
#include "presentation/features/insurance/coverage_rules_editor.h"
#include "presentation/features/insurance/insurance_contracts_page.h"
#include "presentation/features/insurance/insurance_estimate_card.h"
#include "presentation/features/insurance/insurance_receivables_page.h"
#include "presentation/features/insurance/patient_insurance_page.h"
#include "presentation/features/navigation/command_palette.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/settings/settings_link_card.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QUuid>

namespace qiv::test {
namespace {

// A widget of the type and name inside a shown window of its own.
template <typename W>
W* pathShown(const QString& name = {}) {
  // Only the top-level window has to be visible; a matching child inside it may itself be hidden.
  // Later matches overwrite earlier ones, so with several open windows of one type the last one
  // walked wins, which is why most callers pass an object name. The result stays null when the
  // wait ends without a match, so callers assert on it before use.
  W* found = nullptr;
  AppHarness::waitUntil([&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (!top->isVisible()) continue;
      if (auto* self = qobject_cast<W*>(top); self && (name.isEmpty() || top->objectName() == name)) found = self;
      for (W* w : top->findChildren<W*>())
        if (name.isEmpty() || w->objectName() == name) found = w;
    }
    return found != nullptr;
  });
  return found;
}

// The ASSERT returns from this helper alone: on a null widget the test is marked failed but its
// body carries on. Steps that go on to use a pointer themselves therefore assert it in the body
// too.
void pathTap(QWidget* w) {
  ASSERT_TRUE(w);
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

// A check box takes clicks on its box and label, not across its whole width.
void pathToggle(QCheckBox* box) {
  ASSERT_TRUE(box);
  // Eight pixels in from the leading edge lands on the box. In a right-to-left layout that edge is
  // the right one, so a box 200 wide is clicked at x = 192 instead of x = 8.
  const int x = box->layoutDirection() == Qt::RightToLeft ? box->width() - 8 : 8;
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(x, box->height() / 2));
}

template <typename P>
P* pathPage(AppHarness& app) {
  // The route's page may be the wanted type itself or a shell around it, so the page is cast first
  // and its children are searched only if that fails. The page is read anew on each poll, so the
  // helper can be called straight after a navigation, before the new page is in place.
  P* found = nullptr;
  AppHarness::waitUntil([&] {
    QWidget* page = app.page();
    found = page ? qobject_cast<P*>(page) : nullptr;
    if (!found && page) found = page->findChild<P*>();
    return found != nullptr;
  });
  return found;
}

// The match is on the exact button text, including any ampersand used as a shortcut marker. No
// match gives null, which pathTap turns into a failure.
QPushButton* pathButton(QWidget* dialog, const QString& text) {
  for (QPushButton* b : dialog->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

QString pathPdfText(const QString& path) {
  QProcess p;
  // The "-" sends the text to standard output and -layout keeps the columns as they stand on the
  // page. If the tool cannot be started, the output is empty and the text checks on the statement
  // fail.
  p.start("pdftotext", {"-layout", path, "-"});
  p.waitForFinished(safetyNetMs(30000));
  // Compatibility normalization folds presentation glyphs that a PDF may carry, such as a single
  // "fi" ligature, back into plain letters, so contains() can match ordinary strings.
  return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

// Both folders under the given home are searched, Downloads first and by name within each. A
// folder that does not exist simply adds nothing, so the caller need not know which one the app
// saved to.
QStringList pathStatements(const QString& home) {
  QStringList out;
  for (const QString& folder : {QStringLiteral("/Downloads"), QStringLiteral("/Documents")}) {
    QDir dir(home + folder);
    for (const QString& name : dir.entryList({QStringLiteral("insurance-statement-*.pdf")}, QDir::Files, QDir::Name))
      out.append(dir.filePath(name));
  }
  return out;
}

// Builds a ledger entry of type "Charge"; fields not set here keep their defaults. The id comes
// from the caller because the claim builder's rows are later looked up by that same id.
LedgerEntry pathCharge(const QString& id, const QString& patient, double amount, const DateTime& at,
                       const QString& description) {
  LedgerEntry e;
  e.id = id;
  e.patientId = patient;
  e.type = QStringLiteral("Charge");
  e.amount = Money::fromReal(amount);
  e.date = at;
  e.description = description;
  return e;
}

void pathType(AppTextField* field, const QString& text) {
  ASSERT_TRUE(field);
  QLineEdit* line = field->lineEdit();
  // The old content is selected and deleted with real key events, then the text is typed key by
  // key, so the field's edit signals fire as they do for a user. A plain setText would not send
  // textEdited.
  line->selectAll();
  QTest::keyClick(line, Qt::Key_Delete);
  QTest::keyClicks(line, text);
}

// The steps form one chain and each uses what the one before stored: the contract's 30% share and
// its scaling rule, the family coverage, the claim, its ledger payment, the statement. The sums
// follow from two charges: crown 900 at 70% is 630, scaling 300 is not covered, so the insurer
// owes 630 of 1,200. Changing a share or a charge means changing the later expectations as well.
TEST(WholeAppInsurancePath, TheFrontDeskSetsUpAContractAndWorksAClaimThroughToTheStatement) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ASSERT_TRUE(app.waitForSplashDone());
  ServiceRegistry& registry = app.registry();
  app.setLook(false, false);

  // The contracts page from the palette: empty at first.
  ASSERT_TRUE(app.openFromPalette({QStringLiteral("Insurance contracts")}, QStringLiteral("/admin/insurance")));
  // The page is looked for both as a child of the current page and as the page itself, and the
  // wait also covers its loading. Without that, the empty check below could pass merely because
  // nothing had been read yet.
  InsuranceContractsPage* contracts = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    contracts = app.page() ? app.page()->findChild<InsuranceContractsPage*>() : nullptr;
    if (!contracts) contracts = app.pageAs<InsuranceContractsPage>();
    return contracts && !contracts->loading();
  }));
  EXPECT_TRUE(contracts->contracts().isEmpty());

  // Add contract: Tamin from the picker, a patient share of 30, and a rule that scaling is not covered.
  pathTap(contracts->addButton());
  pathTap(pathShown<ListRow>(QStringLiteral("contractPayer:tamin")));
  ContractEditorSheet* editor = pathShown<ContractEditorSheet>();
  ASSERT_TRUE(editor);
  pathType(editor->shareField(), QStringLiteral("30"));
  // The help text is worked out from the typed patient share: 100 - 30 leaves 70 for the insurer.
  EXPECT_EQ(editor->shareField()->helpText(), QStringLiteral("Insurer 70%, patient 30%"));
  pathTap(editor->rulesRow());
  CoverageRulesSheet* rules = pathShown<CoverageRulesSheet>();
  ASSERT_TRUE(rules);
  pathTap(rules->addButton());
  CoverageRuleDialog* rule = pathShown<CoverageRuleDialog>(QStringLiteral("coverageRuleDialog"));
  ASSERT_TRUE(rule);
  pathType(rule->searchField(), QStringLiteral("scaling"));
  // The offers follow the typed search, so the row for D1110 may not exist at once. Tapping before
  // it is offered would hand pathTap a null row.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return rule->offeredCodes().contains(QStringLiteral("D1110")); }));
  pathTap(rule->findChild<ListRow*>(QStringLiteral("coverageRule:result:D1110")));
  ASSERT_EQ(rule->chosenCode(), QStringLiteral("D1110"));
  pathToggle(rule->notCoveredBox());
  // A procedure that is not covered has no share to enter, so ticking the box must hide the share
  // field.
  EXPECT_FALSE(rule->shareField()->isVisible());
  pathTap(rule->saveButton());
  // Saving goes outwards in three steps: the rule into the sheet, the sheet into the contract
  // editor, the editor into the contract list. Each wait confirms one step before the next save is
  // pressed.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return rules->rules().size() == 1; }));
  EXPECT_EQ(rules->rowTexts().first(), (std::pair<QString, QString>{"Scaling & polishing", "Not covered"}));
  pathTap(rules->saveButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return editor->rulesSummary() == u"1 rule"; }));
  pathTap(editor->saveButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return contracts->contracts().size() == 1; }));
  // A copy is kept, not a reference into the page's list, because its id is needed again for the
  // statement after the page has been left and reopened.
  const PayerContract tamin = contracts->contracts().first();
  EXPECT_EQ(tamin.payerId, QStringLiteral("tamin"));
  EXPECT_EQ(tamin.patientSharePercent, 30);
  // The rule is stored in encoded form on the contract. Decoding it must give back exactly one
  // rule: D1110, not covered, with both remaining values left empty.
  EXPECT_EQ(CoverageRule::decode(tamin.coverageRules), (QList<CoverageRule>{{"D1110", false, {}, {}}}));
  // Reads the repository as well as the page, so the contract is known to be stored and not just
  // shown.
  EXPECT_EQ(runTask(registry.get<PayerContractRepository>().getAll()).size(), 1);
  ASSERT_EQ(contracts->cardTexts().size(), 1);
  EXPECT_TRUE(contracts->cardTexts()[0].contains(QStringLiteral("Patient share / franchise (%): 30%")));
  app.shootEveryLook(QStringLiteral("insurance"), QStringLiteral("contracts_page_app"));
  // The clinical settings lead there too.
  ASSERT_TRUE(app.go(QStringLiteral("/admin/clinic/clinical")));
  SettingsLinkCard* link = pathShown<SettingsLinkCard>(QStringLiteral("settings:link:/admin/insurance"));
  ASSERT_TRUE(link);
  ASSERT_TRUE(link->button()->isEnabled()) << "the page is built";
  pathTap(link->button());
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/admin/insurance")));
  // The pointer from the first visit is not carried over the navigation; the page is fetched again
  // and its list awaited again.
  contracts = pathPage<InsuranceContractsPage>(app);
  ASSERT_TRUE(contracts);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return contracts->contracts().size() == 1; }));

  // A household: the head and a member.
  QList<Patient> patients;
  // The household needs two patients, and the list may still be filling after sign-in, so it is
  // read repeatedly until it holds at least two.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    patients = runTask(registry.get<PatientRepository>().getAllPatients());
    return patients.size() >= 2;
  }));
  const Patient head = patients[0], member = patients[1];
  const QString familyId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // The family must exist before the member is pointed at it. The head is named in createFamily
  // itself; only the other patient is joined through setFamily.
  ASSERT_TRUE(runTask(registry.get<FamilyRepository>().createFamily(
      Family{familyId, head.id, DateTime::now().truncatedToSeconds()}, head.id)));
  ASSERT_TRUE(runTask(registry.get<PatientRepository>().setFamily(member.id, familyId)));

  // The head's Tamin coverage for the family, recorded on the head's insurance page.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + head.id + QStringLiteral("/insurance")));
  PatientInsurancePage* insurance = pathPage<PatientInsurancePage>(app);
  ASSERT_TRUE(insurance);
  // Waits for the household as well as the page's own loading, since the coverage recorded next is
  // meant to reach the family just created.
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return !insurance->loading() && insurance->household().policyReachesHousehold; }));
  pathTap(insurance->addButton());
  QDialog* coverageEditor = pathShown<QDialog>(QStringLiteral("coverageEditor"));
  ASSERT_TRUE(coverageEditor);
  auto* insurer = coverageEditor->findChild<QComboBox*>(QStringLiteral("coverage:insurer"));
  const int taminAt = insurer->findData(QStringLiteral("tamin"));
  ASSERT_EQ(taminAt, 1) << "the contracted insurer first";
  insurer->setCurrentIndex(taminAt);
  // setCurrentIndex does not send activated, which Qt reserves for a choice made by the user. It
  // is emitted by hand so that code listening for a user's choice runs as well.
  Q_EMIT insurer->activated(taminAt);
  app.type(coverageEditor->findChild<QLineEdit*>(QStringLiteral("coverage:member")), QStringLiteral("12-345"));
  pathToggle(coverageEditor->findChild<QCheckBox*>(QStringLiteral("coverage:family")));
  pathTap(coverageEditor->findChild<QPushButton*>(QStringLiteral("coverage:save")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return insurance->coverages().size() == 1; }));
  // Kept for its id: the claim builder offers this coverage under the key "cov:" plus that id,
  // both for the new claim and when the claim is edited later.
  const PatientCoverage familyCover = insurance->coverages().first();
  EXPECT_TRUE(familyCover.coversFamily);
  // The member sees it as the family's.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + member.id + QStringLiteral("/insurance")));
  insurance = pathPage<PatientInsurancePage>(app);
  ASSERT_TRUE(insurance);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !insurance->loading() && !insurance->cardTexts().isEmpty(); }));
  EXPECT_TRUE(insurance->cardTexts().first().contains(QStringLiteral("Family")))
      << insurance->cardTexts().first().join('|').toStdString();

  // Yesterday the member had a crown and a scaling charged, today an exam.
  LedgerRepository& ledger = registry.get<LedgerRepository>();
  // Counting back from the start of today, not from now, fixes both charges inside yesterday
  // whatever the hour of the run: the crown ten hours into that day, the scaling eleven.
  const DateTime yesterday = ClinicClock::dayStart(ClinicClock::today()).subtract(std::chrono::hours(24));
  runTask(
      ledger.addLedgerEntry(pathCharge(QStringLiteral("tp-crown-") + member.id, member.id, 900,
                                       yesterday.add(std::chrono::hours(10)), "Full-ceramic / zirconia crown · #16")));
  runTask(ledger.addLedgerEntry(pathCharge(QStringLiteral("tp-scale-") + member.id, member.id, 300,
                                           yesterday.add(std::chrono::hours(11)), "Scaling & polishing")));
  // The exam falls on another day than the two charges to be claimed. It is never added to the
  // claim, so the claim's total must stay 1,200 and its date of service yesterday.
  runTask(ledger.addLedgerEntry(
      pathCharge(QStringLiteral("exam-") + member.id, member.id, 50, ClinicClock::now(), "Exam")));

  // The claims page's New claim opens the builder (it has no route: the claims page pushes it and awaits
  // the claim it hands back): the family cover, yesterday's two charges.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + member.id + QStringLiteral("/claims")));
  ClaimPage* claims = pathPage<ClaimPage>(app);
  ASSERT_TRUE(claims);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return claims->cubit()->state().loaded(); }));
  pathTap(claims->newClaimButton());
  ClaimBuilderPage* builder = pathPage<ClaimBuilderPage>(app);
  ASSERT_TRUE(builder);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !builder->form().loading(); }));
  EXPECT_EQ(builder->titleText(), QStringLiteral("New claim"));
  QComboBox* payer = builder->payerField();
  const int coverAt = payer->findData(QStringLiteral("cov:") + familyCover.id);
  // Index 0 means the family coverage is the first payer offered; findData would give -1 if it
  // were absent.
  ASSERT_EQ(coverAt, 0);
  EXPECT_EQ(payer->itemText(coverAt), QStringLiteral("Social Security (Tamin Ejtemaei) · Family · Contracted"));
  payer->setCurrentIndex(coverAt);
  // Index 0 may already be the current one, in which case setCurrentIndex changes nothing and
  // signals nothing. The emitted activated signal is what stands for the user's choice here.
  Q_EMIT payer->activated(coverAt);
  // The member number typed on the head's coverage is filled in for the member's claim, so nobody
  // types it twice.
  EXPECT_EQ(builder->memberField()->lineEdit()->text(), QStringLiteral("12-345"));
  ClaimSourceList* sources = builder->sourceList();
  // The add buttons are painted by the list and are not widgets, so the click goes to the viewport
  // at the button's rectangle. The row is scrolled into view first, as a rectangle outside the
  // viewport could not be hit. The lambda returns right after the click, since adding a charge may
  // change the model being walked. An unknown id records a failure without stopping the test.
  const auto addCharge = [&](const QString& id) {
    for (int row = 0; row < builder->sourceModel()->rowCount(); ++row) {
      const QModelIndex at = builder->sourceModel()->index(row, 0);
      if (at.data(ClaimSourceModel::sourceIdRole).toString() != id) continue;
      sources->scrollTo(at);
      QTest::mouseClick(sources->viewport(), Qt::LeftButton, {}, sources->buttonRect(at).center());
      return;
    }
    ADD_FAILURE() << "no charge " << id.toStdString();
  };
  addCharge(QStringLiteral("tp-crown-") + member.id);
  addCharge(QStringLiteral("tp-scale-") + member.id);
  ASSERT_EQ(builder->form().lines().size(), 2);
  EXPECT_EQ(builder->form().dateOfService(), ClinicClock::dayOf(yesterday));
  ASSERT_TRUE(builder->estimateCard()->isVisibleTo(builder));
  const ClinicConfig& config = ClinicConfig::instance();
  // 900 at 70% gives 630 and the uncovered scaling adds 0. The expected text is formatted by the
  // clinic's configuration, the same way as on the receivables page below.
  EXPECT_TRUE(builder->estimateCard()->shownTexts().contains(config.money(false, 630)))
      << builder->estimateCard()->shownTexts().join('|').toStdString();
  app.shootEveryLook(QStringLiteral("insurance"), QStringLiteral("claim_builder_app"));
  // The builder is fetched again after the screenshots, and the earlier pointer is not used past
  // them.
  builder = pathPage<ClaimBuilderPage>(app);
  ASSERT_TRUE(builder);
  pathTap(builder->saveButton());
  claims = pathPage<ClaimPage>(app);
  ASSERT_TRUE(claims);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return claims->cards().size() == 1; }));
  // A copy taken at saving time. Its id drives the later steps and its proceduresList is the
  // yardstick for the unchanged draft, but its status does not follow the moves made below.
  InsuranceClaim claim = claims->cards().first()->view().claim;
  EXPECT_EQ(claim.payerId, QStringLiteral("tamin"));
  EXPECT_EQ(claim.memberId, QStringLiteral("12-345"));
  EXPECT_EQ(claim.insurerShare, 630.0) << "the crown at 70%; scaling is not covered";
  EXPECT_EQ(claim.totalAmount, 1200);
  EXPECT_EQ(claim.dateOfService, ClinicClock::dayOf(yesterday));

  // Submitted, then paid to the clinic through the paid dialog.
  runTask(claims->moveTo(claim.id, QStringLiteral("submitted")));
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return claims->cards().first()->lines().contains(QStringLiteral("Submitted")); }));
  // Started detached because the move opens a dialog that the test itself must answer. Waiting for
  // it to finish here would never reach the tap on the save button.
  startDetached(claims->moveTo(claim.id, QStringLiteral("paid")), QStringLiteral("test"), QStringLiteral("mark paid"));
  QDialog* paid = pathShown<QDialog>(QStringLiteral("claimPaidDialog"));
  ASSERT_TRUE(paid);
  // Payment to the clinic must be the preselected choice, since the dialog is saved without
  // touching the radio buttons.
  EXPECT_TRUE(paid->findChild<QRadioButton*>(QStringLiteral("claimPaid:toClinic"))->isChecked());
  pathTap(paid->findChild<QPushButton*>(QStringLiteral("claimPaid:save")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return claims->cards().first()->lines().contains(QStringLiteral("Paid")); }));
  const auto afterPaid = runTask(ledger.getLedgerForPatient(member.id));
  // The payment is found by its id, "claim-" plus the claim's id, and amounts to the insurer's
  // 630, not the claimed 1,200.
  EXPECT_TRUE(std::any_of(afterPaid.begin(), afterPaid.end(), [&](const LedgerEntry& e) {
    return e.id == QStringLiteral("claim-") + claim.id && e.amount == Money::fromReal(630);
  }));

  // A receptionist reopens it: the payment is reversed, not voided.
  ClinicSession& session = ClinicSession::instance();
  const UserRole ownerRole = session.role;
  const bool wasOwner = session.isOwner;
  // The role and the owner flag are changed together, as an owner flag left on would contradict
  // the receptionist role. The revision is bumped once both are set, and the same order is kept
  // when they are restored.
  session.role = UserRole::receptionist;
  session.isOwner = false;
  session.bumpRevision();
  // Detached for the same reason as the paid step: reopening a paid claim first asks what to do
  // about the payment.
  startDetached(claims->runAction(claim.id, QStringLiteral("reopen")), QStringLiteral("test"),
                QStringLiteral("reopen"));
  QDialog* reopen = pathShown<QDialog>(QStringLiteral("claimLeavePaid"));
  ASSERT_TRUE(reopen);
  pathTap(pathButton(reopen, QStringLiteral("Reopen as draft")));
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return claims->cards().first()->lines().contains(QStringLiteral("Draft")); }));
  const auto afterReopen = runTask(ledger.getLedgerForPatient(member.id));
  // The reversal is an entry of its own, "rev-claim-" plus the claim's id, with -630 against the
  // earlier 630, so the two sum to 0.
  EXPECT_TRUE(std::any_of(afterReopen.begin(), afterReopen.end(), [&](const LedgerEntry& e) {
    return e.id == QStringLiteral("rev-claim-") + claim.id && e.amount == Money::fromReal(-630);
  }));
  // The owner's rights are back before the remaining steps, which again reach pages under the
  // admin and reporting routes.
  session.role = ownerRole;
  session.isOwner = wasOwner;
  session.bumpRevision();

  // A draft again, Edit opens it in the builder; Back leaves it as it was.
  startDetached(claims->runAction(claim.id, QStringLiteral("edit")), QStringLiteral("test"), QStringLiteral("edit"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<ClaimBuilderPage>() != nullptr; }));
  builder = app.pageAs<ClaimBuilderPage>();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !builder->form().loading(); }));
  EXPECT_EQ(builder->titleText(), QStringLiteral("Edit claim"));
  EXPECT_EQ(builder->form().payerKey(), QStringLiteral("cov:") + familyCover.id) << "the coverage it was billed under";
  EXPECT_EQ(builder->form().lines().size(), 2);
  EXPECT_EQ(builder->form().claim().insurerShare, 630.0);
  pathTap(builder->findChild<OrvaneButton*>(QStringLiteral("claimBuilder:back")));
  claims = pathPage<ClaimPage>(app);
  ASSERT_TRUE(claims);
  // Read from the repository instead of the builder: opening the draft and going back must leave
  // its stored procedures exactly as they were saved.
  EXPECT_EQ(runTask(registry.get<ClaimRepository>().getClaimsForPatient(member.id)).first().proceduresList,
            claim.proceduresList);

  // The month's statement for Tamin from the contract's menu: the day picked is yesterday's.
  ASSERT_TRUE(app.go(QStringLiteral("/admin/insurance")));
  contracts = pathPage<InsuranceContractsPage>(app);
  ASSERT_TRUE(contracts);
  // The menu button has no widget, only a rectangle on the card. An empty rectangle means the card
  // has no place in the list yet, and a click at its centre would miss.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !contracts->loading() && !contracts->menuRect(tamin.id).isEmpty(); }));
  // The menu button painted on the contract's card.
  QTest::mouseClick(contracts->list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    contracts->menuRect(tamin.id).center());
  QMenu* menu = pathShown<QMenu>(QStringLiteral("contractMenu"));
  ASSERT_TRUE(menu);
  // The action is picked by its data, so the wording of the menu can change freely. Triggering it
  // from code does not close the menu, hence the close() that follows.
  for (QAction* a : menu->actions())
    if (a->data().toString() == u"statement") a->trigger();
  menu->close();
  QDialog* picker = pathShown<QDialog>(QStringLiteral("booking-date-dialog"));
  ASSERT_TRUE(picker);
  // Yesterday is picked because the claim's date of service lies there. On the first day of a
  // month, today's date would ask for a month that does not hold the claim.
  picker->findChild<QCalendarWidget*>()->setSelectedDate(calendarDate(yesterday));
  pathTap(picker->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
  // A file in the folder may still be in the making, so the page must also have cleared
  // statementFor() before the PDF is read.
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return pathStatements(app.home()).size() == 1 && !contracts->statementFor(); }));
  const QString statement = pathPdfText(pathStatements(app.home()).first());
  EXPECT_TRUE(statement.contains(QStringLiteral("Social Security (Tamin Ejtemaei)"))) << statement.toStdString();
  EXPECT_TRUE(statement.contains(member.firstName)) << statement.toStdString();
  // The statement carries the full amount claimed, 900 + 300, not just the insurer's share.
  EXPECT_TRUE(statement.contains(QStringLiteral("1,200"))) << statement.toStdString();

  // Submitted again, the insurer owes it: Tamin on the receivables page.
  runTask(registry.get<ClaimRepository>().updateClaimStatus(claim.id, QStringLiteral("submitted")));
  ASSERT_TRUE(app.go(QStringLiteral("/reporting/insurance")));
  InsuranceReceivablesPage* receivables = pathPage<InsuranceReceivablesPage>(app);
  ASSERT_TRUE(receivables);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !receivables->cardTexts().isEmpty(); }));
  EXPECT_EQ(receivables->cardTexts().first().first(), QStringLiteral("Social Security (Tamin Ejtemaei)"));
  // The service day is yesterday and the submission was a moment ago, so the claim belongs in the
  // youngest age band. What is owed is the insurer's 630, not the 1,200 claimed.
  EXPECT_TRUE(receivables->cardTexts().first().contains(QStringLiteral("0–30 days ") + config.money(false, 630)))
      << receivables->cardTexts().first().join('|').toStdString();
}

}  // namespace
}  // namespace qiv::test
