// The contracts page and its editors: the order of contracts, what the payer
// picker offers, the split texts, rule summaries and what a rule's Save
// stores, the contract editor's checks, and the page's states and statement
// guard over a contract store in memory. Shots of the page, the editor and
// the rules sheet in every look.

#include "presentation/features/insurance/insurance_contracts_page.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "data/session/clinic_config.h"
#include "domain/insurance/insurance_repositories.h"
#include "presentation/features/calendar/jalali_calendar.h"
#include "presentation/features/insurance/coverage_editor.h"
#include "presentation/features/insurance/coverage_rules_editor.h"
#include "presentation/features/insurance/patient_insurance_page.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/test_gate.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/error_view.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/lists/card_list.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QCoro/QCoroSignal>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <stdexcept>

namespace qiv {
namespace {

// Builds a contract from literals. Ids and kind are read as Latin-1, names as UTF-8 so that the
// Persian ones survive. Fields not passed keep the defaults of PayerContract, and the page tests
// count on them: a contract made here and left alone shows a patient share of 0% and the state
// "Active".
PayerContract contractOf(const char* id, const char* payer, const char* en, const char* fa, const char* kind) {
  PayerContract c;
  c.id = QString::fromLatin1(id);
  c.payerId = QString::fromLatin1(payer);
  c.payerNameEn = QString::fromUtf8(en);
  c.payerNameFa = QString::fromUtf8(fa);
  c.kind = QString::fromLatin1(kind);
  return c;
}

// A contract store over a plain list. Tests fill rows directly, which tells no page about it, so a
// page sees such a change at its next getAll. Rows stay in the order they were put in; sorting is
// left to the page, and some tests fill the list in the wrong order on purpose.
class MemoryContracts final : public PayerContractRepository {
 public:
  // Counts the read before it can fail, so failed reads count too. As the body is a coroutine, the
  // exception is kept in the task and reaches whoever awaits it, the way a failing disk read
  // would. The list is returned by value, so later edits of rows do not change what a page already
  // holds.
  QCoro::Task<QList<PayerContract>> getAll() override {
    ++reads;
    if (failReads) throw std::runtime_error("disk gone");
    co_return QList<PayerContract>(rows);
  }
  // Replaces the row with the same id in place and appends an unknown one. Keeping the position
  // matters: after a switch is flipped, tests look at rows[0] and expect the same contract there
  // with its new state.
  QCoro::Task<> upsert(PayerContract contract) override {
    if (refuseWrites) throw std::runtime_error("refused");
    for (PayerContract& c : rows)
      if (c.id == contract.id) {
        c = contract;
        co_return;
      }
    rows.append(contract);
  }
  // Drops the row outright, so the next getAll no longer returns it; an id that is not in the list
  // changes nothing.
  QCoro::Task<> softDelete(QString id) override {
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const PayerContract& c) { return c.id == id; }),
               rows.end());
    // This makes the function a coroutine. Without a co_return or co_await in the body it would be
    // a plain function that has to return a Task itself.
    co_return;
  }
  QList<PayerContract> rows;
  int reads = 0;
  bool failReads = false;
  bool refuseWrites = false;
};

// Claims of a payer, handed over once the gate fires.
class GatedClaims final : public ClaimRepository {
 public:
  QCoro::Task<QList<InsuranceClaim>> getClaimsForPatient(QString) override { co_return {}; }
  std::unique_ptr<ValueWatch<QList<InsuranceClaim>>> watchClaimsForPatient(QString) override { return nullptr; }
  QCoro::Task<QList<InsuranceClaim>> getClaimsWithPayer() override { co_return {}; }
  // Counts the read first and suspends after it, so a test that waits for reads == 1 knows the
  // caller now hangs on the gate. The gate is opened after that point, since a Qt signal is not
  // kept for someone who starts listening later. The claims handed over are an empty list.
  QCoro::Task<QList<InsuranceClaim>> getClaimsForPayer(QString) override {
    ++reads;
    co_await qCoro(&gate, &test::TestGate::opened);
    co_return {};
  }
  QCoro::Task<> saveClaim(InsuranceClaim) override { co_return; }
  QCoro::Task<bool> updateClaimStatus(QString, QString, ClaimLedgerChange) override { co_return false; }
  QCoro::Task<> deleteClaim(QString, ClaimLedgerChange) override { co_return; }
  QCoro::Task<bool> restoreClaim(QString) override { co_return false; }
  test::TestGate gate;
  int reads = 0;
};

// The message of the notice now shown in the window, or an empty string when there is none, so a
// missing notice fails a comparison instead of dereferencing null.
QString currentNotice(QWidget* window) {
  NoticeCard* card = SnackBarHost::of(window)->current();
  return card ? card->request().message : QString();
}

// The input is shuffled so that each sort key has work to do. In English the basic ones come
// first, Armed Forces (2) before Health Insurance (4); in Persian the same two swap, as their
// Persian names sort the other way. The two Alphas tie on name, and 3 stands before 0 in the
// input, so a stable sort without the id as last key would give 3, 0.
TEST(InsuranceContractsRules, ContractsSortBasicFirstThenByNameInTheLanguage) {
  const QList<PayerContract> contracts{
      contractOf("1", "custom:z", "Zeta fund", "صندوق زتا", "supplementary"),
      contractOf("2", "artesh", "Armed Forces", "نیروهای مسلح", "basic"),
      contractOf("3", "custom:odd", "Alpha", "الف", "mystery"),
      contractOf("4", "salamat", "Health Insurance", "بیمه سلامت", "basic"),
      contractOf("0", "custom:twin", "Alpha", "الف", "supplementary"),
  };
  QStringList en, fa;
  for (const PayerContract& c : sortContractsForDisplay(contracts, false)) en << c.id;
  for (const PayerContract& c : sortContractsForDisplay(contracts, true)) fa << c.id;
  EXPECT_EQ(en, (QStringList{"2", "4", "0", "3", "1"}))
      << "an unknown kind sits with the supplementary ones; twins by id";
  EXPECT_EQ(fa, (QStringList{"4", "2", "0", "3", "1"}));
}

