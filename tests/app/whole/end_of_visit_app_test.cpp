// The end of a visit in the whole app: checking a patient out on the flow
// board offers the next steps over the board (with the step's Undo), the
// check-up it books goes in at its due day; finishing another patient's
// visit in the day grid offers them again (without an Undo), and another
// visit booked from there; a second device of the clinic sees both bookings.

#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/json.h"
#include "core/utils/money_context.h"
#include "data/appointments/appointment_repository.h"
#include "data/appointments/offline_appointment_repository.h"
#include "data/session/clinic_config.h"
#include "data/sync/sync_engine.h"
#include "domain/charting/plan_ports.h"
#include "domain/entities/follow_up_channels.h"
#include "domain/entities/status_codes.h"
#include "domain/entities/visit_record.h"
#include "domain/follow_ups/follow_up_catalog.h"
#include "domain/patients/patient_repository.h"
#include "domain/reminders/recall_service.h"
#include "domain/wrapup/visit_wrapup_repository.h"
#include "domain/wrapup/wrapup_ids.h"
#include "presentation/features/board/board_card.h"
#include "presentation/features/board/flow_board_page.h"
#include "presentation/features/board/front_desk_seams.h"
#include "presentation/features/calendar/appointment_form_page.h"
#include "presentation/features/calendar/booking_patient_picker.h"
#include "presentation/features/follow_ups/follow_up_dialogs.h"
#include "presentation/features/ledger/ledger_entry_tile.h"
#include "presentation/features/ledger/ledger_page.h"
#include "presentation/features/schedule/calendar_page.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/app/booking_form.h"
#include "support/app/patient_rows.h"
#include "support/app/plan_rows.h"
#include "support/backend/run_task.h"
#include "support/money_literals.h"
#include "support/pdf_read_back.h"
#include "support/qstring_printer.h"
#include "support/store_work_back.h"
#include "support/synced_device.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/list_row.h"
#include "uikit/files/file_handover.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/theme/glass_sheet.h"

#include <gtest/gtest.h>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// Polls the app window until the sheet is there, visible and has its "not now" row. The result of
// the wait is dropped, so after a timeout the caller gets what the last look found, which can be
// null; callers assert on it before use. The pointer is not guarded, so it must not be used once
// that sheet has been closed.
FollowUpChoiceSheet* shownOffers(AppHarness& app) {
  FollowUpChoiceSheet* sheet = nullptr;
  AppHarness::waitUntil([&] {
    sheet = app.appWindow()->findChild<FollowUpChoiceSheet*>();
    // Visibility alone is not enough: the row must be found too, so that a caller can ask for the
    // other rows straight away.
    return sheet && sheet->isVisible() && sheet->row(QStringLiteral("endOfVisit:notNow"));
  });
  return sheet;
}

// A sheet without a heading label gives an empty string, so a comparison with the expected title
// fails with a readable message instead of crashing on a null label.
QString offersTitle(FollowUpChoiceSheet* sheet) {
  // The heading is pinned to the sheet's window.
  auto* title = sheet->window()->findChild<QLabel*>(QStringLiteral("sheetTitle"));
  return title ? title->text() : QString();
}

QString offerText(FollowUpChoiceSheet* sheet, const char* name) {
  // The cast passes a null row through as null, so a row that is missing and a row that is no
  // ListRow both end as an empty text.
  auto* row = qobject_cast<ListRow*>(sheet->row(QString::fromLatin1(name)));
  return row ? row->title() : QString();
}

// False means the row does not exist. True says that the click was sent, not that anything came of
// it, so callers go on to wait for the effect: a page, a dialog, a changed status or a saved file.
bool tapOfferRow(FollowUpChoiceSheet* sheet, const char* name) {
  QWidget* row = sheet->row(QString::fromLatin1(name));
  if (!row) return false;
  QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, row->rect().center());
  return true;
}

// What the desktop was asked to open.
class CareSheetOpener : public FileOpener {
 public:
  // Nothing is launched: the path is noted and success reported, so the app carries on as if the
  // desktop had opened the file.
  bool open(const QString& path) override {
    opened << path;
    return true;
  }
  QStringList opened;
};

