/*
 * Drives the family page over the fixture's patient and family stores, with money held in memory.
 * A test seeds a household, builds the page through open(), waits until the cards follow the
 * store, then acts through cards, dialogs and notices and checks both the page and what was
 * stored. HeldMoney supplies the ledger, claims and coverages by pointer, so it has to outlive the
 * page. Cards, dialogs and notices arrive at different moments, which is why the tests wait for
 * them one by one. The parameterised tests change the store while a dialog or an undo notice is
 * still open.
 */
#include "presentation/features/family/family_page.h"

#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "domain/ledger/ledger_balance.h"
#include "domain/patients/household_sources.h"
#include "presentation/features/family/family_dialogs.h"
#include "presentation/features/family/family_member_card.h"
#include "support/backend/run_task.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/app_card.h"
#include "uikit/components/orvane_button.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_notice.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>

namespace qiv {
namespace {

using test::PatientFixture;
using test::runTask;
using test::waitUntil;

// The ledger and the claims as their features will hand them over: one
// value per patient, changed by the test as another screen would change it.
class HeldMoney : public PatientLedgerSource, public PatientClaimSource, public PatientCoverageSource {
 public:
  // Publishes the patient's entries once, as they are at the time of the call. Changing `ledgers`
  // afterwards does not reach a watch already handed out, so a test sets the ledger before opening
  // the page. An unknown patient gets an empty list.
  std::unique_ptr<ValueWatch<QList<LedgerEntry>>> watchLedgerForPatient(QString id) override {
    auto w = std::make_unique<ValueWatch<QList<LedgerEntry>>>();
    w->publish(ledgers.value(id));
    return w;
  }
  // Works from the same entries as the watch, so the two cannot give different balances for a
  // patient.
  QCoro::Task<Money> getPatientBalance(QString id) override { co_return ledgerBalance(ledgers.value(id)); }
  std::unique_ptr<ValueWatch<QList<InsuranceClaim>>> watchClaimsForPatient(QString id) override {
    auto w = std::make_unique<ValueWatch<QList<InsuranceClaim>>>();
    w->publish(claims.value(id));
    // The caller owns the watch; this keeps a bare pointer so that a test can publish a later
    // claim. It is valid only while the caller holds the watch, and a second watch for the same
    // patient replaces it here.
    claimWatches.insert(id, w.get());
    return w;
  }
  // Coverages are answered on request and not watched, so a change to `coverages` shows at the
  // next question.
  QCoro::Task<QList<PatientCoverage>> getForPatient(QString id) override { co_return coverages.value(id); }

