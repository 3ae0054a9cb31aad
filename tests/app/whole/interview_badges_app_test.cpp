// The interview badges of the day views through the app's own wiring: a
// visit of today with no interview suggests one on the flow board; once an
// interview is started for it (as the start sheet starts it) the card says
// it is in progress, an urgent answer outranks that, and the ended form reads
// as ready.

#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/utils/clinic_clock.h"
#include "data/interview/interview_starter.h"
#include "data/local/app_database.h"
#include "data/sync/sync_engine.h"
#include "domain/interview/interview_repository.h"
#include "presentation/features/board/board_card.h"
#include "presentation/features/board/flow_board_page.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/app/patient_rows.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/store_work_back.h"
#include "support/ui_test_helpers.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

TEST(WholeAppInterviewBadges, TheBoardsBadgeFollowsTheVisitsInterviewFromSuggestedToReady) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& r = app.registry();
  const QString clinic = app.demoClinicId();
  // Midday of the clinic's day: on the board of today at any hour.
  const DateTime today = ClinicClock::dayOf(DateTime::now());
  const DateTime visitAt = ClinicClock::instant(DateTime::local(today.year(), today.month(), today.day(), 12));
  app.backend().putRow(QStringLiteral("patients"),
                       backendPatientRow(QStringLiteral("badge-p"), clinic, QStringLiteral("Mina"),
                                         QStringLiteral("Badgi"), QStringLiteral("09121230001"), QDate(1988, 3, 2)));
  app.backend().putRow(QStringLiteral("appointments"),
                       backendVisitRow(QStringLiteral("badge-v"), clinic, QStringLiteral("badge-p"), visitAt,
                                       QStringLiteral("arrived"), QStringLiteral("Chair 1")));
  runTask(r.get<SyncEngine>().syncNow());
  ASSERT_TRUE(waitForStoreWorkBack(r.get<AppDatabase>()));

  ASSERT_TRUE(app.go(QStringLiteral("/board")));
  QPointer<FlowBoardPage> board = app.pageAs<FlowBoardPage>();
  ASSERT_TRUE(board);
  const auto badge = [&]() -> std::optional<FrontDeskChip> {
    const auto item = board ? board->cardItem(QStringLiteral("badge-v")) : std::nullopt;
    if (!item) return std::nullopt;
    for (const FrontDeskChip& chip : item->chips)
      if (chip.icon == AppIconKind::factCheck) return chip;
    return std::nullopt;
  };
  const auto reads = [&](const char* label) {
    return AppHarness::waitUntil([&] { return badge() && badge()->label == QString::fromUtf8(label); });
  };
  // No interview yet, the visit open and the member may run one: suggested.
  ASSERT_TRUE(reads("Interview suggested")) << (badge() ? badge()->label.toStdString()
                                                : board->cardItem(QStringLiteral("badge-v")) ? "no badge"
                                                                                             : "no card");

  InterviewStarter& starter = r.get<InterviewStarter>();
  Appointment appointment;
  appointment.id = QStringLiteral("badge-v");
  appointment.patientId = QStringLiteral("badge-p");
  appointment.startTime = visitAt;
  appointment.endTime = visitAt.add(std::chrono::minutes(30));
  appointment.visitStatus = QStringLiteral("arrived");
  const std::optional<InterviewStartPlan> plan = runTask(starter.prepare(appointment, QStringLiteral("badge-p")));
  ASSERT_TRUE(plan.has_value());
  const Interview started = runTask(starter.start(*plan, false, plan->kind, false));
  EXPECT_TRUE(reads("Interview in progress"));

  // An urgent answer outranks the open state.
  InterviewRepository& interviews = r.get<InterviewRepository>();
  Interview urgent = *runTask(interviews.getInterview(started.id));
  urgent.urgency = UrgencyTier::today;
  runTask(interviews.saveInterview(urgent));
  EXPECT_TRUE(reads("See today"));
  urgent.urgency = UrgencyTier::none;
  runTask(interviews.saveInterview(urgent));
  ASSERT_TRUE(runTask(interviews.endInterview(started.id, {}, InterviewEndReason::covered)));
  EXPECT_TRUE(reads("Form ready"));
  app.root()->window()->resize(1280, 800);
  shootAndCheckEveryLook(
      QStringLiteral("interview"), QStringLiteral("board_badge"), app.root()->window(),
      [&](bool fa, bool dark) {
        app.setLook(fa, dark);
        // The cards are painted: the badge is read off the card's item.
        EXPECT_TRUE(reads(fa ? "فرم آماده" : "Form ready")) << (badge() ? badge()->label.toStdString() : "none");
      },
      [](bool) { return QStringList{}; });
  app.setLook(false, false);
}

}  // namespace
}  // namespace qiv::test
