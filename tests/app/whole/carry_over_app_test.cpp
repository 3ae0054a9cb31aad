// What an earlier visit leaves for the next, through the app's own wiring:
// the interview report of the seeded visit shows the carry-over of the
// patient's earlier signed visit (its next step, summary and open check),
// whose tap opens that visit's wrap-up; the report holds the member's
// narrative line of the visit.

#include "core/di/service_registry.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "data/appointments/appointment_repository.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "domain/wrapup/wrapup_ids.h"
#include "presentation/features/interview_report/interview_report_page.h"
#include "presentation/features/patient_profile/patient_profile_page.h"
#include "presentation/features/patient_profile/profile_cards.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit.h"
#include "presentation/features/visit_wrapup/elements/carry_over_card.h"
#include "presentation/features/visit_wrapup/elements/narrative_line_box.h"
#include "presentation/features/visit_wrapup/pages/visit_wrapup_page.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/painted_text.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "support/wrapup_visit_seed.h"
#include "uikit/components/orvane_button.h"

#include <gtest/gtest.h>
#include <QTest>

namespace qiv::test {
namespace {

using CarrySeed = WrapupVisitSeed;

// Starts each test with a dentist signed in and the seeded visits already in the local store, so
// what a test sees on a page comes from stored rows the app read itself. The tests open a page by
// its path, wait for its carry-over card and then compare the card's lines and record id with the
// seed. GoogleTest builds a new fixture for each test, so a row changed in one test is written
// through that test's own harness.
class CarryOverApp : public ::testing::Test {
 protected:
  // A failed ASSERT here returns from SetUp with a fatal failure, and GoogleTest then skips the
  // test body, so no test runs without a signed-in app.
  void SetUp() override {
    ASSERT_TRUE(app_.start());
    ASSERT_TRUE(app_.signIn(QStringLiteral("dentist")));
    // The first flag picks Persian, the second the dark look. English is set here because the
    // texts compared below are the English ones.
    app_.setLook(false, false);
    const QString clinic = app_.demoClinicId();
    // runTask finishes the write before SetUp returns, so a page opened by a test finds the rows.
    // The clinic id is captured by value, which gives the task its own copy.
    runTask(app_.registry().get<AppDatabase>().run([clinic](Connection& c) { CarrySeed::write(c, clinic); }));
  }
  // Returns the report only once its carry-over card exists, and null when the route is not
  // reached or the card does not come in time. Callers assert on the result before they use it,
  // and may then use wrapupLink() and card() without checking them.
  InterviewReportPage* openReport() {
    if (!app_.go(QStringLiteral("/interviews/") + CarrySeed::interview)) return nullptr;
    InterviewReportPage* page = nullptr;
    // The page is looked up anew on each poll, since it may not be there on the first one.
    AppHarness::waitUntil([&] {
      page = app_.pageAs<InterviewReportPage>();
      return page && page->wrapupLink() && page->wrapupLink()->card();
    });
    // The wait can end by running out with a page set but no card on it, so the full condition is
    // tested again instead of trusting page alone.
    return page && page->wrapupLink() && page->wrapupLink()->card() ? page : nullptr;
  }

  AppHarness app_;
};

TEST_F(CarryOverApp, TheReportShowsWhatTheEarlierVisitLeftAndItsTapOpensThatWrapup) {
  InterviewReportPage* page = openReport();
  ASSERT_TRUE(page) << "the earlier signed visit carries into this one";
  CarryOverCard* card = page->wrapupLink()->card();
  // The card must name the earlier record; the visit being reported has an id of its own, checked
  // further down.
  EXPECT_EQ(card->carry().recordId, CarrySeed::earlierRecord);
  const QStringList lines = card->lines();
  // Must stay fatal: first() on an empty list is not allowed.
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.first().startsWith(u"From last time · ")) << lines.join(u'|').toStdString();
  // contains() on a string list compares whole entries, so each of these texts has to be a
  // complete line of the card, not a part of one.
  EXPECT_TRUE(lines.contains(u"Next step: filling on 36")) << lines.join(u'|').toStdString();
  EXPECT_TRUE(lines.contains(u"36: deep caries")) << lines.join(u'|').toStdString();
  EXPECT_TRUE(lines.contains(u"cold test next visit")) << lines.join(u'|').toStdString();

  // The visit's own narrative line is typed on the report too.
  ASSERT_TRUE(page->narrativeBox());
  EXPECT_EQ(page->narrativeBox()->recordId(), visitRecordIdFor(CarrySeed::appointment));

  app_.root()->window()->resize(1180, 860);
  // The first callback applies a look and waits for the card to be there in it; the second gives
  // the texts expected in that language.
  shootAndCheckEveryLook(
      QStringLiteral("carry_over_app"), QStringLiteral("interview_report"), app_.root()->window(),
      [&](bool fa, bool dark) {
        app_.setLook(fa, dark);
        AppHarness::waitUntil([&] {
          InterviewReportPage* p = app_.pageAs<InterviewReportPage>();
          return p && p->wrapupLink() && p->wrapupLink()->card();
        });
      },
      [](bool fa) {
        // Only the labels change with the language. The step itself is text from the record, so
        // the Persian look also expects "filling on 36".
        return fa ? QStringList{QStringLiteral("از جلسهٔ قبل"), QStringLiteral("قدم بعد: "),
                                QStringLiteral("filling on 36")}
                  : QStringList{QStringLiteral("From last time"), QStringLiteral("Next step: filling on 36"),
                                QStringLiteral("cold test next visit")};
      });

