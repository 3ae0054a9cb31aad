// Every screen and document that shows a phone number, in Persian: the number
// keeps its groups in order ("+98 912 100 0000", not "0000 100 912 98+"). On
// screen it stands grouped inside a left-to-right isolate; a PDF read back
// gives its words left to right.

#include "core/di/service_registry.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/digits.h"
#include "data/appointments/appointment_repository.h"
#include "data/sync/sync_engine.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/confirmations/confirmations_page.h"
#include "presentation/features/family/family_dialogs.h"
#include "presentation/features/family/family_page.h"
#include "presentation/features/navigation/command_palette.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/patient_profile/patient_profile_page.h"
#include "presentation/features/patients/patient_list_page.h"
#include "presentation/features/recalls/outreach_list.h"
#include "presentation/features/recalls/recalls_page.h"
#include "presentation/features/team/admin_shell_page.h"
#include "presentation/features/team/admin_team_cubit.h"
#include "presentation/features/team/admin_team_view.h"
#include "presentation/features/waitlist/request_editor.h"
#include "presentation/features/waitlist/waitlist_page.h"
#include "support/app/app_harness.h"
#include "support/app/patient_rows.h"
#include "support/backend/run_task.h"
#include "uikit/components/async_icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/pdf/pdf_readback.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <functional>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// Seeds a backend with two Persian-named patients on one mobile number, syncs it into the running
// app, then walks a table of screens and checks how the number reads on each. A table entry opens
// its screen and returns the texts holding the number, or nothing if the screen or number never
// appeared. Screen texts come from polling the visible widgets, while the PDF is exported, read
// back and rebuilt line by line. The entries share one app and run in table order, so a step that
// opens a dialog or the palette closes it before the next begins.
const QString kPatientPhone = QStringLiteral("+98 912 100 0000");
// Matched only against lines read back from the PDF, where its group 8888 is used to find the
// line.
const QString kClinicPhone = QStringLiteral("+98 21 8888 1234");  // the demo clinic's

// The texts a person reads in these windows (labels, buttons, the rows of
// lists and their painted lines) that hold a phone's digits.
QStringList shownPhoneTexts(const QList<QWidget*>& windows) {
  QStringList out;
  const auto take = [&out](const QString& text) {
    // A row's id held under a user role is no number shown, even when its
    // random digits happen to hold 912.
    if (!QUuid::fromString(QStringView(text)).isNull()) return;
    // Digits are folded to Latin before the search, so a number painted in Persian digits is found
    // too. A text holding just the clinic's number has no 912 and is not collected. The text is
    // kept as shown, with its isolate marks, because the test checks those marks.
    if (latinDigits(text).contains(u"912") && !out.contains(text)) out << text;
  };
  for (QWidget* window : windows) {
    // findChildren leaves out the window itself, so it is put in front by hand.
    QList<QWidget*> all = window->findChildren<QWidget*>();
    all.prepend(window);
    for (QWidget* w : all) {
      // Hidden widgets are skipped, so a page kept alive but not shown adds no texts.
      if (!w->isVisible() || qobject_cast<QLineEdit*>(w)) continue;
      if (auto* label = qobject_cast<QLabel*>(w)) take(label->text());
      else if (auto* button = qobject_cast<QAbstractButton*>(w)) take(button->text());
      // Rows are read from the model, so one scrolled out of view counts as well. Only column 0 of
      // the first 400 top-level rows is read. The role counter runs from 0 to
      // AccessibleDescriptionRole, jumps to UserRole and ends at UserRole + 64, which skips the
      // unused roles between.
      if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model())
        for (int row = 0; row < std::min(view->model()->rowCount(), 400); ++row)
          for (int role = 0; role <= Qt::UserRole + 64;
               role = role == Qt::AccessibleDescriptionRole ? Qt::UserRole : role + 1) {
            const QVariant data = view->model()->index(row, 0).data(role);
            // Strings and string lists are the two kinds of value examined; a row that keeps its
            // phone inside another type is not seen here.
            if (data.typeId() == QMetaType::QString) take(data.toString());
            else if (data.typeId() == QMetaType::QStringList)
              for (const QString& part : data.toStringList()) take(part);
          }
    }
  }
  return out;
}