// Starts with one insurer taken and ends with the whole catalog taken, using the same set
// throughout, so the order of the steps matters: the checks on a partly filled offer must come
// before the loop that fills the set.
TEST(InsuranceContractsRules, ThePickerOffersOnlyInsurersNotUnderContract) {
  QSet<QString> taken{QStringLiteral("tamin")};
  const QList<PayerInfo> basic = payersToOffer(QStringLiteral("basic"), taken, false);
  EXPECT_FALSE(basic.isEmpty());
  for (const PayerInfo& p : basic) {
    EXPECT_NE(p.id, QStringLiteral("tamin"));
    EXPECT_EQ(p.kind, QStringLiteral("basic"));
  }
  for (const PayerInfo& p : PayerCatalog::all()) taken.insert(p.id);
  EXPECT_TRUE(payersToOffer(QStringLiteral("basic"), taken, true).isEmpty());
  // Every catalog insurer taken: another insurer, without a sheet.
  const auto picked = test::runTask(pickContractPayer(nullptr, taken));
  // With nothing left to offer the picker answers at once with the custom choice. That is also why
  // a null parent is enough here: no sheet has to be placed over a window.
  ASSERT_TRUE(picked);
  EXPECT_TRUE(picked->custom);
  // A custom insurer gets a generated payer id behind the "custom:" prefix, the supplementary kind
  // and no names. The empty names are what the contract editor later refuses until one is typed.
  // Its rules start as the encoded empty list "[]", not as an empty string.
  const PayerContract fresh = newContractFor(*picked, DateTime::now());
  EXPECT_TRUE(fresh.payerId.startsWith(QStringLiteral("custom:")));
  EXPECT_EQ(fresh.kind, QStringLiteral("supplementary"));
  EXPECT_TRUE(fresh.payerNameEn.isEmpty() && fresh.payerNameFa.isEmpty());
  EXPECT_EQ(fresh.coverageRules, QStringLiteral("[]"));
  // A catalog insurer brings its own id and kind into the contract, so "tamin" stays "tamin" and
  // is basic, unlike the custom one above.
  const PayerContract tamin = newContractFor({PayerCatalog::byId(QStringLiteral("tamin")), false}, DateTime::now());
  EXPECT_EQ(tamin.payerId, QStringLiteral("tamin"));
  EXPECT_EQ(tamin.kind, QStringLiteral("basic"));
  EXPECT_TRUE(tamin.active);
}

TEST(InsuranceContractsRules, SplitTextsInBothLanguages) {
  // The other side's share is 100 minus the given one, held within 0 to 100 and rounded to four
  // decimals. So 33.33333 gives 66.66667 and then 66.6667, -5 gives 105 held at 100, and 140 gives
  // -40 held at 0. The comparison is exact, so the rounding has to land on the same double as the
  // literal.
  EXPECT_EQ(otherSharePercent(30), 70);
  EXPECT_EQ(otherSharePercent(33.33333), 66.6667);
  EXPECT_EQ(otherSharePercent(-5), 100);
  EXPECT_EQ(otherSharePercent(140), 0);
  // The number passed is the patient's share; the insurer's is worked out from it. Whole percents
  // are written without decimals, others with two, so 12.5 reads 87.50 and 12.50, in Persian with
  // Persian digits and decimal sign.
  EXPECT_EQ(insuranceSplitText(false, 30), QStringLiteral("Insurer 70%, patient 30%"));
  EXPECT_EQ(insuranceSplitText(true, 12.5), QStringLiteral("بیمه‌گر ۸۷٫۵۰٪، بیمار ۱۲٫۵۰٪"));
  // An absent share and a share of 0 are different things: without a value no numbers can be
  // shown, while 0 is a known split in which the insurer pays 100%.
  EXPECT_EQ(defaultSplitText(false, std::nullopt), QStringLiteral("Default split"));
  EXPECT_EQ(defaultSplitText(false, 0), QStringLiteral("Default split: Insurer 100%, patient 0%"));
}

TEST(InsuranceContractsRules, RuleSummaries) {
  // The expected cap text is made by the clinic's own money format, so the test does not depend on
  // the currency or grouping that is configured.
  const QString cap = ClinicConfig::instance().money(false, 500.0);
  // Mind the two directions: the third value of a rule is the insurer's percent, while share is
  // the patient's default percent. A rule with 80 therefore reads "Insurer 80%, patient 20%"
  // although the default share is 30. In the first case the rule still carries 70 and a cap of
  // 100, and neither may show once it is not covered.
  const struct {
    const char* what;
    CoverageRule rule;
    std::optional<double> share;
    QString summary;
  } cases[] = {
      {"not covered", {"D1110", false, 70, 100}, 30, QStringLiteral("Not covered")},
      {"the default split", {"D1110", true, {}, {}}, 30, QStringLiteral("Default split: Insurer 70%, patient 30%")},
      {"the default without a known share", {"D1110", true, {}, {}}, {}, QStringLiteral("Default split")},
      {"its own insurer share", {"D1110", true, 80, {}}, 30, QStringLiteral("Insurer 80%, patient 20%")},
      {"a cap alone without a share", {"D1110", true, {}, 500}, {}, QStringLiteral("Tariff cap: ") + cap},
      {"a cap after the default split",
       {"D1110", true, {}, 500},
       30,
       QStringLiteral("Default split: Insurer 70%, patient 30% · Tariff cap: ") + cap},
  };
  for (const auto& c : cases) EXPECT_EQ(coverageRuleSummary(c.rule, c.share, false), c.summary) << c.what;
  EXPECT_EQ(coverageRuleSummary({"D1110", true, 80, {}}, 30, true),
            QStringLiteral("بیمه‌گر ۸۰٪، بیمار ۲۰٪"));
}

TEST(InsuranceContractsRules, WhatARulesSaveStores) {
  // The stored insurer share has more decimals than the field shows: 100 - 66.6667 is 33.3333,
  // shown as 33.33. The first case below depends on this gap.
  const CoverageRule stored{"D2740", true, 66.6667, 1200};
  // A draft holds the stored rule, the code, whether it is covered, the patient share as it now
  // reads, the share text as the dialog opened, and the cap text. If both share texts match, the
  // stored percent is kept; working it out again from 33.33 would turn 66.6667 into 66.67. A
  // patient share of 100 stores 0 for the insurer, which is not the same as no value, the default
  // split. "1e999" does not fit a double and counts as invalid.
  const struct {
    const char* what;
    CoverageRuleDraft draft;
    std::optional<CoverageRule> rule;
    bool shareInvalid;
    bool capInvalid;
  } cases[] = {
      {"an untouched share keeps the stored percent",
       {stored, "D2740", true, "33.33", "33.33", "1200"},
       CoverageRule{"D2740", true, 66.6667, 1200},
       false,
       false},
      {"a typed patient share stores the insurer's",
       {std::nullopt, "D1110", true, " 30 ", "", ""},
       CoverageRule{"D1110", true, 70, std::nullopt},
       false,
       false},
      {"an empty share follows the default split",
       {stored, "D2740", true, "", "33.33", ""},
       CoverageRule{"D2740", true, std::nullopt, std::nullopt},
       false,
       false},
      {"not covered drops the share and the cap",
       {stored, "D2740", false, "10", "33.33", "99"},
       CoverageRule{"D2740", false, std::nullopt, std::nullopt},
       false,
       false},
      {"a share above 100 and a negative cap",
       {std::nullopt, "D1110", true, "100.5", "", "-3"},
       std::nullopt,
       true,
       true},
      {"letters", {std::nullopt, "D1110", true, "abc", "", "1e999"}, std::nullopt, true, true},
      {"100 is a share",
       {std::nullopt, "D1110", true, "100", "", ""},
       CoverageRule{"D1110", true, 0, std::nullopt},
       false,
       false},
  };
  for (const auto& c : cases) {
    // Share and cap are judged separately, so a draft with two bad fields reports both at once.
    // With either one bad there is no rule to store.
    const CoverageRuleCheck check = checkCoverageRule(c.draft);
    EXPECT_EQ(check.rule, c.rule) << c.what;
    EXPECT_EQ(check.shareInvalid, c.shareInvalid) << c.what;
    EXPECT_EQ(check.capInvalid, c.capInvalid) << c.what;
  }
}