// The care sheets saved under the home's downloads.
QStringList savedCareSheets(const QString& home) {
  // Both folders are searched and full paths returned, ordered by folder and then by name. A
  // folder that does not exist adds nothing. The list also holds sheets saved earlier, so a caller
  // finds a new one by comparing the lists from before and after a tap.
  QStringList out;
  for (const QString& folder : {QStringLiteral("/Downloads"), QStringLiteral("/Documents")}) {
    QDir dir(home + folder);
    for (const QString& name : dir.entryList({QStringLiteral("care-sheet-*.pdf")}, QDir::Files, QDir::Name))
      out.append(dir.filePath(name));
  }
  return out;
}

// A tap on a visit's card, which moves it to its next step.
bool tapBoardCard(FlowBoardPage* board, const QString& id) {
  // Waits for the card to be on the board and for its visit not to be busy. A timeout returns
  // false before any click is sent.
  if (!AppHarness::waitUntil([&] { return board->cardItem(id).has_value() && !board->busy(id); })) return false;
  BoardCardList* list = board->cardList(id);
  // A visit that is in no list, or has no point to tap, leaves this empty and ends in false.
  const std::optional<QPoint> at = list ? list->tapPoint(id) : std::nullopt;
  if (!at) return false;
  // The click goes to the viewport, not to the list itself, because that is the widget of a scroll
  // area that receives the mouse, and the tap point is used in its coordinates.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, *at);
  return true;
}

