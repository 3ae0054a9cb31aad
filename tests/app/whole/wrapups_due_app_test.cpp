// The wrap-ups around the app through its own wiring: a finished visit of
// the dentist's own shows its chip on the flow board and counts on the home,
// the dentist opens it from the list of wrap-ups to sign and signs it, and
// the chip and the row go; the patient's records page then lists the signed
// visit with its addendum. Every look at 1280×800.

#include "core/di/service_registry.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "data/appointments/appointment_repository.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/session/clinic_session.h"
#include "domain/entities/status_codes.h"
#include "domain/wrapup/code_checks.h"
#include "domain/wrapup/signed_record_rules.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "domain/wrapup/wrapup_ids.h"
#include "presentation/features/board/board_card.h"
#include "presentation/features/board/flow_board_page.h"
#include "presentation/features/home/orvane/home_lists.h"
#include "presentation/features/home/orvane_home_page.h"
#include "presentation/features/home/orvane_home_view.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/visit_wrapup/cubit/visit_wrapup_cubit.h"
#include "presentation/features/visit_wrapup/elements/wrapup_row_dialogs.h"
#include "presentation/features/visit_wrapup/pages/patient_records_page.h"
#include "presentation/features/visit_wrapup/pages/visit_wrapup_page.h"
#include "presentation/features/visit_wrapup/pages/wrapups_due_page.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/sync/virtual_timers.h"
#include "support/ui_test_helpers.h"
#include "support/wrapup_visit_seed.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/router/router.h"

#include <gtest/gtest.h>
#include <QDialog>
#include <QMenu>
#include <QTest>

namespace qiv::test {
namespace {

using Seed = WrapupVisitSeed;

class WrapupsDueApp : public ::testing::Test {
 protected:
  void SetUp() override {
    timers_ = std::make_shared<VirtualTimers>(DateTime::now());
    app_.overrides = [timers = timers_](ServiceRegistry& registry) {
      registry.registerLazySingleton<VisitWrapupTimers>(
          [timers] { return std::make_unique<VisitWrapupTimers>(VisitWrapupTimers{timers}); });
    };
  }
  bool start() {
    if (!app_.start() || !app_.signIn(QStringLiteral("dentist"))) return false;
    app_.setLook(false, false);
    const QString clinic = app_.demoClinicId();
    // The seed's earlier signed visit is when wrap-ups came into use here.
    runTask(app_.registry().get<AppDatabase>().run([clinic](Connection& c) { Seed::write(c, clinic); }));
    app_.backend().putRow(QStringLiteral("patients"), Json{{"id", Seed::patient.toStdString()},
                                                           {"clinic_id", clinic.toStdString()},
                                                           {"first_name", "Sara"},
                                                           {"last_name", "Amini"},
                                                           {"deleted", false}});
    return true;
  }
  VisitWrapupRepository& store() { return app_.registry().get<VisitWrapupRepository>(); }
  // An exam of the dentist's own, finished earlier today.
  Appointment saveFinishedVisitOfToday() {
    const DateTime now = DateTime::now();
    const DateTime dayStart = ClinicClock::dayStart(ClinicClock::today(now));
    Appointment visit;
    visit.id = QStringLiteral("wd-today");
    visit.patientId = Seed::patient;
    visit.startTime = std::max(dayStart, now.subtract(std::chrono::minutes(40)));
    visit.endTime = visit.startTime.add(std::chrono::minutes(30));
    visit.operatoryId = QStringLiteral("Op 1");
    visit.status = QStringLiteral("Completed");
    visit.visitStatus = VisitStatus::completed;
    visit.arrivedAt = visit.startTime;
    visit.createdAt = visit.startTime;
    visit.providerId = app_.registry().get<ClinicSession>().providerId;
    visit.typeCode = QStringLiteral("exam");
    runTask(app_.registry().get<AppointmentRepository>().saveAppointment(visit));
    return visit;
  }
  std::optional<FrontDeskChip> boardChip(FlowBoardPage* board, const QString& appointmentId) {
    const std::optional<BoardCardItem> card = board ? board->cardItem(appointmentId) : std::nullopt;
    if (!card) return std::nullopt;
    for (const FrontDeskChip& chip : card->chips)
      if (chip.icon == AppIconKind::add || chip.icon == AppIconKind::edit || chip.icon == AppIconKind::schedule ||
          chip.icon == AppIconKind::checkCircle)
        return chip;
    return std::nullopt;
  }
  // The home's row of wrap-ups to sign; none when it shows none.
  std::optional<OrvaneQueueRowData> homeWrapupsRow() {
    auto* home = app_.pageAs<OrvaneHomePage>();
    OrvaneNeedsQueue* needs = home && home->view() ? home->view()->needs() : nullptr;
    if (!needs) return std::nullopt;
    for (const OrvaneQueueRowData& row : needs->rows())
      if (row.route == u"/wrapups-due") return row;
    return std::nullopt;
  }