// Drives the dialog without showing it. The third argument is the default patient share the hints
// are built from, the last one the codes other rules already use. Save stays off until a code is
// chosen, as a new rule has none to begin with.
TEST(InsuranceContractsRules, TheRuleDialogOffersNoCodeAnotherRuleHas) {
  test::applyLook(nullptr, false, false);
  const ProcedureCatalog& catalog = ProcedureCatalog::builtIn();
  const QString first = catalog.procedures().first().code;
  CoverageRuleDialog fresh(catalog, std::nullopt, 30, {first});
  EXPECT_FALSE(fresh.offeredCodes().contains(first));
  EXPECT_EQ(fresh.offeredCodes().size(), 8);
  EXPECT_FALSE(fresh.saveButton()->isEnabled());
  fresh.searchField()->lineEdit()->setText(QStringLiteral("D2740"));
  // QLineEdit sends textEdited for a user's typing and not for setText, so the test sends it by
  // hand. Without this line the search, and the share and cap fields further down, would not react
  // to the new text.
  Q_EMIT fresh.searchField()->lineEdit()->textEdited(QStringLiteral("D2740"));
  EXPECT_EQ(fresh.offeredCodes(), QStringList{QStringLiteral("D2740")});
  fresh.choose(QStringLiteral("D2740"));
  EXPECT_TRUE(fresh.saveButton()->isEnabled());
  // With the share field still empty the hint speaks of the default split; once 40 is typed it
  // shows the rule's own split instead.
  EXPECT_EQ(fresh.shareHint(), QStringLiteral("Default split: Insurer 70%, patient 30%"));
  fresh.shareField()->lineEdit()->setText(QStringLiteral("۴۰"));
  Q_EMIT fresh.shareField()->lineEdit()->textEdited(QStringLiteral("۴۰"));
  EXPECT_EQ(fresh.shareField()->lineEdit()->text(), QStringLiteral("40")) << "Persian digits become Latin as typed";
  EXPECT_EQ(fresh.shareHint(), QStringLiteral("Insurer 60%, patient 40%"));
  fresh.submit();
  // The answer turns the typed patient share into the insurer's: 100 - 40 is stored as 60. The
  // empty cap field becomes no cap, not a cap of 0.
  EXPECT_EQ(fresh.answer(), (CoverageRule{"D2740", true, 60, std::nullopt}));

  // An existing rule keeps its code; its own code is not taken.
  CoverageRuleDialog edit(catalog, CoverageRule{"D2740", true, 66.6667, std::nullopt}, 30, {});
  EXPECT_EQ(edit.chosenCode(), QStringLiteral("D2740"));
  // Choosing another code on an existing rule is ignored, so an edit cannot move a rule onto a
  // different procedure.
  edit.choose(QStringLiteral("D1110"));
  EXPECT_EQ(edit.chosenCode(), QStringLiteral("D2740"));
  // The field shows the patient's side of the stored 66.6667, cut to two decimals for display.
  EXPECT_EQ(edit.shareField()->lineEdit()->text(), QStringLiteral("33.33"));
  edit.capField()->lineEdit()->setText(QStringLiteral("x"));
  Q_EMIT edit.capField()->lineEdit()->textEdited(QStringLiteral("x"));
  edit.submit();
  // A failed check leaves the answer empty and puts the error on the cap field, so a caller that
  // reads the answer cannot mistake it for a saved rule.
  EXPECT_FALSE(edit.answer());
  EXPECT_EQ(edit.capField()->shownError(), QStringLiteral("Enter a valid amount"));
}

// The second rule has a code the catalog does not know. It must still get a row of its own, or the
// user could neither see nor remove a rule that goes on being part of the contract. Each row is a
// pair of label and summary.
TEST(InsuranceContractsRules, TheRulesSheetWorksOnACopy) {
  test::applyLook(nullptr, false, false);
  const QList<CoverageRule> given{{"D1110", false, {}, {}}, {"ZZ-GONE", true, 80, {}}};
  CoverageRulesSheet sheet(given, ProcedureCatalog::builtIn(), 30);
  const auto rows = sheet.rowTexts();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].second, QStringLiteral("Not covered"));
  EXPECT_EQ(rows[1].first, QStringLiteral("ZZ-GONE")) << "a code the catalog lacks is listed by its code";
  // Removing a row changes the sheet's own list and leaves the caller's at two rules, so closing
  // the sheet without saving loses nothing.
  sheet.removeAt(0);
  EXPECT_EQ(sheet.rules().size(), 1);
  EXPECT_EQ(given.size(), 2);
}

