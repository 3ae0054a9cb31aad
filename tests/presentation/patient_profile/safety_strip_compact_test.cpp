// The safety strip of the working screens on the real alert store: a small
// window folds it into one line that opens on a click, a larger one always
// shows the card, and a failed read is never folded away.

#include "data/alerts/offline_patient_alert_repository.h"
#include "presentation/features/patient_profile/safety_line.h"
#include "presentation/features/patient_profile/safety_strip.h"
#include "support/backend/run_task.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"

#include <gtest/gtest.h>
#include <QTest>
#include <QVBoxLayout>

namespace qiv {
namespace {

using test::runTask;
using test::waitUntil;

// Each test runs twice, the parameter being true for Persian. The repository is the real one on
// the fixture's database, so alerts saved by a test reach the strip the way they do in the app.
class CompactStripTest : public test::PatientFixture, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    PatientFixture::SetUp();
    // The base has to be set up first, because the repository is built from the parts of device_.
    // The patient is saved next, since every alert below belongs to p1.
    alerts_ = std::make_unique<OfflinePatientAlertRepository>(*device_->db, *device_->engine, device_->session,
                                                              *device_->permissions);
    runTask(device_->patients->savePatient(
        patient(QStringLiteral("p1"), QStringLiteral("Sara"), QStringLiteral("Ahmadi")), false));
  }
  // The order runs against the building: first the window, whose strip was handed the repository,
  // then the repository, which works on the device's database, then the device itself.
  void TearDown() override {
    window_.reset();
    alerts_.reset();
    PatientFixture::TearDown();
  }
  void addAlert(const char* id, const QString& label, const char* severity) {
    runTask(alerts_->saveAlert(PatientAlert{QString::fromLatin1(id), QStringLiteral("p1"), label,
                                            QString::fromLatin1(severity), DateTime::now()}));
  }
  // A working screen holding the strip, as the chart or a prescription would.
  PatientSafetyStrip* open(QSize size, bool allowCompact = true) {
    window_ = std::make_unique<QWidget>();
    // Language and direction are set before the strip is made, so it takes them from its parent
    // from the start.
    if (GetParam()) {
      window_->setLocale(QLocale(QLocale::Persian, QLocale::Iran));
      window_->setLayoutDirection(Qt::RightToLeft);
    }
    auto* column = new QVBoxLayout(window_.get());
    auto* strip = new PatientSafetyStrip(*alerts_, QStringLiteral("p1"), false, {}, window_.get());
    strip->setAllowCompact(allowCompact);
    column->addWidget(strip);
    column->addStretch();
    window_->resize(size);
    window_->show();
    // The window owns the strip. The pointer is good until window_ is reset or open is called
    // again.
    return strip;
  }
  bool fa() const { return GetParam(); }

  std::unique_ptr<OfflinePatientAlertRepository> alerts_;
  std::unique_ptr<QWidget> window_;
};