// Key by key, as a Persian keyboard types them.
void typePersian(QLineEdit* field, const QString& text) {
  field->setFocus();
  // Persian letters have no Latin key code, so each event carries its character as text, which is
  // what the line edit inserts. Unlike setText, this also emits textEdited for each letter, as
  // real typing does.
  for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Dialogs and sheets can be top-level windows of their own, so the app's window alone would miss
// them. Menus are left out. A dialog that is also a child of the app's window is walked twice, but
// shownPhoneTexts drops repeated texts.
QList<QWidget*> openWindows(AppHarness& app) {
  QList<QWidget*> windows{app.appWindow()};
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != app.appWindow() && w->isVisible() && !qobject_cast<QMenu*>(w)) windows << w;
  return windows;
}

// The words of the PDF's line that holds `first` (its first group), left to right.
QString pdfLineFrom(const PdfReadback& pdf, const QString& first) {
  const QList<PdfReadback::Word> words = pdf.words();
  for (const PdfReadback::Word& anchor : words) {
    // The first word holding the group decides the line. If no word does, the result is an empty
    // string, which then fails the test's check for a number.
    if (!latinDigits(anchor.text).contains(first)) continue;
    QList<PdfReadback::Word> line;
    for (const PdfReadback::Word& w : words)
      if (std::abs(w.yMin - anchor.yMin) < 2) line << w;
    // Sorting by left edge gives the order on paper, whatever order the PDF stores its words in.
    // Words +98, 912, 100 and 0000 at rising xMin join to "+98 912 100 0000"; a number laid out
    // backwards joins as "0000 100 912 +98" and is caught.
    std::sort(line.begin(), line.end(), [](const auto& a, const auto& b) { return a.xMin < b.xMin; });
    QStringList texts;
    for (const PdfReadback::Word& w : line) texts << latinDigits(w.text);
    return texts.join(u' ');
  }
  return {};
}

// What one screen or document shows: on-screen texts (each must hold the
// isolated grouped number) or a PDF's line as read (which must hold it in
// order).
struct Shown {
  QStringList texts;
  // Chooses the check: false asks for the isolate marks around the number, true for the plain
  // number in order.
  bool pdf = false;
};

// One row of the test's table. The name goes into failure messages; open returns nullopt when a
// step on the way fails, which ends the test there.
struct PhoneScreen {
  const char* name;
  std::function<std::optional<Shown>(AppHarness&)> open;
};

// Rejects the visible dialogs, then waits until none is showing. Without the wait, a dialog still
// closing could lend its texts to the next screen's check. Returns false if one stays open.
bool closeDialogs() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
  return AppHarness::waitUntil([] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QDialog*>(w) && w->isVisible()) return false;
    return true;
  });
}

// Polls until a collected text holds the number's second group: 912 for "+98 912 100 0000", 100
// for "0912 100 0000". Waiting for one group rather than the whole number lets a wrongly ordered
// number through to the test's own check, where the failure prints what was read. The result is
// the full last snapshot, not just the text that matched.
std::optional<Shown> shownOnceTheyHold(AppHarness& app, const QString& number) {
  QStringList texts;
  if (!AppHarness::waitUntil([&] {
        texts = shownPhoneTexts(openWindows(app));
        for (const QString& t : texts)
          if (latinDigits(t).contains(number.section(u' ', 1, 1))) return true;
        return false;
      }))
    return std::nullopt;
  return Shown{texts};
}