// Runs the editor twice over: first for a catalog insurer, with a table of share and ceiling
// texts, then for a custom one, where name, kind and rules come from the user. The editor stores
// nothing itself; it sends the finished contract through its saved signal, or marks the bad field
// and sends nothing.
TEST(InsuranceContractsEditor, ChecksTheShareCeilingAndName) {
  test::applyLook(nullptr, false, false);
  PayerContract tamin = newContractFor({PayerCatalog::byId(QStringLiteral("tamin")), false}, DateTime::now());
  // Set by hand so that the checks on an opening share of 0 do not hang on what a new contract
  // starts with.
  tamin.patientSharePercent = 0;
  const struct {
    const char* what;
    QString share;
    QString ceiling;
    bool saves;
    std::optional<double> savedShare;
  } cases[] = {
      {"empty share is 0", "", "", true, 0.0},    {"100 is valid", "100", "2500", true, 100.0},
      {"above 100", "100.5", "", false, {}},      {"negative", "-1", "", false, {}},
      {"a bad ceiling", "20", "lots", false, {}},
  };
  for (const auto& c : cases) {
    // A new editor for each case, so that errors and texts of one case cannot leak into the next.
    ContractEditorSheet editor(tamin, false);
    // A share of 0 opens as an empty field, and an empty field saves as 0, so opening and saving
    // an untouched contract changes nothing.
    EXPECT_EQ(editor.shareField()->lineEdit()->text(), QString()) << "a share of 0 opens empty";
    EXPECT_EQ(editor.nameField(), nullptr) << "a catalog insurer's name is not edited";
    std::optional<PayerContract> saved;
    QObject::connect(&editor, &ContractEditorSheet::saved, [&](const PayerContract& k) { saved = k; });
    editor.shareField()->lineEdit()->setText(c.share);
    Q_EMIT editor.shareField()->lineEdit()->textEdited(c.share);
    editor.ceilingField()->lineEdit()->setText(c.ceiling);
    Q_EMIT editor.ceilingField()->lineEdit()->textEdited(c.ceiling);
    editor.submit();
    EXPECT_EQ(saved.has_value(), c.saves) << c.what;
    if (saved) {
      EXPECT_EQ(saved->patientSharePercent, *c.savedShare) << c.what;
      EXPECT_EQ(saved->payerNameEn, tamin.payerNameEn);
      EXPECT_EQ(saved->kind, QStringLiteral("basic"));
      // The saving cases have either no ceiling or 2500, hence the fixed number. An empty ceiling
      // must come out as no value, since a ceiling of 0 would mean something else.
      EXPECT_EQ(saved->defaultAnnualCeiling, c.ceiling.isEmpty() ? std::nullopt : std::optional(2500.0)) << c.what;
    }
    // Each error belongs to its own field: "lots" as ceiling must leave the share field unmarked,
    // and a share of 100.5 or -1 must leave the ceiling unmarked.
    const bool shareBad = c.share == u"100.5" || c.share == u"-1";
    EXPECT_EQ(editor.shareField()->shownError(), shareBad ? QStringLiteral("Enter a valid number") : QString())
        << c.what;
    EXPECT_EQ(editor.ceilingField()->shownError(),
              c.ceiling == u"lots" ? QStringLiteral("Enter a valid amount") : QString())
        << c.what;
  }

  // Another insurer: a name is required; it is stored as both names with the chosen kind.
  const PayerContract custom = newContractFor({std::nullopt, true}, DateTime::now());
  ContractEditorSheet editor(custom, true);
  std::optional<PayerContract> saved;
  QObject::connect(&editor, &ContractEditorSheet::saved, [&](const PayerContract& k) { saved = k; });
  // Saving with the name still empty must send no signal. The same editor is then corrected and
  // used on, so this also shows that a refused save does not end it.
  editor.submit();
  EXPECT_FALSE(saved);
  EXPECT_EQ(editor.nameField()->shownError(), QStringLiteral("Required"));
  editor.nameField()->lineEdit()->setText(QStringLiteral("  Bank fund "));
  Q_EMIT editor.nameField()->lineEdit()->textEdited(QStringLiteral("  Bank fund "));
  EXPECT_EQ(editor.nameField()->shownError(), QString()) << "typing clears it";
  // A new custom contract starts as supplementary, so choosing basic here proves that the choice
  // reaches the saved contract.
  static_cast<QRadioButton*>(editor.basicChoice())->setChecked(true);
  EXPECT_EQ(editor.rulesSummary(), QStringLiteral("No rules — everything is covered at the default split."));
  // Stands in for the rules sheet, so no window has to be operated. It is handed the patient share
  // as the field now reads, and the empty field arrives as 0. The list it returns replaces the
  // editor's rules, which the summary below shows before anything is saved.
  editor.openRules = [](QWidget*, std::optional<double> share,
                        QList<CoverageRule> rules) -> QCoro::Task<std::optional<QList<CoverageRule>>> {
    EXPECT_EQ(share, 0.0);
    rules.append({"D1110", false, {}, {}});
    co_return rules;
  };
  test::waitFor(editor.editRules());
  EXPECT_EQ(editor.rulesSummary(), QStringLiteral("1 rule"));
  editor.submit();
  ASSERT_TRUE(saved);
  // The spaces typed around the name are trimmed, and the one name fills both languages, so the
  // contract has a name whichever language the page is shown in.
  EXPECT_EQ(saved->payerNameEn, QStringLiteral("Bank fund"));
  EXPECT_EQ(saved->payerNameFa, QStringLiteral("Bank fund"));
  EXPECT_EQ(saved->kind, QStringLiteral("basic"));
  // The rules travel inside the contract as encoded text, so the expected value is built with the
  // same encoder instead of a literal.
  EXPECT_EQ(saved->coverageRules, CoverageRule::encode({{"D1110", false, {}, {}}}));
  // The generated payer id must survive the edit: it is the contract's link to its insurer and
  // does not follow the name.
  EXPECT_EQ(saved->payerId, custom.payerId);
}

// The stores a page works on. The page is given plain pointers to them, so a test declares the
// fixture before the page; locals are destroyed in reverse order and the stores then outlive it.
// Each call of deps() gives a new set of hooks over the same stores.
struct ContractsPageFixture {
  MemoryContracts contracts;
  GatedClaims claims;
  InsuranceContractsDeps deps() {
    InsuranceContractsDeps d;
    d.contracts = &contracts;
    d.claims = &claims;
    d.clinicName = [] { return QStringLiteral("Clinic"); };
    return d;
  }
};

