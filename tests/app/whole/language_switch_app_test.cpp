// The language changed while a sheet or a dialog is open over the app: the
// open windows take it at once, as the pages under them do.

#include "core/di/service_registry.h"
#include "core/utils/detached_task.h"
#include "domain/insurance/insurance_repositories.h"
#include "domain/patients/patient_repository.h"
#include "domain/team/member_admin_exception.h"
#include "domain/team/provider_repository.h"
#include "presentation/features/app_lock/pin_dialog.h"
#include "presentation/features/audit/audit_page.h"
#include "presentation/features/calendar/booking_patient_picker.h"
#include "presentation/features/chart/arch_chart.h"
#include "presentation/features/chart/finding_pickers.h"
#include "presentation/features/chart/odontogram_page.h"
#include "presentation/features/chart/tooth_editor.h"
#include "presentation/features/family/family_dialogs.h"
#include "presentation/features/family/family_page.h"
#include "presentation/features/forms/form_field_editor_sheet.h"
#include "presentation/features/insurance/coverage_rules_editor.h"
#include "presentation/features/insurance/insurance_contracts_page.h"
#include "presentation/features/inventory/inventory_item_dialog.h"
#include "presentation/features/ledger/ledger_entry_dialog.h"
#include "presentation/features/patient_status/patient_status_menu.h"
#include "presentation/features/patients/patient_search_dialog.h"
#include "presentation/features/prescription/rx_drug_picker.h"
#include "presentation/features/prescription/rx_sign_dialog.h"
#include "presentation/features/providers/provider_editor.h"
#include "presentation/features/reactivation/reactivation_outreach_sheet.h"
#include "presentation/features/reminders/add_reminder_dialog.h"
#include "presentation/features/settings/settings_colour_dialog.h"
#include "presentation/features/settings/timezone_picker_dialog.h"
#include "presentation/features/shell/update/update_available_dialog.h"
#include "presentation/features/sync_status/sync_status_views.h"
#include "presentation/features/team/admin_shell_page.h"
#include "presentation/features/team/invite_wizard.h"
#include "presentation/features/team/provider_link_dialog.h"
#include "presentation/features/team/role_dialog.h"
#include "presentation/features/team/share_code_dialog.h"
#include "presentation/features/team/team_confirm_dialog.h"
#include "presentation/features/team/team_rules.h"
#include "presentation/features/team/transfer_dialog.h"
#include "presentation/features/treatment_plan/plan_fee_dialog.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/team_rows.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <functional>

namespace qiv::test {
namespace {

// Covers the window level of the switch: a modal sheet, a dialog and a dialog over that dialog are
// opened in English, the language is flipped once, and their locale, layout direction and the
// sheet's own close button are read back. All three are tied to the app through followScreen, so
// what is tested is that link and not the wording of a particular screen, which the second test
// goes through window by window.
TEST(WholeAppLanguageSwitch, OpenSheetsAndDialogsTakeTheNewLanguage) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  // The first argument picks the language: false gives the English texts and true the Persian
  // ones, as the expectations after each call show. The second argument is false in every call
  // here. Starting from English matters, because the later checks only prove a change if the
  // windows were built in the other language.
  app.setLook(false, false);
  QWidget* window = app.appWindow();

  // Filled from inside the sheet's content builder, since the coroutine that shows the sheet does
  // not hand it back. As a QPointer it turns null once the sheet is destroyed, so the assertions
  // on it cannot read a dead widget.
  QPointer<GlassSheet> sheet;
  GlassSheetOptions options;
  // The close button is asked for because its tooltip and its position are what the test reads to
  // see that the sheet redid its own parts.
  options.closeButton = true;
  bool sheetEnded = false;
  // The lambda takes everything as parameters and captures nothing, and that must stay so. It is a
  // temporary called on the spot, while its coroutine goes on until the sheet closes: parameters
  // are copied into the coroutine frame, but captures would live in the closure, which is gone at
  // the end of this statement. The two pointers refer to locals of the test, which therefore has
  // to wait for the coroutine to end before it returns.
  auto flow = [](QWidget* over, GlassSheetOptions o, QPointer<GlassSheet>* made, bool* ended) -> QCoro::Task<> {
    // Suspends here for as long as the sheet is up; the flag set after it is the sign that the
    // sheet has closed and the coroutine has run on to its end.
    co_await showGlassModalSheet(
        over,
        [over, made](GlassSheet* s) -> QWidget* {
          *made = s;
          // Ties the sheet to the window it covers. Done while the content is being built, so the
          // link exists before anything is checked.
          followScreen(s, over);
          return new QLabel(QStringLiteral("Details"));
        },
        o);
    *ended = true;
  }(window, options, &sheet, &sheetEnded);
  // No wait is needed before this. A QCoro task starts running when it is called, so the builder
  // has to have run by the time the flow first suspends and control comes back here. A null
  // pointer means the sheet was not built in that first stretch.
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(sheet->closeButton());
  // The English name is pinned first, so that the Persian name expected later can only come from
  // the switch.
  EXPECT_EQ(sheet->closeButton()->toolTip(), QStringLiteral("Close"));
  // This dialog and the inner one live on the stack and have parents. Locals are destroyed in
  // reverse order, so the inner one goes first and takes itself off its parent's child list.
  // Declared the other way round, the outer dialog's destructor would try to delete a child that
  // sits on the stack.
  QDialog dialog(window);
  followScreen(&dialog, window);
  dialog.show();
  // A question asked from inside that dialog follows it.
  QDialog inner(&dialog);
  // Tied to the dialog and not to the app window. The language then has to travel over two links,
  // from the window to the dialog and from the dialog to this one, which a link straight to the
  // window would not show.
  followScreen(&inner, &dialog);
  inner.show();

  // The flip happens with the three windows open. The checks after it do not wait or poll, so the
  // new language must be in place by the time this call returns.
  app.setLook(true, false);
  // Each window is paired with a plain name for the trace, because the same two expectations run
  // for all three and a failure would otherwise not tell which window it was about.
  const std::pair<const char*, QWidget*> opened[] = {
      {"the sheet", sheet.data()}, {"the dialog", &dialog}, {"the dialog's question", &inner}};
  for (const auto& [name, open] : opened) {
    SCOPED_TRACE(name);
    EXPECT_EQ(open->locale().language(), QLocale::Persian);
    EXPECT_EQ(open->layoutDirection(), Qt::RightToLeft);
  }
  // A Persian locale alone does not rename a tooltip that was set earlier as a string. This line
  // checks that the sheet writes its own text again when the language changes.
  EXPECT_EQ(sheet->closeButton()->toolTip(), QStringLiteral("بستن")) << "the sheet's close kept its English name";
  // Its close stands at the start side of the mirrored sheet.
  EXPECT_LT(sheet->closeButton()->x(), sheet->width() / 2);

  // Closed from the innermost outwards, the reverse of the order they were opened in, so no window
  // is closed while a question still stands over it.
  inner.reject();
  dialog.reject();
  sheet->reject();
  // The coroutine writes through the address of sheetEnded after the sheet closes. Waiting for the
  // flag keeps that local alive until the write has happened; returning earlier would leave the
  // coroutine with a pointer into a finished stack frame.
  EXPECT_TRUE(waitUntil([&] { return sheetEnded; }));
  app.setLook(false, false);
}

// The text of the label or button of that name in `in`, or what is missing.
QString shownText(QWidget* in, const char* name) {
  // The search goes through all descendants and gives null when no widget has the name. Both casts
  // below turn null into null, so a widget that does not exist and one that is neither a label nor
  // a button end at the same last return.
  QWidget* part = in->findChild<QWidget*>(QString::fromLatin1(name));
  if (auto* label = qobject_cast<QLabel*>(part)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(part)) return button->text();
  // Returned as text and not as a failure, so it shows up in the list comparison beside the other
  // texts. Some cases even expect it: a family dialog with no question about the head must yield
  // "(no familyChange:headQuestion)".
  return QStringLiteral("(no %1)").arg(QString::fromLatin1(name));
}

// "fits" when the wrapped text has the height its lines need and ends above
// `below`, else "cut".
QString fitsAbove(QWidget* text, QWidget* below) {
  // Null is answered before any geometry is read, so a widget that was not found gives a readable
  // mismatch in the list and not a crash.
  if (!text || !below) return QStringLiteral("(missing)");
  // A wrapped label can need more lines after the language changes. For example, if its text needs
  // 60 pixels at the present width and the layout still gives it 40, the last line is clipped and
  // the result is "cut".
  const bool tallEnough = text->height() >= text->heightForWidth(text->width());
  // Both edges are mapped into the coordinates of the window that holds `below`, since positions
  // relative to different parents cannot be compared. A text at y 100 that is 40 high ends at 140:
  // with the lower widget at 150 it fits, at 140 it just touches and still fits, at 130 it is cut.
  // The text must be inside that same window for mapTo to be valid.
  const int bottom = text->mapTo(below->window(), QPoint(0, text->height())).y();
  return tallEnough && bottom <= below->mapTo(below->window(), QPoint(0, 0)).y() ? QStringLiteral("fits")
                                                                                 : QStringLiteral("cut");
}

// The open window of that kind over the app, none when there is none.
template <typename W>
W* openOver(AppHarness& app) {
  // The visibility test skips windows that are closed but not yet deleted, and the app's own
  // window is left out by address. The first match wins, so the answer is clear only while one
  // window of the kind is open; the loop at the end of the second test waits for each window to go
  // before the next case begins.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* found = qobject_cast<W*>(w); found && found->isVisible() && w != app.appWindow()) return found;
  // Callers poll this inside waitUntil, so null simply means "not yet" to them.
  return nullptr;
}

// An install that reports 40% of its download, then waits until the
// test ends it with a problem.
class HeldInstall final : public UpdateInstaller {
 public:
  // Stands in for the real download. It reports once, suspends on end_, and leaves by throwing
  // what fail() stored; there is no co_return, so the bool is not produced on any path. The token
  // is left unnamed because the wait does not look at it: what ends the install is fail().
  QCoro::Task<bool> install(QString, UpdateManifest, std::function<void(const UpdateInstallProgress&)> onProgress,
                            CancelToken) override {
    // The three numbers agree with each other: 4,000,000 of 10,000,000 bytes is 0.4. The dialog
    // shows them as "4 of 10 MB" and, in Persian, as "۴ از ۱۰ مگابایت". The report is made before
    // the first suspension, so it is out as soon as the install has started.
    onProgress(UpdateInstallProgress{UpdateInstallPhase::downloading, 0.4, 4'000'000, 10'000'000});
    // A signal is not remembered: it resumes the coroutine only if it comes while this wait is in
    // place. That is why fail() does not trigger the action directly.
    co_await qCoro(&end_, &QAction::triggered);
    // The problem is read after the wait, so the value that counts is the one fail() set last. The
    // exception reaches whoever awaits the task.
    throw UpdateInstallFailure(problem_);
  }
  // Ends the waiting install, after the current event.
  void fail(UpdateInstallProblem problem) {
    // Set before the timer is started, since the resumed install reads it at once.
    problem_ = problem;
    // A zero timer fires when control is back in the event loop. A case can therefore click the
    // install button and call fail() on the next line: the click is fully handled, and the caller
    // has moved on to its own wait, before the action is triggered. With end_ as the context
    // object the call is dropped if end_ is destroyed first.
    QTimer::singleShot(0, &end_, [this] { end_.trigger(); });
  }