// The steps build on each other: the check-up booked from the board and the visit booked from the
// day grid must both have reached the backend before the second device syncs, because that device
// learns of them from there and not from this app.
TEST(WholeAppEndOfVisit, TheBoardAndTheDayGridOfferTheNextStepsAndTheirBookingsReachASecondDevice) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  // The headings and texts are compared with English wording below, so the language is fixed
  // before anything is shown.
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
  ASSERT_TRUE(app.waitForSession());
  ASSERT_TRUE(app.waitForSplashDone());
  ServiceRegistry& r = app.registry();
  const QString clinic = app.demoClinicId();
  // An empty list of chairs gives an empty string here rather than an error, which the next check
  // catches before visits are written without a chair.
  const QString chair = ClinicConfig::instance().operatories.value(0);
  ASSERT_FALSE(chair.isEmpty());
  const DateTime now = DateTime::now();
  // Twenty minutes ago, but not before the clinic's day began, so the visits belong to today even
  // just after midnight. At 10:00 the start is 09:40; at 00:05 it would be 23:45 yesterday, so
  // 00:00 today is taken instead.
  const DateTime start = std::max(ClinicClock::dayStart(ClinicClock::today(now)), now.subtract(20min));
  // The patients and visits are put on the backend, not in the app's own store, so the app knows
  // nothing of them until the sync below.
  BackendStandIn& backend = app.backend();
  backend.putRow(QStringLiteral("patients"), backendPatientRow(QStringLiteral("eov-a"), clinic, QStringLiteral("Mina"),
                                                               QStringLiteral("Rahimi"), std::nullopt));
  backend.putRow(QStringLiteral("patients"), backendPatientRow(QStringLiteral("eov-b"), clinic, QStringLiteral("Omid"),
                                                               QStringLiteral("Sadeghi"), std::nullopt));
  backend.putRow(QStringLiteral("appointments"),
                 backendVisitRow(QStringLiteral("eov-va"), clinic, QStringLiteral("eov-a"), start,
                                 QStringLiteral("in_chair"), chair));
  // This visit starts a minute after the other and is "arrived", not in the chair: it is left
  // alone on the board and finished later from the day grid.
  backend.putRow(QStringLiteral("appointments"),
                 backendVisitRow(QStringLiteral("eov-vb"), clinic, QStringLiteral("eov-b"), start.add(1min),
                                 QStringLiteral("arrived"), chair));
  runTask(r.get<SyncEngine>().syncNow(), 30s);
  AppointmentRepository& visits = r.get<AppointmentRepository>();
  // Each call reads the repository afresh, so a check made after a step sees what that step
  // stored.
  auto visitsOf = [&](const char* patient) {
    return runTask(visits.getAppointmentsForPatient(QLatin1String(patient)));
  };

  // The board: the patient in the chair is done.
  ASSERT_TRUE(app.go(QStringLiteral("/board")));
  // A guarded pointer, which turns null if the page is destroyed, as can happen when the app moves
  // to another page.
  QPointer<FlowBoardPage> board = app.pageAs<FlowBoardPage>();
  ASSERT_TRUE(board);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return board->cardItem(QStringLiteral("eov-va")).has_value(); }));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !board->busy(QStringLiteral("eov-va")); }));
  BoardCardList* list = board->cardList(QStringLiteral("eov-va"));
  ASSERT_NE(list, nullptr);
  const std::optional<QPoint> at = list->tapPoint(QStringLiteral("eov-va"));
  ASSERT_TRUE(at);
  // One tap takes the visit from "in_chair" to "completed"; the stored status is checked further
  // down.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, *at);

  // Offered before she leaves: another visit, the check-up on its due day, a
  // follow-up; nothing owed, so no payment; the step's Undo.
  FollowUpChoiceSheet* sheet = shownOffers(app);
  ASSERT_NE(sheet, nullptr);
  // The two escapes are Unicode's directional isolates. They keep a name written in one direction
  // from disturbing the order of a sentence written in the other, and they are part of the text
  // compared.
  EXPECT_EQ(offersTitle(sheet), QStringLiteral("Before \u2068Mina Rahimi\u2069 leaves"));
  for (const char* row : {"endOfVisit:book", "endOfVisit:recall", "endOfVisit:followUp", "endOfVisit:undo"})
    EXPECT_NE(sheet->row(QString::fromLatin1(row)), nullptr) << row;
  EXPECT_EQ(sheet->row(QStringLiteral("endOfVisit:pay")), nullptr);
  EXPECT_EQ(sheet->row(QStringLiteral("endOfVisit:bookNext")), nullptr);
  EXPECT_EQ(sheet->row(QStringLiteral("endOfVisit:careSheet")), nullptr) << "no care rows and no work done today";
  Appointment ended;
  for (const Appointment& a : visitsOf("eov-a"))
    if (a.id == u"eov-va") ended = a;
  EXPECT_EQ(ended.visitStatus, u"completed");
  // The due day is worked out from the visit's stored start with the clinic's own interval and
  // working days, then cut to a day so that it can be compared with the form's date and with the
  // day of the booked visit.
  const DateTime recallDue = ClinicClock::dayOf(RecallService::nextRecallDue(
      ended.startTime, ClinicConfig::instance().recallIntervalMonths, ClinicConfig::instance().workingDays));
  // Every look: the sheet is written in the language it opens in, so each
  // look opens it again through the board's seam with the same change.
  app.root()->window()->resize(1280, 800);
  qobject_cast<GlassSheet*>(sheet->window())->pop();
  // The old sheet must be gone before the next is opened, or shownOffers could return the one that
  // is closing.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.appWindow()->findChild<FollowUpChoiceSheet*>() == nullptr; }));
  const QString dir = testBuildDir() + QStringLiteral("/shots/end_of_visit_app");
  QDir().mkpath(dir);
  // Four looks in the order English, Persian, English dark, Persian dark, saved as
  // board_sheet_en.png, board_sheet_fa.png, board_sheet_en_dark.png and board_sheet_fa_dark.png.
  for (bool dark : {false, true})
    for (bool fa : {false, true}) {
      app.setLook(fa, dark);
      // These values repeat the change made by the tap: the visit, its status before, its patient
      // and its status after. The last one is a callable that does nothing, so opening the sheet
      // this way changes no visit.
      r.get<FrontDeskSeams>().endOfVisit(app.root()->window(),
                                         {QStringLiteral("eov-va"), QStringLiteral("in_chair"), QStringLiteral("eov-a"),
                                          QStringLiteral("completed"), [] {}});
      FollowUpChoiceSheet* look = shownOffers(app);
      ASSERT_NE(look, nullptr) << fa << dark;
      // The condition is never true, so this is a plain short pause before the picture is taken.
      AppHarness::waitUntil([] { return false; }, 50);
      savePicture(look->window()->grab(), dir + QStringLiteral("/board_sheet_%1%2.png")
                                                    .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                                         dark ? QStringLiteral("_dark") : QString()));
      // The rows paint their own texts: the heading is the sheet's label.
      expectLookShows(look->window(), fa,
                      {fa ? QStringLiteral("پیش از رفتن \u2068Mina Rahimi\u2069")
                          : QStringLiteral("Before \u2068Mina Rahimi\u2069 leaves")});
      // Closed before the next round, because the search for a sheet would otherwise find this
      // one, still in the old language and theme.
      qobject_cast<GlassSheet*>(look->window())->pop();
      ASSERT_TRUE(AppHarness::waitUntil([&] { return app.appWindow()->findChild<FollowUpChoiceSheet*>() == nullptr; }));
    }
  // Back to English and the light theme, since the day grid's sheet is later compared with an
  // English heading.
  app.setLook(false, false);
  // The loop closed each sheet it opened, so one more is needed to tap the check-up on.
  r.get<FrontDeskSeams>().endOfVisit(
      app.root()->window(),
      {QStringLiteral("eov-va"), QStringLiteral("in_chair"), QStringLiteral("eov-a"), QStringLiteral("completed"), {}});
  sheet = shownOffers(app);
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(tapOfferRow(sheet, "endOfVisit:recall"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<AppointmentFormPage>() != nullptr; }));
  QPointer<AppointmentFormPage> form = app.pageAs<AppointmentFormPage>();
  // The patient and the day are checked before saving and are not set by the test, so they show
  // what the sheet handed to the form.
  EXPECT_EQ(form->patientField()->value(), u"eov-a");
  EXPECT_EQ(form->snapshot().date, recallDue);
  ASSERT_TRUE(saveBookingForm(form));
  // The form creates the booking, so its id is not known here and it is recognised by its day.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const QList<Appointment> mine = visitsOf("eov-a");
    return std::any_of(mine.begin(), mine.end(),
                       [&](const Appointment& a) { return ClinicClock::dayOf(a.startTime) == recallDue; });
  }));

  // The day grid: the other patient's visit is finished there.
  ASSERT_TRUE(app.go(QStringLiteral("/schedule")));
  QPointer<CalendarPage> grid = app.pageAs<CalendarPage>();
  ASSERT_TRUE(grid);
  Appointment arrived;
  for (const Appointment& a : visitsOf("eov-b"))
    if (a.id == u"eov-vb") arrived = a;
  ASSERT_EQ(arrived.visitStatus, u"arrived");
  // The change is started without waiting for it to finish; the test waits for the sheet it brings
  // up instead.
  startDetached(grid->changeStatus(arrived, QStringLiteral("completed")), QStringLiteral("test"),
                QStringLiteral("finish a visit"));
  sheet = shownOffers(app);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(offersTitle(sheet), QStringLiteral("Before \u2068Omid Sadeghi\u2069 leaves"));
  EXPECT_EQ(sheet->row(QStringLiteral("endOfVisit:undo")), nullptr) << "the day grid's change has no undo";
  ASSERT_TRUE(tapOfferRow(sheet, "endOfVisit:book"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<AppointmentFormPage>() != nullptr; }));
  form = app.pageAs<AppointmentFormPage>();
  EXPECT_EQ(form->patientField()->value(), u"eov-b");
  // Tomorrow at 11:00 lies ahead whatever the hour the test runs at, whereas a fixed hour today
  // might already have passed.
  const DateTime tomorrow = addDays(ClinicClock::today(now), 1);
  form->setDate(tomorrow);
  form->startEdit()->setTime(QTime(11, 0));
  ASSERT_TRUE(saveBookingForm(form));

  // Both bookings, once each, on a second device of the clinic.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] {
        // Each poll syncs first and then counts, so a booking that was not ready to be sent on one
        // round gets another chance on the next.
        runTask(r.get<SyncEngine>().syncNow(), 30s);
        // Counts the visits of the two patients apart from the two that the test put there itself.
        // The total must be exactly 2, the check-up and the visit for tomorrow; a booking sent
        // twice would make 3 and the wait would run out.
        int onServer = 0;
        for (const Json& row : backend.rows(QStringLiteral("appointments")))
          if (jsonString(row, "id") != u"eov-va" && jsonString(row, "id") != u"eov-vb" &&
              (jsonString(row, "patient_id") == u"eov-a" || jsonString(row, "patient_id") == u"eov-b"))
            ++onServer;
        return onServer == 2;
      },
      30000));
  // Declared before the second device, so it is destroyed after it: the folder is removed once the
  // device that keeps its database there is gone.
  QTemporaryDir secondHome;
  // Another member of the same clinic, with a login of their own, so the bookings have to arrive
  // through the clinic's shared data.
  const auto member = backend.addMember(clinic, QStringLiteral("eov-second@clinic.test"),
                                        QStringLiteral("second-pass-1"), QStringLiteral("receptionist"));
  SyncedDevice second(QDir(secondHome.path()).filePath(QStringLiteral("second.db")), backend, member,
                      UserRole::receptionist);
  AppointmentChangeListeners secondListeners;
  OfflineAppointmentRepository secondVisits(*second.db, *second.engine, second.session, *second.permissions,
                                            secondListeners);
  second.sync();
  // Counted per patient in the second device's own database. The total of 2 on the backend would
  // also fit two bookings for one patient and none for the other; these two checks rule that out.
  EXPECT_EQ(second.count(QStringLiteral("SELECT COUNT(*) FROM appointments WHERE patient_id = 'eov-a' AND id <> "
                                        "'eov-va' AND deleted = 0")),
            1);
  EXPECT_EQ(second.count(QStringLiteral("SELECT COUNT(*) FROM appointments WHERE patient_id = 'eov-b' AND id <> "
                                        "'eov-vb' AND deleted = 0")),
            1);
  second.stop();
}