// Goes through three pages over the same stores: one with no contracts, one whose read fails and
// is retried, and one that prepares a statement. The first two live in their own blocks, so they
// are gone before the store changes for the next.
TEST(InsuranceContractsPageTest, EmptyFailedAndTheStatementGuard) {
  test::applyLook(nullptr, false, false);
  ContractsPageFixture f;
  {
    InsuranceContractsPage page(f.deps());
    ASSERT_TRUE(test::waitUntil([&] { return !page.loading(); }));
    // The page itself is never shown, so isVisible would be false for everything in it.
    // isVisibleTo asks whether the widget would show if the page did.
    EXPECT_TRUE(page.emptyState()->isVisibleTo(&page));
    EXPECT_EQ(page.emptyState()->title(), QStringLiteral("No insurance contracts"));
  }
  f.contracts.failReads = true;
  {
    InsuranceContractsPage page(f.deps());
    ASSERT_TRUE(test::waitUntil([&] { return !page.loading(); }));
    ASSERT_TRUE(page.errorView());
    EXPECT_TRUE(page.errorView()->isVisibleTo(&page)) << "a failed read offers Retry instead of spinning";
    // The store has to be readable again before Retry is clicked, otherwise the second read fails
    // like the first and the contract never arrives.
    f.contracts.failReads = false;
    f.contracts.rows = {contractOf("k1", "tamin", "Social Security", "تأمین اجتماعی", "basic")};
    QTest::mouseClick(page.errorView()->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return page.contracts().size() == 1; }));
  }

  // One statement at a time: while it is prepared every card's statement is off and a second ask does nothing.
  f.contracts.rows.append(contractOf("k2", "dana", "Dana Insurance", "بیمه دانا", "supplementary"));
  InsuranceContractsDeps d = f.deps();
  int picks = 0;
  // Answers the month question without a dialog and counts how often it was asked. That count is
  // how the test later tells a refused second request from one that got under way.
  d.pickDay = [&picks](QWidget*) -> QCoro::Task<std::optional<DateTime>> {
    ++picks;
    co_return DateTime::local(2026, 3, 10);
  };
  int exports = 0;
  // Replaces the making of the PDF with a counter, so that no file is written and a call can be
  // noticed.
  d.exportStatement = [&exports](InsuranceStatementPdf::Input) -> QCoro::Task<> {
    ++exports;
    co_return;
  };
  InsuranceContractsPage page(d);
  ASSERT_TRUE(test::waitUntil([&] { return page.contracts().size() == 2; }));
  EXPECT_EQ(page.cardTexts()[0][0], QStringLiteral("Social Security")) << "basic first";
  EXPECT_TRUE(page.cardTexts()[1].contains(QStringLiteral("Patient share / franchise (%): 0%")));
  // Started without waiting, because this statement stops at the claims gate, which is opened
  // further down; waiting for it here would never get that far.
  startDetached(page.monthlyStatement(f.contracts.rows[0]), QStringLiteral("test"), QStringLiteral("statement"));
  ASSERT_TRUE(test::waitUntil([&] { return f.claims.reads == 1; }));
  EXPECT_EQ(page.statementFor(), QStringLiteral("k1"));
  EXPECT_TRUE(page.showsPreparing(QStringLiteral("k1")));
  EXPECT_FALSE(page.showsPreparing(QStringLiteral("k2")));
  // This one can be waited for, as it has to return at once while k1 is in preparation. If it went
  // on, it would ask for a month a second time and picks would be 2.
  test::waitFor(page.monthlyStatement(f.contracts.rows[1]));
  EXPECT_EQ(picks, 1) << "a second request does nothing";
  f.claims.gate.openSoon();
  // The statement mark is cleared at the end even though no file came of it; left set, it would
  // block later statements on this page.
  ASSERT_TRUE(test::waitUntil([&] { return !page.statementFor(); }));
  EXPECT_EQ(exports, 0) << "a month without claims produces no file";
  EXPECT_EQ(currentNotice(page.window()), QStringLiteral("No claims for this insurer in that month."));
  EXPECT_FALSE(page.showsPreparing(QStringLiteral("k1")));
}

// Finds the open card menu among the top-level windows, since a popup menu is a window of its own.
// The visibility check passes over a menu that is closed but not yet deleted. Returns null while
// there is none, so tests can call it again until it appears.
QMenu* shownContractMenu() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->objectName() == u"contractMenu" && menu->isVisible())
      return menu;
  return nullptr;
}

TEST(InsuranceContractsPageTest, ThePaintedCardsEditSwitchAndOpenTheirMenu) {
  test::applyLook(nullptr, false, false);
  ContractsPageFixture f;
  PayerContract tamin = contractOf("k1", "tamin", "Social Security", "تأمین اجتماعی", "basic");
  tamin.patientSharePercent = 30;
  tamin.defaultAnnualCeiling = 50000000;
  tamin.requiresReferral = true;
  // The supplementary contract is put first in the store, so the order seen on the page can come
  // from sorting alone.
  f.contracts.rows = {contractOf("k2", "dana", "Dana Insurance", "بیمه دانا", "supplementary"), tamin};
  InsuranceContractsDeps d = f.deps();
  QStringList edited;
  // Replaces the editor and notes which contract it was opened for. Returning no contract stands
  // for closing it unsaved, so the taps below leave the store as it is.
  d.edit = [&edited](QWidget*, PayerContract c, bool, ContractSave) -> QCoro::Task<std::optional<PayerContract>> {
    edited << c.id;
    co_return std::nullopt;
  };
  InsuranceContractsPage page(d);
  page.resize(1100, 640);
  page.show();
  // The cards are painted by the list and are not widgets, so their rectangles exist once the list
  // has been laid out. The clicks below need those rectangles.
  ASSERT_TRUE(test::waitUntil([&] { return !page.cardRect(QStringLiteral("k2")).isEmpty(); }));
  EXPECT_EQ(page.shownIds(), (QStringList{"k1", "k2"})) << "basic first";
  const QList<QStringList> texts = page.cardTexts();
  ASSERT_EQ(texts.size(), 2);
  ASSERT_EQ(texts[0].size(), 6) << texts[0].join(u'|').toStdString();
  EXPECT_EQ(texts[0][0], QStringLiteral("Social Security"));
  EXPECT_EQ(texts[0][1], QStringLiteral("Basic"));
  EXPECT_EQ(texts[0][2], QStringLiteral("Patient share / franchise (%): 30%"));
  EXPECT_TRUE(texts[0][3].startsWith(u"Default annual ceiling: ")) << texts[0][3].toStdString();
  EXPECT_EQ(texts[0][4], QStringLiteral("Referral letter required"));
  // Without a ceiling and a referral the card has no lines for them, so its state is the fourth
  // text. That is why the checks further down read index 3 for this card.
  EXPECT_EQ(texts[1], (QStringList{"Dana Insurance", "Supplementary", "Patient share / franchise (%): 0%", "Active"}));
  EXPECT_EQ(page.shownName(QStringLiteral("k1")), QStringLiteral("Social Security"));
  // Two columns side by side, as tall as each other; the button and the switch inside their card.
  const QRect first = page.cardRect(QStringLiteral("k1")), second = page.cardRect(QStringLiteral("k2"));
  EXPECT_EQ(first.top(), second.top());
  EXPECT_EQ(first.height(), second.height());
  EXPECT_LT(first.right(), second.left());
  for (const char* id : {"k1", "k2"}) {
    EXPECT_TRUE(page.cardRect(id).contains(page.menuRect(id))) << id;
    EXPECT_TRUE(page.cardRect(id).contains(page.switchRect(id))) << id;
  }

  // A tap on the card edits it; the switch and the menu edit nothing.
  QWidget* viewport = page.list()->viewport();
  // Forty pixels in from the left edge keeps the click on the plain card: in English the menu
  // button is on the right.
  QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(first.left() + 40, first.center().y()));
  ASSERT_TRUE(test::waitUntil([&] { return edited.size() == 1; }));
  EXPECT_EQ(edited.first(), QStringLiteral("k1"));
  QTest::mouseClick(viewport, Qt::LeftButton, {}, page.switchRect(QStringLiteral("k2")).center());
  // value() gives an empty entry for an index out of range, so the check can be repeated while the
  // cards are being read again, where [] would go out of bounds.
  ASSERT_TRUE(test::waitUntil([&] { return page.cardTexts().value(1).value(3) == u"Inactive"; }));
  // Row 0 in the store is k2, though it is the second card on the page; the store keeps its own
  // order and replaces the contract in place.
  EXPECT_FALSE(f.contracts.rows[0].active) << "stored";
  QTest::mouseClick(viewport, Qt::LeftButton, {}, page.menuRect(QStringLiteral("k1")).center());
  QMenu* menu = nullptr;
  ASSERT_TRUE(test::waitUntil([&] { return (menu = shownContractMenu()) != nullptr; }));
  QStringList actions;
  // The actions are compared by the key in their data, not by their text, so the check does not
  // hang on the language.
  for (QAction* a : menu->actions()) actions << a->data().toString();
  EXPECT_EQ(actions, (QStringList{"edit", "statement", "delete"}));
  menu->close();
  EXPECT_EQ(edited.size(), 1);

  // In Persian the cards speak Persian, their buttons on the other side.
  test::applyLook(&page, true, false);
  ASSERT_TRUE(test::waitUntil([&] { return page.cardTexts().value(0).value(0) == u"تأمین اجتماعی"; }));
  ASSERT_TRUE(test::waitUntil(
      [&] { return page.cardRect(QStringLiteral("k1")).left() > page.cardRect(QStringLiteral("k2")).right(); }));
  // Fetched anew, because the rectangles taken earlier belong to the left-to-right layout.
  const QRect card = page.cardRect(QStringLiteral("k1"));
  EXPECT_LT(page.menuRect(QStringLiteral("k1")).center().x(), card.center().x());
  EXPECT_EQ(page.cardTexts()[1].value(3), QStringLiteral("غیرفعال"));
  // The look set without a widget outlasts this test, so it is put back to English and light for
  // those that follow.
  test::applyLook(nullptr, false, false);
}