INSTANTIATE_TEST_SUITE_P(Languages, CompactStripTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Persian" : "English"); });

TEST_P(CompactStripTest, ASmallWindowFoldsTheStripIntoOneLineThatOpensOnAClick) {
  // Saved as info, critical, warning, so the expected order can come neither from the order of
  // saving nor from its reverse.
  addAlert("a1", fa() ? QStringLiteral("آسم") : QStringLiteral("Asthma"), "info");
  addAlert("a2", fa() ? QStringLiteral("حساسیت به لاتکس") : QStringLiteral("Latex allergy"), "critical");
  addAlert("a3", fa() ? QStringLiteral("مصرف وارفارین") : QStringLiteral("Takes warfarin"), "warning");
  PatientSafetyStrip* strip = open({500, 700});
  ASSERT_TRUE(waitUntil([&] { return strip->loaded() && strip->compactLine(); }));
  SafetyLineButton* line = strip->compactLine();
  // Highest severity first, joined as the language joins a list; the count in local digits.
  EXPECT_EQ(line->summaryText(), fa() ? QStringLiteral("حساسیت به لاتکس؛ مصرف وارفارین؛ آسم")
                                      : QStringLiteral("Latex allergy · Takes warfarin · Asthma"));
  EXPECT_EQ(line->countText(), fa() ? QStringLiteral("۳") : QStringLiteral("3"));
  EXPECT_EQ(line->accessibleDescription(),
            fa() ? QStringLiteral("نمایش همهٔ هشدارها") : QStringLiteral("Show all alerts"));
  // The manage button belongs to the card. Its absence here, and its presence further down, tell
  // which of the two forms is shown.
  EXPECT_FALSE(strip->manageButton());
  // The window lays the new line out on its next turn.
  EXPECT_TRUE(waitUntil([&] { return line->height() <= 60; })) << line->height();
  test::saveScreenshot(window_.get(), fa() ? QStringLiteral("safety_line_fa") : QStringLiteral("safety_line_en"));

  // After this click the line is gone from the strip, so its pointer must not be used again; later
  // checks ask compactLine() anew.
  QTest::mouseClick(line, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return strip->showLessButton() && strip->showLessButton()->isVisible(); }));
  EXPECT_FALSE(strip->compactLine());
  EXPECT_TRUE(strip->manageButton());
  EXPECT_EQ(strip->shownLines().size(), 3);
  test::saveScreenshot(window_.get(),
                       fa() ? QStringLiteral("safety_line_opened_fa") : QStringLiteral("safety_line_opened_en"));
  // Opened stays opened when the alerts change.
  addAlert("a4", QStringLiteral("Pacemaker"), "warning");
  ASSERT_TRUE(waitUntil([&] { return strip->shownLines().size() == 4; }));
  ASSERT_TRUE(strip->showLessButton());
  QTest::mouseClick(strip->showLessButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return strip->compactLine() != nullptr; }));
  EXPECT_EQ(strip->compactLine()->countText(), fa() ? QStringLiteral("۴") : QStringLiteral("4"));

  // A window grown large shows the card; shrunk again, the line.
  window_->resize(1000, 800);
  ASSERT_TRUE(waitUntil([&] { return strip->manageButton() != nullptr; }));
  EXPECT_FALSE(strip->compactLine());
  // Show less belongs to a card opened by hand in a small window. With room for the card there is
  // nothing to fold back to.
  EXPECT_FALSE(strip->showLessButton());
  window_->resize(1000, 400);  // too low for the card
  ASSERT_TRUE(waitUntil([&] { return strip->compactLine() != nullptr; }));
}

TEST_P(CompactStripTest, TheProfileNeverFoldsAndAFailedReadIsNeverFolded) {
  addAlert("a1", QStringLiteral("Latex allergy"), "critical");
  // The same 500 by 700 window folds the strip in the test above, so only the false flag keeps the
  // card here.
  PatientSafetyStrip* strip = open({500, 700}, false);
  ASSERT_TRUE(waitUntil([&] { return strip->loaded() && strip->manageButton(); }));
  EXPECT_FALSE(strip->compactLine());

  // The permission may change while the strip is showing: the card folds without a new window or
  // strip.
  strip->setAllowCompact(true);
  ASSERT_TRUE(waitUntil([&] { return strip->compactLine() != nullptr; }));
  // Renaming frees the name for a table that has an id and nothing else, so reading an alert's
  // other columns fails. Nothing asks the strip to reload; the test waits until it notices the
  // change itself.
  device_->exec(QStringLiteral("ALTER TABLE patient_alerts RENAME TO patient_alerts_gone"));
  device_->exec(QStringLiteral("CREATE TABLE patient_alerts (id TEXT)"));
  device_->exec(QStringLiteral("INSERT INTO patient_alerts (id) VALUES ('x')"));
  ASSERT_TRUE(waitUntil([&] { return !strip->failureText().isEmpty(); }));
  // The window is still small and folding still allowed, so the failure alone is what keeps the
  // strip open.
  EXPECT_FALSE(strip->compactLine());
  EXPECT_EQ(strip->shownLines().size(), 1);
}

TEST_P(CompactStripTest, NothingToListShowsNothingOnAWorkingScreen) {
  PatientSafetyStrip* strip = open({500, 700});
  // Without this wait the checks below would pass on a strip that has simply not read its alerts
  // yet.
  ASSERT_TRUE(waitUntil([&] { return strip->loaded(); }));
  EXPECT_FALSE(strip->compactLine());
  EXPECT_FALSE(strip->addButton());
  EXPECT_FALSE(strip->manageButton());
}

}  // namespace
}  // namespace qiv