  std::shared_ptr<VirtualTimers> timers_;
  AppHarness app_;
};

TEST_F(WrapupsDueApp, AFinishedVisitIsDueUntilSignedAndItsRecordKeepsTheAddendum) {
  ASSERT_TRUE(start());
  const Appointment visit = saveFinishedVisitOfToday();
  const QString recordId = visitRecordIdFor(visit.id);

  // The board: the finished exam without a record says it has no wrap-up.
  ASSERT_TRUE(app_.go(QStringLiteral("/board")));
  FlowBoardPage* board = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    board = app_.pageAs<FlowBoardPage>();
    const auto chip = boardChip(board, visit.id);
    return chip && chip->label == u"No wrap-up";
  })) << "owed and missing";
  EXPECT_EQ(boardChip(board, visit.id)->icon, AppIconKind::schedule);

  // The home counts it among the visits without a signed wrap-up and leads to the list.
  ASSERT_TRUE(app_.go(QStringLiteral("/home")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return homeWrapupsRow().has_value(); }));
  EXPECT_TRUE(homeWrapupsRow()->title.contains(u"no signed wrap-up")) << homeWrapupsRow()->title.toStdString();
  const QString countBefore = homeWrapupsRow()->title;

  ASSERT_TRUE(app_.go(QStringLiteral("/wrapups-due")));
  WrapupsDuePage* due = nullptr;
  const QString key = QStringLiteral("wrapupDue:") + visit.id;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    due = app_.pageAs<WrapupsDuePage>();
    return due && due->shownKeys().contains(key);
  }));
  app_.root()->window()->resize(1280, 800);
  shootAndCheckEveryLook(
      QStringLiteral("wrapups_due_app"), QStringLiteral("due_list"), app_.root()->window(),
      [&](bool fa, bool dark) {
        app_.setLook(fa, dark);
        AppHarness::waitUntil([&] { return app_.pageAs<WrapupsDuePage>() != nullptr; });
      },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("جمع‌بندی‌های امضانشده")}
                  : QStringList{QStringLiteral("Wrap-ups to sign")};
      });
  app_.setLook(false, false);

  // A tap on its row opens the visit's wrap-up, made now as a draft.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (due = app_.pageAs<WrapupsDuePage>()) != nullptr; }));
  RecordListView* list = due->list();
  const QModelIndex row = list->recordModel()->indexOf(key);
  ASSERT_TRUE(row.isValid());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
  VisitWrapupPage* page = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    page = app_.pageAs<VisitWrapupPage>();
    return page && page->cubit()->state().record && page->cubit()->state().mayWrite && page->maySign() &&
           !page->cubit()->state().running;
  }));
  EXPECT_EQ(page->cubit()->state().record->id, recordId);

  // Signed, then back on the list, which no longer holds it.
  VisitWrapupCubit* cubit = page->cubit();
  runTask(cubit->setOutcome(VisitOutcome::done));
  for (const WrapupWarning& red : cubit->state().openRed())
    runTask(cubit->chooseOnWarning(red, QStringLiteral("Taken before without a problem")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return cubit->state().openRed().isEmpty(); }));
  startDetached(page->sign(), QStringLiteral("test"), QStringLiteral("sign"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return cubit->state().record && cubit->state().record->isSigned(); }));
  // Other visits of today may still wait: "Later".
  AppHarness::waitUntil([] { return openQuestion() != nullptr; }, 500);
  if (QDialog* next = openQuestion()) next->reject();
  app_.router().pop();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    due = app_.pageAs<WrapupsDuePage>();
    return due && due->due() && !due->shownKeys().contains(key);
  })) << "signed, the visit left the list";

  // The board's chip says the wrap-up is signed; the home counts one visit less.
  ASSERT_TRUE(app_.go(QStringLiteral("/board")));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    board = app_.pageAs<FlowBoardPage>();
    const auto chip = boardChip(board, visit.id);
    return chip && chip->icon == AppIconKind::checkCircle;
  }));
  EXPECT_EQ(boardChip(board, visit.id)->label, QStringLiteral("Wrap-up"));
  ASSERT_TRUE(app_.go(QStringLiteral("/home")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !homeWrapupsRow() || homeWrapupsRow()->title != countBefore; }));

  // A late addition to the signed record, then the patient's records page.
  const std::optional<VisitRecord> signedRecord = runTask(store().getRecord(recordId));
  ASSERT_TRUE(signedRecord && signedRecord->isSigned());
  ASSERT_TRUE(app_.go(QStringLiteral("/patients/") + Seed::patient + QStringLiteral("/wrapup/") + recordId));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    page = app_.pageAs<VisitWrapupPage>();
    return page && page->cubit()->state().record && page->cubit()->state().facts && page->cubit()->state().mayWrite;
  }));
  const ClinicalEntry late =
      addendumRow(AddendumKind::late, int(page->cubit()->state().rows.size()) + 800, QString(), *signedRecord,
                  QStringLiteral("Called back: no pain since."), std::nullopt, std::nullopt, QStringLiteral("history"));
  ASSERT_TRUE(runTask(page->cubit()->saveAddendum(late, std::nullopt)));

  ASSERT_TRUE(app_.go(QStringLiteral("/patients/") + Seed::patient + QStringLiteral("/records")));
  PatientRecordsPage* records = nullptr;
  const auto shows = [&](const QString& text) {
    for (const QString& line : records->shownTexts())
      if (line.contains(text)) return true;
    return false;
  };
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    records = app_.pageAs<PatientRecordsPage>();
    return records && records->loaded() && records->recordRow(recordId) &&
           shows(QStringLiteral("Addendum: Called back: no pain since."));
  })) << records->shownTexts().join(u'\n').toStdString();
  EXPECT_TRUE(records->recordRow(Seed::earlierRecord)) << "the earlier signed visit is listed too";
  EXPECT_TRUE(records->betweenVisitsButton()->isVisibleTo(records)) << "the dentist may write";
  // The name kept on one line, its space a no-break one.
  EXPECT_TRUE(AppHarness::waitUntil([&] {
    return records->title().replace(QChar(0x00A0), u' ').contains(QStringLiteral("Sara Ahmadi"));
  })) << "the page names whose problems they are: "
      << records->title().toStdString();
  shootAndCheckEveryLook(
      QStringLiteral("wrapups_due_app"), QStringLiteral("records_page"), app_.root()->window(),
      [&](bool fa, bool dark) {
        app_.setLook(fa, dark);
        AppHarness::waitUntil([&] {
          auto* shown = app_.pageAs<PatientRecordsPage>();
          return shown && shown->loaded();
        });
      },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("مسئله‌های بالینی"),
                                QStringLiteral("پرونده‌های ویزیت")}
                  : QStringList{QStringLiteral("Clinical problems"), QStringLiteral("Visit records")};
      });
  app_.setLook(false, false);

  // The active problem's menu offers the two other statuses; one taken with
  // a reason opens a record between visits that carries the change.
  IconButton* menuButton = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    records = app_.pageAs<PatientRecordsPage>();
    menuButton = records && records->body()
                     ? records->body()->findChild<IconButton*>(QStringLiteral("patientRecords:status:") + Seed::problem)
                     : nullptr;
    return menuButton != nullptr;
  }));
  QMenu* menu = menuButton->findChild<QMenu*>();
  ASSERT_TRUE(menu);
  QStringList offered;
  for (QAction* action : menu->actions()) offered << action->text();
  EXPECT_EQ(offered, (QStringList{QStringLiteral("Monitoring"), QStringLiteral("Resolved")}));
  menu->actions().last()->trigger();
  WrapupRowDialog* reason = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (reason = openRowDialog()) != nullptr; }));
  reason->controller()->setText(QStringLiteral("Healed after the filling"));
  app_.click(reason->saveButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    page = app_.pageAs<VisitWrapupPage>();
    return page && page->cubit()->state().record && page->cubit()->state().record->kind == VisitRecordKind::between;
  }));
  const VisitRecord between = *page->cubit()->state().record;
  ASSERT_EQ(between.problems.size(), 1);
  EXPECT_EQ(between.problems.first().match, Seed::problem);
  EXPECT_EQ(between.problems.first().status, ProblemStatus::resolved);
  EXPECT_TRUE(between.problems.first().edited);
}

}  // namespace
}  // namespace qiv::test