// The menu button and the switch are painted parts of a card, not widgets with a focus of their
// own. The list keeps track of which one has the focus, and Tab moves from the card to its menu
// and then to its switch.
TEST(InsuranceContractsPageTest, TheKeyboardReachesACardsMenuAndSwitch) {
  test::applyLook(nullptr, false, false);
  ContractsPageFixture f;
  f.contracts.rows = {contractOf("k1", "tamin", "Social Security", "تأمین اجتماعی", "basic")};
  InsuranceContractsPage page(f.deps());
  page.resize(1100, 640);
  page.show();
  page.activateWindow();
  // A widget gets the keyboard focus only in an active window, so the window is made active first
  // and the test waits for hasFocus before the first key.
  QApplication::setActiveWindow(&page);
  ASSERT_TRUE(test::waitUntil([&] { return !page.cardRect(QStringLiteral("k1")).isEmpty(); }));
  auto* list = qobject_cast<CardListView*>(page.list());
  ASSERT_TRUE(list);
  list->setFocus();
  ASSERT_TRUE(test::waitUntil([&] { return list->hasFocus(); }));
  // Tab to the card's menu button: Space opens the menu.
  QTest::keyClick(list, Qt::Key_Tab);
  ASSERT_EQ(list->focusedButton(), u"menu");
  QTest::keyClick(list, Qt::Key_Space);
  QMenu* menu = nullptr;
  ASSERT_TRUE(test::waitUntil([&] { return (menu = shownContractMenu()) != nullptr; }));
  QTest::keyClick(menu, Qt::Key_Escape);
  // The menu has to be gone before the next Tab, which is meant for the list and not for the
  // popup.
  ASSERT_TRUE(test::waitUntil([&] { return shownContractMenu() == nullptr; }));
  // The switch after it: Space turns the contract off, and it is stored.
  QTest::keyClick(list, Qt::Key_Tab);
  ASSERT_EQ(list->focusedButton(), u"switch");
  QTest::keyClick(list, Qt::Key_Space);
  ASSERT_TRUE(test::waitUntil([&] { return page.cardTexts().value(0).value(3) == u"Inactive"; }));
  EXPECT_FALSE(f.contracts.rows[0].active);
  // Flipping the switch stores the contract and has the page read it again. If the new card lost
  // the focus, a keyboard user would have to walk back to the switch after each press.
  EXPECT_EQ(list->focusedButton(), u"switch") << "the card read again keeps the focused switch";
}

// Looks at real pixels, since the switch is painted and has no widget to ask for its colours. One
// contract is on and the other off, so both the ticked and the empty box are checked in the four
// looks of language and theme.
TEST(InsuranceContractsPageTest, TheActiveSwitchStandsOutOfItsCardInEveryLook) {
  ContractsPageFixture f;
  PayerContract dana = contractOf("off", "dana", "Dana Insurance", "بیمه دانا", "supplementary");
  dana.active = false;
  f.contracts.rows = {contractOf("on", "tamin", "Social Security", "تأمین اجتماعی", "basic"), dana};
  InsuranceContractsPage page(f.deps());
  page.resize(1100, 640);
  page.show();
  for (const bool dark : {false, true})
    for (const bool fa : {false, true}) {
      SCOPED_TRACE(std::string(fa ? "fa" : "en") + (dark ? " dark" : " light"));
      test::applyLook(&page, fa, dark);
      // The direction of the list shows that the new language has arrived. Without this wait the
      // picture could still show the look before it, measured at rectangles that no longer fit.
      ASSERT_TRUE(test::waitUntil(
          [&] { return !page.switchRect(QStringLiteral("off")).isEmpty() && page.list()->isRightToLeft() == fa; }));
      // Read again in each pass, as the surface colour differs between light and dark.
      const QColor surface = OrvaneThemeX::mc(&page).surface;
      // Taken from the viewport because switchRect is in viewport coordinates, the same ones the
      // mouse clicks in these tests use.
      const QImage shot = page.list()->viewport()->grab().toImage();
      // An empty box, as a ticked one, is drawn in an ink a person tells from the card's surface.
      for (const char* id : {"on", "off"})
        EXPECT_GE(test::strongestContrast(shot, page.switchRect(QString::fromLatin1(id)), surface), 48) << id;
    }
  test::applyLook(nullptr, false, false);
}