  QHash<QString, QList<LedgerEntry>> ledgers;
  QHash<QString, QList<InsuranceClaim>> claims;
  QHash<QString, QList<PatientCoverage>> coverages;
  QHash<QString, ValueWatch<QList<InsuranceClaim>>*> claimWatches;
};

// The sign picks the kind and the amount is stored without it: 100 becomes a Charge of 100, -40 a
// Payment of 40. The id comes from the patient alone, so it is unique only with one entry per
// patient.
LedgerEntry charge(const QString& patientId, double amount) {
  LedgerEntry e;
  e.id = QStringLiteral("e-") + patientId;
  e.patientId = patientId;
  e.type = amount >= 0 ? QStringLiteral("Charge") : QStringLiteral("Payment");
  e.amount = Money::fromReal(std::abs(amount));
  return e;
}

// A claim that is sent but not paid. The page counts its insurer share as awaited, which lowers
// what the patient owes without any ledger entry.
InsuranceClaim submitted(const QString& patientId, double share) {
  InsuranceClaim c;
  c.id = QStringLiteral("c-") + patientId;
  c.patientId = patientId;
  c.status = QStringLiteral("submitted");
  c.insurerShare = share;
  return c;
}

// A policy of `holder` that extends to the family. The payer has the same name in both languages,
// so the expected texts do not depend on the language, and the id joins both parts, as in "aDana".
PatientCoverage familyPolicy(const QString& holder, const QString& payer) {
  PatientCoverage c;
  c.id = holder + payer;
  c.patientId = holder;
  c.payerNameEn = payer;
  c.payerNameFa = payer;
  c.coversFamily = true;
  return c;
}

template <typename T>
T* shownFamilyDialog() {
  // Returns the first visible window of the type, so a dialog that is hidden but not yet deleted
  // is passed over. Null means none is up yet, which lets tests poll this until the dialog
  // appears.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<T*>(w); d && d->isVisible()) return d;
  return nullptr;
}

QString noticeText(QWidget* page) {
  // Reads the notice without closing it, so its action button can still be clicked afterwards. An
  // empty text means that no notice is showing.
  NoticeCard* card = SnackBarHost::of(page->window())->current();
  return card ? card->request().message : QString();
}

class FamilyPageTest : public PatientFixture {
 protected:
  void SetUp() override {
    PatientFixture::SetUp();
    // The family is saved without a head, then its members, and the head is set only once that
    // patient exists and belongs to it.
    runTask(device_->families->saveFamily(Family{QStringLiteral("f"), std::nullopt, DateTime::now()}));
    // Three members: Hamid, who becomes head, Mina, and Kian, who is archived. Most tests count on
    // three cards in that order and reach Mina as card 1.
    for (const auto& [id, first, status] :
         {std::tuple{"h", "Hamid", "active"}, std::tuple{"m", "Mina", "active"}, std::tuple{"k", "Kian", "archived"}}) {
      Patient p = patient(QString::fromLatin1(id), QString::fromLatin1(first), QStringLiteral("Zand"));
      p.familyId = QStringLiteral("f");
      p.status = QString::fromLatin1(status);
      p.dateOfBirth = DateTime::local(1990, 1, 1);
      runTask(device_->patients->savePatient(p, false));
    }
    runTask(device_->families->setHead(QStringLiteral("f"), QStringLiteral("h")));
    // Hamid owes 100, Mina has a credit of 40 and the archived Kian owes 20. The expected balance
    // lines are worked out from these three.
    money_.ledgers = {{QStringLiteral("h"), {charge(QStringLiteral("h"), 100)}},
                      {QStringLiteral("m"), {charge(QStringLiteral("m"), -40)}},
                      {QStringLiteral("k"), {charge(QStringLiteral("k"), 20)}}};
  }
  void TearDown() override {
    // The page and its bloc use the device's repositories and `money_`, so they go before the base
    // takes the device down.
    page_.reset();
    PatientFixture::TearDown();
  }

  FamilyPage* open(const QString& patientId, bool fa = false, bool withMoney = true, bool withCoverages = false) {
    // `money_` is passed twice, once as the ledger and once as the claims. Both are null without
    // money, which stands for a device that has neither.
    auto* bloc = new FamilyPageBloc(patientId, *device_->patients, *device_->families, withMoney ? &money_ : nullptr,
                                    withMoney ? &money_ : nullptr);
    // Coverages are switched apart from the ledger and are off by default, so a dialog opened
    // without them says that cover changes cannot be shown. The last member records where the page
    // wants to navigate instead of going there.
    FamilyPageDeps deps{device_->patients.get(), device_->families.get(), withCoverages ? &money_ : nullptr,
                        [this](const QString& at) { opened_.append(at); }};
    page_ = std::make_unique<FamilyPage>(bloc, deps);
    if (fa) {
      // Language and direction are set before the page is shown, so its first layout is already
      // right to left.
      page_->setLocale(QLocale(QLocale::Persian, QLocale::Iran));
      page_->setLayoutDirection(Qt::RightToLeft);
    }
    page_->resize(900, 700);
    page_->show();
    // The fixture keeps ownership. Another open() replaces the page and leaves this pointer
    // dangling.
    return page_.get();
  }
  // The names in the order the cards are shown, which is how the tests check the sorting.
  static QStringList names(FamilyPage* page) {
    QStringList out;
    for (FamilyMemberCard* c : page->memberCards()) out.append(c->nameText());
    return out;
  }

