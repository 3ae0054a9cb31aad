// The front desk's lists through the app's own wiring: the waitlist from the
// palette (a staff request added in the editor, online requests sent to the
// public booking page, a freed slot filled from the ranked list, undo that
// leaves another device's booking alone), the confirmations page and the
// worklist (an answer recorded and its undo refused after another device
// answered, a declined visit confirmed after the question, a request that
// another device cancelled not booked again).

#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/json.h"
#include "core/utils/sync_date.h"
#include "data/appointments/appointment_repository.h"
#include "data/appointments/offline_appointment_request_repository.h"
#include "data/sync/sync_engine.h"
#include "presentation/features/calendar/appointment_form_bloc.h"
#include "presentation/features/calendar/appointment_form_page.h"
#include "presentation/features/calendar/booking_patient_picker.h"
#include "presentation/features/confirmations/confirmations_page.h"
#include "presentation/features/navigation/command_palette.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/triage/triage_page.h"
#include "presentation/features/waitlist/request_editor.h"
#include "presentation/features/waitlist/waitlist_page.h"
#include "presentation/features/waitlist/waitlist_tile.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "support/waitlist_rows.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScopeGuard>
#include <QTest>
#include <QUrl>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

const QString kFsi(QChar(0x2068));
const QString kLri(QChar(0x2066));
const QString kPdi(QChar(0x2069));

std::optional<NoticeAction> listsNoticeAction(QWidget* w) {
  if (SnackBarHost* host = SnackBarHost::of(w->window()); host && host->current())
    return host->current()->request().action;
  return std::nullopt;
}

void listsClearNotices(QWidget* w) {
  SnackBarHost* host = SnackBarHost::of(w->window());
  AppHarness::waitUntil([host] {
    if (host && host->current()) host->current()->close(false);
    QApplication::processEvents();
    return !host || (!host->current() && host->queued() == 0);
  });
}

// Waits for a notice with this text, closing the ones before it.
bool listsWaitNotice(QWidget* w, const QString& text) {
  SnackBarHost* host = SnackBarHost::of(w->window());
  return AppHarness::waitUntil([&] {
    if (!host || !host->current()) return false;
    if (host->current()->request().message == text) return true;
    if (host->queued() > 0) host->current()->close(false);
    return false;
  });
}

template <typename W>
W* listsTopLevel(const QString& name = {}) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* found = qobject_cast<W*>(w); found && found->isVisible() && (name.isEmpty() || w->objectName() == name))
      return found;
  return nullptr;
}

// Opens the menu that `button` shows and triggers the action of that name.
bool listsChoose(QWidget* button, const QString& action) {
  QTest::mouseClick(button, Qt::LeftButton);
  QMenu* menu = nullptr;
  if (!AppHarness::waitUntil([&] { return (menu = listsTopLevel<QMenu>()) != nullptr; })) return false;
  QAction* a = menu->findChild<QAction*>(action);
  if (!a) return false;
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
  return AppHarness::waitUntil([] { return listsTopLevel<QMenu>() == nullptr; });
}

bool listsAnswerDialog(const QString& name, const char* button) {
  QDialog* dialog = nullptr;
  if (!AppHarness::waitUntil([&] { return (dialog = listsTopLevel<QDialog>(name)) != nullptr; })) return false;
  QTest::mouseClick(dialog->findChild<QAbstractButton*>(QString::fromLatin1(button)), Qt::LeftButton);
  return AppHarness::waitUntil([&] { return listsTopLevel<QDialog>(name) == nullptr; });
}

bool listsSaveForm(QPointer<AppointmentFormPage> form) {
  if (!AppHarness::waitUntil([&] { return form && !form->bloc()->state().isLoadingPatients; })) return false;
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);
  return AppHarness::waitUntil([&] {
    for (const char* name : {"booking-past", "booking-issues", "booking-double"})
      if (auto* d = listsTopLevel<QDialog>(QString::fromLatin1(name)))
        QTest::mouseClick(d->findChild<QAbstractButton*>(QStringLiteral("confirm")), Qt::LeftButton);
    return !form || !form->isVisible();
  });
}

Json listsPatient(const QString& id, const QString& clinic, const QString& first, const QString& last) {
  const QString stamp = SyncDate::toIso(DateTime::now());
  return Json{{"id", id},           {"clinic_id", clinic},           {"first_name", first}, {"last_name", last},
              {"status", "active"}, {"phone_number", "09121112233"}, {"created_at", stamp}, {"updated_at", stamp},
              {"deleted", false}};
}