TEST(InsuranceContractsPageTest, StatementMonthsHoldTheirFirstDayAndNotTheNext) {
  // Any day names its whole month: 17 March gives the window from 1 March up to, but not
  // including, 1 April.
  const StatementWindow march = StatementWindow::of(DateTime::local(2026, 3, 17), false);
  // The date of service decides, and the claim date counts only when there is none. So "first"
  // (service 1 March) stays although it was claimed on 2 April, while "next" (service 1 April) and
  // "outside" (service 28 February) go although both were claimed in March. "claimDate" has no
  // service date and stays, one minute before the month ends.
  InsuranceClaim onFirst, onNext, byClaimDate, serviceOutside;
  onFirst.id = "first";
  onFirst.dateOfService = DateTime::local(2026, 3, 1);
  onFirst.claimDate = DateTime::local(2026, 4, 2);
  onNext.id = "next";
  onNext.dateOfService = DateTime::local(2026, 4, 1);
  onNext.claimDate = DateTime::local(2026, 3, 5);
  byClaimDate.id = "claimDate";
  byClaimDate.claimDate = DateTime::local(2026, 3, 31, 23, 59);
  serviceOutside.id = "outside";
  serviceOutside.dateOfService = DateTime::local(2026, 2, 28, 23, 59);
  serviceOutside.claimDate = DateTime::local(2026, 3, 2);
  QStringList kept;
  for (const InsuranceClaim& c :
       InsuranceContractsPage::claimsInWindow({onFirst, onNext, byClaimDate, serviceOutside}, march))
    kept << c.id;
  EXPECT_EQ(kept, (QStringList{"first", "claimDate"}));
  // A Jalali month: Esfand 1404 runs from 20 February to 21 March 2026.
  const StatementWindow esfand = StatementWindow::of(DateTime::local(2026, 3, 1), true);
  // The same claims against a month that begins in February: 1 March and 28 February now both fall
  // inside it and 1 April does not, which makes 2. The claim dropped from March for its February
  // service belongs here.
  EXPECT_EQ(InsuranceContractsPage::claimsInWindow({onFirst, onNext, serviceOutside}, esfand).size(), 2);
}

TEST(InsuranceContractsPageTest, ShotsOfThePageAndItsSheets) {
  ContractsPageFixture f;
  PayerContract tamin = contractOf("k1", "tamin", "Social Security (Tamin Ejtemaei)", "تأمین اجتماعی", "basic");
  tamin.patientSharePercent = 30;
  tamin.defaultAnnualCeiling = 50000000;
  tamin.requiresReferral = true;
  // One rule that is not covered and one with its own share and a cap, so that the shots of the
  // rules show both kinds of row.
  tamin.coverageRules = CoverageRule::encode({{"D1110", false, {}, {}}, {"D2740", true, 80, 1200}});
  PayerContract fund = contractOf("k2", "custom:1", "Bank employees' fund", "صندوق کارکنان بانک", "supplementary");
  fund.active = false;
  f.contracts.rows = {tamin, fund};
  InsuranceContractsPage page(f.deps());
  page.resize(1100, 640);
  page.show();
  ASSERT_TRUE(test::waitUntil([&] { return page.contracts().size() == 2; }));
  test::shootAndCheckEveryLook(
      QStringLiteral("insurance"), QStringLiteral("contracts_page"), &page,
      [&](bool fa, bool dark) { test::applyLook(&page, fa, dark); },
      [](bool fa) {
        return QStringList{fa ? QStringLiteral("قراردادهای بیمه") : QStringLiteral("Insurance contracts"),
                           fa ? QStringLiteral("افزودن قرارداد") : QStringLiteral("Add contract")};
      });
  // The editor is a child of a host on the stack, which deletes it when the lambda ends. grab()
  // paints it into a pixmap without showing it, and the pixmap is returned by value, so it
  // outlives both. The look goes onto the host first, so that the editor is built in it.
  auto editorShot = [&](bool fa, bool dark) {
    test::applyLook(nullptr, fa, dark);
    QWidget host;
    test::applyLook(&host, fa, dark);
    auto* editor = new ContractEditorSheet(tamin, false, &host);
    editor->resize(620, 700);
    return editor->grab();
  };
  auto rulesShot = [&](bool fa, bool dark) {
    QWidget host;
    test::applyLook(&host, fa, dark);
    // The rules go through decode here, so the sheet is drawn from the text the contract stores
    // and not from a list made for the shot.
    auto* sheet =
        new CoverageRulesSheet(CoverageRule::decode(tamin.coverageRules), ProcedureCatalog::builtIn(), 30, &host);
    sheet->resize(620, 420);
    return sheet->grab();
  };
  auto ruleShot = [&](bool fa, bool dark) {
    QWidget host;
    test::applyLook(&host, fa, dark);
    // The dialog is on the stack and has a parent too, so it must be declared after the host. It
    // is then destroyed first and takes itself out of the host's children; the other way round the
    // host would delete an object it does not own.
    CoverageRuleDialog dialog(ProcedureCatalog::builtIn(), CoverageRule{"D2740", true, 80, 1200}, 30, {}, &host);
    dialog.resize(460, 380);
    return dialog.grab();
  };
  // Saving a pixmap creates no folders and returns false when the folder is missing, so this one
  // has to exist by the time the loop runs.
  const QString dir = test::testBuildDir() + QStringLiteral("/shots/insurance");
  for (bool dark : {false, true})
    for (bool fa : {false, true}) {
      // Gives names such as _en.png and _fa_dark.png, one for each look, so the four shots of a
      // sheet do not overwrite each other.
      const QString suffix = QStringLiteral("_%1%2.png").arg(fa ? "fa" : "en", dark ? "_dark" : "");
      EXPECT_TRUE(editorShot(fa, dark).save(dir + QStringLiteral("/contract_editor") + suffix));
      EXPECT_TRUE(rulesShot(fa, dark).save(dir + QStringLiteral("/coverage_rules") + suffix));
      EXPECT_TRUE(ruleShot(fa, dark).save(dir + QStringLiteral("/coverage_rule_dialog") + suffix));
    }
  test::applyLook(nullptr, false, false);
}