  // Declared before `page_`, so it is destroyed after it even without the reset in TearDown.
  HeldMoney money_;
  QStringList opened_;
  std::unique_ptr<FamilyPage> page_;
};

TEST_F(FamilyPageTest, TheHouseholdWithItsHeadFirstAndWhatTheMembersOweTogether) {
  FamilyPage* page = open(QStringLiteral("m"));
  // Cards can appear before the balances are known, so the end of the progress is waited for as
  // well.
  ASSERT_TRUE(waitUntil([&] { return page->memberCards().size() == 3 && !page->showsProgress(); }));
  // The title names the patient the page was opened for, here Mina, and not the head.
  EXPECT_EQ(page->titleText(), QStringLiteral("Mina Zand\nFamily"));
  // The head first, the archived member last.
  EXPECT_EQ(names(page), (QStringList{"Hamid Zand", "Mina Zand", "Kian Zand"}));
  EXPECT_TRUE(page->memberCards()[0]->showsHead());
  // The head's card offers removal only, since there is no point in making the head head again.
  EXPECT_EQ(page->memberCards()[0]->actions(), QList<FamilyMemberCard::Action>{FamilyMemberCard::Action::remove});
  EXPECT_TRUE(page->addButton()->isVisible());
  EXPECT_EQ(page->noteTexts(),
            QStringList{QStringLiteral("Only the head of household's family insurance covers the other members.")});
  // Debts and credits are summed apart; an archived member's debt is flagged.
  const MoneyContext money(false);
  // The debts are 100 + 20 = 120 and the credit is 40. Netting them would show 80 and hide that
  // one member's credit does not pay another's debt.
  EXPECT_EQ(page->balanceLines(), (QStringList{QStringLiteral("Balance due: ") + money.money(120),
                                               QStringLiteral("Credit balance: ") + money.money(40),
                                               QStringLiteral("Includes archived members' balances.")}));
  EXPECT_TRUE(page->memberCards()[1]->subtitleText().contains(QStringLiteral("Credit ") + money.money(40)));

  // A claim sent for the head afterwards: the awaited share shows without the ledger changing.
  money_.claimWatches.value(QStringLiteral("h"))->publish({submitted(QStringLiteral("h"), 30)});
  ASSERT_TRUE(waitUntil(
      [&] { return page->balanceLines().contains(QStringLiteral("Awaiting insurance: ") + money.money(30)); }));
  // The awaited 30 comes off the debts: 120 - 30 = 90 for the family, and 100 - 30 = 70 on Hamid's
  // card.
  EXPECT_EQ(page->balanceLines().first(), QStringLiteral("Balance due: ") + money.money(90));
  EXPECT_TRUE(page->memberCards()[0]->subtitleText().contains(
      QStringLiteral("Owes ") + money.money(70) + QStringLiteral(" · Awaiting insurance ") + money.money(30)));
  test::saveScreenshot(page, QStringLiteral("family_page_en"));

  // The click goes to the card inside the member widget, and opening a member means asking for
  // that patient's address.
  QTest::mouseClick(page->memberCards()[1]->findChild<AppCard*>(), Qt::LeftButton);
  EXPECT_EQ(opened_, QStringList{QStringLiteral("/patients/m")});

  // The head moved away (here or on another device): no head, every member may become head.
  runTask(device_->patients->setFamily(QStringLiteral("h"), std::nullopt));
  // The family still names Hamid as head although he is no longer a member. The page has to treat
  // such a head as none instead of trusting the stored id.
  runTask(device_->families->saveFamily(Family{QStringLiteral("f"), QStringLiteral("h"), DateTime::now()}));
  ASSERT_TRUE(waitUntil([&] { return page->memberCards().size() == 2; }));
  EXPECT_EQ(page->noteTexts(),
            QStringList{QStringLiteral("No head of household: this family shares no insurance until one is set.")});
  for (FamilyMemberCard* c : page->memberCards()) EXPECT_FALSE(c->showsHead());
}

TEST_F(FamilyPageTest, ADeletedHouseholdOffersOnlyRemovalAndOneNotOnThisDeviceNothing) {
  // Deleting the family leaves the members' link to it in place, so the page still finds three
  // people and lets them be removed one at a time.
  runTask(device_->families->deleteFamily(QStringLiteral("f")));
  FamilyPage* page = open(QStringLiteral("m"));
  ASSERT_TRUE(waitUntil([&] { return page->memberCards().size() == 3 && !page->noteTexts().isEmpty(); }));
  EXPECT_TRUE(page->noteTexts().first().startsWith(QStringLiteral("This family was deleted")));
  EXPECT_FALSE(page->addButton()->isVisible());
  for (FamilyMemberCard* c : page->memberCards())
    EXPECT_EQ(c->actions(), QList<FamilyMemberCard::Action>{FamilyMemberCard::Action::remove});

  // A household created elsewhere and not pulled yet: its members are listed, no action is offered.
  device_->exec(QStringLiteral("UPDATE patients SET family_id = 'elsewhere'"));
  runTask(device_->patients->setStatus(QStringLiteral("m"), QStringLiteral("active")));
  ASSERT_TRUE(waitUntil([&] {
    // The list is checked for being empty first, because first() on an empty list is not allowed
    // and the notes may be missing while the page reloads.
    return !page->noteTexts().isEmpty() &&
           page->noteTexts().first().startsWith(QStringLiteral("This family's details have not reached"));
  }));
  EXPECT_FALSE(page->addButton()->isVisible());
  // Unlike a deleted family, one that is merely unknown here does not even offer removal.
  for (FamilyMemberCard* c : page->memberCards()) EXPECT_TRUE(c->actions().isEmpty());
}

TEST_F(FamilyPageTest, PersianAndWithoutALedgerOnThisDevice) {
  FamilyPage* page = open(QStringLiteral("h"), true, false);
  ASSERT_TRUE(waitUntil([&] { return page->memberCards().size() == 3; }));
  // With no ledger there is a single line saying so and no zero balances, which would read as
  // nothing owed.
  EXPECT_EQ(page->balanceLines(),
            QStringList{QStringLiteral("مانده‌ها روی این دستگاه در دسترس نیست.")});
  // Missing sources must not leave the page waiting for balances that never come.
  EXPECT_FALSE(page->showsProgress());
  EXPECT_TRUE(page->addButton()->isVisible());
  // In the mirrored layout the button moves to the other side, so this checks that it still lies
  // within the page. The position is printed when it does not.
  EXPECT_TRUE(page->rect().contains(page->addButton()->geometry()))
      << page->addButton()->geometry().x() << " " << page->addButton()->geometry().y();
  EXPECT_EQ(page->memberCards()[0]->subtitleText().split(u'\n').first(), QStringLiteral("سرپرست خانواده"));
  test::saveScreenshot(page, QStringLiteral("family_page_fa"));
}

TEST_F(FamilyPageTest, CreatingAFamilyAndUndoingIt) {
  // Sara is saved without a family, which is what brings up the empty state.
  runTask(device_->patients->savePatient(patient(QStringLiteral("s"), QStringLiteral("Sara"), QStringLiteral("Ahmadi")),
                                         false));
  FamilyPage* page = open(QStringLiteral("s"));
  // The empty state may be visible before its button is set, so both are waited for before the
  // button is used.
  ASSERT_TRUE(waitUntil([&] { return page->emptyState()->isVisible() && page->emptyState()->primaryButton(); }));
  EXPECT_EQ(page->emptyState()->title(), QStringLiteral("Not part of a family yet."));
  EXPECT_FALSE(page->addButton()->isVisible());
  test::saveScreenshot(page, QStringLiteral("family_page_none_en"));
  QTest::mouseClick(page->emptyState()->primaryButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return page->memberCards().size() == 1; }));
  // The one who starts the family is its only member and its head at once, with no dialog in
  // between.
  EXPECT_TRUE(page->memberCards()[0]->showsHead());
  // The cards follow the store's change; the notice follows the creation's own answer.
  waitUntil([&] { return !noticeText(page).isEmpty(); });
  EXPECT_EQ(noticeText(page), QStringLiteral("Family created."));