// Exports through the profile's own button and returns the bytes of the new file. The file's name
// is not known beforehand, so it is found by comparing the folder before and after: {a} then {a,
// b} leaves b. Anything but exactly one new name gives nullopt.
std::optional<QByteArray> exportedSummary(AppHarness& app, const QString& patient) {
  const QDir downloads(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
  const QStringList before = downloads.entryList({QStringLiteral("patient-summary*.pdf")}, QDir::Files);
  if (!app.go(QStringLiteral("/patients/") + patient)) return std::nullopt;
  PatientProfilePage* profile = nullptr;
  if (!AppHarness::waitUntil([&] {
        profile = app.pageAs<PatientProfilePage>();
        return profile && profile->exportButton() && profile->exportButton()->isVisible();
      }))
    return std::nullopt;
  // The spy is set before the click so that an export finishing quickly is not missed.
  QSignalSpy done(profile->exportButton(), &AsyncIconButton::finished);
  app.click(profile->exportButton());
  if (!AppHarness::waitUntil([&] { return !done.isEmpty(); }, 60000)) return std::nullopt;
  QStringList made = downloads.entryList({QStringLiteral("patient-summary*.pdf")}, QDir::Files);
  for (const QString& old : before) made.removeAll(old);
  if (made.size() != 1) return std::nullopt;
  QFile file(downloads.filePath(made.first()));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

TEST(WholeAppPhonesShown, EveryScreenAndDocumentKeepsAPersianPhonesGroupsInOrder) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  const QString clinic = app.demoClinicId();
  const DateTime now = DateTime::now().truncatedToSeconds();
  // One patient due for a recall, one booked tomorrow and not yet confirmed;
  // both on the same mobile number.
  BackendStandIn& backend = app.backend();
  backend.putRow("families", backendFamilyRow("ph-family", clinic, "ph-due"));
  // The phone is stored without spaces, so the grouping seen on screen is the app's work. Both
  // patients share a surname, which finds them together in the list, and differ in first name,
  // which lets a search pick one. This one has a family; the other has none and can be offered as
  // a new member.
  backend.putRow("patients",
                 backendPatientRow("ph-due", clinic, QStringLiteral("سارا"), QStringLiteral("تلفنی"),
                                   QStringLiteral("+989121000000"), std::nullopt, QStringLiteral("ph-family")));
  backend.putRow("patients", backendPatientRow("ph-booked", clinic, QStringLiteral("نگار"), QStringLiteral("تلفنی"),
                                               QStringLiteral("+989121000000")));
  // A completed visit 213 days back, about seven months, is what makes this patient due for a
  // recall.
  backend.putRow("appointments", backendVisitRow("ph-v1", clinic, "ph-due", now.subtract(24h * 213), "completed"));
  const DateTime tomorrow = ClinicClock::today().add(24h);
  // The visit is set at 11:00 on the clinic's own clock and then turned into an instant, so it
  // falls on the clinic's tomorrow whatever the machine's time zone.
  backend.putRow(
      "appointments",
      backendVisitRow("ph-v2", clinic, "ph-booked",
                      ClinicClock::instant(DateTime::local(tomorrow.year(), tomorrow.month(), tomorrow.day(), 11, 0)),
                      "scheduled"));
  SyncEngine& sync = app.registry().get<SyncEngine>();
  PatientRepository& patients = app.registry().get<PatientRepository>();
  AppointmentRepository& visits = app.registry().get<AppointmentRepository>();
  // Each poll syncs again, for up to 30 seconds, until both the patient and tomorrow's visit can
  // be read locally. Opening screens earlier could show empty lists.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] {
        runTask(sync.syncNow(), 30s);
        return runTask(patients.getPatientById(QStringLiteral("ph-due"))).has_value() &&
               !runTask(visits.getAppointmentsForDate(tomorrow)).isEmpty();
      },
      90000));
  ASSERT_TRUE(app.waitForSplashDone());
  // The first flag switches the app to Persian; the last line of the test switches it back.
  app.setLook(true, false);

  const std::vector<PhoneScreen> screens{
      {"the patient list's rows",
       [](AppHarness& a) -> std::optional<Shown> {
         // Persian letters are percent-encoded so that they survive as the value of q in the
         // route.
         if (!a.go(QStringLiteral("/patients?q=") +
                   QString::fromUtf8(QUrl::toPercentEncoding(QStringLiteral("تلفنی")))))
           return std::nullopt;
         return shownOnceTheyHold(a, kPatientPhone);
       }},
      {"the profile's header",
       [](AppHarness& a) -> std::optional<Shown> {
         if (!a.go(QStringLiteral("/patients/ph-due"))) return std::nullopt;
         return shownOnceTheyHold(a, kPatientPhone);
       }},
      {"the palette's patient results",
       [](AppHarness& a) -> std::optional<Shown> {
         if (!a.frame()->openPalette()) return std::nullopt;
         auto* query = a.frame()->palette()->findChild<QLineEdit*>(QStringLiteral("paletteQuery"));
         if (!query) return std::nullopt;
         typePersian(query, QStringLiteral("سارا تلفنی"));
         std::optional<Shown> shown = shownOnceTheyHold(a, kPatientPhone);
         // The texts are already held in shown, so the palette can close before they are returned.
         QTest::keyClick(query, Qt::Key_Escape);
         return shown;
       }},
      {"the recall's send-now question",
       [](AppHarness& a) -> std::optional<Shown> {
         if (!a.go(QStringLiteral("/recalls"))) return std::nullopt;
         RecallsPage* page = nullptr;
         WorklistCard* card = nullptr;
         if (!AppHarness::waitUntil([&] {
               // The page and card are looked up afresh on each poll, since the list may fill
               // after the page appears.
               page = a.pageAs<RecallsPage>();
               return page && (card = page->list()->cardOf(QStringLiteral("ph-due")));
             }))
           return std::nullopt;
         QTest::mouseClick(card->findChild<QWidget*>(QStringLiteral("cardMenu")), Qt::LeftButton);
         QMenu* menu = nullptr;
         if (!AppHarness::waitUntil([&] {
               menu = page->findChild<QMenu*>(QStringLiteral("recallMenu"));
               return menu && menu->isVisible();
             }))
           return std::nullopt;
         for (QAction* action : menu->actions())
           if (action->text() == page->entryLabel(RecallsPage::Entry::sendNow)) {
             // Made active and triggered with Return, so the entry is chosen through the menu's
             // own key handling rather than by calling the action.
             menu->setActiveAction(action);
             QTest::keyClick(menu, Qt::Key_Return);
           }
         // This question shows the number in its national form, with 0 in place of +98, so the
         // wait is for group 100.
         std::optional<Shown> shown = shownOnceTheyHold(a, QStringLiteral("0912 100 0000"));
         // Rejecting the question leaves it without a yes.
         closeDialogs();
         return shown;
       }},
      {"the waitlist editor's patient search",
       [](AppHarness& a) -> std::optional<Shown> {
         if (!a.go(QStringLiteral("/waitlist"))) return std::nullopt;
         WaitlistPage* page = a.pageAs<WaitlistPage>();
         if (!page) return std::nullopt;
         QTest::mouseClick(page->newRequestButton()->findChild<OrvaneButton*>(QStringLiteral("new-request")),
                           Qt::LeftButton);
         RequestEditor* editor = nullptr;
         if (!AppHarness::waitUntil([&] { return (editor = page->window()->findChild<RequestEditor*>()) != nullptr; }))
           return std::nullopt;
         typePersian(editor->searchField()->lineEdit(), QStringLiteral("سارا"));
         std::optional<Shown> shown = shownOnceTheyHold(a, kPatientPhone);
         closeDialogs();
         return shown;
       }},
      {"the household's add-member search",
       [](AppHarness& a) -> std::optional<Shown> {
         if (!a.go(QStringLiteral("/patients/ph-due/family"))) return std::nullopt;
         FamilyPage* page = nullptr;
         if (!AppHarness::waitUntil([&] {
               page = a.pageAs<FamilyPage>();
               return page && page->addButton() && page->addButton()->isVisible();
             }))
           return std::nullopt;
         QTest::mouseClick(page->addButton(), Qt::LeftButton);
         AddMemberDialog* dialog = a.shownDialog<AddMemberDialog>();
         if (!dialog) return std::nullopt;
         // The other patient is searched for here, since ph-due already belongs to this household.
         typePersian(dialog->findChild<QLineEdit*>(), QStringLiteral("نگار"));
         std::optional<Shown> shown = shownOnceTheyHold(a, kPatientPhone);
         closeDialogs();
         return shown;
       }},
      {"the confirmations list",
       [](AppHarness& a) -> std::optional<Shown> {
         if (!a.go(QStringLiteral("/confirmations"))) return std::nullopt;
         return shownOnceTheyHold(a, kPatientPhone);
       }},
      {"the team page's invitations",
       [](AppHarness& a) -> std::optional<Shown> {
         if (!a.go(QStringLiteral("/admin/team")) || !a.pageAs<AdminShellPage>()) return std::nullopt;
         AdminTeamView* view = a.pageAs<AdminShellPage>()->view();
         // The invitation is created only after the pending list has loaded, so that the first
         // load is not still under way when the new one is added.
         if (!AppHarness::waitUntil([&] { return !view->showsLoading() && view->cubit()->state().pendingLoaded; }))
           return std::nullopt;
         runTask(view->cubit()->createInvitation(QStringLiteral("+989121000000"), QStringLiteral("مینا کریمی"),
                                                 std::nullopt, false, std::nullopt, UserRole::receptionist));
         return shownOnceTheyHold(a, kPatientPhone);
       }},
      {"the patient summary PDF",
       [](AppHarness& a) -> std::optional<Shown> {
         const std::optional<QByteArray> bytes = exportedSummary(a, QStringLiteral("ph-due"));
         if (!bytes) return std::nullopt;
         const PdfReadback pdf(*bytes);
         // Two lines are taken, the patient's by group 912 and the clinic's by 8888, and each must
         // pass the check by itself.
         return Shown{{pdfLineFrom(pdf, QStringLiteral("912")), pdfLineFrom(pdf, QStringLiteral("8888"))}, true};
       }},
  };

  for (const PhoneScreen& screen : screens) {
    SCOPED_TRACE(screen.name);
    const std::optional<Shown> shown = screen.open(app);
    ASSERT_TRUE(shown) << "the screen did not show the phone: " << screen.name;
    // With no texts the loop below would check nothing and the screen would pass.
    ASSERT_FALSE(shown->texts.isEmpty());
    for (const QString& text : shown->texts) {
      const QString read = latinDigits(text);
      if (shown->pdf) {
        // Either number will do, as the two lines come back in one list. No isolate marks are
        // asked for in a PDF.
        EXPECT_TRUE(read.contains(kPatientPhone) || read.contains(kClinicPhone)) << read.toStdString();
      } else {
        // Ours or another patient's: every number on the screen is grouped and isolated.
        static const QRegularExpression isolated(QStringLiteral("\u2066(\\+98 9\\d\\d|09\\d\\d) \\d{3} \\d{4}\u2069"));
        // The marks must sit directly around the number, though other words may stand outside
        // them. Both +98 912 100 0000 and 0912 100 0000 match when isolated; an ungrouped
        // +989121000000 or a reversed 0000 100 912 98+ does not.
        EXPECT_TRUE(isolated.match(read).hasMatch()) << read.toStdString();
      }
    }
  }
  closeDialogs();
  app.setLook(false, false);
}

}  // namespace
}  // namespace qiv::test