Json listsVisit(const QString& id, const QString& clinic, const QString& patient, const DateTime& start,
                const QString& confirmation) {
  const QString stamp = SyncDate::toIso(DateTime::now());
  return Json{{"id", id},
              {"clinic_id", clinic},
              {"patient_id", patient},
              {"operatory_id", "Op 3"},
              {"start_time", SyncDate::toIso(start)},
              {"end_time", SyncDate::toIso(start.add(30min))},
              {"status", "Scheduled"},
              {"visit_status", "scheduled"},
              {"confirmation_status", confirmation},
              {"created_at", stamp},
              {"updated_at", stamp},
              {"deleted", false}};
}

// Another device's later write of a row the server holds.
void listsChangeOnServer(AppHarness& app, const QString& table, const QString& id, Json change) {
  Json row = *app.backend().row(table, id);
  for (auto it = change.begin(); it != change.end(); ++it) row[it.key()] = it.value();
  row["updated_at"] = SyncDate::toIso(DateTime::now().add(2s));
  app.backend().putRow(table, row);
}

void listsShoot(AppHarness& app, const QString& name) {
  app.shootEveryLook(QStringLiteral("front_desk_lists"), name, 1440, 900);
}

// Syncs until the condition holds: a sync asked for while a cycle runs joins that cycle, which may have
// pulled before the server's change.
// Each pass is a whole sync cycle, which a loaded machine may take seconds
// over; the bound only ends a wait that would never come true.
bool listsSyncUntil(AppHarness& app, const std::function<bool()>& condition) {
  SyncEngine& sync = app.registry().get<SyncEngine>();
  return AppHarness::waitUntil(
      [&] {
        if (condition()) return true;
        runTask(sync.syncNow(), 30s);
        return condition();
      },
      90000);
}

// A notice with an Undo stays until it is dismissed, as with a screen reader
// on: its few seconds on a real clock would otherwise run out on a busy
// machine before the test reads it or presses its action.
auto listsHoldUndoNotices() {
  AccessibleNavigation::overrideForTesting(true);
  return qScopeGuard([] { AccessibleNavigation::overrideForTesting(std::nullopt); });
}

bool listsSignIn(AppHarness& app) {
  if (!app.start() || !app.signIn(QStringLiteral("owner")) || !app.waitForSession() || !app.waitForSplashDone())
    return false;
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  return true;
}