  // Taken again after the text check because the click needs the card itself; it carries the undo.
  NoticeCard* notice = SnackBarHost::of(page->window())->current();
  QTest::mouseClick(notice->actionButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return page->emptyState()->isVisible(); }));
  // Looks up the family that Sara carries after the undo, whatever it is, and expects no members
  // in it. This checks the store and not only the page's empty state.
  EXPECT_EQ(runTask(device_->patients->getPatientsByFamily(
                        runTask(device_->patients->getPatientById(QStringLiteral("s")))->familyId))
                .size(),
            0);
}

TEST_F(FamilyPageTest, MovingAHeadInAsksWhoHeadsTheFamilyLeftAndNamesTheCoverChanges) {
  // A second family, built in the same order as the first: family, members, then head. Ali heads
  // it and Bita is the other member.
  runTask(device_->families->saveFamily(Family{QStringLiteral("g"), std::nullopt, DateTime::now()}));
  for (const auto& [id, first] : {std::pair{"a", "Ali"}, std::pair{"b", "Bita"}}) {
    Patient p = patient(QString::fromLatin1(id), QString::fromLatin1(first), QStringLiteral("Rad"));
    p.familyId = QStringLiteral("g");
    runTask(device_->patients->savePatient(p, false));
  }
  runTask(device_->families->setHead(QStringLiteral("g"), QStringLiteral("a")));
  // Each head holds a policy that covers the family, so moving Ali changes cover in both families:
  // Bita loses his, and he gains Hamid's.
  money_.coverages = {{QStringLiteral("a"), {familyPolicy(QStringLiteral("a"), QStringLiteral("Dana"))}},
                      {QStringLiteral("h"), {familyPolicy(QStringLiteral("h"), QStringLiteral("Tamin"))}}};
  FamilyPage* page = open(QStringLiteral("h"), false, true, true);
  ASSERT_TRUE(waitUntil([&] { return page->memberCards().size() == 3; }));

  // addMember() does not finish until its dialogs are answered, so it is started without waiting.
  // Running it to the end here would leave no one to answer them.
  startDetached(page->addMember(), QStringLiteral("test"), QStringLiteral("add a member"));
  AddMemberDialog* picker = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (picker = shownFamilyDialog<AddMemberDialog>()) != nullptr; }));
  // Only people already in this family match "zand". The picker has to say so instead of showing
  // an empty list that looks like no match.
  picker->searchField()->setText(QStringLiteral("zand"));
  ASSERT_TRUE(waitUntil([&] { return !picker->messageText().isEmpty(); }));
  EXPECT_EQ(picker->messageText(), QStringLiteral("Everyone who matches is already in this family."));
  picker->searchField()->setText(QStringLiteral("rad"));
  // The search is answered later, so the count and the first row's text are polled together. Ali's
  // row warns that he heads a family of two.
  ASSERT_TRUE(waitUntil([&] {
    return picker->results()->count() == 2 &&
           picker->results()->item(0)->toolTip().contains(QStringLiteral("Heads a family of 2"));
  }));
  // Bita's row names the family by its head. The name sits between direction isolates, so it keeps
  // its order inside a text of the other direction.
  EXPECT_TRUE(picker->results()->item(1)->toolTip().contains(QStringLiteral("In \u2068Ali Rad\u2069's family")));
  test::saveScreenshot(picker, QStringLiteral("family_add_member_en"));
  // visualItemRect() is given in the viewport's coordinates, so the click has to go to the
  // viewport and not to the list itself.
  QTest::mouseClick(picker->results()->viewport(), Qt::LeftButton, {},
                    picker->results()->visualItemRect(picker->results()->item(0)).center());

  FamilyChangeDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = shownFamilyDialog<FamilyChangeDialog>()) != nullptr; }));
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Move \u2068Ali Rad\u2069 to this family?"));
  // The choices are the members Ali would leave behind, here only Bita, and the option of no head.
  EXPECT_EQ(dialog->optionTexts(), (QStringList{"Bita Rad", "No head: the family shares no insurance"}));
  // A head cannot leave without an answer about who follows, so the action stays off until one
  // option is picked.
  EXPECT_FALSE(dialog->actionButton()->isEnabled());
  // Before a pick: Ali's policy stops covering Bita; Hamid's covers Ali.
  EXPECT_EQ(
      dialog->lineTexts(),
      (QStringList{QStringLiteral("\u2068Ali Rad\u2069's family insurance (\u2068Dana\u2069) will no longer cover "
                                  "\u2068Bita Rad\u2069."),
                   QStringLiteral("\u2068Hamid Zand\u2069's family insurance (\u2068Tamin\u2069) will cover "
                                  "\u2068Ali Rad\u2069.")}));
  dialog->pick(QStringLiteral("b"));
  EXPECT_TRUE(dialog->actionButton()->isEnabled());
  test::saveScreenshot(dialog, QStringLiteral("family_move_dialog_en"));
  QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);

  // The three Zands and Ali make four cards.
  ASSERT_TRUE(waitUntil([&] { return page->memberCards().size() == 4; }));
  // The cards follow the store's change; the notice follows the move's own answer.
  waitUntil([&] { return !noticeText(page).isEmpty(); });
  EXPECT_EQ(noticeText(page), QStringLiteral("\u2068Ali Rad\u2069 moved to this family."));
  // The family left behind is checked in the store, since this page does not show it.
  EXPECT_EQ(runTask(device_->families->getFamily(QStringLiteral("g")))->headOfHouseholdPatientId, QStringLiteral("b"));

  // Undo: Ali goes back and heads his family again.
  QTest::mouseClick(SnackBarHost::of(page->window())->current()->actionButton(), Qt::LeftButton);
  // The undo has two results, Ali leaving this family and heading his own again. They need not
  // arrive together, so the second is polled in the store after the cards have settled.
  ASSERT_TRUE(waitUntil([&] { return page->memberCards().size() == 3; }));
  ASSERT_TRUE(waitUntil([&] {
    return runTask(device_->families->getFamily(QStringLiteral("g")))->headOfHouseholdPatientId == QStringLiteral("a");
  }));
}