// A store of coverages that cannot be read.
class UnreadableCoverages final : public PatientCoverageRepository {
 public:
  QCoro::Task<QList<PatientCoverage>> getForPatient(QString) override { co_return {}; }
  // Counts the attempt before failing, so a test can tell that Retry really asked the store again.
  QCoro::Task<QList<PatientCoverage>> getEffectiveForPatient(QString) override {
    ++reads;
    throw std::runtime_error("disk gone");
    // Never reached, but it makes the function a coroutine. Without it the exception would leave
    // at the call itself instead of reaching the awaiting page through the task.
    co_return {};
  }
  QCoro::Task<> upsert(PatientCoverage) override { co_return; }
  QCoro::Task<> softDelete(QString) override { co_return; }
  QCoro::Task<bool> restore(QString) override { co_return false; }
  int reads = 0;
};

// The contract store is readable and empty, so the failure can come from the coverages alone. The
// add button is hidden in this state, as the page does not know which coverages the patient
// already has.
TEST(PatientInsurancePageTest, AFailedReadShowsTheErrorWithRetry) {
  test::applyLook(nullptr, false, false);
  UnreadableCoverages coverages;
  MemoryContracts contracts;
  PatientInsuranceDeps deps;
  deps.coverages = &coverages;
  deps.contracts = &contracts;
  PatientInsurancePage page(QStringLiteral("p1"), deps);
  ASSERT_TRUE(test::waitUntil([&] { return !page.loading(); }));
  ASSERT_TRUE(page.errorView());
  EXPECT_TRUE(page.errorView()->isVisibleTo(&page)) << "not a spinner that never ends";
  EXPECT_FALSE(page.addButton()->isVisibleTo(&page));
  QTest::mouseClick(page.errorView()->retryButton(), Qt::LeftButton);
  // Two reads, the one on opening and the one from Retry. The count rises before the read fails,
  // so the test also waits for loading to end; the error checked next then belongs to the second
  // attempt.
  ASSERT_TRUE(test::waitUntil([&] { return coverages.reads == 2 && !page.loading(); }));
  EXPECT_TRUE(page.errorView());
}

}  // namespace
}  // namespace qiv

namespace qiv {
namespace {

// A stored coverage without an end date; the test below adds one where a case asks for it.
PatientCoverage danaCoverage() {
  PatientCoverage c;
  c.id = QStringLiteral("cov-1");
  c.patientId = QStringLiteral("p1");
  c.payerId = QStringLiteral("dana");
  c.payerNameEn = QStringLiteral("Dana Insurance");
  c.payerNameFa = QStringLiteral("بیمه دانا");
  c.kind = QStringLiteral("supplementary");
  c.active = true;
  return c;
}

// Finds a visible window by its object name, or null while there is none. The test below opens
// windows of the same name again and again, so the visibility check keeps it from picking up a
// closed one from an earlier round.
QWidget* shownTopLevel(const QString& name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == name && w->isVisible()) return w;
  return nullptr;
}

// "Valid until" opens its month picker on the coverage's own day, or on
// today when it has none, in the Jalali and the Gregorian picker alike.
TEST(PatientInsurancePageTest, ValidUntilOpensOnItsDayOrToday) {
  // Taken from the clinic's clock, as the picker is expected to open on the clinic's day, which
  // need not be the date the machine shows.
  const QDate today = ClinicClock::today().toQDateTime().date();
  // The cases without an end date expect today. Those with one use a day in 2031, so a picker that
  // ignored the coverage's own date and opened on today would be noticed.
  const struct {
    bool fa;
    bool dark;
    std::optional<QDate> expiry;
  } cases[] = {
      {false, false, std::nullopt}, {true, false, std::nullopt},       {true, true, std::nullopt},
      {false, true, std::nullopt},  {true, false, QDate(2031, 3, 20)}, {false, false, QDate(2031, 3, 20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.fa ? "Persian" : "English") + std::string(c.dark ? ", dark" : "") +
                 (c.expiry ? ", with an end date" : ", no end date"));
    QWidget host;
    test::applyLook(&host, c.fa, c.dark);
    host.resize(800, 700);
    host.show();
    PatientCoverage existing = danaCoverage();
    if (c.expiry) existing.expiryDate = DateTime::local(c.expiry->year(), c.expiry->month(), c.expiry->day());
    CoverageEditorInput input;
    input.patientId = QStringLiteral("p1");
    input.existing = existing;
    input.save = [](PatientCoverage, std::optional<PatientCoverage>) -> QCoro::Task<> { co_return; };
    // Started without waiting, since the test has to go on and work the editor while it is open.
    startDetached(showCoverageEditor(&host, input), QStringLiteral("test"), QStringLiteral("coverage editor"));
    QWidget* editor = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (editor = shownTopLevel(QStringLiteral("coverageEditor"))) != nullptr; }));
    QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("coverage:expiry")), Qt::LeftButton);
    QWidget* picker = nullptr;
    ASSERT_TRUE(
        test::waitUntil([&] { return (picker = shownTopLevel(QStringLiteral("booking-date-dialog"))) != nullptr; }));
    const QDate expected = c.expiry.value_or(today);
    // The calendar found decides which checks run: the Jalali one may appear in Persian alone,
    // otherwise there must be a Gregorian one. Both are compared as a QDate, so the expected day
    // needs no conversion.
    if (auto* jalali = picker->findChild<JalaliCalendar*>()) {
      EXPECT_TRUE(c.fa);
      EXPECT_EQ(jalali->focusedDay(), expected);
      EXPECT_EQ(jalali->selectedDay(), expected);
    } else {
      auto* gregorian = picker->findChild<QCalendarWidget*>();
      ASSERT_TRUE(gregorian);
      EXPECT_EQ(gregorian->selectedDate(), expected);
      // The month on view is checked apart from the selected day, because a calendar can have a
      // day selected while it shows another month.
      EXPECT_EQ(gregorian->yearShown(), expected.year());
      EXPECT_EQ(gregorian->monthShown(), expected.month());
    }
    // Closed from the inside out, the picker before the editor that opened it. Handling the
    // pending events then lets both finish while the host still exists; it is destroyed at the end
    // of this round.
    qobject_cast<QDialog*>(picker)->reject();
    qobject_cast<QDialog*>(editor)->reject();
    QCoreApplication::processEvents();
  }
  test::applyLook(nullptr, false, false);
}

}  // namespace
}  // namespace qiv
