// Lab cases through the app's own wiring: the composition root, the route
// table and the shell, the real encrypted store and the local backend.

#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/json.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "domain/lab_cases/lab_case_repository.h"
#include "domain/lab_cases/lab_case_status.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/home/lab_bench_home.h"
#include "presentation/features/home/orvane_home_page.h"
#include "presentation/features/lab_case/lab_case_card.h"
#include "presentation/features/lab_case/lab_case_editor_dialog.h"
#include "presentation/features/lab_case/lab_case_page.h"
#include "presentation/features/lab_case/lab_cases_due_page.h"
#include "presentation/features/lab_case/lab_due_card.h"
#include "presentation/features/navigation/command_palette.h"
#include "presentation/features/navigation/nav_rail.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/theme/theme_cubit.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

namespace qiv::test {
namespace {

QString labWire(const DateTime& t) { return t.toUtc().truncatedToSeconds().toIso8601String(); }

DateTime clinicDay(int offset) {
  const DateTime today = ClinicClock::today();
  const QDate d = calendarDate(today).addDays(offset);
  return DateTime::local(d.year(), d.month(), d.day());
}

QString wireDay(int offset) {
  const DateTime d = clinicDay(offset);
  return calendarDate(d).toString(Qt::ISODate);
}

Json labCaseRow(const QString& id, const QString& clinic, const QString& patient, int dueIn, const QString& lab) {
  const QString stamp = labWire(DateTime::now());
  return Json{{"id", id},
              {"clinic_id", clinic},
              {"patient_id", patient},
              {"lab_name", lab},
              {"sent_date", wireDay(-7)},
              {"expected_return_date", wireDay(dueIn)},
              {"status", "Sent"},
              {"notes", nullptr},
              {"created_at", stamp},
              {"updated_at", stamp},
              {"deleted", false}};
}

Json labPatientRow(const QString& id, const QString& clinic, const QString& first, const QString& last) {
  const QString stamp = labWire(DateTime::now());
  return Json{{"id", id},           {"clinic_id", clinic}, {"first_name", first}, {"last_name", last},
              {"status", "active"}, {"created_at", stamp}, {"updated_at", stamp}, {"deleted", false}};
}

LabCaseCard* labCard(LabCasePage* page, const QString& id) {
  for (LabCaseCard* c : page->activeCards() + page->finishedCards())
    if (c->view().labCase.id == id) return c;
  return nullptr;
}

QString shownNotice(QWidget* w) {
  if (SnackBarHost* host = SnackBarHost::of(w->window()); host && host->current())
    return host->current()->request().message;
  return {};
}

// Closes the notices shown and queued, so that the next one shows at once.
void clearLabNotices(QWidget* w) {
  SnackBarHost* host = SnackBarHost::of(w->window());
  AppHarness::waitUntil([host] {
    if (host && host->current()) host->current()->close(false);
    QApplication::processEvents();
    return !host || (!host->current() && host->queued() == 0);
  });
}

void useEnglish(AppHarness& app) {
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
}

std::optional<NoticeAction> shownAction(QWidget* w) {
  if (SnackBarHost* host = SnackBarHost::of(w->window()); host && host->current())
    return host->current()->request().action;
  return std::nullopt;
}

void shootLab(AppHarness& app, const QString& name) { app.shootEveryLook(QStringLiteral("lab_cases_app"), name, 1280); }

// The front desk as a new user would try it: a case due in five days added
// from the rail's Lab Cases, moved to Seated and undone, another marked
// received from the due list reached through the command palette; the
// server keeps the desk as the author.
TEST(LabCasesAppTest, TheFrontDeskTracksCasesFromTheRailAndTheDueList) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
  ASSERT_TRUE(app.waitForSession());
  ASSERT_TRUE(app.waitForSplashDone());
  useEnglish(app);
  const QString clinic = app.demoClinicId();
  app.backend().putRow(QStringLiteral("patients"), labPatientRow("lab-p1", clinic, "Sara", "Labtest"));
  // The sign-in's own sync may be under way, and a sync asked for meanwhile
  // returns at once: the editor's search reads the patient from the store.
  SyncEngine& sync = app.registry().get<SyncEngine>();
  PatientRepository& patients = app.registry().get<PatientRepository>();
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] {
        if (runTask(patients.getPatientById(QStringLiteral("lab-p1")))) return true;
        runTask(sync.syncNow());
        return runTask(patients.getPatientById(QStringLiteral("lab-p1"))).has_value();
      },
      90000));

  ShellFrame* frame = app.frame();
  ASSERT_TRUE(frame);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !frame->rail()->destinations().isEmpty(); }));
  auto* railItem = frame->rail()->findChild<QAbstractButton*>(QStringLiteral("rail:/lab-cases"));
  ASSERT_TRUE(railItem);
  ASSERT_TRUE(app.click(railItem));
  QPointer<LabCasePage> page = app.pageAs<LabCasePage>();
  ASSERT_TRUE(page) << app.location().toStdString();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->bloc()->state().loaded(); }));
  ASSERT_TRUE(page->addButton()->isVisible());

  QTest::mouseClick(page->addButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([] { return openLabCaseEditor() != nullptr; }));
  QPointer<LabCaseEditorDialog> editor = openLabCaseEditor();
  app.type(editor->searchField()->lineEdit(), QStringLiteral("Labtest"));
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return editor->findChild<OrvaneButton*>(QStringLiteral("labEditor:result:lab-p1")); }));
  QTest::mouseClick(editor->findChild<OrvaneButton*>(QStringLiteral("labEditor:result:lab-p1")), Qt::LeftButton);
  app.type(editor->labField()->lineEdit(), QStringLiteral("Apex Lab"));
  editor->setExpectedDay(clinicDay(5));
  QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !editor && page->activeCards().size() == 1; }));
  const QString id = page->activeCards().first()->view().labCase.id;

  // Seated, then undone from the notice.
  LabCaseCard* card = labCard(page, id);
  const int seated = int(labStatusChoices().indexOf(QStringLiteral("Seated")));
  card->statusPicker()->setCurrentIndex(seated);
  Q_EMIT card->statusPicker()->activated(seated);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->activeCards().isEmpty(); }));
  // The list may drop the card before the notice of the write is shown.
  EXPECT_TRUE(AppHarness::waitUntil([&] {
    return shownNotice(page) == QStringLiteral("Lab case for \u2068Sara Labtest\u2069 marked Seated");
  })) << shownNotice(page).toStdString();
  ASSERT_TRUE(shownAction(page));
  shownAction(page)->onPressed();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->activeCards().size() == 1; }));
  shootLab(app, QStringLiteral("lab_cases"));

  // Another device sends a case due in two days.
  app.backend().putRow(QStringLiteral("lab_cases"), labCaseRow("lab-c2", clinic, "lab-p1", 2, "Noor Lab"));
  runTask(sync.syncNow());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->activeCards().size() == 2; }));

  // The due list through the command palette.
  ASSERT_TRUE(app.openFromPalette({QStringLiteral("Lab cases due back")}, QStringLiteral("/lab-cases-due")));
  QPointer<LabCasesDuePage> due = app.pageAs<LabCasesDuePage>();
  ASSERT_TRUE(due);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return due->shownIds().size() == 2; }));
  clearLabNotices(due);
  EXPECT_EQ(due->shownIds().first(), QStringLiteral("lab-c2"));
  shootLab(app, QStringLiteral("lab_cases_due"));
  QTest::mouseClick(due->list()->viewport(), Qt::LeftButton, {}, due->receivedRect(QStringLiteral("lab-c2")).center());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return due->shownIds().size() == 1; }));
  EXPECT_EQ(shownNotice(due), QStringLiteral("Lab case for \u2068Sara Labtest\u2069 marked Received"));

  // Sent: the server holds both, the desk as the author of its own.
  runTask(sync.syncNow());
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto c2 = app.backend().row(QStringLiteral("lab_cases"), QStringLiteral("lab-c2"));
    return c2 && (*c2)["status"] == "Received";
  }));
  const auto mine = app.backend().row(QStringLiteral("lab_cases"), id);
  ASSERT_TRUE(mine);
  EXPECT_EQ((*mine)["status"], "Sent");
  EXPECT_EQ((*mine)["lab_name"], "Apex Lab");
  EXPECT_EQ(QString::fromStdString((*mine)["created_by"].get<std::string>()),
            app.registry().get<ClinicSession>().userId.value_or(QString()));

  // The due page's action leads to all cases.
  QTest::mouseClick(due->allCasesButton(), Qt::LeftButton);
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/lab-cases")));
  EXPECT_TRUE(app.pageAs<LabCasePage>());
}