TEST_F(FamilyPageTest, RemovingWithoutCoveragesOnThisDeviceSaysSoAndWritesOnConfirm) {
  // Coverages are left out here, though the ledger is present, so the dialog has only their
  // absence to report.
  FamilyPage* page = open(QStringLiteral("h"), true);
  ASSERT_TRUE(waitUntil([&] { return page->memberCards().size() == 3; }));
  // Triggered on Mina, who is not the head. That is why the action is enabled at once, with no
  // successor to pick.
  page->memberCards()[1]->trigger(FamilyMemberCard::Action::remove);
  FamilyChangeDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = shownFamilyDialog<FamilyChangeDialog>()) != nullptr; }));
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("\u2068Mina Zand\u2069 از این خانواده حذف شود؟"));
  // The missing coverages are stated in the dialog and do not block the removal.
  EXPECT_EQ(
      dialog->lineTexts(),
      QStringList{QStringLiteral(
          "بیمه‌های خانوادگی روی این دستگاه در دسترس نیست، پس تغییرات آن را نمی‌توان نشان داد.")});
  EXPECT_TRUE(dialog->actionButton()->isEnabled());
  test::saveScreenshot(dialog, QStringLiteral("family_remove_dialog_fa"));
  QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return page->memberCards().size() == 2; }));
  waitUntil([&] { return !noticeText(page).isEmpty(); });
  EXPECT_EQ(noticeText(page), QStringLiteral("\u2068Mina Zand\u2069 از خانواده حذف شد."));
}

