// The setup wizard page on its own, over a clinic configuration the test
// changes as sync would: what the user typed survives a late settings row.
#include "presentation/features/onboarding/setup_wizard_page.h"
#include "data/analytics/analytics_service.h"
#include "data/session/clinic_config.h"
#include "data/sync/sync_snapshot.h"
#include "domain/messaging/message_channels.h"
#include "presentation/features/onboarding/clinic_details_fields.h"
#include "presentation/features/onboarding/setup_wizard_answers.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

namespace qiv {
namespace {

// Opens the setup wizard page over a ClinicConfig held by the fixture and checks it through its
// step, fields, chairs and answers. A stored row applied before open() is what the page starts
// from; one applied afterwards plays the late arrival from sync. Where the chairs depend on the
// clinic's appointments, a counting analytics stub and a SyncStatus driven by the test decide when
// they may be read. The page works on objects the test owns, so those have to outlive it.
ClinicSettings wizardPageStoredRow() {
  ClinicSettings s;
  s.clinicName = QStringLiteral("Lotus");
  s.clinicPhone = QStringLiteral("021 4400 1200");
  s.clinicMobile = QStringLiteral("09121234567");
  s.clinicCountry = QStringLiteral("IR");
  s.clinicCity = QStringLiteral("Tehran");
  s.clinicAddress = QStringLiteral("1 Enghelab Street");
  s.operatories = {QStringLiteral("Surgery")};
  return s;
}

// The chair names the clinic's stored appointments use, as the analytics
// service reads them.
class WizardChairsInUse final : public AnalyticsService {
 public:
  QSet<QString> chairs;
  // Calls to operatoriesInUse() so far, so that a test can tell a read that is put off or skipped
  // from one that happened.
  int reads = 0;
  QCoro::Task<DashboardData> compute(bool, DateTime, bool) override { co_return DashboardData{}; }
  QCoro::Task<bool> teamStarted() override { co_return false; }
  QCoro::Task<int> clinicPatientCount() override { co_return 0; }
  QCoro::Task<QStringList> procedureCodesInUse() override { co_return QStringList(); }
  QCoro::Task<QSet<QString>> operatoriesInUse() override {
    // Counted as soon as the call starts, before the caller has the names; a count of 1 does not
    // yet mean the page has used them.
    ++reads;
    co_return QSet<QString>(chairs);
  }
  std::unique_ptr<ValueWatchBase> watchChecklistInputs() override { return std::make_unique<ValueWatchBase>(); }
};

class SetupWizardPageTest : public ::testing::Test {
 protected:
  // The default locale and the theme belong to the whole process, so both are set before each test
  // rather than taken as another test left them.
  void SetUp() override {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    QLocale::setDefault(english);
    AppTheme::instance().setTheme(OrvaneTheme::light(english));
  }
  // Hands over the fixture's state as it stands at the call, so a test sets allowsLocation_ first.
  // The page is shown because the tests send it real key and mouse events and check its
  // visibility.
  std::unique_ptr<SetupWizardPage> open(bool fresh = false, AnalyticsService* analytics = nullptr,
                                        SyncStatus* sync = nullptr) {
    ClinicSetupServices s;
    s.config = &config_;
    s.analytics = analytics;
    s.sync = sync;
    s.allowsLocation = allowsLocation_;
    auto page = std::make_unique<SetupWizardPage>(s, fresh);
    page->resize(900, 900);
    page->show();
    return page;
  }
  // A fixture member, so it is destroyed after the page a test body holds in a local pointer.
  ClinicConfig config_;
  std::function<bool(const QString&)> allowsLocation_;
};

// The first move "Bring my patients across" is offered only where the import
// opens (a build without the import page does not offer it).
TEST_F(SetupWizardPageTest, TheImportMoveOnlyWhereTheImportOpens) {
  config_.apply(wizardPageStoredRow());
  for (const bool opens : {true, false}) {
    // Captures by value, since the function stays in the fixture after this turn of the loop. With
    // opens false it refuses the import location alone, so the other two tiles must still be
    // there.
    allowsLocation_ = [opens](const QString& location) { return opens || location != u"/patients/import"; };
    auto page = open();
    EXPECT_EQ(page->tile(SetupWizardPage::FirstMove::import) != nullptr, opens) << opens;
    EXPECT_TRUE(page->tile(SetupWizardPage::FirstMove::patient));
    EXPECT_TRUE(page->tile(SetupWizardPage::FirstMove::app));
  }
}

TEST_F(SetupWizardPageTest, ARowArrivingLateFillsWhatWasNotTypedAndDoesNotSkipTheStep) {
  auto page = open();
  EXPECT_EQ(page->step(), 0);
  QLineEdit* name = page->fields()->field(QStringLiteral("clinicName"))->lineEdit();
  name->setFocus();
  // Typed as key events, because QLineEdit::setText would not emit textEdited as a user's typing
  // does.
  QTest::keyClicks(name, QStringLiteral("Rose Dental"));
  EXPECT_EQ(page->controller(QStringLiteral("clinicName"))->text(), u"Rose Dental");

  // No turn of the event loop follows, so the row has to reach the fields before apply() returns.
  config_.apply(wizardPageStoredRow());
  EXPECT_EQ(page->controller(QStringLiteral("clinicName"))->text(), u"Rose Dental") << "typed, kept";
  EXPECT_EQ(page->controller(QStringLiteral("clinicCity"))->text(), u"Tehran");
  EXPECT_EQ(page->controller(QStringLiteral("clinicMobile"))->text(), u"09121234567");
  EXPECT_EQ(page->step(), 0) << "the user had begun: no jump to the second step";
  EXPECT_EQ(page->chairNames(), QList<QString>{QStringLiteral("Surgery")});
  EXPECT_TRUE(page->detailsComplete());
}

TEST_F(SetupWizardPageTest, TheChairsItsAppointmentsUseAreReadOnceTheyArePulledAndDecideTheChairs) {
  WizardChairsInUse analytics;
  // None of the configuration's chairs: they are not this clinic's, and two are generated instead.
  analytics.chairs = {QStringLiteral("Room A"), QStringLiteral("Room B")};
  ClinicSettings row = wizardPageStoredRow();
  // Stored chair names would settle the question without analytics, as the last part of this test
  // shows with "Surgery".
  row.operatories.clear();
  config_.apply(row);
  SyncStatus sync;
  auto page = open(false, &analytics, &sync);
  EXPECT_EQ(analytics.reads, 0) << "appointments not pulled yet";
  // nullopt stands for use not known yet, which differs from an empty set of chairs in use. Taking
  // the expected values from seedChairs checks that the page follows that rule without repeating
  // it here.
  const auto [seededCount, seededNames] = SetupWizardAnswers::seedChairs(config_.operatories, std::nullopt, {});
  EXPECT_EQ(page->chairCount(), seededCount);

  SyncSnapshot pulled = sync.value();
  pulled.lastSyncedAt = DateTime::utc(2026, 12, 1, 9);
  sync.publish(pulled);
  // Waits for the names as well as the count, since the count rises before the result is back in
  // the page.
  ASSERT_TRUE(test::waitUntil([&] { return analytics.reads == 1 && page->chairNames() != seededNames; }));
  const auto [count, names] = SetupWizardAnswers::seedChairs(config_.operatories, analytics.chairs, {});
  EXPECT_EQ(page->chairCount(), count);
  EXPECT_EQ(page->chairNames(), names);
  sync.publish(pulled);
  QCoreApplication::processEvents();
  EXPECT_EQ(analytics.reads, 1) << "read once";

  // A fresh clinic, or one whose settings name its chairs, never asks.
  WizardChairsInUse unasked;
  // The configuration still names no chairs and the sync is already marked as pulled, so here the
  // fresh flag alone keeps the page from asking.
  auto fresh = open(true, &unasked, &sync);
  config_.apply(wizardPageStoredRow());
  auto stored = open(false, &unasked, &sync);
  QCoreApplication::processEvents();
  EXPECT_EQ(unasked.reads, 0);
  EXPECT_EQ(stored->chairNames(), QList<QString>{QStringLiteral("Surgery")});
}

TEST_F(SetupWizardPageTest, TheAnswersSendRemindersOnTheOfferedChannelsAndLeaveOtherTypesAsStored) {
  auto page = open();
  const SetupWizardAnswers answers = page->answers();
  // Stops the test here when there are no channels, because the optional is dereferenced below.
  ASSERT_TRUE(answers.followUpChannels);
  EXPECT_EQ(answers.followUpChannels->channelsFor(MessageType::reminder), offeredMessageChannels());
  ClinicSettings stored = wizardPageStoredRow();
  stored.followUpChannels = FollowUpChannels().withAnswer(MessageType::recall, {MessageChannel::sms},
                                                          DateTime::utc(2026, 1, 1), {MessageChannel::sms});
  const ClinicSettings saved = answers.applyTo(stored);
  EXPECT_EQ(saved.followUpChannels, *answers.followUpChannels);
  SetupWizardAnswers without = answers;
  without.followUpChannels.reset();
  EXPECT_EQ(without.applyTo(stored).followUpChannels, stored.followUpChannels) << "none leaves the stored ones";
}

TEST_F(SetupWizardPageTest, AClinicWhoseDetailsAreStoredStartsOnTheSecondStep) {
  config_.apply(wizardPageStoredRow());
  auto page = open();
  // Steps count from 0, so 1 is the second step.
  EXPECT_EQ(page->step(), 1);
  page->back();
  EXPECT_EQ(page->step(), 0);
  EXPECT_EQ(page->controller(QStringLiteral("clinicAddress"))->text(), u"1 Enghelab Street");
}

TEST_F(SetupWizardPageTest, BackOnTheFirstStepAsksOnceAndStayKeepsEverything) {
  auto page = open();
  QLineEdit* city = page->fields()->field(QStringLiteral("clinicCity"))->lineEdit();
  city->setFocus();
  QTest::keyClicks(city, QStringLiteral("Yazd"));
  page->back();
  // Called straight after the first, so back() has to return while its dialog is still open; a
  // dialog that blocked would never let this line run.
  page->back();
  QApplication::processEvents();
  const QList<QDialog*> dialogs = page->findChildren<QDialog*>(QStringLiteral("setup:leaveDialog"));
  ASSERT_EQ(dialogs.size(), 1) << "one dialog at a time";
  auto* stay = dialogs.first()->findChild<QAbstractButton*>(QStringLiteral("setup:stay"));
  ASSERT_NE(stay, nullptr);
  QTest::mouseClick(stay, Qt::LeftButton);
  // A dialog that is only hidden would still be found as a child, so this waits until it is gone
  // from the page.
  ASSERT_TRUE(test::waitUntil([&] { return page->findChildren<QDialog*>().isEmpty(); }));
  EXPECT_TRUE(page->isVisible());
  EXPECT_EQ(page->step(), 0);
  EXPECT_EQ(page->controller(QStringLiteral("clinicCity"))->text(), u"Yazd");
}

}  // namespace
}  // namespace qiv