TEST(FrontDeskListsAppTest, WaitlistAddsFillsASlotAndNeverUndoesOverAnotherDevice) {
  AppHarness app;
  const auto holdNotices = listsHoldUndoNotices();
  ASSERT_TRUE(listsSignIn(app));
  const QString clinic = app.demoClinicId();
  app.backend().putRow(QStringLiteral("patients"), listsPatient("desk-p1", clinic, "Nilufar", "Deskmate"));
  // Sent to the public booking page: the sender's own controls, markup and digits.
  BackendStandIn::PublicRequest online;
  online.contactName = QStringLiteral("\u202E<b>Sara</b> Online");
  online.contactInfo = QStringLiteral("+۹۸\u00A0۹۱۲\u00A0۳۴۵\u00A0۶۷۸۹");
  online.reason = QStringLiteral("Pain <img src=x>");
  online.preferredWindow = QStringLiteral("morning");
  const QString onlineId = app.backend().addPublicRequest(clinic, online);
  BackendStandIn::PublicRequest unreachable;
  unreachable.contactName = QStringLiteral("Nobody");
  unreachable.contactInfo = QStringLiteral("call me 12");
  const QString unreachableId = app.backend().addPublicRequest(clinic, unreachable);
  AppointmentRequestRepository& requests = app.registry().get<AppointmentRequestRepository>();
  ASSERT_TRUE(listsSyncUntil(app, [&] {
    return runTask(requests.getRequest(onlineId)).has_value() &&
           runTask(requests.getRequest(unreachableId)).has_value();
  }));

  ASSERT_TRUE(app.openFromPalette({QStringLiteral("Waitlist")}, QStringLiteral("/waitlist")));
  QPointer<WaitlistPage> page = app.pageAs<WaitlistPage>();
  ASSERT_TRUE(page);
  EXPECT_EQ(app.frame()->title(), QStringLiteral("Waitlist"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->shownIds().contains(onlineId); }));
  const WaitlistTile* card = page->tileFor(onlineId);
  EXPECT_EQ(card->title, kFsi + QStringLiteral("<b>Sara</b> Online") + kPdi);
  EXPECT_TRUE(card->subtitle.startsWith(kLri + QStringLiteral("+98 912 345 6789") + kPdi + QStringLiteral(" · ") +
                                        kFsi + QStringLiteral("Pain <img src=x>") + kPdi +
                                        QStringLiteral(" · Morning")))
      << card->subtitle.toStdString();
  EXPECT_EQ(card->chips(), QStringList{"Online"});
  EXPECT_TRUE(card->noContact.isEmpty());
  EXPECT_EQ(page->tileFor(unreachableId)->noContact, u"No contact details");

  // A staff request through the editor: the patient by search, urgent.
  QTest::mouseClick(page->newRequestButton()->findChild<OrvaneButton*>(QStringLiteral("new-request")), Qt::LeftButton);
  RequestEditor* editor = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (editor = page->window()->findChild<RequestEditor*>()) != nullptr; }));
  app.type(editor->searchField()->lineEdit(), QStringLiteral("Deskm"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return editor->resultPatients().size() == 1; }));
  RecordListView* results = editor->results();
  const QModelIndex first = results->model()->index(0, 0);
  QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, results->visualRect(first).center());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return editor->chosenPatient().has_value(); }));
  EXPECT_EQ(editor->chosenPatient()->id, QStringLiteral("desk-p1"));
  EXPECT_TRUE(editor->searchField()->lineEdit()->text().isEmpty());
  app.type(editor->reasonField()->lineEdit(), QStringLiteral("Broken filling"));
  editor->urgentBox()->setFocus();
  QTest::keyClick(editor->urgentBox(), Qt::Key_Space);
  ASSERT_TRUE(editor->urgentBox()->isChecked());
  QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
  QString staffId;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const AppointmentRequest& r : page->requests().value_or(QList<AppointmentRequest>()))
      if (r.patientId == u"desk-p1") staffId = r.id;
    return !staffId.isEmpty() && page->shownIds().value(0) == staffId;
  }));
  const auto stored = runTask(requests.getRequest(staffId));
  EXPECT_EQ(stored->source, QStringLiteral("staff"));
  EXPECT_EQ(stored->priority, QStringLiteral("urgent"));
  EXPECT_EQ(page->tileFor(staffId)->title, QStringLiteral("Nilufar Deskmate"));
  listsShoot(app, QStringLiteral("waitlist"));

  // A freed slot tomorrow at 10:00: reachable first, the unreachable request last and without a reason.
  const DateTime today = ClinicClock::today();
  const DateTime tomorrow = today.add(24h);
  const DateTime slot = ClinicClock::instant(DateTime::local(tomorrow.year(), tomorrow.month(), tomorrow.day(), 10, 0));
  ASSERT_TRUE(
      app.go(QStringLiteral("/waitlist?slot=") + QString::fromLatin1(QUrl::toPercentEncoding(SyncDate::toIso(slot)))));
  page = app.pageAs<WaitlistPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->slot().has_value() && page->shownIds().size() == 3; }));
  EXPECT_TRUE(page->fillBanner()->isVisible());
  EXPECT_TRUE(page->fillBannerText().startsWith(QStringLiteral("Filling the ")))
      << page->fillBannerText().toStdString();
  EXPECT_EQ(page->shownIds(), (QStringList{staffId, onlineId, unreachableId}));
  EXPECT_TRUE(page->tileFor(staffId)->subtitle.endsWith(QStringLiteral("urgent")));
  EXPECT_TRUE(page->tileFor(onlineId)->subtitle.endsWith(QStringLiteral("asked for this day")) ||
              page->tileFor(onlineId)->subtitle.endsWith(QStringLiteral("suits their time of day")));
  EXPECT_FALSE(page->waitingOnlyToggle()->isVisible());
  listsShoot(app, QStringLiteral("waitlist_fill"));

  // The best match books the slot through the form, which starts at the slot with the patient.
  ASSERT_TRUE(tapWaitlistCard(page, staffId));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<AppointmentFormPage>() != nullptr; }));
  QPointer<AppointmentFormPage> form = app.pageAs<AppointmentFormPage>();
  EXPECT_EQ(form->patientField()->value(), QStringLiteral("desk-p1"));
  ASSERT_TRUE(listsSaveForm(form));
  ASSERT_TRUE(listsWaitNotice(app.root(), QStringLiteral("Slot filled")));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    page = app.pageAs<WaitlistPage>();
    return app.location() == u"/waitlist" && page && !page->slot();
  }));
  const auto booked = runTask(requests.getRequest(staffId));
  EXPECT_EQ(booked->status, QStringLiteral("scheduled"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->shownIds().contains(staffId); }));

  // Marked cancelled here; another device books it meanwhile; the undo leaves that booking.
  listsClearNotices(page);
  ASSERT_TRUE(chooseWaitlistAction(page, onlineId, QStringLiteral("cancel")));
  ASSERT_TRUE(listsWaitNotice(page, QStringLiteral("Request cancelled")));
  const std::optional<NoticeAction> undo = listsNoticeAction(page);
  ASSERT_TRUE(undo);
  ASSERT_TRUE(listsSyncUntil(app, [&] {
    return (*app.backend().row(QStringLiteral("appointment_requests"), onlineId))["status"] == "cancelled";
  }));
  listsChangeOnServer(app, QStringLiteral("appointment_requests"), onlineId,
                      Json{{"status", "scheduled"}, {"appointment_id", "elsewhere"}});
  ASSERT_TRUE(listsSyncUntil(app, [&] { return runTask(requests.getRequest(onlineId))->status == u"scheduled"; }));
  undo->onPressed();
  ASSERT_TRUE(listsWaitNotice(page, QStringLiteral("Not undone: this request has changed since")));
  EXPECT_EQ(runTask(requests.getRequest(onlineId))->status, QStringLiteral("scheduled"));

  // Deleted, and back with its undo.
  listsClearNotices(page);
  ASSERT_TRUE(chooseWaitlistAction(page, unreachableId, QStringLiteral("delete")));
  ASSERT_TRUE(listsAnswerDialog(QStringLiteral("delete-request"), "confirm"));
  ASSERT_TRUE(listsWaitNotice(page, QStringLiteral("Request deleted")));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->shownIds().contains(unreachableId); }));
  listsNoticeAction(page)->onPressed();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->shownIds().contains(unreachableId); }));

  // Every status: the booked and the cancelled requests carry their chips.
  QTest::mouseClick(page->waitingOnlyToggle(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->shownIds().contains(staffId); }));
  EXPECT_EQ(page->tileFor(staffId)->chips(), QStringList{"Scheduled"});
}