  // Looked up again so that the tap does not depend on the page pointer from before the look
  // changes.
  page = app_.pageAs<InterviewReportPage>();
  ASSERT_TRUE(page && page->wrapupLink()->card());
  page->wrapupLink()->card()->open();
  ASSERT_TRUE(app_.waitForRoute(QStringLiteral("/patients/") + CarrySeed::patient + QStringLiteral("/wrapup/") +
                                CarrySeed::earlierRecord));
}

// A step the dentist wrote in Latin letters, its tooth first, reads in its
// own order inside the Persian line: "36" before "MOD", left to right.
TEST_F(CarryOverApp, ALatinStepReadsInItsOwnOrderInThePersianLine) {
  // The step is rewritten before the report is opened, so the page reads the new text. If the id
  // matched no row, no label would hold "MOD" and the test would stop at the assertion on line.
  runTask(app_.registry().get<AppDatabase>().run([](Connection& c) {
    c.execute(QStringLiteral("UPDATE clinical_entries SET text = ? WHERE id = ?"),
              {QStringLiteral("36: MOD inlay"), QStringLiteral("wv-e-step")});
  }));
  app_.setLook(true, false);
  InterviewReportPage* page = openReport();
  ASSERT_TRUE(page);
  QLabel* line = nullptr;
  for (QLabel* label : page->wrapupLink()->card()->findChildren<QLabel*>())
    if (label->text().contains(u"MOD")) line = label;
  ASSERT_TRUE(line);
  // Drawn as one left-to-right run, or as runs with the number left of the words.
  bool oneRun = false;
  // Left empty when no painted run holds the text, which the assertion after the loop catches
  // before either value is dereferenced.
  std::optional<double> number, words;
  for (const PaintedRun& run : paintedRuns(line, false)) {
    // A single run holding both parts gives number and words the same x, so the comparison below
    // would fail for it; this flag accepts that case. With separate runs, "36" at x 40 and "MOD"
    // at x 60 pass, while the mirrored 60 and 40 fail.
    oneRun |= run.text.contains(u"36: MOD");
    if (run.text.contains(u"36")) number = run.at.x();
    if (run.text.contains(u"MOD")) words = run.at.x();
  }
  ASSERT_TRUE(number && words) << line->text().toStdString();
  EXPECT_TRUE(oneRun || *number < *words) << line->text().toStdString();
}

TEST_F(CarryOverApp, TodaysVisitOnThePatientsPageShowsWhatTheLastSignedVisitLeft) {
  const DateTime now = DateTime::now();
  Appointment today;
  today.id = QStringLiteral("wv-today");
  today.patientId = CarrySeed::patient;
  // Ten minutes ago, but not before the clinic's day began. At 14:00 this gives 13:50; at 00:05 it
  // would give 23:55 of the day before, so the start of the day, 00:00, is taken and the visit
  // still counts as today's.
  today.startTime = std::max(ClinicClock::dayStart(ClinicClock::today(now)), now.subtract(std::chrono::minutes(10)));
  today.endTime = today.startTime.add(std::chrono::minutes(30));
  today.operatoryId = QStringLiteral("Op 1");
  today.status = QStringLiteral("Arrived");
  today.visitStatus = QStringLiteral("arrived");
  today.arrivedAt = today.startTime;
  today.createdAt = today.startTime;
  today.providerId = CarrySeed::provider;
  runTask(app_.registry().get<AppointmentRepository>().saveAppointment(today));
  ASSERT_TRUE(app_.go(QStringLiteral("/patients/") + CarrySeed::patient));
  CarryOverCard* card = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    PatientProfilePage* page = app_.pageAs<PatientProfilePage>();
    CarryOverLink* link = page && page->visitCard() ? page->visitCard()->findChild<CarryOverLink*>() : nullptr;
    // The card is assigned only after the link is known to belong to today's appointment, so a
    // link for another visit keeps the wait going.
    return link && link->appointmentId() == today.id && (card = link->card());
  })) << "today's visit gets the carry-over of the last signed one";
  EXPECT_EQ(card->carry().recordId, CarrySeed::earlierRecord);
  EXPECT_TRUE(card->lines().contains(u"Next step: filling on 36")) << card->lines().join(u'|').toStdString();
  // Without the visits' appointments, the seeded visit (held, never signed) is not read as pending.
  EXPECT_TRUE(card->carry().pending.isEmpty());

  app_.root()->window()->resize(1280, 860);
  shootAndCheckEveryLook(
      QStringLiteral("carry_over_app"), QStringLiteral("patient_today"), app_.root()->window(),
      [&](bool fa, bool dark) {
        app_.setLook(fa, dark);
        AppHarness::waitUntil([&] {
          PatientProfilePage* p = app_.pageAs<PatientProfilePage>();
          CarryOverLink* link = p && p->visitCard() ? p->visitCard()->findChild<CarryOverLink*>() : nullptr;
          return link && link->card();
        });
      },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("از جلسهٔ قبل")} : QStringList{QStringLiteral("From last time")};
      });
}

}  // namespace
}  // namespace qiv::test