// The two offers that act on the store at once: the board's Undo takes the
// check-out back, and a payment taken from the sheet is on the ledger.
TEST(WholeAppEndOfVisit, TheBoardsSheetUndoesTheCheckOutAndTakesAPaymentOntoTheLedger) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
  ASSERT_TRUE(app.waitForSession());
  ASSERT_TRUE(app.waitForSplashDone());
  ServiceRegistry& r = app.registry();
  const QString clinic = app.demoClinicId();
  const QString chair = ClinicConfig::instance().operatories.value(0);
  ASSERT_FALSE(chair.isEmpty());
  const DateTime now = DateTime::now();
  const DateTime start = std::max(ClinicClock::dayStart(ClinicClock::today(now)), now.subtract(20min));
  BackendStandIn& backend = app.backend();
  backend.putRow(QStringLiteral("patients"), backendPatientRow(QStringLiteral("eov-c"), clinic, QStringLiteral("Sara"),
                                                               QStringLiteral("Karimi"), std::nullopt));
  backend.putRow(QStringLiteral("patients"), backendPatientRow(QStringLiteral("eov-d"), clinic, QStringLiteral("Reza"),
                                                               QStringLiteral("Amini"), std::nullopt));
  // Both visits of this test begin in the chair, so a single tap on either card is a check-out.
  backend.putRow(QStringLiteral("appointments"),
                 backendVisitRow(QStringLiteral("eov-vc"), clinic, QStringLiteral("eov-c"), start,
                                 QStringLiteral("in_chair"), chair));
  backend.putRow(QStringLiteral("appointments"),
                 backendVisitRow(QStringLiteral("eov-vd"), clinic, QStringLiteral("eov-d"), start.add(1min),
                                 QStringLiteral("in_chair"), chair));
  runTask(r.get<SyncEngine>().syncNow(), 30s);
  LedgerRepository& ledger = r.get<LedgerRepository>();
  // The charge is entered through the app's ledger and not on the backend, so the balance is there
  // without a further sync. This patient therefore owes 120.50, while the other has no charge.
  LedgerEntry charge;
  charge.id = QStringLiteral("eov-charge");
  charge.patientId = QStringLiteral("eov-d");
  charge.type = QStringLiteral("Charge");
  charge.amount = 120.50_money;
  charge.date = now.truncatedToSeconds();
  charge.description = QStringLiteral("Filling");
  runTask(ledger.addLedgerEntry(charge));
  AppointmentRepository& visits = r.get<AppointmentRepository>();
  // Reads the visit's status afresh and normalizes it before it is compared. A visit that is not
  // found gives an empty string, which equals none of the statuses expected here.
  auto statusOf = [&](const char* patient, const char* id) {
    for (const Appointment& a : runTask(visits.getAppointmentsForPatient(QLatin1String(patient))))
      if (a.id == QLatin1String(id)) return VisitStatus::normalize(a.visitStatus);
    return QString();
  };

  ASSERT_TRUE(app.go(QStringLiteral("/board")));
  QPointer<FlowBoardPage> board = app.pageAs<FlowBoardPage>();
  ASSERT_TRUE(board);

  // Checked out, then taken back from the sheet: the visit is in the chair
  // again, on the store and on the board.
  ASSERT_TRUE(tapBoardCard(board, QStringLiteral("eov-vc")));
  FollowUpChoiceSheet* sheet = shownOffers(app);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(offersTitle(sheet), QStringLiteral("Before \u2068Sara Karimi\u2069 leaves"));
  // The check-out is already stored while the sheet is open, so the Undo has a saved change to
  // take back.
  EXPECT_EQ(statusOf("eov-c", "eov-vc"), u"completed");
  EXPECT_EQ(offerText(sheet, "endOfVisit:undo"), u"Undo");
  ASSERT_TRUE(tapOfferRow(sheet, "endOfVisit:undo"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return statusOf("eov-c", "eov-vc") == u"in_chair"; }))
      << statusOf("eov-c", "eov-vc").toStdString();
  // The store and the board are waited for separately. The card may be missing for a moment, so
  // its presence is tested before its status is read.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto card = board->cardItem(QStringLiteral("eov-vc"));
    return card && card->status == u"in_chair";
  }));
  // The sheet must have closed by itself after the Undo; left open, it could be taken for the next
  // patient's sheet below.
  EXPECT_EQ(app.appWindow()->findChild<FollowUpChoiceSheet*>(), nullptr);

  // The other patient owes for the visit: the sheet offers the payment with
  // the amount, and what is taken there is on the patient's ledger.
  ASSERT_TRUE(tapBoardCard(board, QStringLiteral("eov-vd")));
  sheet = shownOffers(app);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(offersTitle(sheet), QStringLiteral("Before \u2068Reza Amini\u2069 leaves"));
  // The expected amount is formatted with MoneyContext rather than written out, so the check does
  // not depend on how the currency is spelled.
  EXPECT_EQ(offerText(sheet, "endOfVisit:pay"),
            QStringLiteral("Take a payment (") + MoneyContext(false).money(120.5) + QStringLiteral(" owed)"));
  ASSERT_TRUE(tapOfferRow(sheet, "endOfVisit:pay"));
  QDialog* payment = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    payment = app.appWindow()->findChild<QDialog*>(QStringLiteral("paymentDialog"));
    return payment && payment->isVisible();
  }));
  auto* amount = payment->findChild<QLineEdit*>(QStringLiteral("paymentAmount"));
  ASSERT_NE(amount, nullptr);
  // The field starts with the whole debt, written without the closing zero: 120.50 appears as
  // "120.5".
  EXPECT_EQ(amount->text(), QStringLiteral("120.5"));
  // Emptied first, because typed digits would otherwise join the amount already in the field.
  amount->clear();
  app.type(amount, QStringLiteral("100"));
  QTest::keyClick(amount, Qt::Key_Return);
  // The payment is stored some time after the key press, so the balance is polled: 120.50 owed
  // less 100 paid leaves 20.50. Paying a different sum than the one offered shows that the typed
  // amount is what counts.
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return runTask(ledger.getPatientBalance(QStringLiteral("eov-d"))) == 20.50_money; }));
  EXPECT_EQ(statusOf("eov-d", "eov-vd"), u"completed") << "the payment leaves the check-out as it is";
  EXPECT_EQ(statusOf("eov-c", "eov-vc"), u"in_chair");

  ASSERT_TRUE(app.go(QStringLiteral("/patients/eov-d/ledger")));
  auto* page = app.pageAs<LedgerPage>();
  ASSERT_TRUE(page);
  // The ledger's rows may arrive after the page does, so the model is searched until a payment of
  // 100 turns up; the charge is in the same ledger and is told apart by its type.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const LedgerRowItem& row : page->model()->records())
      if (row.entry.type == u"Payment" && row.entry.amount == 100_money) return true;
    return false;
  }));
}