// The household changed between the dialog's showing and the user's acting:
// the action writes nothing, the page says so and shows the household as it is.
struct ChangedMeanwhile {
  const char* name;
  FamilyMemberCard::Action action;
  // A plain function pointer, so the case table can name a function. It receives the device
  // because the change is made in the store, past the page.
  void (*meanwhile)(test::PatientDevice&);
  // Two when Mina leaves, but still three when the family is deleted, because the members keep
  // their link to it.
  int membersAfter;
};

// Takes the seeded household from the page's fixture and adds only the parameter.
class FamilyChangedMeanwhileTest : public FamilyPageTest, public ::testing::WithParamInterface<ChangedMeanwhile> {};

void minaLeaves(test::PatientDevice& d) { runTask(d.patients->setFamily(QStringLiteral("m"), std::nullopt)); }
void familyDeleted(test::PatientDevice& d) { runTask(d.families->deleteFamily(QStringLiteral("f"))); }

// A case's name becomes part of the test's name, so it may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Actions, FamilyChangedMeanwhileTest,
    ::testing::Values(ChangedMeanwhile{"MakeHeadOfOneWhoLeft", FamilyMemberCard::Action::makeHead, minaLeaves, 2},
                      ChangedMeanwhile{"RemoveOneWhoLeft", FamilyMemberCard::Action::remove, minaLeaves, 2},
                      ChangedMeanwhile{"MakeHeadInADeletedFamily", FamilyMemberCard::Action::makeHead, familyDeleted,
                                       3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(FamilyChangedMeanwhileTest, NothingIsWrittenAndTheNoticeSaysSo) {
  const ChangedMeanwhile& c = GetParam();
  FamilyPage* page = open(QStringLiteral("h"));
  ASSERT_TRUE(waitUntil([&] { return page->memberCards().size() == 3; }));
  // The action goes to card 1 by position, so the test stops here if that card is not Mina or does
  // not offer the action to begin with.
  ASSERT_EQ(page->memberCards()[1]->memberId(), QStringLiteral("m"));
  ASSERT_TRUE(page->memberCards()[1]->actions().contains(c.action));
  page->memberCards()[1]->trigger(c.action);
  FamilyChangeDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = shownFamilyDialog<FamilyChangeDialog>()) != nullptr; }));

  // The dialog is already open and was built on the household as it was. The page is then given
  // time to show the change, so only the dialog is out of date when its button is pressed.
  c.meanwhile(*device_);
  ASSERT_TRUE(waitUntil([&] { return page->memberCards().size() == c.membersAfter; }));
  // Counted after the change made above, which may queue writes of its own. Any growth from here
  // on could only come from the dialog's action.
  const int queued = device_->outboxCount();
  const std::optional<Family> before = runTask(device_->families->getFamily(QStringLiteral("f")));
  const std::optional<Patient> mina = runTask(device_->patients->getPatientById(QStringLiteral("m")));
  QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);

  // The text is printed on failure, which tells a wrong notice from none at all.
  ASSERT_TRUE(waitUntil([&] { return noticeText(page).startsWith(QStringLiteral("This family changed")); }))
      << noticeText(page).toStdString();
  EXPECT_EQ(device_->outboxCount(), queued);
  const std::optional<Family> after = runTask(device_->families->getFamily(QStringLiteral("f")));
  // Presence is compared before content, since a deleted family may read back as nothing and then
  // has no head to compare.
  ASSERT_EQ(after.has_value(), before.has_value());
  if (after) EXPECT_EQ(after->headOfHouseholdPatientId, before->headOfHouseholdPatientId);
  // Mina's link is compared with its value after the change and not with the original, so it holds
  // both when she left and when the family was deleted.
  EXPECT_EQ(runTask(device_->patients->getPatientById(QStringLiteral("m")))->familyId, mina->familyId);
  // Nothing was done, so there is nothing to undo.
  EXPECT_EQ(SnackBarHost::of(page->window())->current()->actionButton(), nullptr);
  EXPECT_EQ(page->memberCards().size(), c.membersAfter);
}