// A lab technician lands on the bench with real counts, moves a case along
// and the server takes it; it adds and deletes nothing.
TEST(LabCasesAppTest, ALabTechnicianMovesCasesAlongButAddsAndDeletesNone) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  const QString clinic = app.demoClinicId();
  app.backend().putRow(QStringLiteral("patients"), labPatientRow("lab-p1", clinic, "Sara", "Labtest"));
  app.backend().putRow(QStringLiteral("lab_cases"), labCaseRow("lab-late", clinic, "lab-p1", -2, "Apex Lab"));
  app.backend().putRow(QStringLiteral("lab_cases"), labCaseRow("lab-today", clinic, "lab-p1", 0, "Noor Lab"));
  app.backend().putRow(QStringLiteral("lab_cases"), labCaseRow("lab-later", clinic, "lab-p1", 9, "Bright Lab"));
  app.backend().addMember(clinic, QStringLiteral("techlab") + app.backend().syntheticDomain(),
                          QStringLiteral("tech-lab-pass-1"), QStringLiteral("lab"), QStringLiteral("Lab Tech"),
                          QStringLiteral("techlab"));
  ASSERT_TRUE(app.signInWith(QStringLiteral("techlab"), QStringLiteral("tech-lab-pass-1")));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/home")));
  ASSERT_TRUE(app.waitForSplashDone());
  useEnglish(app);
  auto* home = app.pageAs<OrvaneHomePage>();
  ASSERT_TRUE(home);
  // The cases and their patients come in separate pulls: wait for both.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return home->showsLabBench() && home->labBench()->counts() == QList<int>{3, 1, 1} &&
           home->labBench()->rowTexts().value(0).contains(QStringLiteral("Sara Labtest"));
  })) << home->labBench()->rowTexts().value(0).toStdString();
  const QStringList rows = home->labBench()->rowTexts();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_TRUE(rows[0].startsWith(QStringLiteral("Apex Lab|Sara Labtest|Due back: "))) << rows[0].toStdString();
  EXPECT_TRUE(rows[0].contains(QStringLiteral(" · Overdue|Sent")));
  shootLab(app, QStringLiteral("bench"));

  ASSERT_TRUE(app.click(home->labBench()->allCases()));
  QPointer<LabCasePage> page = app.pageAs<LabCasePage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->activeCards().size() == 3; }));
  EXPECT_FALSE(page->addButton()->isVisible());
  LabCaseCard* card = labCard(page, QStringLiteral("lab-today"));
  const int received = int(labStatusChoices().indexOf(QStringLiteral("Received")));
  card->statusPicker()->setCurrentIndex(received);
  Q_EMIT card->statusPicker()->activated(received);
  SyncEngine& sync = app.registry().get<SyncEngine>();
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return labCard(page, QStringLiteral("lab-today"))->view().labCase.status == u"Received"; }));
  runTask(sync.syncNow());
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto row = app.backend().row(QStringLiteral("lab_cases"), QStringLiteral("lab-today"));
    return row && (*row)["status"] == "Received";
  }));
  EXPECT_EQ(runTask(sync.parkedChangeCount()), 0);

  // The editor offers no delete, and the store refuses one all the same.
  auto opening = page->openCase(QStringLiteral("lab-late"));
  QPointer<LabCaseEditorDialog> editor = openLabCaseEditor();
  ASSERT_TRUE(editor);
  EXPECT_FALSE(editor->deleteButton());
  editor->cancel();
  runTask(std::move(opening));
  EXPECT_ANY_THROW(runTask(app.registry().get<LabCaseRepository>().deleteLabCase(QStringLiteral("lab-late"))));

  // What the editor lets a technician change, the due day and a note, reaches
  // the server; nothing is held back as refused.
  auto editing = page->openCase(QStringLiteral("lab-late"));
  editor = openLabCaseEditor();
  ASSERT_TRUE(editor);
  editor->setExpectedDay(clinicDay(3));
  QTest::keyClicks(editor->notesField()->textEdit(), QStringLiteral("Shade A2"));
  QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
  runTask(std::move(editing));
  runTask(sync.syncNow());
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto row = app.backend().row(QStringLiteral("lab_cases"), QStringLiteral("lab-late"));
    // The day travels as that day's midnight in UTC.
    return row && (*row)["expected_return_date"].get<std::string>().substr(0, 10) == wireDay(3).toStdString() &&
           (*row)["notes"] == "Shade A2";
  })) << app.backend().row(QStringLiteral("lab_cases"), QStringLiteral("lab-late"))->dump();
  EXPECT_EQ(runTask(sync.parkedChangeCount()), 0);
  EXPECT_EQ((*app.backend().row(QStringLiteral("lab_cases"), QStringLiteral("lab-late")))["lab_name"], "Apex Lab");
}

}  // namespace
}  // namespace qiv::test