// The care sheet offered at check-out: the dentist's care rows of the visit's
// wrap-up as they are, in the patient's language; for a visit without care
// rows whose work was done today, the care catalog's lines for that work.
TEST(WholeAppEndOfVisit, TheCareSheetPrintsTheVisitsCareRowsElseTheCatalogsLinesForTodaysWork) {
  AppHarness app;
  // Set before the app starts, so that the recording opener is registered in place of the one that
  // would hand files to the desktop.
  app.overrides = [](ServiceRegistry& registry) {
    registry.registerLazySingleton<FileOpener>([] { return std::make_unique<CareSheetOpener>(); });
  };
  ASSERT_TRUE(app.start());
  // The cast proves that the replacement is in use. The registry owns the opener, so this pointer
  // is good for as long as the app's registry lives.
  auto* opener = dynamic_cast<CareSheetOpener*>(&app.registry().get<FileOpener>());
  ASSERT_TRUE(opener);
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ASSERT_TRUE(app.waitForSplashDone());
  ServiceRegistry& r = app.registry();
  const QString clinic = app.demoClinicId();
  const QString chair = ClinicConfig::instance().operatories.value(0);
  ASSERT_FALSE(chair.isEmpty());
  const DateTime now = DateTime::now();
  const DateTime start = std::max(ClinicClock::dayStart(ClinicClock::today(now)), now.subtract(20min));
  BackendStandIn& backend = app.backend();
  backend.putRow(QStringLiteral("patients"), backendPatientRow(QStringLiteral("eov-g"), clinic, QStringLiteral("Laleh"),
                                                               QStringLiteral("Moradi"), std::nullopt));
  backend.putRow(QStringLiteral("patients"), backendPatientRow(QStringLiteral("eov-h"), clinic, QStringLiteral("Kaveh"),
                                                               QStringLiteral("Nouri"), std::nullopt));
  backend.putRow(QStringLiteral("appointments"),
                 backendVisitRow(QStringLiteral("eov-vg"), clinic, QStringLiteral("eov-g"), start,
                                 QStringLiteral("in_chair"), chair));
  backend.putRow(QStringLiteral("appointments"),
                 backendVisitRow(QStringLiteral("eov-vh"), clinic, QStringLiteral("eov-h"), start.add(1min),
                                 QStringLiteral("in_chair"), chair));
  // The extraction was completed in the chart during the visit.
  putPlanRows(app, QStringLiteral("eov-h"), QStringLiteral("eov-plan-h"), QStringLiteral("Active"),
              {{QStringLiteral("eov-line-x"), QStringLiteral("D7140"), 90.0, QStringLiteral("Completed"),
                QStringLiteral("Accepted"), 1}});
  // Works on a copy of each row and puts the changed one back. The completion time is set to now
  // because the sheet for a visit without care rows is built from work done today.
  for (Json line : backend.rows(QStringLiteral("treatment_plan_items")))
    if (jsonString(line, "id") == u"eov-line-x") {
      line["completed_at"] = planRowTime(now);
      backend.putRow(QStringLiteral("treatment_plan_items"), line);
    }
  // Run after the plan line has its completion time, so the app receives the finished row and not
  // the one without a time.
  runTask(r.get<SyncEngine>().syncNow(), 30s);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return !runTask(r.get<AppointmentRepository>().getAppointmentsForPatient(QStringLiteral("eov-h"))).isEmpty();
  }));

  // The dentist wrote the first patient's care in the wrap-up, which is
  // not signed yet; she reads Persian.
  VisitWrapupRepository& wrapups = r.get<VisitWrapupRepository>();
  VisitRecord record;
  // The record's id is derived from the visit's id, so whoever knows the visit can find its
  // record; the last check of this test looks up the other visit in the same way.
  record.id = visitRecordIdFor(QStringLiteral("eov-vg"));
  record.patientId = QStringLiteral("eov-g");
  record.occurredAt = start;
  record.appointmentId = QStringLiteral("eov-vg");
  runTask(wrapups.createDraftIfAbsent(record));
  // Fills in what the rows share from the record above: the same patient, the same record and the
  // care section. The draft is created first because the entries refer to it by its id.
  auto careRow = [&](const char* id, const char* kind, const char* text, int ord) {
    ClinicalEntry e;
    e.id = QString::fromLatin1(id);
    e.patientId = record.patientId;
    e.recordId = record.id;
    e.section = EntrySection::care;
    e.kind = QString::fromLatin1(kind);
    e.text = QString::fromLatin1(text);
    e.ord = ord;
    return e;
  };
  runTask(wrapups.saveEntries({careRow("eov-care-1", "instruction", "Rinse with warm salt water after meals.", 0),
                               careRow("eov-care-2", "warning_sign", "Swelling that grows after two days.", 1)}));
  PatientContactPrefsRepository& prefs = r.get<PatientContactPrefsRepository>();
  // The app itself stays in English for both patients, so a Persian sheet for the first can come
  // from her own preference and not from the app's language.
  for (const auto& [patient, language] : {std::pair{"eov-g", "fa"}, std::pair{"eov-h", "en"}}) {
    const PatientContactPrefs before = runTask(prefs.getFor(QLatin1String(patient)));
    // The save takes the new and the old preferences together, so the copy is changed in its
    // language and the values that were read are passed along untouched.
    PatientContactPrefs after = before;
    after.language = QString::fromLatin1(language);
    runTask(prefs.save(after, before));
  }

  ASSERT_TRUE(app.go(QStringLiteral("/board")));
  QPointer<FlowBoardPage> board = app.pageAs<FlowBoardPage>();
  ASSERT_TRUE(board);
  // Checks the visit out by tapping its card, prints from the sheet and returns the text of the
  // saved PDF. If a step fails, it returns a short reason in angle brackets instead; that contains
  // none of the expected lines, so the checks fail and their messages show where it stopped.
  const auto printFrom = [&](const QString& visit) -> QString {
    if (!tapBoardCard(board, visit)) return QStringLiteral("<no card>");
    FollowUpChoiceSheet* sheet = shownOffers(app);
    if (!sheet) return QStringLiteral("<no sheet>");
    if (offerText(sheet, "endOfVisit:careSheet") != u"Print the care sheet") return QStringLiteral("<no care sheet>");
    // Taken before the tap, so the new file can be told from older ones. On the second print the
    // first patient's sheet is already there, and the wait is for the count to go from 1 to 2.
    const QStringList before = savedCareSheets(app.home());
    tapOfferRow(sheet, "endOfVisit:careSheet");
    if (!AppHarness::waitUntil([&] { return savedCareSheets(app.home()).size() == before.size() + 1; }))
      return QStringLiteral("<not saved>");
    QStringList added = savedCareSheets(app.home());
    // What is left after taking out the earlier files is the one just saved; the wait above made
    // sure that there is one.
    for (const QString& file : before) added.removeOne(file);
    // Saved and opened through the app's file handover.
    if (!opener->opened.contains(added.first())) return QStringLiteral("<not handed over>");
    return pdfTextOfFile(added.first());
  };

  const QString rows = printFrom(QStringLiteral("eov-vg"));
  // A right-to-left sheet: pdftotext puts the lines' full stops first.
  EXPECT_TRUE(rows.contains(u"Rinse with warm salt water after meals")) << rows.toStdString();
  EXPECT_TRUE(rows.contains(u"Swelling that grows after two days")) << rows.toStdString();
  EXPECT_TRUE(rows.contains(QStringLiteral("بیمار"))) << "the patient's language: " << rows.toStdString();
  // This is the heading of the English sheet, as the second print shows, so its absence here
  // confirms that the sheet did not fall back to the app's language.
  EXPECT_FALSE(rows.contains(u"Patient sheet")) << rows.toStdString();

  // This visit has no care rows, so the lines must come from the catalog, chosen by the extraction
  // completed today, and in English as this patient prefers.
  const QString templated = printFrom(QStringLiteral("eov-vh"));
  EXPECT_TRUE(templated.contains(u"Patient sheet")) << templated.toStdString();
  EXPECT_TRUE(templated.contains(u"Bite on the gauze for 30 minutes.")) << templated.toStdString();
  EXPECT_TRUE(templated.contains(u"Do not rinse, spit or use a straw today.")) << templated.toStdString();
  // A line the dentist wrote for the first patient must not turn up on the second patient's sheet.
  EXPECT_FALSE(templated.contains(u"Rinse with warm salt water")) << templated.toStdString();
  // The visit read without a wrap-up record still has none.
  EXPECT_FALSE(runTask(wrapups.getRecord(visitRecordIdFor(QStringLiteral("eov-vh")))).has_value());
}

}  // namespace
}  // namespace qiv::test