TEST(FrontDeskListsAppTest, AnswersAndTheWorklistReadBeforeTheyWrite) {
  AppHarness app;
  const auto holdNotices = listsHoldUndoNotices();
  ASSERT_TRUE(listsSignIn(app));
  const QString clinic = app.demoClinicId();
  app.backend().putRow(QStringLiteral("patients"), listsPatient("desk-p2", clinic, "Omid", "Answerer"));
  app.backend().putRow(QStringLiteral("patients"), listsPatient("desk-p3", clinic, "Leyla", "Decliner"));
  const DateTime tomorrow = ClinicClock::today().add(24h);
  const auto at = [&](int hour) {
    return ClinicClock::instant(DateTime::local(tomorrow.year(), tomorrow.month(), tomorrow.day(), hour, 0));
  };
  app.backend().putRow(QStringLiteral("appointments"), listsVisit("desk-v1", clinic, "desk-p2", at(11), "unconfirmed"));
  app.backend().putRow(QStringLiteral("appointments"), listsVisit("desk-v2", clinic, "desk-p3", at(12), "declined"));
  BackendStandIn::PublicRequest online;
  online.contactName = QStringLiteral("Taken Elsewhere");
  online.contactInfo = QStringLiteral("taken@example.com");
  const QString requestId = app.backend().addPublicRequest(clinic, online);
  // The confirmations and the worklist read when they open and again when the store changes; their
  // actions read the record again first, for a tap that races another desk's change.
  AppointmentRepository& visits = app.registry().get<AppointmentRepository>();
  AppointmentRequestRepository& requests = app.registry().get<AppointmentRequestRepository>();
  ASSERT_TRUE(listsSyncUntil(app, [&] {
    int pulled = 0;
    for (const Appointment& a : runTask(visits.getAppointmentsForDate(tomorrow)))
      pulled += a.id == u"desk-v1" || a.id == u"desk-v2";
    return pulled == 2 && runTask(requests.getRequest(requestId)).has_value();
  }));

  ASSERT_TRUE(app.openFromPalette({QStringLiteral("Confirmations")}, QStringLiteral("/confirmations")));
  QPointer<ConfirmationsPage> page = app.pageAs<ConfirmationsPage>();
  ASSERT_TRUE(page);
  const auto listed = [&](const QString& id) {
    for (const UnconfirmedAppointment& v : page->items())
      if (v.appointmentId == id) return true;
    return false;
  };
  ASSERT_TRUE(AppHarness::waitUntil([&] { return listed("desk-v1") && listed("desk-v2"); }));
  listsShoot(app, QStringLiteral("confirmations"));

  // "Left message", then another device's "Confirmed": the undo does not write over it.
  listsClearNotices(page);
  ASSERT_TRUE(listsChoose(page->menuButtonFor("desk-v1"), QStringLiteral("answer:left_message")));
  ASSERT_TRUE(listsWaitNotice(page, "Recorded for " + kFsi + "Omid Answerer" + kPdi + ": Left message"));
  const std::optional<NoticeAction> undo = listsNoticeAction(page);
  ASSERT_TRUE(undo);
  ASSERT_TRUE(listsSyncUntil(app, [&] {
    return (*app.backend().row(QStringLiteral("appointments"), "desk-v1"))["confirmation_status"] == "left_message";
  }));
  listsChangeOnServer(app, QStringLiteral("appointments"), "desk-v1", Json{{"confirmation_status", "confirmed"}});
  const auto confirmationOf = [&](const QString& id) {
    for (const Appointment& a : runTask(visits.getAppointmentsForDate(tomorrow)))
      if (a.id == id) return a.confirmationStatus;
    return QString();
  };
  ASSERT_TRUE(listsSyncUntil(app, [&] { return confirmationOf("desk-v1") == u"confirmed"; }));
  undo->onPressed();
  ASSERT_TRUE(listsWaitNotice(page, QStringLiteral("Not undone: this visit has changed since")));
  EXPECT_EQ(confirmationOf("desk-v1"), QStringLiteral("confirmed"));

  // A declined visit is confirmed only after the question; Cancel writes nothing.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !listed("desk-v1") && page->menuButtonFor("desk-v2"); }));
  ASSERT_TRUE(listsChoose(page->menuButtonFor("desk-v2"), QStringLiteral("answer:confirmed")));
  ASSERT_TRUE(listsAnswerDialog(QStringLiteral("confirm-declined"), "cancel"));
  EXPECT_EQ(confirmationOf("desk-v2"), QStringLiteral("declined"));
  ASSERT_TRUE(listsChoose(page->menuButtonFor("desk-v2"), QStringLiteral("answer:confirmed")));
  ASSERT_TRUE(listsAnswerDialog(QStringLiteral("confirm-declined"), "confirm"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return confirmationOf("desk-v2") == u"confirmed" && !listed("desk-v2"); }));

  // The worklist from the palette lists the online request; cancelled meanwhile on another device, it is
  // not booked again.
  ASSERT_TRUE(app.openFromPalette({QStringLiteral("Worklist")}, QStringLiteral("/triage")));
  QPointer<TriagePage> triage = app.pageAs<TriagePage>();
  ASSERT_TRUE(triage);
  EXPECT_EQ(app.frame()->title(), QStringLiteral("Worklist"));
  const QString row = QStringLiteral("gapFill:") + requestId;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return triage->shownRows().contains(row); }));
  listsShoot(app, QStringLiteral("triage"));
  ASSERT_TRUE(triage->lists());
  std::optional<WaitlistEntry> tapped;
  for (const WaitlistEntry& e : triage->lists()->waitlist)
    if (e.requestId == requestId) tapped = e;
  ASSERT_TRUE(tapped);
  listsChangeOnServer(app, QStringLiteral("appointment_requests"), requestId, Json{{"status", "cancelled"}});
  ASSERT_TRUE(listsSyncUntil(app, [&] { return runTask(requests.getRequest(requestId))->status == u"cancelled"; }));
  // Once pulled, the row leaves the open worklist by itself.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !triage->shownRows().contains(row); }));
  // A tap on its Schedule that raced the pull books nothing.
  listsClearNotices(triage);
  runTask(triage->scheduleRequest(*tapped));
  ASSERT_TRUE(listsWaitNotice(triage, QStringLiteral("This request is no longer waiting: it was booked or cancelled on "
                                                     "another device.")));
  EXPECT_EQ(app.pageAs<TriagePage>(), triage.data());
  EXPECT_FALSE(triage->shownRows().contains(row));
}

}  // namespace
}  // namespace qiv::test