// Undo puts the former head back; over a head changed since (here or on
// another device) it writes nothing and says so.
class FamilyHeadUndoTest : public FamilyPageTest, public ::testing::WithParamInterface<bool> {};

// The one flag decides two things: with true the head changes before the undo and the page is
// Persian, with false the undo comes at once in English.
INSTANTIATE_TEST_SUITE_P(Undo, FamilyHeadUndoTest, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "HeadChangedSinceInPersian" : "AtOnce");
});

TEST_P(FamilyHeadUndoTest, MakingAMemberHeadIsUndoneFromItsNotice) {
  const bool changedSince = GetParam();
  FamilyPage* page = open(QStringLiteral("m"), changedSince);
  ASSERT_TRUE(waitUntil([&] { return page->memberCards().size() == 3; }));
  // Card 1 is Mina while Hamid is head. Once she becomes head she moves to card 0, which is what
  // the wait below looks for.
  page->memberCards()[1]->trigger(FamilyMemberCard::Action::makeHead);
  FamilyChangeDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = shownFamilyDialog<FamilyChangeDialog>()) != nullptr; }));
  QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return page->memberCards()[0]->memberId() == QStringLiteral("m"); }));
  EXPECT_TRUE(page->memberCards()[0]->showsHead());
  // The notice with its Undo may show a moment after the cards.
  NoticeCard* notice = nullptr;
  // The creation of the card and its button are both required, because the notice is clicked later
  // through this pointer.
  ASSERT_TRUE(waitUntil([&] {
    notice = SnackBarHost::of(page->window())->current();
    return notice && notice->actionButton();
  }));
  EXPECT_EQ(noticeText(page), changedSince ? QStringLiteral("\u2068Mina Zand\u2069 اکنون سرپرست خانواده است.")
                                           : QStringLiteral("\u2068Mina Zand\u2069 is now head of household."));

  if (changedSince) {
    // Clears the head behind the page's back, which stands for a change on another device. The
    // wait then makes sure the page has seen it before the undo is pressed.
    runTask(device_->families->setHead(QStringLiteral("f"), std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return !page->memberCards()[0]->showsHead(); }));
  }
  // Taken after that change, so the count can show that the refused undo queued nothing.
  const int queued = device_->outboxCount();
  QTest::mouseClick(notice->actionButton(), Qt::LeftButton);
  if (changedSince) {
    ASSERT_TRUE(waitUntil([&] { return noticeText(page).startsWith(QStringLiteral("این خانواده در دستگاه دیگری")); }))
        << noticeText(page).toStdString();
    // The head stays empty: the undo must not bring Hamid back over a newer decision.
    EXPECT_EQ(runTask(device_->families->getFamily(QStringLiteral("f")))->headOfHouseholdPatientId, std::nullopt);
    EXPECT_EQ(device_->outboxCount(), queued);
    test::saveScreenshot(page, QStringLiteral("family_undo_changed_fa"));
  } else {
    // Hamid is back at card 0 because the head is sorted first. The store is checked as well, so a
    // change of order on the page alone would not pass.
    ASSERT_TRUE(waitUntil([&] { return page->memberCards()[0]->memberId() == QStringLiteral("h"); }));
    EXPECT_TRUE(page->memberCards()[0]->showsHead());
    EXPECT_EQ(runTask(device_->families->getFamily(QStringLiteral("f")))->headOfHouseholdPatientId,
              QStringLiteral("h"));
    test::saveScreenshot(page, QStringLiteral("family_undo_en"));
  }
}

}  // namespace
}  // namespace qiv