 private:
  // A public signal to wait on (a timer's timeout carries a private tag).
  QAction end_;
  // Only a starting value; fail() overwrites it before the wait is ended.
  UpdateInstallProblem problem_ = UpdateInstallProblem::cancelled;
};

// The dialog of that kind (and name, if given) that `ask` opens from inside
// `outer`, which is open over the app; closing it closes `outer` too.
template <typename W>
W* askedFrom(QDialog* outer, const std::function<void()>& ask, const QString& name = QString()) {
  // Starts whatever leads to the question. The callers either launch a coroutine detached or call
  // a method that asks by itself, so the dialog may not be up yet when this returns and has to be
  // polled for.
  ask();
  W* asked = nullptr;
  AppHarness::waitUntil([&] {
    // The search covers all descendants of `outer`, not only direct children, and the default null
    // name matches any object name. Dialogs that exist but are hidden are passed over. A name is
    // needed when W is a general type such as QDialog, which would match any dialog below `outer`.
    for (W* w : outer->findChildren<W*>(name))
      if (w->isVisible()) asked = w;
    return asked != nullptr;
  });
  // The case table closes only the window a case returned. Without this connection the question
  // would go and the dialog under it would stay over the app for the cases that follow.
  if (asked) QObject::connect(asked, &QDialog::finished, outer, &QDialog::reject);
  // Null when nothing became visible in time. The loop that runs the cases turns that into "did
  // not open" with the name of the case.
  return asked;
}

// The app's own dialogs and sheets, open while the language changes: their
// texts follow at once, not only the next time they open.
TEST(WholeAppLanguageSwitch, OpenDialogsAndSheetsRelabelInTheNewLanguage) {
  // One app serves the whole table, because starting it and signing in for each window would
  // repeat the same setup dozens of times. The helpers below capture it by reference and are
  // called later from the loop, still inside this function, so the references stay valid.
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ASSERT_TRUE(app.waitForSplashDone());
  app.setLook(false, false);
  // Narrow: the chart opens a tooth in a sheet, not in its pane.
  app.appWindow()->resize(760, 800);
  // The clinic's patients come with the first pull.
  ASSERT_TRUE(app.waitIdle());
  // Read once and copied into the lambdas that need a real patient. Cases that call for a chart, a
  // ledger entry or a status menu use the first patient of this list.
  const QList<Patient> roster = runTask(app.registry().get<PatientRepository>().getAllPatients());
  // Must stop the test and not just record a failure: first() on an empty list is undefined, and
  // it is called on the next line and again in several cases.
  ASSERT_FALSE(roster.isEmpty());
  const QString chartRoute = QStringLiteral("/patients/") + roster.first().id + QStringLiteral("/chart");
  // Goes to the first patient's chart and gives back its page. Used by the two chart cases, which
  // read state or click on the drawing and so need the loaded page and not the one still filling
  // itself.
  const auto chartPage = [&app, chartRoute]() -> OdontogramPage* {
    if (!app.go(chartRoute)) return nullptr;
    OdontogramPage* page = nullptr;
    // The page is looked up again on every poll, because the route may be accepted before the page
    // is the current one.
    AppHarness::waitUntil([&] {
      page = app.pageAs<OdontogramPage>();
      // The null check comes first so the state is not read through a null page. Both conditions
      // are needed: the chart has to have finished loading and to know its scope.
      return page && !page->cubit().state().loading && page->cubit().state().scopeKnown;
    });
    return page;
  };

  // A contract's rules on their sheet over the app: one not covered, one
  // with its own share.
  const auto openRules = [&app]() -> GlassSheet* {
    // The first rule marks its procedure as not covered and is shown as "Not covered". In the
    // second, 60 is the insurer's part and the patient's part is the rest: 100 - 60 = 40, shown as
    // "Insurer 60%, patient 40%".
    const QList<CoverageRule> rules{{QStringLiteral("D1110"), false, std::nullopt, std::nullopt},
                                    {QStringLiteral("D2740"), true, 60, std::nullopt}};
    // Started detached so that this helper can go on and wait for the sheet to appear, where
    // awaiting the call would hold it up for the call's own end. The two strings only label the
    // task.
    startDetached(showCoverageRulesSheet(app.appWindow(), 30, rules), QStringLiteral("test"),
                  QStringLiteral("coverage rules"));
    GlassSheet* sheet = nullptr;
    // Looking for the rules inside the sheet makes sure it is this sheet and that its content is
    // built. The assignment stands first in the condition, so the right-hand side runs only with a
    // sheet in hand.
    AppHarness::waitUntil(
        [&] { return (sheet = openOver<GlassSheet>(app)) && sheet->findChild<CoverageRulesSheet*>(); });
    return sheet;
  };

  // A household for the family's dialogs: Reza heads it and holds a family
  // insurance, Mina is its other member; Bardia heads a household of his own.
  bool householdMade = false;
  const auto householdPage = [&app, &householdMade]() -> FamilyPage* {
    // Several cases come through here, but the records are saved only on the first call and stay
    // in the repositories after that. The cases close their dialogs by rejecting them, which has
    // to leave the household as it was: each later call again waits for the same two members.
    if (!householdMade) {
      householdMade = true;
      FamilyRepository& families = app.registry().get<FamilyRepository>();
      runTask(
          families.saveFamily(Family{QStringLiteral("switch-home"), QStringLiteral("switch-reza"), DateTime::now()}));
      // A second household with Bardia as its head and only member. It is what the picker
      // describes as "Heads a family of their own", and why the dialog that moves him says he
      // leaves a family with no other members.
      runTask(
          families.saveFamily(Family{QStringLiteral("switch-own"), QStringLiteral("switch-bardia"), DateTime::now()}));
      // Builds one patient from an id, a first name and a family id. The surname is the same for
      // all three, so the full names come out as the ones spelled in reza, mina and bardia below.
      const auto person = [](const char* id, const char* first, const char* family) {
        Patient p;
        p.id = QString::fromLatin1(id);
        p.firstName = QString::fromLatin1(first);
        p.lastName = QStringLiteral("Karimi");
        p.familyId = QString::fromLatin1(family);
        p.createdAt = DateTime::now();
        return p;
      };
      // The family ids must match the two households saved just before: Reza and Mina share one,
      // which gives the page its two cards, and Bardia stands in the other.
      runTask(app.registry().get<PatientRepository>().savePatients({person("switch-reza", "Reza", "switch-home"),
                                                                    person("switch-mina", "Mina", "switch-home"),
                                                                    person("switch-bardia", "Bardia", "switch-own")}));
      // The insurance belongs to Reza and covers his family, so each change of household has a
      // consequence to describe: it will cover Bardia if he joins, and will no longer cover Mina
      // if Reza leaves or stops being head. Both payer names are stored because the sentence has
      // to name the insurer in the language being shown.
      runTask(app.registry().get<PatientCoverageRepository>().upsert(
          PatientCoverage{.id = QStringLiteral("switch-cover"),
                          .patientId = QStringLiteral("switch-reza"),
                          .payerId = QStringLiteral("tamin"),
                          .payerNameEn = QStringLiteral("Social Security"),
                          .payerNameFa = QStringLiteral("تأمین اجتماعی"),
                          .coversFamily = true}));
    }
    if (!app.go(QStringLiteral("/patients/switch-reza/family"))) return nullptr;
    FamilyPage* page = nullptr;
    // Two cards mean Reza and Mina are both on the page. Opening a dialog before that could ask
    // about a household that is only partly loaded.
    AppHarness::waitUntil([&] { return (page = app.pageAs<FamilyPage>()) && page->memberCards().size() == 2; });
    return page;
  };
  // The picker of a new member over the household, with Bardia found.
  const auto pickerFindingBardia = [&app, householdPage]() -> AddMemberDialog* {
    FamilyPage* page = householdPage();
    if (!page) return nullptr;
    // Goes through the page's own button, so the picker is opened the way a user opens it and
    // stands over the household it will add to.
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    AddMemberDialog* picker = nullptr;
    if (!AppHarness::waitUntil([&] { return (picker = openOver<AddMemberDialog>(app)) != nullptr; })) return nullptr;
    QTest::keyClicks(picker->searchField(), QStringLiteral("Bardia"));
    // Found, with the household he heads described.
    if (!AppHarness::waitUntil([&] {
          // One row is not enough to go on. Its description first says the patient is in another
          // family and is replaced once that family has been looked up, so the helper waits until
          // the text no longer starts with "In another". Comparing with an English prefix works
          // because the loop sets English before it opens a case.
          return picker->results()->count() == 1 &&
                 !picker->results()->item(0)->toolTip().startsWith(QStringLiteral("In another"));
        }))
      return nullptr;
    return picker;
  };
  // Shared by the three cases that end in a FamilyChangeDialog. The order is fixed: window title,
  // heading, intro, question about the head, the options, the lines on consequences, then the two
  // buttons. Options and lines add as many entries as the dialog has, so the expected lists differ
  // in length: seven for Bardia's move, eight when the head leaves.
  const auto familyChangeTexts = [](QWidget* open) {
    auto* dialog = static_cast<FamilyChangeDialog*>(open);
    return QStringList{dialog->windowTitle(), shownText(dialog, "familyChange:title")} +
           QStringList{shownText(dialog, "familyChange:intro"), shownText(dialog, "familyChange:headQuestion")} +
           dialog->optionTexts() + dialog->lineTexts() +
           QStringList{shownText(dialog, "familyChange:cancel"), shownText(dialog, "familyChange:action")};
  };
  // The three names as they appear inside a sentence. The same value goes into the English and the
  // Persian expectation, because a name someone entered is not translated. Where a name stands
  // alone, as Mina does in the list of possible heads, the plain text is expected.
  const QString reza = familyIso(QStringLiteral("Reza Karimi"));
  const QString mina = familyIso(QStringLiteral("Mina Karimi"));
  const QString bardia = familyIso(QStringLiteral("Bardia Karimi"));

  // A question of a template on its sheet over the app: a single choice
  // with one choice so far.
  const auto openQuestion = [&app]() -> FormFieldEditorSheet* {
    // Builds the question in memory. Its parts are picked to show in the sheet's texts: the type
    // reads "Choose one", the prefill "Patient's full name", and the choice has a label in both
    // languages, so "Football" must become "فوتبال" on the switch.
    FormFieldDef field;
    field.key = QStringLiteral("sport");
    field.type = FormFieldType::choice;
    field.prefill = QStringLiteral("patient.fullName");
    // A single choice is deliberate for the cases that use this sheet: pressing Done with fewer
    // than two choices keeps the sheet open and puts up a message whose language can be checked.
    field.options = {FormFieldOption{QStringLiteral("football"), QStringLiteral("Football"), QStringLiteral("فوتبال")}};
    startDetached(FormFieldEditorSheet::edit(app.appWindow(), field, {}), QStringLiteral("test"),
                  QStringLiteral("edit a question"));
    FormFieldEditorSheet* sheet = nullptr;
    // The sheet is taken from the class's own current() and not by searching the windows. Being
    // current is not enough, so its visibility is checked as well.
    AppHarness::waitUntil([&] { return (sheet = FormFieldEditorSheet::current()) && sheet->isVisible(); });
    return sheet;
  };
  // An update offered over the app, notes in either language; its install
  // reports part of the download and waits.
  HeldInstall heldInstall;
  const auto openUpdate = [&app, &heldInstall]() -> UpdateAvailableDialog* {
    UpdateManifest manifest;
    manifest.version = QStringLiteral("2.1.0");
    // Both languages travel with the manifest, so the dialog can change its notes while open
    // without fetching anything.
    manifest.notes = {
        {QStringLiteral("en"), QStringLiteral("Faster charts.")},
        {QStringLiteral("fa"), QStringLiteral("نمودارها سریع‌تر باز می‌شوند.")}};
    UpdateScreensDeps deps;
    // The dialog gets only a pointer, so the installer has to outlive any install it runs. That is
    // why heldInstall belongs to the test function and not to this lambda.
    deps.installer = &heldInstall;
    auto* dialog = new UpdateAvailableDialog(manifest, QStringLiteral("2.0.0"), deps, {}, app.appWindow());
    // The attribute makes Qt delete the dialog once it has closed. The cases create their windows
    // with new and then leave them to this, here and in the table below.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
  };
  // Used by both update cases, which differ in where the install stands. While downloading, the
  // status has text and the problem is empty; after a failure it is the other way round. Both are
  // listed in both cases, so a leftover text would show as a mismatch.
  const auto updateTexts = [](QWidget* open) {
    auto* dialog = static_cast<UpdateAvailableDialog*>(open);
    // The flow offers one main button at a time: Cancel while it is busy, otherwise the primary
    // button, which reads "Try again" after a failure. Its state decides below which of the two is
    // read.
    UpdateFlow* flow = dialog->flow();
    return QStringList{
        dialog->windowTitle(),
        shownText(dialog, "update:title"),
        dialog->versionLine(),
        dialog->notesText(),
        flow->statusText(),
        flow->problemText(),
        flow->state() == UpdateFlow::State::busy ? flow->cancelButton()->text() : flow->primaryButton()->text(),
        dialog->laterButton()->text()};
  };
  // Only "Later" closes it, once a running install has ended.
  const auto closeUpdate = [&heldInstall](QWidget* open) {
    auto* dialog = static_cast<UpdateAvailableDialog*>(open);
    // In the download case the install is still suspended and has to be ended first. In the
    // failure case it has already thrown, the dialog is not busy, and this step is skipped.
    if (dialog->busy()) heldInstall.fail(UpdateInstallProblem::cancelled);
    // fail() acts only from the event loop, so the dialog is still busy when it returns. Clicking
    // Later before the install has ended would not close the dialog.
    AppHarness::waitUntil([&] { return !dialog->busy(); });
    QTest::mouseClick(dialog->laterButton(), Qt::LeftButton);
  };
  const auto teamView = [&app]() -> AdminTeamView* {
    if (!app.go(QStringLiteral("/admin/team"))) return nullptr;
    auto* page = app.pageAs<AdminShellPage>();
    if (!page) return nullptr;
    AdminTeamView* view = page->view();
    // Waits for the pending invitations as well as for the members; the team's data does not count
    // as loaded before both are there. The view then serves the wizard, which needs its invite
    // button, and the question about a member, which needs the member list.
    AppHarness::waitUntil([&] { return !view->showsLoading() && view->cubit()->state().pendingLoaded; });
    return view;
  };
  // The invite wizard as the team page opens it.
  const auto openWizard = [&app, teamView]() -> InviteWizard* {
    // Null is passed on at each step, so a page that did not open shows up in the loop as a case
    // that did not open.
    AdminTeamView* view = teamView();
    if (!view || !app.click(view->inviteButton())) return nullptr;
    return app.shownDialog<InviteWizard>();
  };

  // One row of the table: how to open a window, which of its texts to read, and what they must be
  // in each language. The loop at the end treats all rows alike, so a new window is covered by
  // adding a row. The `texts` functions cast the widget to the class their own `open` returned;
  // the two have to be changed together.
  struct Case {
    const char* name;
    // Opens the window over the app; it stays open until the case closes it.
    std::function<QWidget*()> open;
    // The texts that must change with the language.
    std::function<QStringList(QWidget* open)> texts;
    // Compared with the result of `texts` as whole lists, so order and length count. The English
    // list is checked twice, before the switch and after switching back. Entries that are the same
    // in both lists, such as typed text, check that the switch leaves them alone.
    QStringList english, persian;
    // Closes it; a dialog is rejected when none is given.
    std::function<void(QWidget* open)> close = {};
  };
  // The rows run from top to bottom against the same app, and what one of them stores is still
  // there for the next, such as the household or the provider named Sara Rahimi. The expected
  // lists are built here, before any window opens, which is why the names and helpers they use are
  // defined above.
  const std::vector<Case> cases{
      {"the patient search",
       [&app]() -> QWidget* {
         auto* dialog = new PatientSearchDialog(app.registry().get<PatientRepository>(), std::nullopt, app.appWindow());
         dialog->setAttribute(Qt::WA_DeleteOnClose);
         dialog->show();
         return dialog;
       },
       [](QWidget* open) {
         auto* dialog = static_cast<PatientSearchDialog*>(open);
         // Besides the title and a button this reads the placeholder of the search box, a text
         // that lives in the line edit and has to be set again separately.
         return QStringList{dialog->windowTitle(), shownText(dialog, "cancel"),
                            dialog->searchField()->lineEdit()->placeholderText()};
       },
       {QStringLiteral("Please select a patient."), QStringLiteral("Cancel"),
        QStringLiteral("Search by name, phone or file number…")},
       {QStringLiteral("لطفاً یک بیمار انتخاب کنید."), QStringLiteral("انصراف"),
        QStringLiteral("جست‌وجو با نام، تلفن یا شماره پرونده…")}},
      {"the prescription's drug picker",
       [&app]() -> QWidget* {
         // The recorded penicillin allergy is what gives the amoxicillin tile a conflict line, so
         // that the warning is among the texts checked.
         auto* sheet = new DrugPickerSheet({.allergies = {QStringLiteral("penicillin")}}, nullptr, app.appWindow());
         sheet->setAttribute(Qt::WA_DeleteOnClose);
         // With one medicine picked, the sheet has texts that carry a count or a name: the badge
         // "1", the summary "Amoxicillin" and the button "Add 1 medication". The digit has to
         // change to "۱" and the medicine's name to its Persian form.
         sheet->quickAdd(QStringLiteral("amoxicillin"));
         sheet->show();
         return sheet;
       },
       [](QWidget* open) {
         auto* sheet = static_cast<DrugPickerSheet*>(open);
         QWidget* picked = sheet->tileOf(QStringLiteral("amoxicillin"));
         // An unpicked tile is read beside the picked one, so both states of a tile are covered.
         // Each builds its detail line from parts, joined with a dot in English and with a comma
         // in Persian.
         QWidget* other = sheet->tileOf(QStringLiteral("ibuprofen"));
         // shownText searches inside the widget it is given and would call through null, so tiles
         // that are not there are reported as an entry of their own.
         if (!picked || !other) return QStringList{QStringLiteral("(no tiles)")};
         // The conflict line holds names wrapped in the direction marks U+2068 and U+2069, and
         // only the words between them are compared. Given a wrapped name, " — recorded allergy: "
         // and another wrapped name, the first cut takes what follows the first closing mark, and
         // the second stops at the next opening mark. What is left is " — recorded allergy: ".
         return QStringList{
             open->windowTitle(),
             shownText(open, "drug-picker-title"),
             open->findChild<AppTextField*>(QStringLiteral("drug-search"))->lineEdit()->placeholderText(),
             shownText(open, "drug-category:all"),
             sheet->shownRows().first(),
             shownText(picked, "drug-detail"),
             shownText(picked, "drug-badge:amoxicillin"),
             shownText(picked, "drug-conflict").section(QChar(0x2069), 1, 1).section(QChar(0x2068), 0, 0),
             shownText(other, "drug-detail"),
             sheet->summaryText(),
             shownText(open, "drug-add-other"),
             sheet->doneButton()->text()};
       },
       {QStringLiteral("Add medication"), QStringLiteral("Add medication"), QStringLiteral("Search medications"),
        QStringLiteral("All"), QStringLiteral("#Antibiotics"),
        QStringLiteral("Capsule · 500 mg · 1 capsule · Three times daily · 7 days"), QStringLiteral("1"),
        QStringLiteral(" — recorded allergy: "),
        QStringLiteral("Tablet · 400 mg · 1 tablet · Three times daily · 5 days"), QStringLiteral("Amoxicillin"),
        QStringLiteral("Add another medication"), QStringLiteral("Add 1 medication")},
       {QStringLiteral("افزودن دارو"), QStringLiteral("افزودن دارو"), QStringLiteral("جست‌وجوی دارو"),
        QStringLiteral("همه"), QStringLiteral("#آنتی‌بیوتیک"),
        QStringLiteral("کپسول، ۵۰۰ میلی‌گرم، ۱ کپسول، روزی سه بار، ۷ روز"),
        QStringLiteral("۱"), QStringLiteral(" — حساسیت ثبت‌شده: "),
        QStringLiteral("قرص، ۴۰۰ میلی‌گرم، ۱ قرص، روزی سه بار، ۵ روز"),
        QStringLiteral("آموکسی‌سیلین"), QStringLiteral("افزودن داروی دیگر"),
        QStringLiteral("افزودن ۱ دارو")}},
      {"the drug picker's dose adjusting",
       [&app]() -> QWidget* {
         // The picker is only the ground for this case: the window under test is the dialog that
         // opens from inside it, so the language has to reach a window that stands over another
         // one.
         auto* sheet = new DrugPickerSheet({}, nullptr, app.appWindow());
         sheet->setAttribute(Qt::WA_DeleteOnClose);
         sheet->quickAdd(QStringLiteral("amoxicillin"));
         sheet->show();
         return askedFrom<DrugDetailDialog>(sheet, [sheet] {
           // Adjusting a dose is a coroutine that waits for the user's answer, so it is started
           // and left running while askedFrom looks for the dialog.
           startDetached(sheet->customize(QStringLiteral("amoxicillin")), QStringLiteral("test"),
                         QStringLiteral("adjust a dose"));
         });
       },
       [](QWidget* open) {
         return QStringList{open->windowTitle(),
                            shownText(open, "drug-detail-title"),
                            open->findChild<AppTextField*>(QStringLiteral("drug-detail-dosage"))->label(),
                            shownText(open, "drug-strength:875 mg"),
                            shownText(open, "drug-detail-frequency"),
                            shownText(open, "drug-sig:tds"),
                            shownText(open, "drug-detail-duration"),
                            shownText(open, "drug-duration:d7"),
                            shownText(open, "drug-detail-cancel"),
                            shownText(open, "drug-detail-submit")};
       },
       {QStringLiteral("Amoxicillin"), QStringLiteral("Amoxicillin"), QStringLiteral("Dosage"),
        QStringLiteral("875 mg"), QStringLiteral("Frequency"), QStringLiteral("Three times daily"),
        QStringLiteral("Duration"), QStringLiteral("7 days"), QStringLiteral("Cancel"), QStringLiteral("Save")},
       {QStringLiteral("آموکسی\u200cسیلین"), QStringLiteral("آموکسی\u200cسیلین"), QStringLiteral("دوز"),
        QStringLiteral("۸۷۵ میلی\u200cگرم"), QStringLiteral("تعداد دفعات"), QStringLiteral("روزی سه بار"),
        QStringLiteral("مدت"), QStringLiteral("۷ روز"), QStringLiteral("انصراف"), QStringLiteral("ذخیره")}},
      {"the drug picker's typed medicine",
       [&app]() -> QWidget* {
         auto* sheet = new DrugPickerSheet({}, nullptr, app.appWindow());
         sheet->setAttribute(Qt::WA_DeleteOnClose);
         sheet->show();
         // The dialog comes back as null if it did not appear, which is why the submit that
         // follows is guarded.
         auto* dialog = askedFrom<DrugDetailDialog>(sheet, [sheet] {
           startDetached(sheet->addFreeText(), QStringLiteral("test"), QStringLiteral("type a medicine"));
         });
         // Added without a name: its message is said again in the new language.
         if (dialog) dialog->submit();
         return dialog;
       },
       [](QWidget* open) {
         // The message about the empty name is the same word as the field's label, so that word
         // stands twice in each expected list: once from the label and once from the error.
         auto* dialog = static_cast<DrugDetailDialog*>(open);
         return QStringList{open->windowTitle(),
                            open->findChild<AppTextField*>(QStringLiteral("drug-detail-name"))->label(),
                            dialog->errorText(), shownText(open, "drug-detail-submit")};
       },
       {QStringLiteral("Add another medication"), QStringLiteral("Medication"), QStringLiteral("Medication"),
        QStringLiteral("Add medication")},
       {QStringLiteral("افزودن داروی دیگر"), QStringLiteral("دارو"), QStringLiteral("دارو"),
        QStringLiteral("افزودن دارو")}},
      {"an inventory item",
       [&app]() -> QWidget* {
         InventoryItem item;
         item.id = QStringLiteral("switch-item");
         item.name = QStringLiteral("Gloves");
         item.quantity = 40;
         item.unit = QStringLiteral("box");
         // Passing an item opens the dialog for editing, hence the title "Edit item", and the
         // second callback belongs to the delete button whose tooltip is read below. Both
         // callbacks return at once and store nothing, so the item exists only in this case.
         auto* dialog = new InventoryItemDialog(
             app.appWindow(),
             [](InventoryItemForm, std::optional<InventoryItem>) -> QCoro::Task<SaveFailure> { co_return {}; }, item,
             []() -> QCoro::Task<SaveFailure> { co_return {}; });
         dialog->setAttribute(Qt::WA_DeleteOnClose);
         dialog->show();
         // A save without a name: its message is said again in the new language.
         dialog->name()->setText(QString());
         // The save is stopped by the empty name, so the dialog stays open with its error showing.
         // This matters for the switch: an error is often kept as a finished string, and here it
         // has to be put into the new language without another save.
         dialog->save();
         return dialog;
       },
       [](QWidget* open) {
         auto* dialog = static_cast<InventoryItemDialog*>(open);
         // Apart from the titles and buttons, this reads one text of each kind a field can show:
         // an error, a help line and a placeholder, each from a different field.
         return QStringList{open->windowTitle(),
                            shownText(open, "inventoryDialog:title"),
                            open->findChild<QWidget*>(QStringLiteral("inventoryDialog:delete"))->toolTip(),
                            dialog->field(QStringLiteral("name"))->shownError(),
                            dialog->field(QStringLiteral("quantity"))->helpText(),
                            dialog->field(QStringLiteral("note"))->textEdit()->placeholderText(),
                            shownText(open, "inventoryDialog:cancel"),
                            shownText(open, "inventoryDialog:save")};
       },
       {QStringLiteral("Edit item"), QStringLiteral("Edit item"), QStringLiteral("Delete"),
        QStringLiteral("Enter the item's name"), QStringLiteral("Changing this records a stock count."),
        QStringLiteral("Note"), QStringLiteral("Cancel"), QStringLiteral("Save")},
       {QStringLiteral("ویرایش کالا"), QStringLiteral("ویرایش کالا"), QStringLiteral("حذف"),
        QStringLiteral("نام کالا را وارد کنید"),
        QStringLiteral("تغییر این عدد به‌عنوان شمارش انبار ثبت می‌شود."),
        QStringLiteral("یادداشت"), QStringLiteral("انصراف"), QStringLiteral("ذخیره")}},
      {"an inventory item's delete question",
       [&app]() -> QWidget* {
         InventoryItem item;
         item.id = QStringLiteral("switch-item");
         item.name = QStringLiteral("Gloves");
         item.quantity = 40;
         auto* dialog = new InventoryItemDialog(
             app.appWindow(),
             [](InventoryItemForm, std::optional<InventoryItem>) -> QCoro::Task<SaveFailure> { co_return {}; }, item,
             []() -> QCoro::Task<SaveFailure> { co_return {}; });
         dialog->setAttribute(Qt::WA_DeleteOnClose);
         dialog->show();
         // The question is a plain QDialog, so the type alone would match any dialog below the
         // editor. The object name picks out the right one.
         return askedFrom<QDialog>(
             dialog, [dialog] { dialog->requestDelete(); }, QStringLiteral("inventory:confirmDeleteDialog"));
       },
       [](QWidget* open) {
         // The question is compared with the marks around the item's name included. The name moves
         // from the end of the English sentence to the start of the Persian one, so the sentence
         // has to be built again and cannot be patched.
         return QStringList{shownText(open, "inventory:confirmDeleteQuestion"),
                            shownText(open, "inventory:confirmCancel"), shownText(open, "inventory:confirmDelete")};
       },
       {QStringLiteral("Delete \u2068Gloves\u2069?"), QStringLiteral("Cancel"), QStringLiteral("Delete")},
       {QStringLiteral("\u2068Gloves\u2069 حذف شود؟"), QStringLiteral("انصراف"), QStringLiteral("حذف")}},
      {"an inventory item's usage",
       [&app]() -> QWidget* {
         InventoryItem item;
         item.id = QStringLiteral("switch-item");
         item.name = QStringLiteral("Gloves");
         item.quantity = 40;
         // The count of 40 set above is shown as "On hand: 40" and must turn into "موجودی: ۴۰", so
         // the digits have to follow the language along with the words.
         auto* dialog = new InventoryUsageDialog(app.appWindow(), item);
         dialog->setAttribute(Qt::WA_DeleteOnClose);
         dialog->show();
         // A save without a count: its message is said again in the new language.
         dialog->save();
         return dialog;
       },
       [](QWidget* open) {
         auto* dialog = static_cast<InventoryUsageDialog*>(open);
         return QStringList{open->windowTitle(),
                            shownText(open, "inventoryUsage:title"),
                            dialog->onHandLabel()->text(),
                            dialog->quantityField()->shownError(),
                            shownText(open, "inventoryUsage:cancel"),
                            shownText(open, "inventoryUsage:save")};
       },
       {QStringLiteral("Record usage"), QStringLiteral("Record usage"), QStringLiteral("On hand: 40"),
        QStringLiteral("Enter how many were used"), QStringLiteral("Cancel"), QStringLiteral("Save")},
       {QStringLiteral("ثبت مصرف"), QStringLiteral("ثبت مصرف"), QStringLiteral("موجودی: ۴۰"),
        QStringLiteral("تعداد مصرف را وارد کنید"), QStringLiteral("انصراف"), QStringLiteral("ذخیره")}},
      {"the provider editor",
       [&app]() -> QWidget* {
         // No provider is passed, so the editor opens for a new one and is titled "Add provider".
         // The repository is the app's real one, but the save below is stopped by the empty name.
         auto* editor = new ProviderEditor(app.registry().get<ProviderRepository>(), std::nullopt, app.appWindow());
         editor->setAttribute(Qt::WA_DeleteOnClose);
         editor->show();
         // A save without a name: its message is said again in the new language.
         editor->save();
         return editor;
       },
       [](QWidget* open) {
         auto* editor = static_cast<ProviderEditor*>(open);
         // The colour's name is only a tooltip on its swatch, and the state is the caption of a
         // check box; both are easy to leave out when a dialog relabels itself.
         return QStringList{open->windowTitle(),
                            shownText(open, "provider:heading"),
                            editor->nameField()->shownError(),
                            editor->titleField()->lineEdit()->placeholderText(),
                            editor->swatch(0)->toolTip(),
                            editor->activeBox()->text(),
                            shownText(open, "provider:cancel"),
                            shownText(open, "provider:save")};
       },
       {QStringLiteral("Add provider"), QStringLiteral("Add provider"), QStringLiteral("Required"),
        QStringLiteral("Title (e.g. DDS)"), QStringLiteral("Blue"), QStringLiteral("Active"), QStringLiteral("Cancel"),
        QStringLiteral("Save")},
       {QStringLiteral("افزودن درمانگر"), QStringLiteral("افزودن درمانگر"), QStringLiteral("الزامی"),
        QStringLiteral("عنوان (مثلاً متخصص ارتودنسی)"), QStringLiteral("آبی"), QStringLiteral("فعال"),
        QStringLiteral("انصراف"), QStringLiteral("ذخیره")}},
      {"the provider editor's same-name question",
       [&app]() -> QWidget* {
         ProviderRepository& providers = app.registry().get<ProviderRepository>();
         // The question is asked only if another provider already has the name, so one is stored
         // first. It stays in the clinic's data for the cases that come after.
         runTask(providers.saveProvider(
             {QStringLiteral("switch-provider"), QStringLiteral("Sara Rahimi"), QString(), std::nullopt, true}));
         auto* editor = new ProviderEditor(providers, std::nullopt, app.appWindow());
         editor->setAttribute(Qt::WA_DeleteOnClose);
         editor->show();
         editor->nameField()->controller()->setText(QStringLiteral("Sara Rahimi"));
         // Saving with a name that is taken opens the question over the editor. Rejecting the
         // question closes the editor too, through the connection made in askedFrom, so the second
         // provider is not saved.
         return askedFrom<TeamConfirmDialog>(editor, [editor] { editor->save(); });
       },
       [](QWidget* open) {
         // The title and the paragraph up to the other provider's name.
         QStringList texts{open->windowTitle()};
         // Each label is cut at the first U+2068, the mark that opens a wrapped name. "A provider
         // named " remains of the paragraph, while a label without the mark, such as the title,
         // comes through whole.
         for (ThemedLabel* label : open->findChildren<ThemedLabel*>())
           texts.append(label->text().section(QChar(0x2068), 0, 0));
         return texts << shownText(open, "team:cancel") << shownText(open, "team:confirm");
       },
       {QStringLiteral("Same name"), QStringLiteral("Same name"), QStringLiteral("A provider named "),
        QStringLiteral("Cancel"), QStringLiteral("Save anyway")},
       {QStringLiteral("درمانگر هم\u200cنام"), QStringLiteral("درمانگر هم\u200cنام"),
        QStringLiteral("درمانگری به نام "), QStringLiteral("انصراف"), QStringLiteral("به\u200cهرحال ذخیره کن")}},
      {"the screen lock's PIN",
       [&app]() -> QWidget* {
         auto* dialog = new PinDialog(PinDialogMode::change, nullptr, app.appWindow());
         dialog->setAttribute(Qt::WA_DeleteOnClose);
         dialog->show();
         return dialog;
       },
       [](QWidget* open) {
         // The rule is compared with PinDialog's own ruleText for each language and not with a
         // copy of the sentence, so changing the rule's wording does not break this case. The
         // dialog still has to switch between the two.
         return QStringList{open->windowTitle(), shownText(open, "pin:title"), shownText(open, "pin:rule"),
                            shownText(open, "pin:cancel"), shownText(open, "pin:ok")};
       },
       {QStringLiteral("Change PIN"), QStringLiteral("Change PIN"), PinDialog::ruleText(false),
        QStringLiteral("Cancel"), QStringLiteral("Save")},
       {QStringLiteral("تغییر پین"), QStringLiteral("تغییر پین"), PinDialog::ruleText(true), QStringLiteral("انصراف"),
        QStringLiteral("ذخیره")}},
      {"a win-back message",
       [&app]() -> QWidget* {
         ReactivationCandidate candidate;
         candidate.patientId = QStringLiteral("switch-patient");
         candidate.name = QStringLiteral("Sara Karimi");
         auto* sheet = new ReactivationOutreachSheet(OutreachSheetDeps{}, candidate, app.appWindow());
         sheet->setAttribute(Qt::WA_DeleteOnClose);
         sheet->show();
         return sheet;
       },
       [](QWidget* open) {
         // The window title ends in the patient's name, so only the words before the opening mark
         // are compared. The note below it is taken whole.
         return QStringList{open->windowTitle().section(QChar(0x2068), 0, 0), shownText(open, "outreachNote")};
       },
       {QStringLiteral("Outreach to "),
        QStringLiteral(
            "By SMS the patient gets the clinic's set recall message (with your phone number), not this text.")},
       {QStringLiteral("پیام به "),
        QStringLiteral(
            "با پیامک، پیام آمادهٔ یادآوری مراجعهٔ مطب (با شمارهٔ تلفن مطب) فرستاده می‌شود، نه این متن.")}},
      {"a new reminder",
       [&app]() -> QWidget* {
         AddReminderDeps deps;
         // The dialog gets its clock from outside. Real time will do, because none of the texts
         // read here contains a date.
         deps.now = [] { return DateTime::now(); };
         auto* dialog = new AddReminderDialog(deps, std::nullopt, app.appWindow());
         dialog->setAttribute(Qt::WA_DeleteOnClose);
         dialog->show();
         return dialog;
       },
       [](QWidget* open) {
         return QStringList{open->windowTitle(), shownText(open, "reminderHeading"), shownText(open, "cancel"),
                            shownText(open, "save")};
       },
       {QStringLiteral("Add reminder"), QStringLiteral("Add reminder"), QStringLiteral("Cancel"),
        QStringLiteral("Save")},
       {QStringLiteral("افزودن یادآوری"), QStringLiteral("افزودن یادآوری"), QStringLiteral("انصراف"),
        QStringLiteral("ذخیره")}},
      {"the booking's patient picker",
       [&app, roster]() -> QWidget* {
         auto* sheet = new BookingPatientSheet(roster, std::nullopt, std::nullopt, std::nullopt, app.appWindow());
         sheet->setAttribute(Qt::WA_DeleteOnClose);
         // A search that matches no patient makes the sheet show its "no patients" text. An empty
         // search over a filled roster would list patients and leave that text out of the check.
         sheet->searchField()->setText(QStringLiteral("no such patient zz"));
         sheet->show();
         return sheet;
       },
       [](QWidget* open) {
         auto* sheet = static_cast<BookingPatientSheet*>(open);
         return QStringList{open->windowTitle(), shownText(open, "title"), sheet->searchField()->placeholderText(),
                            sheet->emptyText()->text()};
       },
       {QStringLiteral("Select patient"), QStringLiteral("Select patient"), QStringLiteral("Search patients"),
        QStringLiteral("No patients match your search.")},
       {QStringLiteral("انتخاب بیمار"), QStringLiteral("انتخاب بیمار"),
        QStringLiteral("جست‌وجوی بیماران"),
        QStringLiteral("بیماری با جست‌وجوی شما پیدا نشد.")}},
      {"a ledger entry",
       [&app, roster]() -> QWidget* {
         auto* dialog = new LedgerEntryDialog(roster.first().id, Money(), LedgerEntryDialogSources{}, app.appWindow());
         dialog->setAttribute(Qt::WA_DeleteOnClose);
         // The hint depends on the kind of entry, so a payment is chosen first; its hint is the
         // sentence about money the patient paid. The choice has to survive the switch, or the
         // hint would change its meaning along with its language.
         dialog->choose(LedgerEntryChoice::payment);
         dialog->show();
         return dialog;
       },
       [](QWidget* open) {
         auto* dialog = static_cast<LedgerEntryDialog*>(open);
         return QStringList{
             open->windowTitle(), shownText(open, "ledgerEntry:title"),  shownText(open, "ledgerEntry:choice1"),
             dialog->hintText(),  shownText(open, "ledgerEntry:cancel"), shownText(open, "ledgerEntry:save")};
       },
       {QStringLiteral("Add entry"), QStringLiteral("Add entry"), QStringLiteral("Payment"),
        QStringLiteral("Money the patient paid. Lowers the balance."), QStringLiteral("Cancel"),
        QStringLiteral("Save")},
       {QStringLiteral("افزودن تراکنش"), QStringLiteral("افزودن تراکنش"), QStringLiteral("پرداخت"),
        QStringLiteral("مبلغی که بیمار پرداخت کرده است. مانده را کم می‌کند."),
        QStringLiteral("انصراف"), QStringLiteral("ذخیره")}},
      {"a plan line's fee",
       [&app]() -> QWidget* {
         auto* dialog = new PlanFeeDialog(app.appWindow(), std::nullopt, std::nullopt, std::nullopt);
         dialog->setAttribute(Qt::WA_DeleteOnClose);
         dialog->show();
         return dialog;
       },
       [](QWidget* open) {
         return QStringList{shownText(open, "planFee:title"), shownText(open, "planFee:cancel"),
                            shownText(open, "planFee:save")};
       },
       {QStringLiteral("Edit fee"), QStringLiteral("Cancel"), QStringLiteral("Save")},
       {QStringLiteral("ویرایش تعرفه"), QStringLiteral("انصراف"), QStringLiteral("ذخیره")}},
      {"a prescription's signing",
       [&app]() -> QWidget* {
         RxSignInput input;
         Medication drug;
         drug.name = QStringLiteral("Amoxicillin 500 mg");
         input.medications = {drug};
         input.patientName = QStringLiteral("Sara Karimi");
         input.prescriber = QStringLiteral("Dr. Rahimi");
         auto* dialog = new RxSignDialog(input, app.appWindow());
         dialog->setAttribute(Qt::WA_DeleteOnClose);
         dialog->show();
         return dialog;
       },
       [](QWidget* open) {
         // The patient and the doctor are named inside marks, and the lines are cut before them:
         // "Patient: " and "Doctor: " are left. The names were typed in Latin letters and are not
         // part of the check.
         return QStringList{open->windowTitle(),
                            shownText(open, "rx-sign-title"),
                            shownText(open, "rx-sign-patient").section(QChar(0x2068), 0, 0),
                            shownText(open, "rx-sign-prescriber-text").section(QChar(0x2068), 0, 0),
                            shownText(open, "rx-sign-valid"),
                            shownText(open, "rx-sign-cancel"),
                            shownText(open, "rx-sign-confirm")};
       },
       {QStringLiteral("Sign this prescription?"), QStringLiteral("Sign this prescription?"),
        QStringLiteral("Patient: "), QStringLiteral("Doctor: "),
        QStringLiteral("Once signed, it is a valid prescription for dispensing."), QStringLiteral("Cancel"),
        QStringLiteral("Sign")},
       {QStringLiteral("این نسخه امضا شود؟"), QStringLiteral("این نسخه امضا شود؟"), QStringLiteral("بیمار: "),
        QStringLiteral("پزشک: "), QStringLiteral("نسخهٔ امضاشده برای تحویل دارو معتبر است."), QStringLiteral("انصراف"),
        QStringLiteral("امضا")}},
      {"a patient's status menu",
       [&app, roster]() -> QWidget* {
         startDetached(showPatientStatusMenu(app.appWindow(), roster.first(), PatientStatusDeps{}),
                       QStringLiteral("test"), QStringLiteral("status menu"));
         // The call that opens the menu does not return the sheet, so it is found among the open
         // windows. That works because the sheet of the case before has already been waited out.
         GlassSheet* sheet = nullptr;
         AppHarness::waitUntil([&] { return (sheet = openOver<GlassSheet>(app)) != nullptr; });
         return sheet;
       },
       [](QWidget* open) {
         return QStringList{shownText(open, "statusSheet:title"), shownText(open, "status-archived")};
       },
       {QStringLiteral("Change status"), QStringLiteral("Archived")},
       {QStringLiteral("تغییر وضعیت"), QStringLiteral("بایگانی‌شده")}},
      {"the sync status",
       [&app]() -> QWidget* {
         // The sheet comes from the view registered in the app, so the case shows the status of
         // the running app and not a state made up for the test.
         app.registry().get<SyncStatusViews>().openSheet(app.appWindow());
         GlassSheet* sheet = nullptr;
         AppHarness::waitUntil([&] { return (sheet = openOver<GlassSheet>(app)) != nullptr; });
         return sheet;
       },
       [](QWidget* open) {
         return QStringList{shownText(open, "syncSheet:heading"), shownText(open, "syncStatus:copy")};
       },
       {QStringLiteral("Sync status"), QStringLiteral("Copy details")},
       {QStringLiteral("وضعیت همگام‌سازی"), QStringLiteral("کپی جزئیات")}},
      {"the clinic's time zone picker",
       [&app]() -> QWidget* {
         // The clinic's zone and the device's zone are different here, and the line read below is
         // the one about the device. The zone's own name is an identifier and stays in Latin
         // letters in Persian; only the words around it change.
         auto* dialog = new TimezonePickerDialog(QStringLiteral("Asia/Tehran"),
                                                 {QStringLiteral("Asia/Tehran"), QStringLiteral("Europe/London")},
                                                 QStringLiteral("Europe/London"), false, app.appWindow());
         dialog->setAttribute(Qt::WA_DeleteOnClose);
         dialog->show();
         return dialog;
       },
       [](QWidget* open) {
         return QStringList{open->windowTitle(), shownText(open, "timezone:title"), shownText(open, "timezone:device"),
                            shownText(open, "timezone:cancel")};
       },
       {QStringLiteral("Choose a time zone"), QStringLiteral("Choose a time zone"),
        QStringLiteral("This device: Europe/London"), QStringLiteral("Cancel")},
       {QStringLiteral("انتخاب منطقهٔ زمانی"), QStringLiteral("انتخاب منطقهٔ زمانی"),
        QStringLiteral("این دستگاه: Europe/London"), QStringLiteral("انصراف")}},
      {"a setting's colour picker",
       [&app]() -> QWidget* {
         auto* dialog = new SettingsColourDialog(std::nullopt, false, app.appWindow());
         dialog->setAttribute(Qt::WA_DeleteOnClose);
         dialog->show();
         return dialog;
       },
       [](QWidget* open) {
         auto* dialog = static_cast<SettingsColourDialog*>(open);
         // A colour swatch has no caption, so its tooltip is the one place where the colour's name
         // can be read.
         return QStringList{shownText(open, "settings:colourTitle"), dialog->swatches().first()->toolTip(),
                            shownText(open, "settings:colourCancel")};
       },
       {QStringLiteral("Choose a color"), QStringLiteral("Sky blue"), QStringLiteral("Cancel")},
       {QStringLiteral("انتخاب رنگ"), QStringLiteral("آبی آسمانی"), QStringLiteral("انصراف")}},
      {"a member's role",
       [&app]() -> QWidget* {
         ClinicMember member;
         member.role = UserRole::assistant;
         // Makes the second role unavailable: someone who is a provider cannot become a lab user,
         // and that row then explains itself with "Remove provider status first." The case thus
         // reads a plain role hint and a reason for refusal from one dialog.
         member.isProvider = true;
         auto* dialog = new RoleDialog(member, {UserRole::assistant, UserRole::lab}, app.appWindow());
         dialog->setAttribute(Qt::WA_DeleteOnClose);
         dialog->show();
         return dialog;
       },
       [](QWidget* open) {
         auto* dialog = static_cast<RoleDialog*>(open);
         // The expected role name and hint come from the same functions the app uses for roles,
         // called with false for English and true for Persian. Only the reason for the refusal is
         // spelled out.
         return QStringList{shownText(open, "role:title"), dialog->rowFor(UserRole::assistant)->text(),
                            dialog->subtitleOf(UserRole::assistant), dialog->subtitleOf(UserRole::lab),
                            shownText(open, "team:cancel")};
       },
       {QStringLiteral("Change role"), userRoleLabel(UserRole::assistant, false), roleHint(UserRole::assistant, false),
        QStringLiteral("Remove provider status first."), QStringLiteral("Cancel")},
       {QStringLiteral("تغییر نقش"), userRoleLabel(UserRole::assistant, true), roleHint(UserRole::assistant, true),
        QStringLiteral("ابتدا وضعیت درمانگر را بردارید."), QStringLiteral("انصراف")}},
      {"an ownership transfer",
       [&app]() -> QWidget* {
         // The callback that would carry out the transfer does nothing, so ownership cannot change
         // while the dialog is being looked at.
         auto* dialog = new TransferDialog(
             QStringLiteral("Sara Karimi"), [](QString) -> QCoro::Task<> { co_return; }, app.appWindow());
         dialog->setAttribute(Qt::WA_DeleteOnClose);
         dialog->show();
         return dialog;
       },
       [](QWidget* open) {
         return QStringList{open->windowTitle(), shownText(open, "transfer:title"),
                            shownText(open, "transfer:body").section(QChar(0x2068), 0, 0),
                            shownText(open, "team:cancel"), shownText(open, "team:confirm")};
       },
       {QStringLiteral("Transfer ownership"), QStringLiteral("Transfer ownership"), QStringLiteral("This makes "),
        QStringLiteral("Cancel"), QStringLiteral("Transfer")},
       {QStringLiteral("انتقال مالکیت"), QStringLiteral("انتقال مالکیت"), QStringLiteral("با این کار "),
        QStringLiteral("انصراف"), QStringLiteral("انتقال")}},
      {"the invite wizard, its step, what was typed and chosen",
       [&app, openWizard]() -> QWidget* {
         InviteWizard* wizard = openWizard();
         if (!wizard) return nullptr;
         // Leaves the preset that would choose a role by itself and shows the step where role and
         // provider are set by hand. The switch must keep this step, which is why the texts
         // function reports whether the chip is still checked.
         QTest::mouseClick(wizard->chip(InviteWizard::Preset::advanced), Qt::LeftButton);
         // Asked for a code without a name: the name's error shows.
         QTest::mouseClick(wizard->createButton(), Qt::LeftButton);
         // Typed in Latin digits. The expected Persian list has the same number as "۰۹۱۲۱۲۳۴۵۶۷",
         // and the check after switching back wants the Latin digits again, so the conversion has
         // to lose nothing in either direction.
         app.type(wizard->phoneField()->lineEdit(), QStringLiteral("09121234567"));
         // The error line's height reaches the window through its layouts' posted requests.
         QApplication::processEvents();
         return wizard;
       },
       [](QWidget* open) {
         auto* wizard = static_cast<InviteWizard*>(open);
         // Two entries are results and not texts from the window: "advanced" tells that the chosen
         // step was kept, and "fits" that the note under the provider switch is neither clipped
         // nor pushed into the create button. Both are the same in either language, as the layout
         // has to hold for the Persian wording too.
         return QStringList{
             open->windowTitle(),
             shownText(open, "invite:title"),
             wizard->chip(InviteWizard::Preset::dentist)->text(),
             wizard->chip(InviteWizard::Preset::advanced)->isChecked() ? QStringLiteral("advanced")
                                                                       : QStringLiteral("another step"),
             shownText(open, "invite:description"),
             wizard->nameField()->shownError(),
             wizard->phoneField()->lineEdit()->text(),
             shownText(open, "invite:roleHeading"),
             wizard->roleList()->itemText(0),
             wizard->providerSwitch()->text(),
             shownText(open, "team:cancel"),
             shownText(open, "team:confirm"),
             fitsAbove(open->findChild<QWidget*>(QStringLiteral("invite:providerNote")), wizard->createButton())};
       },
       {QStringLiteral("Invite a person"), QStringLiteral("Invite a person"), QStringLiteral("Dentist"),
        QStringLiteral("advanced"), QStringLiteral("Set the role and provider flag manually."),
        QStringLiteral("Enter the person's name."), QStringLiteral("09121234567"), QStringLiteral("Role"),
        userRoleLabel(UserRole::manager, false), QStringLiteral("Provider"), QStringLiteral("Cancel"),
        QStringLiteral("Create code"), QStringLiteral("fits")},
       {QStringLiteral("دعوت همکار"), QStringLiteral("دعوت همکار"), QStringLiteral("دندان‌پزشک"),
        QStringLiteral("advanced"), QStringLiteral("نقش و وضعیت درمانگر را دستی تنظیم کنید."),
        QStringLiteral("نام فرد را وارد کنید."), QStringLiteral("۰۹۱۲۱۲۳۴۵۶۷"), QStringLiteral("نقش"),
        userRoleLabel(UserRole::manager, true), QStringLiteral("درمانگر"), QStringLiteral("انصراف"),
        QStringLiteral("ایجاد کد"), QStringLiteral("fits")}},
      {"the invite wizard's refusal",
       [&app, openWizard]() -> QWidget* {
         InviteWizard* wizard = openWizard();
         if (!wizard) return nullptr;
         // A dentist tied to a schedule provider the clinic does not have: the server refuses.
         wizard->chooseProvider(QStringLiteral("no-such-provider"));
         app.type(wizard->nameField()->lineEdit(), QStringLiteral("Mina Karimi"));
         QTest::mouseClick(wizard->createButton(), Qt::LeftButton);
         // The answer comes back from the server, so the wizard is busy for a while. Waiting for
         // both conditions makes sure the request has ended and that its error is on show.
         AppHarness::waitUntil([&] { return !wizard->busy() && !wizard->shownError().isEmpty(); });
         return wizard;
       },
       [](QWidget* open) {
         auto* wizard = static_cast<InviteWizard*>(open);
         // The refusal is a message built from the server's answer, and it has to be worded again
         // without asking the server a second time. The typed name must still be in its field
         // after the switch.
         return QStringList{wizard->shownError(), wizard->nameField()->lineEdit()->text(),
                            shownText(open, "invite:providerHeading"), wizard->providerList()->itemText(0)};
       },
       {QStringLiteral("That schedule provider no longer exists."), QStringLiteral("Mina Karimi"),
        QStringLiteral("Schedule provider"), QStringLiteral("Not linked")},
       {QStringLiteral("این درمانگرِ نوبت‌دهی دیگر وجود ندارد."),
        QStringLiteral("Mina Karimi"), QStringLiteral("درمانگرِ نوبت‌دهی"),
        QStringLiteral("بدون اتصال")}},
      {"a new invitation's code",
       [&app]() -> QWidget* {
         // The eight characters are shown in two groups of four behind a prefix, as
         // "QIV-ABCD-2345", and stay the same in Persian: a code has to be copied exactly, so its
         // digits are not converted. The expiry is 24 * 7 = 168 hours ahead.
         auto* dialog = new ShareCodeDialog(QStringLiteral("ABCD2345"), DateTime::now().add(std::chrono::hours(24 * 7)),
                                            QStringLiteral("Lotus Dental"), {}, app.appWindow());
         dialog->setAttribute(Qt::WA_DeleteOnClose);
         dialog->show();
         return dialog;
       },
       [](QWidget* open) {
         auto* dialog = static_cast<ShareCodeDialog*>(open);
         // The instructions are long, so only the first four words are compared: with a space as
         // the separator, sections 0 to 3 give "The new person installs" and, in Persian, "فرد
         // تازه برنامه را".
         return QStringList{open->windowTitle(),           shownText(open, "share:title"),
                            shownText(open, "share:once"), shownText(open, "share:how").section(QLatin1Char(' '), 0, 3),
                            shownText(open, "team:copy"),  shownText(open, "team:share"),
                            shownText(open, "team:done"),  dialog->shownCode()};
       },
       {QStringLiteral("Share this code"), QStringLiteral("Share this code"),
        QStringLiteral("Shown only once — copy or share it now."), QStringLiteral("The new person installs"),
        QStringLiteral("Copy"), QStringLiteral("Share"), QStringLiteral("Done"), QStringLiteral("QIV-ABCD-2345")},
       {QStringLiteral("این کد را به اشتراک بگذارید"), QStringLiteral("این کد را به اشتراک بگذارید"),
        QStringLiteral(
            "فقط همین یک بار نمایش داده می‌شود؛ همین حالا کپی یا ارسالش کنید."),
        QStringLiteral("فرد تازه برنامه را"), QStringLiteral("کپی"), QStringLiteral("اشتراک‌گذاری"),
        QStringLiteral("انجام شد"), QStringLiteral("QIV-ABCD-2345")},
       // Only "Done" closes it.
       [](QWidget* open) { static_cast<QDialog*>(open)->accept(); }},
      {"a team member's question",
       [&app, teamView]() -> QWidget* {
         AdminTeamView* view = teamView();
         if (!view) return nullptr;
         QString assistant;
         // The member is looked up by role and status in the clinic's loaded data, so the case
         // does not depend on a fixed id. If several match, the last one is taken.
         for (const ClinicMember& m : view->cubit()->state().members)
           if (m.role == UserRole::assistant && m.status == MemberStatus::active) assistant = m.id;
         // Without an active assistant there is nobody to ask about, and the case ends as "did not
         // open". The action runs through the team view itself, which puts up the question.
         if (assistant.isEmpty() || !chooseTeamAction(view, assistant, TeamAction::disable)) return nullptr;
         return app.shownDialog<TeamConfirmDialog>();
       },
       [](QWidget* open) {
         // The title and paragraphs, the member's name left out, a paragraph in the error colour marked.
         QStringList texts;
         for (ThemedLabel* label : open->findChildren<ThemedLabel*>()) {
           // The colour tells an ordinary paragraph from a warning, and the comparison sees only
           // strings, so a warning is marked with "! ". The colour is taken from the theme of the
           // open dialog and not written out as a fixed value.
           const bool error = label->shownColor() == OrvaneThemeX::mc(open).dangerDeep;
           // Cuts out the marks together with the name between them, wherever they stand. What
           // remains of the title is "Disable ?" with the gap where the name was, and the Persian
           // title starts with a space for the same reason.
           texts.append((error ? QStringLiteral("! ") : QString()) +
                        label->text().remove(QRegularExpression(QStringLiteral("\u2068[^\u2069]*\u2069"))));
         }
         return texts << shownText(open, "team:cancel") << shownText(open, "team:confirm");
       },
       {QStringLiteral("Disable ?"),
        QStringLiteral("They lose access to this clinic, and the clinic's data is removed from their devices. "
                       "Everything they recorded stays in the clinic under their name, and you can re-enable them "
                       "later."),
        QStringLiteral("! Their unsigned prescriptions and drafts stay in the patients' files for a dentist to review "
                       "and sign."),
        QStringLiteral("Cancel"), QStringLiteral("Disable")},
       {QStringLiteral(" غیرفعال شود؟"),
        QStringLiteral(
            "دیگر به این مطب دسترسی ندارد و داده‌های مطب از دستگاه‌هایش پاک می‌شود. هرچه ثبت کرده به نام "
            "خودش در مطب می‌ماند و بعداً می‌توانید دوباره فعالش کنید."),
        QStringLiteral(
            "! نسخه‌ها و پیش‌نویس‌های امضانشدهٔ او در پروندهٔ بیماران می‌ماند تا یک دندان‌پزشک بررسی و امضا "
            "کند."),
        QStringLiteral("انصراف"), QStringLiteral("غیرفعال کردن")}},
      {"a member's schedule provider",
       [&app]() -> QWidget* {
         ClinicMember member;
         member.id = QStringLiteral("m-sara");
         member.role = UserRole::dentist;
         member.isProvider = true;
         member.status = MemberStatus::active;
         member.displayName = QStringLiteral("Sara Karimi");
         // Copied from the first member, so the other one is also an active dentist and provider.
         // Only the id, the name and the linked provider differ, and the link is what makes the
         // provider p-moradi taken.
         ClinicMember other = member;
         other.id = QStringLiteral("m-reza");
         other.displayName = QStringLiteral("Reza Moradi");
         other.providerId = QStringLiteral("p-moradi");
         // A provider can also be held for someone who has not joined yet. This invitation holds
         // p-hosseini, which is described with "Held for " where a member's link reads "Linked to
         // ".
         PendingInvitation invitation;
         invitation.id = QStringLiteral("i-neda");
         invitation.role = UserRole::dentist;
         invitation.displayName = QStringLiteral("Neda Hosseini");
         invitation.providerId = QStringLiteral("p-hosseini");
         // The state is put together by hand and passed to the dialog, so the case does not depend
         // on which members the clinic has. The three providers cover one linked to a member, one
         // held by an invitation and one that is inactive but free.
         AdminTeamState state;
         state.members = {member, other};
         state.pending = {invitation};
         state.providers = {Provider{QStringLiteral("p-moradi"), QStringLiteral("Reza Moradi"), {}, {}, true},
                            Provider{QStringLiteral("p-hosseini"), QStringLiteral("Neda Hosseini"), {}, {}, true},
                            Provider{QStringLiteral("p-old"), QStringLiteral("Old Chair"), {}, {}, false}};
         auto* dialog = new ProviderLinkDialog(member, state, app.appWindow());
         dialog->setAttribute(Qt::WA_DeleteOnClose);
         dialog->show();
         // The free provider is chosen by a click near the left edge of its row, which is the
         // starting side while the app is in English. The choice must outlast the switch: "picked"
         // is expected in both languages.
         QTest::mouseClick(dialog->rowFor(QStringLiteral("p-old")), Qt::LeftButton, {},
                           QPoint(8, dialog->rowFor(QStringLiteral("p-old"))->height() / 2));
         return dialog;
       },
       [](QWidget* open) {
         auto* dialog = static_cast<ProviderLinkDialog*>(open);
         // Cuts a subtitle before the marked name of the person who holds the provider, so the
         // wording is compared without the name.
         const auto beforeName = [](const QString& text) { return text.section(QChar(0x2068), 0, 0); };
         // The row of the null id stands for no link at all. For p-moradi the subtitle is read
         // twice, once from the dialog's accessor and once from the label on screen, so the two
         // cannot drift apart unnoticed.
         return QStringList{open->windowTitle(),
                            shownText(open, "provider:title"),
                            shownText(open, "provider:member"),
                            shownText(open, "provider:intro").section(QLatin1Char(' '), 0, 2),
                            dialog->rowFor(QString())->text(),
                            beforeName(dialog->subtitleOf(QStringLiteral("p-moradi"))),
                            beforeName(shownText(open, "provider:subtitle:p-moradi")),
                            beforeName(shownText(open, "provider:subtitle:p-hosseini")),
                            dialog->rowFor(QStringLiteral("p-old"))->text(),
                            dialog->rowFor(QStringLiteral("p-old"))->isChecked() ? QStringLiteral("picked")
                                                                                 : QStringLiteral("not picked"),
                            shownText(open, "team:cancel"),
                            shownText(open, "team:confirm")};
       },
       {QStringLiteral("Link to a schedule provider"), QStringLiteral("Link to a schedule provider"),
        QStringLiteral("Sara Karimi"), QStringLiteral("Choose this person's"), QStringLiteral("Not linked"),
        QStringLiteral("Linked to "), QStringLiteral("Linked to "), QStringLiteral("Held for "),
        QStringLiteral("Old Chair (inactive)"), QStringLiteral("picked"), QStringLiteral("Cancel"),
        QStringLiteral("Save")},
       {QStringLiteral("اتصال به درمانگرِ نوبت‌دهی"),
        QStringLiteral("اتصال به درمانگرِ نوبت‌دهی"), QStringLiteral("Sara Karimi"),
        QStringLiteral("درمانگرِ این فرد"), QStringLiteral("بدون اتصال"), QStringLiteral("متصل به "),
        QStringLiteral("متصل به "), QStringLiteral("برای دعوتِ "), QStringLiteral("Old Chair (غیرفعال)"),
        QStringLiteral("picked"), QStringLiteral("انصراف"), QStringLiteral("ذخیره")}},
      {"an ownership transfer's password, shown",
       [&app]() -> QWidget* {
         auto* dialog = new TransferDialog(
             QStringLiteral("Sara Karimi"), [](QString) -> QCoro::Task<> { co_return; }, app.appWindow());
         dialog->setAttribute(Qt::WA_DeleteOnClose);
         dialog->show();
         // Typed before the password is made visible. The text and its visibility both have to be
         // the same after the switch, since a dialog that rebuilt its field would lose what was
         // typed.
         app.type(dialog->passwordField()->lineEdit(), QStringLiteral("typed secret"));
         // Shown, then hidden again: the eye's name changes with the state it offers.
         QTest::mouseClick(dialog->findChild<OrvaneButton*>(QStringLiteral("passwordEye")), Qt::LeftButton);
         return dialog;
       },
       [](QWidget* open) {
         auto* dialog = static_cast<TransferDialog*>(open);
         QLineEdit* line = dialog->passwordField()->lineEdit();
         // The button is named after what a click would do next, so with the password visible it
         // reads "Hide". The echo mode is reported as a fixed word, to be compared along with the
         // texts.
         return QStringList{shownText(open, "passwordEye"), line->text(),
                            line->echoMode() == QLineEdit::Normal ? QStringLiteral("shown") : QStringLiteral("hidden")};
       },
       {QStringLiteral("Hide"), QStringLiteral("typed secret"), QStringLiteral("shown")},
       {QStringLiteral("پنهان"), QStringLiteral("typed secret"), QStringLiteral("shown")}},
      {"an ownership transfer's refusal",
       [&app]() -> QWidget* {
         auto* dialog = new TransferDialog(
             QStringLiteral("Sara Karimi"),
             [](QString) -> QCoro::Task<> {
               // Thrown inside a coroutine, so the exception is kept in the task and reaches the
               // dialog when it awaits the result, the way a refused password would. The code is
               // what the dialog turns into its message.
               throw MemberAdminException(QStringLiteral("reauth_failed"));
               // Not reached, but needed: without a co_ keyword in its body the lambda would be an
               // ordinary function, which would throw straight at its caller and have no task to
               // return.
               co_return;
             },
             app.appWindow());
         dialog->setAttribute(Qt::WA_DeleteOnClose);
         dialog->show();
         app.type(dialog->passwordField()->lineEdit(), QStringLiteral("not-the-password"));
         QTest::mouseClick(dialog->transferButton(), Qt::LeftButton);
         // The request runs as a coroutine, so the error may come after the click has been
         // handled. The dialog must also have stopped being busy before it is read and later
         // closed.
         AppHarness::waitUntil([&] { return !dialog->busy() && !dialog->shownError().isEmpty(); });
         return dialog;
       },
       [](QWidget* open) {
         auto* dialog = static_cast<TransferDialog*>(open);
         return QStringList{dialog->shownError(), dialog->passwordField()->lineEdit()->text()};
       },
       {QStringLiteral("Re-authentication failed — wrong password."), QStringLiteral("not-the-password")},
       {QStringLiteral("احراز هویت دوباره ناموفق بود؛ گذرواژه نادرست است."), QStringLiteral("not-the-password")}},
      {"the chart's tooth sheet",
       [&]() -> QWidget* {
         OdontogramPage* page = chartPage();
         if (!page) return nullptr;
         // With quick mode off, a click on a tooth opens its editor, which is the sheet this case
         // is about.
         page->setQuickMode(false);
         // The click goes to the biting surface of tooth 46, at a point the chart works out
         // itself, so the case does not depend on how large the chart is drawn in the narrow
         // window.
         QTest::mouseClick(page->chart(), Qt::LeftButton, {},
                           page->chart()->pointOf(46, QStringLiteral("O")).toPoint());
         GlassSheet* sheet = nullptr;
         // Both signs are needed: the page has its editor in a sheet, and that sheet is visible as
         // a window. If the editor opened in the side pane, the wait would run out.
         AppHarness::waitUntil([&] { return page->sheetEditor() && (sheet = openOver<GlassSheet>(app)); });
         return sheet;
       },
       [](QWidget* open) { return QStringList{shownText(open, "toothEditorTitle")}; },
       {QStringLiteral("Tooth 46")},
       {QStringLiteral("دندان ۴۶")}},
      {"the chart's edit-finding sheet",
       [&]() -> QWidget* {
         OdontogramPage* page = chartPage();
         if (!page) return nullptr;
         // The finding exists only in memory and is not saved to the chart; the sheet needs no
         // more than its fields to be shown. The tooth number is the part that appears in the
         // title.
         ClinicalRecord finding;
         finding.id = QStringLiteral("switch-finding");
         finding.patientId = roster.first().id;
         finding.toothNumber = 16;
         finding.surfaceId = QStringLiteral("O");
         finding.conditionCode = QStringLiteral("CARIES");
         finding.status = QStringLiteral("PLANNED");
         // With FDI numbering the stored number 16 is shown as it is, giving "Tooth 16" and "دندان
         // ۱۶". The callback would take the outcome of a write, but the case closes the sheet
         // without saving.
         startDetached(showEditFindingSheet(page, page->cubit(), finding, ToothNumberingSystem::fdi,
                                            [](QWidget*, const ChartWriteOutcome&) { return true; }),
                       QStringLiteral("test"), QStringLiteral("edit finding"));
         GlassSheet* sheet = nullptr;
         AppHarness::waitUntil([&] { return (sheet = openOver<GlassSheet>(app)) != nullptr; });
         return sheet;
       },
       [](QWidget* open) {
         return QStringList{shownText(open, "editFindingTitle"), shownText(open, "editFindingSave")};
       },
       {QStringLiteral("Edit finding · Tooth 16"), QStringLiteral("Save")},
       {QStringLiteral("ویرایش مورد، دندان ۱۶"), QStringLiteral("ذخیره")}},
      {"a contract's coverage rules",
       [openRules]() -> QWidget* { return openRules(); },
       [](QWidget* open) {
         auto* rules = open->findChild<CoverageRulesSheet*>();
         QStringList texts{shownText(open, "coverageRules:title"), shownText(open, "coverageRules:intro")};
         // Each rule adds two entries, the name of the procedure and its terms. The two rules make
         // four, and with the heading, the intro and the two buttons the list has eight.
         for (const auto& [title, summary] : rules->rowTexts()) texts << title << summary;
         return texts << shownText(open, "coverageRules:add") << shownText(open, "coverageRules:save");
       },
       {QStringLiteral("Coverage rules"),
        QStringLiteral("Per-procedure terms: excluded services, a different patient share (franchise), or a tariff "
                       "cap. Everything else follows the default split."),
        QStringLiteral("Scaling & polishing"), QStringLiteral("Not covered"),
        QStringLiteral("Full-ceramic / zirconia crown"), QStringLiteral("Insurer 60%, patient 40%"),
        QStringLiteral("Add rule"), QStringLiteral("Save")},
       {QStringLiteral("قوانین پوشش"),
        QStringLiteral(
            "شرایط به‌ازای هر خدمت: خدمات خارج از پوشش، فرانشیز (سهم بیمار) متفاوت، یا سقف تعرفه. بقیه "
            "از تقسیم پیش‌فرض پیروی می‌کنند."),
        QStringLiteral("جرم‌گیری و بروساژ"), QStringLiteral("خارج از پوشش"),
        QStringLiteral("روکش تمام‌سرامیک (زیرکونیا)"),
        QStringLiteral("بیمه‌گر ۶۰٪، بیمار ۴۰٪"), QStringLiteral("افزودن قانون"),
        QStringLiteral("ذخیره")}},
      {"a coverage rule over its list",
       [&app, openRules]() -> QWidget* {
         // The rule's dialog stands over the rules' sheet, a window over a window.
         QWidget* sheet = openRules();
         if (!sheet) return nullptr;
         // A row is named after the code of its rule, so the second rule can be found without
         // depending on its position or on the language of its title.
         QWidget* row = sheet->findChild<QWidget*>(QStringLiteral("coverageRules:row:D2740"));
         if (!row) return nullptr;
         QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
         CoverageRuleDialog* rule = nullptr;
         if (!AppHarness::waitUntil([&] { return (rule = openOver<CoverageRuleDialog>(app)) != nullptr; }))
           return nullptr;
         // A letter is no amount, so the save below is refused and the dialog stays open with
         // "Enter a valid amount". The typed "x" must still be in the field after each switch.
         QTest::keyClicks(rule->capField()->lineEdit(), QStringLiteral("x"));
         QTest::mouseClick(rule->saveButton(), Qt::LeftButton);
         // The sheet is returned, not the dialog over it, so it is the sheet that the loop watches
         // and closes. The texts function finds the rule's dialog again among the sheet's
         // descendants.
         return sheet;
       },
       [](QWidget* open) {
         auto* rule = open->findChild<CoverageRuleDialog*>();
         // The rule under edit is the one with 60 for the insurer, so the help line under the
         // share reads "Insurer 60%, patient 40%". It is computed from the field, and its digits
         // and percent sign change with the language.
         return QStringList{rule->windowTitle(),
                            shownText(rule, "coverageRule:title"),
                            shownText(rule, "coverageRule:name"),
                            rule->notCoveredBox()->text(),
                            rule->shareField()->helpText(),
                            rule->capField()->lineEdit()->text(),
                            rule->capField()->shownError(),
                            shownText(rule, "coverageRule:cancel"),
                            shownText(rule, "coverageRule:save")};
       },
       {QStringLiteral("Coverage rules"), QStringLiteral("Coverage rules"),
        QStringLiteral("Full-ceramic / zirconia crown"), QStringLiteral("Not covered"),
        QStringLiteral("Insurer 60%, patient 40%"), QStringLiteral("x"), QStringLiteral("Enter a valid amount"),
        QStringLiteral("Cancel"), QStringLiteral("Save")},
       {QStringLiteral("قوانین پوشش"), QStringLiteral("قوانین پوشش"),
        QStringLiteral("روکش تمام‌سرامیک (زیرکونیا)"), QStringLiteral("خارج از پوشش"),
        QStringLiteral("بیمه‌گر ۶۰٪، بیمار ۴۰٪"), QStringLiteral("x"),
        QStringLiteral("یک مبلغ معتبر وارد کنید"), QStringLiteral("انصراف"), QStringLiteral("ذخیره")}},
      {"a household's new member picker",
       [pickerFindingBardia]() -> QWidget* { return pickerFindingBardia(); },
       [](QWidget* open) {
         auto* picker = static_cast<AddMemberDialog*>(open);
         // The search text is expected unchanged in both languages, and the row found by it must
         // still be there: a picker that started over on the switch would have no first row to
         // read.
         return QStringList{picker->windowTitle(),
                            shownText(picker, "addMember:title"),
                            picker->searchField()->placeholderText(),
                            picker->searchField()->text(),
                            picker->results()->item(0)->toolTip(),
                            shownText(picker, "addMember:cancel")};
       },
       {QStringLiteral("Add member"), QStringLiteral("Add member"),
        QStringLiteral("Search by name, phone or file number…"), QStringLiteral("Bardia"),
        QStringLiteral("Heads a family of their own"), QStringLiteral("Cancel")},
       {QStringLiteral("افزودن عضو"), QStringLiteral("افزودن عضو"),
        QStringLiteral("جست‌وجو با نام، تلفن یا شماره پرونده…"),
        QStringLiteral("Bardia"),
        QStringLiteral("سرپرست خانواده‌ای که فقط خودش عضو آن است"),
        QStringLiteral("انصراف")}},
      {"a patient moving into the household",
       [&app, pickerFindingBardia]() -> QWidget* {
         AddMemberDialog* picker = pickerFindingBardia();
         if (!picker) return nullptr;
         QListWidget* list = picker->results();
         // Item views take mouse events on their viewport and not on the list widget itself, and
         // the item's rectangle is given in the viewport's coordinates. A click on its centre
         // therefore chooses Bardia as a user would.
         QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
         FamilyChangeDialog* dialog = nullptr;
         AppHarness::waitUntil([&] { return (dialog = openOver<FamilyChangeDialog>(app)) != nullptr; });
         return dialog;
       },
       familyChangeTexts,
       {QStringLiteral("Move ") + bardia + QStringLiteral(" to this family?"),
        QStringLiteral("Move ") + bardia + QStringLiteral(" to this family?"),
        bardia + QStringLiteral(" leaves a family with no other members."),
        QStringLiteral("(no familyChange:headQuestion)"),
        reza + QStringLiteral("'s family insurance (") + familyIso(QStringLiteral("Social Security")) +
            QStringLiteral(") will cover ") + bardia + u'.',
        QStringLiteral("Cancel"), QStringLiteral("Move")},
       {bardia + QStringLiteral(" به این خانواده منتقل شود؟"), bardia + QStringLiteral(" به این خانواده منتقل شود؟"),
        bardia +
            QStringLiteral(" از خانواده‌ای خارج می‌شود که عضو دیگری ندارد."),
        QStringLiteral("(no familyChange:headQuestion)"),
        QStringLiteral("بیمهٔ خانوادگی ") + reza + QStringLiteral(" (") + familyIso(QStringLiteral("تأمین اجتماعی")) +
            QStringLiteral(") از این پس ") + bardia + QStringLiteral(" را پوشش می‌دهد."),
        QStringLiteral("انصراف"), QStringLiteral("انتقال")}},
      {"a household's head leaving it",
       [&app, householdPage]() -> QWidget* {
         FamilyPage* page = householdPage();
         if (!page) return nullptr;
         // The page asks before it removes anyone, and the call waits for the answer. It is
         // started detached so that the case can go on to find the question. As Reza is the head,
         // the question also asks who follows him and offers Mina or no head.
         startDetached(page->removeMember(QStringLiteral("switch-reza")), QStringLiteral("test"),
                       QStringLiteral("remove member"));
         FamilyChangeDialog* dialog = nullptr;
         AppHarness::waitUntil([&] { return (dialog = openOver<FamilyChangeDialog>(app)) != nullptr; });
         return dialog;
       },
       familyChangeTexts,
       {QStringLiteral("Remove ") + reza + QStringLiteral(" from this family?"),
        QStringLiteral("Remove ") + reza + QStringLiteral(" from this family?"),
        QStringLiteral("(no familyChange:intro)"),
        reza + QStringLiteral(" is head of this family. Who is head after they leave?"), QStringLiteral("Mina Karimi"),
        QStringLiteral("No head: the family shares no insurance"),
        reza + QStringLiteral("'s family insurance (") + familyIso(QStringLiteral("Social Security")) +
            QStringLiteral(") will no longer cover ") + mina + u'.',
        QStringLiteral("Cancel"), QStringLiteral("Remove from family")},
       {reza + QStringLiteral(" از این خانواده حذف شود؟"), reza + QStringLiteral(" از این خانواده حذف شود؟"),
        QStringLiteral("(no familyChange:intro)"),
        reza + QStringLiteral(" سرپرست این خانواده است. پس از رفتن او، سرپرست خانواده چه کسی باشد؟"),
        QStringLiteral("Mina Karimi"),
        QStringLiteral("بدون سرپرست؛ هیچ بیمه‌ای بین اعضا مشترک نیست"),
        QStringLiteral("بیمهٔ خانوادگی ") + reza + QStringLiteral(" (") + familyIso(QStringLiteral("تأمین اجتماعی")) +
            QStringLiteral(") دیگر ") + mina + QStringLiteral(" را پوشش نمی‌دهد."),
        QStringLiteral("انصراف"), QStringLiteral("حذف از خانواده")}},
      {"a household's new head",
       [&app, householdPage]() -> QWidget* {
         FamilyPage* page = householdPage();
         if (!page) return nullptr;
         // Mina is a member already, so no intro and no question about the head are expected, and
         // both entries hold the placeholder from shownText. What remains is the effect on the
         // insurance: it is Reza's, and it stops covering her when he is no longer head.
         startDetached(page->makeHead(QStringLiteral("switch-mina")), QStringLiteral("test"),
                       QStringLiteral("make head"));
         FamilyChangeDialog* dialog = nullptr;
         AppHarness::waitUntil([&] { return (dialog = openOver<FamilyChangeDialog>(app)) != nullptr; });
         return dialog;
       },
       familyChangeTexts,
       {QStringLiteral("Make ") + mina + QStringLiteral(" head of household?"),
        QStringLiteral("Make ") + mina + QStringLiteral(" head of household?"),
        QStringLiteral("(no familyChange:intro)"), QStringLiteral("(no familyChange:headQuestion)"),
        reza + QStringLiteral("'s family insurance (") + familyIso(QStringLiteral("Social Security")) +
            QStringLiteral(") will no longer cover ") + mina + u'.',
        QStringLiteral("Cancel"), QStringLiteral("Set as head")},
       {mina + QStringLiteral(" سرپرست خانواده شود؟"), mina + QStringLiteral(" سرپرست خانواده شود؟"),
        QStringLiteral("(no familyChange:intro)"), QStringLiteral("(no familyChange:headQuestion)"),
        QStringLiteral("بیمهٔ خانوادگی ") + reza + QStringLiteral(" (") + familyIso(QStringLiteral("تأمین اجتماعی")) +
            QStringLiteral(") دیگر ") + mina + QStringLiteral(" را پوشش نمی‌دهد."),
        QStringLiteral("انصراف"), QStringLiteral("تعیین به‌عنوان سرپرست")}},
      {"a question's editor",
       [openQuestion]() -> QWidget* {
         FormFieldEditorSheet* sheet = openQuestion();
         if (!sheet) return nullptr;
         // Typed by hand, so it must read the same in both languages, while the choice beside it
         // is shown in the label of the language in use.
         QTest::keyClicks(sheet->labelEn(), QStringLiteral("Which sport?"));
         // One choice is too few: Done says so and the sheet stays.
         QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
         return sheet;
       },
       [](QWidget* open) {
         auto* sheet = static_cast<FormFieldEditorSheet*>(open);
         QStringList texts{shownText(sheet, "form-field-title"), sheet->typeBox()->currentText()};
         // The captions share one object name and are gathered in the order they are found, seven
         // in all: the type, the text and the hint in two languages each, the automatic fill, and
         // the choices. Adding a caption to the sheet changes both expected lists.
         for (QLabel* caption : sheet->findChildren<QLabel*>(QStringLiteral("form-caption"))) texts << caption->text();
         return texts << shownText(sheet, "form-field-one-language") << sheet->required()->text()
                      << sheet->prefillBox()->currentText() << sheet->prefillBox()->itemText(0)
                      << sheet->labelEn()->toPlainText() << sheet->choiceLabels()
                      << shownText(sheet, "form-choice-remove") << sheet->error()->text()
                      << shownText(sheet, "form-field-cancel") << shownText(sheet, "form-field-done");
       },
       {QStringLiteral("Edit question"), QStringLiteral("Choose one"), QStringLiteral("Type"),
        QStringLiteral("Text (English)"), QStringLiteral("Text (Persian)"), QStringLiteral("Hint (English)"),
        QStringLiteral("Hint (Persian)"), QStringLiteral("Fill in automatically from"), QStringLiteral("Choices"),
        QStringLiteral("One language is enough: a box left empty shows the other language's text."),
        QStringLiteral("Required to complete"), QStringLiteral("Patient's full name"),
        QStringLiteral("Don't fill automatically"), QStringLiteral("Which sport?"), QStringLiteral("Football"),
        QStringLiteral("Remove"), QStringLiteral("Add at least two choices."), QStringLiteral("Cancel"),
        QStringLiteral("Done")},
       {QStringLiteral("ویرایش پرسش"), QStringLiteral("یک گزینه"), QStringLiteral("نوع"),
        QStringLiteral("متن (انگلیسی)"), QStringLiteral("متن (فارسی)"), QStringLiteral("راهنما (انگلیسی)"),
        QStringLiteral("راهنما (فارسی)"), QStringLiteral("پرشدن خودکار از"), QStringLiteral("گزینه‌ها"),
        QStringLiteral(
            "یک زبان کافی است؛ کادر خالی، متن زبان دیگر را نشان می‌دهد."),
        QStringLiteral("برای تکمیل الزامی است"), QStringLiteral("نام کامل بیمار"), QStringLiteral("خودکار پر نشود"),
        QStringLiteral("Which sport?"), QStringLiteral("فوتبال"), QStringLiteral("حذف"),
        QStringLiteral("دست‌کم دو گزینه اضافه کنید."), QStringLiteral("انصراف"),
        QStringLiteral("انجام شد")}},
      {"a question's new choice",
       [openQuestion]() -> QWidget* {
         // The choice's dialog stands over the question's sheet.
         FormFieldEditorSheet* sheet = openQuestion();
         if (!sheet) return nullptr;
         QTest::mouseClick(sheet->addChoiceButton(), Qt::LeftButton);
         if (!AppHarness::waitUntil([&] { return sheet->optionDialog() && sheet->optionDialog()->isVisible(); }))
           return nullptr;
         FormOptionDialog* choice = sheet->optionDialog();
         // Done is pressed before anything is typed, so the dialog says "Write the choice." and
         // stays.
         QTest::mouseClick(choice->doneButton(), Qt::LeftButton);
         // Typed after the message has come up. The message is still expected beside "Tennis", in
         // both languages, so typing does not take it away and the switch has to translate it.
         QTest::keyClicks(choice->labelEn(), QStringLiteral("Tennis"));
         return sheet;
       },
       [](QWidget* open) {
         FormOptionDialog* choice = static_cast<FormFieldEditorSheet*>(open)->optionDialog();
         return QStringList{choice->windowTitle(),
                            shownText(choice, "form-option-title"),
                            shownText(choice, "form-option-caption-en"),
                            shownText(choice, "form-option-caption-fa"),
                            choice->labelEn()->text(),
                            choice->error()->text(),
                            shownText(choice, "form-option-cancel"),
                            shownText(choice, "form-option-done")};
       },
       {QStringLiteral("Add choice"), QStringLiteral("Add choice"), QStringLiteral("Text (English)"),
        QStringLiteral("Text (Persian)"), QStringLiteral("Tennis"), QStringLiteral("Write the choice."),
        QStringLiteral("Cancel"), QStringLiteral("Done")},
       {QStringLiteral("افزودن گزینه"), QStringLiteral("افزودن گزینه"), QStringLiteral("متن (انگلیسی)"),
        QStringLiteral("متن (فارسی)"), QStringLiteral("Tennis"), QStringLiteral("متن گزینه را بنویسید."),
        QStringLiteral("انصراف"), QStringLiteral("انجام شد")}},
      {"the update offer while it downloads",
       [&openUpdate]() -> QWidget* {
         // The version line differs in more than its words: in Persian the two version numbers
         // have Persian digits and are wrapped in U+2066 and U+2069, which keep their parts in
         // left-to-right order inside the sentence.
         UpdateAvailableDialog* dialog = openUpdate();
         if (!dialog) return nullptr;
         QTest::mouseClick(dialog->flow()->primaryButton(), Qt::LeftButton);
         // The install suspends right after its one report, so once there is progress the dialog
         // stays at 4 of 10 MB for as long as the case needs it.
         AppHarness::waitUntil([&] { return dialog->flow()->progress().has_value(); });
         return dialog;
       },
       updateTexts,
       {QStringLiteral("Update available"), QStringLiteral("Update available"),
        QStringLiteral("Version 2.1.0 is ready — you have 2.0.0."), QStringLiteral("Faster charts."),
        QStringLiteral("Downloading the update… 4 of 10 MB"), QString(), QStringLiteral("Cancel"),
        QStringLiteral("Later")},
       {QStringLiteral("به‌روزرسانی جدید آماده است"),
        QStringLiteral("به‌روزرسانی جدید آماده است"),
        QStringLiteral("نسخهٔ ") + QChar(0x2066) + QStringLiteral("۲.۱.۰") + QChar(0x2069) +
            QStringLiteral(" آماده است — نسخهٔ شما ") + QChar(0x2066) + QStringLiteral("۲.۰.۰") + QChar(0x2069) +
            QStringLiteral(" است."),
        QStringLiteral("نمودارها سریع‌تر باز می‌شوند."),
        QStringLiteral("در حال دانلود به‌روزرسانی… ۴ از ۱۰ مگابایت"), QString(),
        QStringLiteral("انصراف"), QStringLiteral("بعداً")},
       closeUpdate},
      {"the update offer after a failed download",
       [&openUpdate, &heldInstall]() -> QWidget* {
         UpdateAvailableDialog* dialog = openUpdate();
         if (!dialog) return nullptr;
         QTest::mouseClick(dialog->flow()->primaryButton(), Qt::LeftButton);
         // Called straight after the click. The trigger is put off to the event loop, so the
         // install has been started and is waiting when it comes.
         heldInstall.fail(UpdateInstallProblem::network);
         // The failure reaches the flow through the exception, some events later. Only in the
         // failed state are the message and "Try again" on show.
         AppHarness::waitUntil([&] { return dialog->flow()->state() == UpdateFlow::State::failed; });
         return dialog;
       },
       updateTexts,
       {QStringLiteral("Update available"), QStringLiteral("Update available"),
        QStringLiteral("Version 2.1.0 is ready — you have 2.0.0."), QStringLiteral("Faster charts."), QString(),
        QStringLiteral("Couldn't download the update. Check your internet connection and try again."),
        QStringLiteral("Try again"), QStringLiteral("Later")},
       {QStringLiteral("به‌روزرسانی جدید آماده است"),
        QStringLiteral("به‌روزرسانی جدید آماده است"),
        QStringLiteral("نسخهٔ ") + QChar(0x2066) + QStringLiteral("۲.۱.۰") + QChar(0x2069) +
            QStringLiteral(" آماده است — نسخهٔ شما ") + QChar(0x2066) + QStringLiteral("۲.۰.۰") + QChar(0x2069) +
            QStringLiteral(" است."),
        QStringLiteral("نمودارها سریع‌تر باز می‌شوند."), QString(),
        QStringLiteral(
            "دانلود به‌روزرسانی انجام نشد. اتصال اینترنت را بررسی کنید و دوباره تلاش کنید."),
        QStringLiteral("تلاش دوباره"), QStringLiteral("بعداً")},
       closeUpdate},
      {"a contract's editor",
       [&app]() -> QWidget* {
         // An insurer the clinic names, with one rule; Save without its name
         // says so, and the share typed stays.
         PayerContract contract = newContractFor({std::nullopt, true}, DateTime::now());
         // The contract keeps its rules in encoded form, and the editor shows only how many there
         // are: "1 rule", or "۱ قانون". The count and the word both have to follow the language.
         contract.coverageRules = CoverageRule::encode({{QStringLiteral("D1110"), false, std::nullopt, std::nullopt}});
         startDetached(showContractEditor(app.appWindow(), contract, true), QStringLiteral("test"),
                       QStringLiteral("edit a contract"));
         GlassSheet* sheet = nullptr;
         if (!AppHarness::waitUntil(
                 [&] { return (sheet = openOver<GlassSheet>(app)) && sheet->findChild<ContractEditorSheet*>(); }))
           return nullptr;
         auto* editor = sheet->findChild<ContractEditorSheet*>();
         // This field takes the patient's share: 20 typed gives "Insurer 80%, patient 20%", since
         // 100 - 20 = 80. The typed digits turn into "۲۰" in Persian.
         QTest::keyClicks(editor->shareField()->lineEdit(), QStringLiteral("20"));
         // The fields left empty show their labels in place.
         editor->shareField()->lineEdit()->setFocus();
         // The insurer's name was left empty, so nothing is saved and the name field shows
         // "Required". The sheet stays open with the share as typed.
         editor->submit();
         return sheet;
       },
       [](QWidget* open) {
         auto* editor = open->findChild<ContractEditorSheet*>();
         // The texts come from many kinds of parts: placeholders, an error, two choices, a help
         // line, a check box and a row with its summary. Each is set in a different way, and the
         // editor has to go through all of them when the language changes.
         return QStringList{shownText(open, "contract:title"),
                            editor->nameField()->lineEdit()->placeholderText(),
                            editor->nameField()->shownError(),
                            editor->basicChoice()->text(),
                            editor->supplementaryChoice()->text(),
                            editor->shareField()->lineEdit()->text(),
                            editor->shareField()->helpText(),
                            editor->ceilingField()->lineEdit()->placeholderText(),
                            editor->referralBox()->text(),
                            editor->rulesRow()->title(),
                            editor->rulesSummary(),
                            editor->notesField()->textEdit()->placeholderText(),
                            editor->saveButton()->text()};
       },
       {QStringLiteral("Other insurer…"), QStringLiteral("Insurer name"), QStringLiteral("Required"),
        QStringLiteral("Basic"), QStringLiteral("Supplementary"), QStringLiteral("20"),
        QStringLiteral("Insurer 80%, patient 20%"), QStringLiteral("Default annual ceiling"),
        QStringLiteral("Referral letter required"), QStringLiteral("Coverage rules"), QStringLiteral("1 rule"),
        QStringLiteral("Notes"), QStringLiteral("Save")},
       {QStringLiteral("بیمه‌گر دیگر…"), QStringLiteral("نام بیمه‌گر"),
        QStringLiteral("الزامی"), QStringLiteral("پایه"), QStringLiteral("تکمیلی"), QStringLiteral("۲۰"),
        QStringLiteral("بیمه‌گر ۸۰٪، بیمار ۲۰٪"),
        QStringLiteral("سقف تعهد سالانهٔ پیش‌فرض"),
        QStringLiteral("نیاز به معرفی‌نامه"), QStringLiteral("قوانین پوشش"), QStringLiteral("۱ قانون"),
        QStringLiteral("یادداشت‌ها"), QStringLiteral("ذخیره")}},
      {"a contract's insurer picker",
       [&app]() -> QWidget* {
         // Two basic and two supplementary insurers left; the basic ones
         // stand in another order in Persian.
         QSet<QString> taken;
         for (const PayerInfo& payer : PayerCatalog::all()) taken << payer.id;
         // The picker leaves out the insurers that are already taken. Marking the whole catalog as
         // taken and then freeing four ids keeps the expected list short and independent of how
         // many insurers the catalog has.
         for (const char* left : {"tamin", "salamat", "asia", "dana"}) taken.remove(QString::fromLatin1(left));
         startDetached(pickContractPayer(app.appWindow(), taken), QStringLiteral("test"),
                       QStringLiteral("pick an insurer"));
         GlassSheet* sheet = nullptr;
         const QString picker = QStringLiteral("contractPayerPicker");
         AppHarness::waitUntil(
             [&] { return (sheet = openOver<GlassSheet>(app)) && sheet->findChild<QWidget*>(picker); });
         return sheet;
       },
       [](QWidget* open) {
         // The headings and rows, top to bottom.
         QLayout* column = open->findChild<QWidget*>(QStringLiteral("contractPayerPicker"))->layout();
         QStringList texts;
         // The order is part of the check: Social Security comes first among the basic insurers in
         // English and second in Persian, so the rows have to be put in order again and not just
         // renamed. The layout is read afresh on each call for that reason.
         for (int i = 0; i < column->count(); ++i) {
           QWidget* part = column->itemAt(i)->widget();
           // Spacers in the layout have no widget, and both casts turn that null into null, so
           // they add nothing to the list.
           if (auto* label = qobject_cast<QLabel*>(part)) texts << label->text();
           else if (auto* row = qobject_cast<ListRow*>(part)) texts << row->title();
         }
         return texts;
       },
       {QStringLiteral("Basic"), QStringLiteral("Social Security (Tamin Ejtemaei)"),
        QStringLiteral("Voze Health Insurance (Salamat)"), QStringLiteral("Supplementary"),
        QStringLiteral("Asia Insurance"), QStringLiteral("Dana Insurance"), QStringLiteral("Other insurer…")},
       {QStringLiteral("پایه"), QStringLiteral("بیمه سلامت"), QStringLiteral("تأمین‌اجتماعی"),
        QStringLiteral("تکمیلی"), QStringLiteral("بیمه آسیا"), QStringLiteral("بیمه دانا"),
        QStringLiteral("بیمه‌گر دیگر…")}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each window has to be built in English, whatever the case before left behind; a window
    // opened in Persian would pass the second check without having changed at all.
    app.setLook(false, false);
    // Watches the window without owning it. It turns null when the window is deleted, which the
    // checks and the wait at the end of the loop rely on.
    QPointer<QWidget> open = c.open();
    // Ends the whole test and not just this case, because the lines below call through the pointer
    // and a window left half open could disturb the cases after it.
    ASSERT_TRUE(open) << "did not open: " << c.name;
    EXPECT_EQ(c.texts(open), c.english);
    app.setLook(true, false);
    // The switch must change the window and not close it: one that is gone after the language
    // changed fails here, before its texts are read.
    ASSERT_TRUE(open);
    // Read right after the switch, with no wait in between, so a window that relabels itself only
    // at some later event fails.
    EXPECT_EQ(c.texts(open), c.persian) << "kept the language it opened in";
    app.setLook(false, false);
    // Switching back shows that the texts can be made again in either direction. It catches a
    // window that translates its present text once and cannot find the way back to the first
    // wording.
    EXPECT_EQ(c.texts(open), c.english);
    // Some dialogs do not close on a plain rejection and bring their own way out. The others are
    // rejected, which leaves what they would have changed as it was.
    if (c.close) c.close(open);
    else if (auto* dialog = qobject_cast<QDialog*>(open.data())) dialog->reject();
    // Waits until the window is deleted or at least hidden. The helpers take the first visible
    // window of a kind, so a sheet still on show could be mistaken for that of the next case.
    ASSERT_TRUE(AppHarness::waitUntil([&] { return !open || !open->isVisible(); }));
  }
  app.setLook(false, false);
}

}  // namespace
}  // namespace qiv::test
