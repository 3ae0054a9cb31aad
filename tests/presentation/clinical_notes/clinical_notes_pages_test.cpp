// The clinical notes screens as staff use them, offscreen over the real
// encrypted store: writing a note with dot phrases, the empty and discard
// questions, opening, deleting and restoring a note, read-only members,
// drafting from the chart, and the clinic's macros.
#include "support/chart_store_fixture.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "data/charting/permissions_chart_rights.h"
#include "data/clinical_notes/offline_clinical_note_repository.h"
#include "data/clinical_notes/offline_dot_phrase_macro_repository.h"
#include "data/local/tables/clinical_notes_table.h"
#include "data/local/tables/dot_phrase_macros_table.h"
#include "data/patients/offline_patient_repository.h"
#include "domain/patients/patient_context_builder.h"
#include "presentation/features/clinical_notes/clinical_note_view_page.h"
#include "presentation/features/clinical_notes/clinical_notes_page.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/clinical_notes/dot_phrase_macros_page.h"
#include "presentation/features/clinical_notes/note_editor_page.h"
#include "presentation/shared/records/record_delete.h"
#include "support/store_unit.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/empty/empty_state.h"
#include "uikit/examples/example_card.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

namespace qiv::test {
namespace {

// Drives the clinical notes pages through a router and a visible view, with repositories on the
// fixture's store, so that a click, the stored row, the notice and the next page are checked
// together. open() builds the router and view and waits for the notes to load; the helpers then
// find the page on top, press its buttons and read rows back. Pages, titles and rights arrive
// later than the call that asks for them, hence the many waits. The language, the id counter, the
// signed-in user and the chart builder must be set before open(), because the pages take them from
// there.
const QString kPatient = QStringLiteral("patient-1");

// The pages get references and raw pointers to what this fixture owns, so the view has to go
// before the router, the repositories and the builder. Tests that open pages more than once follow
// the same order between rounds.
class NotesPages : public ChartStoreFixture {
 protected:
  // The base class comes first, because the repositories made here take its database, engine and
  // permissions by reference.
  void SetUp() override {
    ChartStoreFixture::SetUp();
    setLanguage(false);
    notes_ = std::make_unique<OfflineClinicalNoteRepository>(*db_, *engine_, session_, *permissions_);
    macros_ = std::make_unique<OfflineDotPhraseMacroRepository>(*db_, *engine_, session_);
    rights_ = std::make_unique<PermissionsChartRights>(*db_, *permissions_);
    patients_ = std::make_unique<OfflinePatientRepository>(*db_, *engine_, session_, *permissions_);
    // The check is static and captures this fixture, so it must be cleared before the fixture goes
    // away. It refuses any capability other than the chart's write right, whatever the user may do
    // elsewhere.
    RecordDelete::setPermissionCheck([this](const QString& capability, bool ignoreScope) {
      return capability == QStringLiteral("clinicalChartWrite") &&
             permissions_->can(Capability::clinicalChartWrite, {.ignoreScope = ignoreScope});
    });
    AccessibleNavigation::overrideForTesting(false);
  }
  // The view goes first, since its pages still use the router, the repositories and the builder.
  // The base class closes down last, once those users of its store are gone.
  void TearDown() override {
    view_.reset();
    router_.reset();
    builder_.reset();
    patients_.reset();
    notes_.reset();
    macros_.reset();
    RecordDelete::setPermissionCheck({});
    AccessibleNavigation::overrideForTesting(std::nullopt);
    // The default locale and the theme belong to the whole application, so a Persian test would
    // otherwise leave its language to the next one.
    setLanguage(false);
    ChartStoreFixture::TearDown();
  }

  // Sets the application's default locale and theme, and the view's own locale and direction if
  // there is a view. That is why it can run in SetUp() before any view exists, and runs again in
  // open() once there is one.
  void setLanguage(bool fa) {
    const QLocale locale =
        fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English, QLocale::UnitedStates);
    QLocale::setDefault(locale);
    AppTheme::instance().setTheme(OrvaneTheme::light(locale));
    if (view_) {
      view_->setLocale(locale);
      view_->setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
    }
  }

  // Called each time the notes page is built, so the pointers are those of that moment: a builder
  // replaced later does not reach a page already open. A null builder is allowed and leaves
  // prefill unavailable.
  ClinicalNotesDeps deps() {
    ClinicalNotesDeps d{.notes = *notes_, .rights = *rights_};
    d.macros = macros_.get();
    d.context = builder_.get();
    d.session = &session_;
    // The counter is raised before use, so a start of 0 gives note-1 and a start of 10 gives
    // note-11. Tests rely on this to know the id of a note saved through the editor.
    d.newId = [this] { return QStringLiteral("note-%1").arg(++ids_); };
    // The name comes from a coroutine, as it would from a store, so a title may appear without it
    // at first.
    d.patientName = [](QString) -> QCoro::Task<QString> { co_return QStringLiteral("Sara Ahmadi"); };
    return d;
  }

  // The notes route and the patient's page under it.
  void open(const QString& location) {
    // This replaces the earlier router, so a test that opens a second time resets the view and
    // then the router beforehand; otherwise the old view would be left on a router that is gone.
    router_ = std::make_unique<Router>(QList<Route>{
        Route(QStringLiteral("/patients/:id"),
              [](const RouteState& s) -> QWidget* { return new QLabel(QStringLiteral("Patient ") + s.param("id")); }),
        Route(
            QStringLiteral("/patients/:id/notes"),
            [this](const RouteState& s) -> QWidget* {
              // The query is read here: "note" names a note to open on top of the list, and "new"
              // asks for an empty editor.
              return new ClinicalNotesPage(s.param(QStringLiteral("id")), deps(), s.query(QStringLiteral("note")),
                                           s.flag(QStringLiteral("new")));
            },
            PageKey::route, {}, QStringLiteral("/patients/:id")),
    });
    view_ = std::make_unique<RouterView>(*router_);
    // A new view knows nothing of the language chosen by the test, so it is set before the view is
    // shown.
    setLanguage(fa_);
    view_->resize(1000, 760);
    view_->show();
    router_->go(location);
    // Loaded is not the same as filled: an empty list ends the wait too. A failed assertion here
    // leaves only this function, and the test itself carries on.
    ASSERT_TRUE(waitUntil([&] { return notesPage() && notesPage()->cubit().state().notes; }));
  }

  // Gives null when another kind of page is on top, so it serves both to fetch a page and to wait
  // for one to arrive.
  template <typename Page>
  Page* top() const {
    return view_ ? qobject_cast<Page*>(view_->page()) : nullptr;
  }
  // The list stays in the view while an editor or a note covers it, so when it is not on top it is
  // looked up among the children.
  ClinicalNotesPage* notesPage() const {
    if (!view_) return nullptr;
    if (auto* p = top<ClinicalNotesPage>()) return p;
    return view_->findChild<ClinicalNotesPage*>();
  }
  // Null after a timeout, so callers assert on the result before they use it.
  NoteEditorPage* editor() {
    NoteEditorPage* page = nullptr;
    EXPECT_TRUE(waitUntil([&] { return (page = top<NoteEditorPage>()) != nullptr; }));
    return page;
  }

  // The snack bar's message once it says `text`; it is then dismissed.
  bool noticeSays(const QString& text) {
    const bool seen = waitUntil([&] {
      NoticeCard* card = SnackBarHost::of(view_.get())->current();
      if (!card) return false;
      // A notice with other words is closed at once, so it cannot keep the expected one waiting.
      // It is lost by that, so a test must ask for notices in the order they appear.
      if (card->request().message != text) {
        card->close(false);
        return false;
      }
      return true;
    });
    // The request is copied before its card closes, because tests press its Undo afterwards
    // through lastNotice_.
    if (seen) lastNotice_ = SnackBarHost::of(view_.get())->current()->request();
    if (seen) SnackBarHost::of(view_.get())->current()->close(false);
    return seen;
  }

  // A hidden or disabled button fails here, where the cause is plain, and not later as a page that
  // never came. The assertions leave only this helper; the test goes on.
  void click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible() && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // Answers the next dialog by the button of that object name.
  void answerDialog(const QString& button) {
    // Queue this right before the click that opens the dialog. The timer fires when events are
    // next handled, looks once through the visible dialogs and does not try again. The name is
    // captured by value because the caller's string may be gone by then.
    QTimer::singleShot(0, [button] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<QDialog*>(w);
        if (!d || !d->isVisible()) continue;
        if (auto* b = d->findChild<OrvaneButton*>(button)) QTest::mouseClick(b, Qt::LeftButton);
      }
    });
  }
  // Reads the table itself and not the repository, so a deleted note is still found, with its
  // mark. Empty means there is no such row at all.
  std::optional<ClinicalNoteRow> stored(const QString& id) {
    return onStore(
        *db_, [id](Connection& c) { return c.selectOne<ClinicalNotesTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  // Goes through the repository, so the row carries the signed-in user as its creator; call it
  // before signing in as someone who may not write. The subjective text is always filled, so a
  // note given no assessment still has content.
  ClinicalNote saved(const QString& id, const QString& assessment, DateTime date = DateTime::utc(2024, 4, 2, 8, 15)) {
    ClinicalNote n{.id = id, .patientId = kPatient, .date = date, .assessment = assessment};
    n.subjective = QStringLiteral("Cold sensitivity");
    runTask(notes_->saveNote(n));
    return n;
  }
  // Ties a patient to a provider, which is what a member's provider scope is checked against. The
  // row's id is made from the patient's, so a second call for the same patient would clash.
  void addAppointment(const QString& patient, const QString& doctor) {
    sql(QStringLiteral("INSERT INTO appointments (id, patient_id, start_time, end_time, operatory_id, provider_id, "
                       "clinic_id, created_at, updated_at) VALUES ('ap-%1', '%1', 0, 1800, 'op1', '%2', "
                       "'clinic-1', 0, 0);")
            .arg(patient, doctor));
  }
  // Pending events are handled first, so the picture shows the finished layout. The language
  // suffix keeps the two rounds of a test from overwriting each other's picture.
  void shoot(QWidget* w, const QString& name) {
    QCoreApplication::processEvents();
    saveScreenshot(w, QStringLiteral("notes_") + name + (fa_ ? QStringLiteral("_fa") : QStringLiteral("_en")));
  }

  // Read by open() and shoot(); changing it has no effect on a view that is already open.
  bool fa_ = false;
  int ids_ = 0;
  std::unique_ptr<OfflineClinicalNoteRepository> notes_;
  std::unique_ptr<OfflineDotPhraseMacroRepository> macros_;
  std::unique_ptr<PermissionsChartRights> rights_;
  std::unique_ptr<OfflinePatientRepository> patients_;
  // Stays null unless a test makes one, and the test without a builder depends on that.
  std::unique_ptr<PatientContextBuilder> builder_;
  std::unique_ptr<Router> router_;
  // Declared after the router, so it is also destroyed before it if a test ends early.
  std::unique_ptr<RouterView> view_;
  // Holds the last notice that matched in noticeSays(), and keeps its action usable after the card
  // has closed.
  NoticeRequest lastNotice_;
};

TEST_F(NotesPages, ADentistWritesANoteWithDotPhrasesInBothLanguages) {
  for (bool fa : {false, true}) {
    SCOPED_TRACE(fa ? "Persian" : "English");
    fa_ = fa;
    // Both rounds write to the same store, so the Persian one starts from 10 and saves note-11
    // beside note-1. This is also why the list holds one row in the first round and two in the
    // second.
    ids_ = fa ? 10 : 0;
    open(QStringLiteral("/patients/patient-1/notes?new=1"));
    NoteEditorPage* page = editor();
    ASSERT_TRUE(page);
    shoot(page, QStringLiteral("editor_empty"));
    // The tokens stand at the end of a text, at its start and before a last space, so expansion is
    // tried at each of these places.
    page->text(0)->setText(QStringLiteral("Pain on biting. .exam"));
    page->text(3)->setText(QStringLiteral(".bw then .postop "));
    click(page->expandButton());
    // The expected texts come from the same table the editor uses, so rewording a phrase does not
    // break this test.
    const PhraseMap phrases = builtInDotPhrases(fa);
    EXPECT_EQ(page->text(0)->text(), "Pain on biting. " + phrases.value(".exam"));
    // Expansion keeps the space at the end; only saving trims it, as the stored row shows below.
    EXPECT_EQ(page->text(3)->text(), phrases.value(".bw") + " then " + phrases.value(".postop") + " ");
    EXPECT_TRUE(noticeSays(fa ? QString::fromUtf16(u"عبارت‌های میانبر باز شدند")
                              : QStringLiteral("Dot-phrases expanded")));
    shoot(page, QStringLiteral("editor_expanded"));
    click(page->saveButton());
    ASSERT_TRUE(waitUntil([&] { return top<ClinicalNotesPage>() != nullptr; }));
    const QString id = fa ? QStringLiteral("note-11") : QStringLiteral("note-1");
    auto row = stored(id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->plan, phrases.value(".bw") + " then " + phrases.value(".postop"));  // trimmed
    EXPECT_EQ(row->createdBy, "user-dentist");
    ClinicalNotesPage* list = notesPage();
    ASSERT_TRUE(waitUntil([&] { return list->list()->model()->rowCount() == (fa ? 2 : 1); }));
    // The area switches between the list and the empty state, and each sits in a wrapper, so the
    // wrapper is what has to be compared.
    EXPECT_EQ(list->area()->currentWidget(), list->list()->parentWidget());
    EXPECT_TRUE(list->newNoteButton()->isVisible());
    shoot(list, QStringLiteral("list"));
    view_.reset();
    router_.reset();
  }
}

// Notes are written and signed here: the list and the editor name whose
// notes they are, in both languages.
TEST_F(NotesPages, TheListAndTheEditorNameThePatient) {
  open(QStringLiteral("/patients/patient-1/notes"));
  ClinicalNotesPage* list = notesPage();
  // The page is up before the name is known, so the title is waited for and not read once.
  ASSERT_TRUE(
      waitUntil([&] { return list->findChild<DetailHeader*>()->titleLabel()->text().contains(u"Sara Ahmadi"); }));
  EXPECT_TRUE(list->findChild<DetailHeader*>()->titleLabel()->text().startsWith(u"Clinical notes — "));
  list->startNote();
  NoteEditorPage* page = editor();
  ASSERT_TRUE(page);
  ASSERT_TRUE(
      waitUntil([&] { return page->findChild<DetailHeader*>()->titleLabel()->text().contains(u"Sara Ahmadi"); }));
  // Takes the page in each look and checks for the given words. Only the heading changes with the
  // language; the patient's name must be there in both.
  shootAndCheckEveryLook(
      QStringLiteral("clinical_notes"), QStringLiteral("editor_named"), view_.get(),
      [&](bool fa, bool dark) { applyLook(view_.get(), fa, dark); },
      [](bool fa) {
        return QStringList{fa ? QStringLiteral("یادداشت جدید — ") : QStringLiteral("New note — "),
                           QStringLiteral("Sara Ahmadi")};
      });
}

TEST_F(NotesPages, AnEmptyNoteIsNotSavedAndLeavingTypedTextAsksFirst) {
  open(QStringLiteral("/patients/patient-1/notes"));
  EXPECT_EQ(notesPage()->area()->currentWidget(), notesPage()->empty()->parentWidget());
  EXPECT_EQ(notesPage()->empty()->title(), "No clinical notes yet.");
  // Asserted, because the example's template button is pressed later in this test.
  ASSERT_TRUE(notesPage()->example());
  shoot(notesPage(), QStringLiteral("empty"));
  click(notesPage()->newNoteButton());
  NoteEditorPage* page = editor();
  ASSERT_TRUE(page);
  // Spaces must count as empty both for saving, which is refused, and for leaving, which must not
  // ask.
  page->text(1)->setText(QStringLiteral("   "));
  click(page->saveButton());
  EXPECT_TRUE(noticeSays(QStringLiteral("This note is empty. Write something before saving.")));
  // The outbox shows that the refused save stored no change to send; the notice alone would not
  // prove it.
  EXPECT_EQ(outboxCount(), 0);

  // A field of spaces is no change: Back leaves at once.
  click(page->findChild<DetailHeader*>()->backButton());
  ASSERT_TRUE(waitUntil([&] { return top<ClinicalNotesPage>() != nullptr; }));

  // "Use as a template" fills the editor, so Back asks; Keep editing stays, Discard leaves.
  click(notesPage()->example()->templateButton());
  page = editor();
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->text(0)->text().isEmpty());
  EXPECT_TRUE(page->changed());
  // The answer is queued before the click, since the question only appears because of it.
  answerDialog(QStringLiteral("keep"));
  click(page->findChild<DetailHeader*>()->backButton());
  ASSERT_TRUE(waitUntil([&] { return page->discardDialog() == nullptr; }));
  // It must be the same editor, not a new one, or the text it held would be lost.
  EXPECT_EQ(top<NoteEditorPage>(), page);
  answerDialog(QStringLiteral("discard"));
  click(page->findChild<DetailHeader*>()->backButton());
  ASSERT_TRUE(waitUntil([&] { return top<ClinicalNotesPage>() != nullptr; }));
  EXPECT_EQ(outboxCount(), 0);
}

TEST_F(NotesPages, ANoteOpensOnceAndIsDeletedAndRestoredWithUndo) {
  // Dated a month before the other note, so the order in the list can be checked after the
  // restore. Its empty assessment is no problem, as saved() fills another section.
  saved(QStringLiteral("n-old"), QString(), DateTime::utc(2024, 3, 1, 9));
  const ClinicalNote note = saved(QStringLiteral("n-1"), QStringLiteral("Reversible pulpitis 36"));
  open(QStringLiteral("/patients/patient-1/notes?note=n-1"));
  ClinicalNoteViewPage* view = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (view = top<ClinicalNoteViewPage>()) != nullptr; }));
  EXPECT_EQ(view->shown().id, "n-1");
  // The window names the page in its language, not the app alone.
  EXPECT_EQ(view->windowTitle(), QStringLiteral("Clinical note"));
  view->setLocale(QLocale(QLocale::Persian, QLocale::Iran));
  EXPECT_EQ(view->windowTitle(), QStringLiteral("یادداشت بالینی"));
  view->setLocale(QLocale(QLocale::English));
  // The sections are numbered as in the editor: 1 is the objective and 2 the assessment. Only the
  // second has text in this note.
  EXPECT_EQ(view->sectionText(2)->text(), "Reversible pulpitis 36");
  EXPECT_EQ(view->sectionText(1)->text(), QString::fromUtf16(u"—"));  // an empty section
  // The button shows only once the right to delete is known, which may be after the page itself
  // has appeared.
  ASSERT_TRUE(waitUntil([&] { return view->deleteButton()->isVisible(); }));
  shoot(view, QStringLiteral("view"));

  answerDialog(QStringLiteral("delete"));
  click(view->deleteButton());
  ASSERT_TRUE(waitUntil([&] { return top<ClinicalNotesPage>() != nullptr; }));
  ASSERT_TRUE(noticeSays(QStringLiteral("Deleted")));
  // Deleting marks the row and keeps it, which is what lets Undo bring back the same note.
  EXPECT_TRUE(stored("n-1")->deleted);
  ClinicalNotesPage* list = notesPage();
  ASSERT_TRUE(waitUntil([&] { return list->list()->model()->rowCount() == 1; }));
  // The pending note was consumed: the list does not open it again.
  EXPECT_EQ(top<ClinicalNotesPage>(), list);

  ASSERT_TRUE(lastNotice_.action);
  // Pressed through the saved copy, as noticeSays() has already closed the card.
  lastNotice_.action->onPressed();
  ASSERT_TRUE(waitUntil([&] { return list->list()->model()->rowCount() == 2; }));
  EXPECT_FALSE(stored("n-1")->deleted);
  // The creator must still be the one who wrote the note: Undo restores the row and does not save
  // a new one.
  EXPECT_EQ(stored("n-1")->createdBy, "user-dentist");
  // Newest first: the restored note keeps its date.
  EXPECT_EQ(list->list()->recordModel()->idAt(0), "n-1");

  // Deleted on another device while its view is open.
  list->openNote(QStringLiteral("n-1"));
  ASSERT_TRUE(waitUntil([&] { return (view = top<ClinicalNoteViewPage>()) != nullptr; }));
  // Goes past the page and straight to the repository, so the open view can only learn of it by
  // watching the store.
  runTask(notes_->deleteNote(note.id));
  ASSERT_TRUE(waitUntil([&] { return view->showsDeleted(); }));
  EXPECT_FALSE(view->deleteButton()->isVisible());
}

TEST_F(NotesPages, MembersWhoMayNotWriteReadOnly) {
  // Saved while the dentist is still signed in, since neither member below could write it.
  saved(QStringLiteral("n-1"), QStringLiteral("Caries 16"));
  // The patient belongs to dr-2 while the assistant is limited to dr-1. The assistant is therefore
  // stopped by scope, and the receptionist by role with no scope set, which is why the two lines
  // of text differ.
  addAppointment(kPatient, QStringLiteral("dr-2"));
  const struct {
    UserRole role;
    QStringList scope;
    QString line;
  } cases[] = {
      {UserRole::receptionist, {}, QStringLiteral("You can read these notes, but not write or delete them.")},
      {UserRole::assistant,
       {QStringLiteral("dr-1")},
       QStringLiteral("View only: this patient isn't one of your providers' patients.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    // Comes before open(), so the pages are built for this member and not for the one before.
    signInAs(c.role, c.scope);
    open(QStringLiteral("/patients/patient-1/notes?new=1"));
    ClinicalNotesPage* list = notesPage();
    ASSERT_TRUE(waitUntil([&] { return list->cubit().scopeKnown(); }));
    // An editor that must not appear gives nothing to wait for, so it gets a short time in which
    // it could have opened.
    QTest::qWait(50);
    EXPECT_FALSE(top<NoteEditorPage>());  // "new=1" opens nothing
    EXPECT_FALSE(list->newNoteButton()->isVisible());
    EXPECT_TRUE(list->readOnlyLine()->isVisible());
    EXPECT_EQ(list->readOnlyLine()->text(), c.line);
    list->openNote(QStringLiteral("n-1"));
    ClinicalNoteViewPage* view = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (view = top<ClinicalNoteViewPage>()) != nullptr; }));
    // The button is judged only after the scope and the note are known; before that, a hidden
    // button would prove nothing about this member's rights.
    ASSERT_TRUE(waitUntil([&] { return view->cubit().scopeKnown() && view->cubit().state().notes; }));
    EXPECT_FALSE(view->deleteButton()->isVisible());
    view_.reset();
    router_.reset();
  }
}

TEST_F(NotesPages, PrefillFillsOnlyEmptyFieldsAndAFailedChartIsAnError) {
  // Captured by reference, so setting it later makes the builder that is already in use fail on
  // its next read.
  bool failFindings = false;
  PatientRecordSources sources;
  sources.findings = [&failFindings](QString) -> QCoro::Task<QList<ClinicalRecord>> {
    if (failFindings) throw std::runtime_error("findings unreadable");
    ClinicalRecord caries;
    caries.toothNumber = 16;
    caries.surfaceId = QStringLiteral("O");
    caries.conditionCode = QStringLiteral("CARIES");
    caries.status = QStringLiteral("EXISTING");
    co_return QList<ClinicalRecord>{caries};
  };
  // Made before open(), because the page takes its pointer to the builder when it is built.
  builder_ = std::make_unique<PatientContextBuilder>(*patients_, sources, [] { return ToothNumberingSystem::fdi; });
  open(QStringLiteral("/patients/patient-1/notes?new=1"));
  NoteEditorPage* page = editor();
  ASSERT_TRUE(page);
  page->text(2)->setText(QStringLiteral("My own assessment"));
  click(page->prefillButton());
  ASSERT_TRUE(noticeSays(QStringLiteral("Drafted from the chart — review before saving.")));
  EXPECT_TRUE(page->text(1)->text().startsWith(QStringLiteral("Existing findings:\n- ")));
  EXPECT_EQ(page->text(2)->text(), "My own assessment");  // typed text is never replaced
  EXPECT_TRUE(page->changed());
  shoot(page, QStringLiteral("editor_prefilled"));

  failFindings = true;
  // The field is emptied first, so prefill would be free to fill it. That it stays empty shows a
  // failed read drafts nothing, rather than that typed text was spared.
  page->text(1)->setText(QString());
  click(page->prefillButton());
  ASSERT_TRUE(noticeSays(QStringLiteral("The chart could not be read, so nothing was drafted. Try again.")));
  EXPECT_TRUE(page->text(1)->text().isEmpty());
}

TEST_F(NotesPages, PrefillKeepsPlannedChartWorkOutOfTheExistingFindings) {
  // The status alone decides where a finding goes: an existing one to the objective and the
  // assessment, a planned one to the plan.
  const auto finding = [](int tooth, const char* condition, const char* status) {
    ClinicalRecord r;
    r.toothNumber = tooth;
    r.surfaceId = QStringLiteral("WHOLE");
    r.conditionCode = QString::fromLatin1(condition);
    r.status = QString::fromLatin1(status);
    return r;
  };
  // Each case lists the chart, the plan's items and the three drafted texts. An empty text means
  // that the section gets no heading either.
  const struct {
    QList<ClinicalRecord> chart;
    QList<PlanItemFacts> items;
    QString objective, assessment, plan;
  } cases[] = {
      {{finding(36, "CROWN", "PLANNED")}, {}, QString(), QString(), "Planned treatment:\n- #36 Crown"},
      {{finding(36, "CROWN", "EXISTING")},
       {},
       "Existing findings:\n- #36 Crown",
       "Active findings: #36 Crown",
       QString()},
      {{finding(36, "CROWN", "PLANNED"), finding(16, "CARIES", "EXISTING")},
       {},
       "Existing findings:\n- #16 Caries",
       "Active findings: #16 Caries",
       "Planned treatment:\n- #36 Crown"},
      // The plan item names the planned crown already: it is listed once.
      {{finding(36, "CROWN", "PLANNED")},
       {PlanItemFacts{.code = QStringLiteral("D2740"),
                      .description = QStringLiteral("Crown"),
                      .toothNumber = 36,
                      .status = QStringLiteral("Planned")}},
       QString(),
       QString(),
       "Planned treatment:\n- D2740 Crown #36"},
  };
  for (const auto& c : cases) {
    PatientRecordSources sources;
    sources.findings = [chart = c.chart](QString) -> QCoro::Task<QList<ClinicalRecord>> { co_return chart; };
    // The same plan is there in each case, even without items, so an empty plan must not add lines
    // of its own.
    sources.plans = [](QString) -> QCoro::Task<QList<TreatmentPlan>> {
      TreatmentPlan plan;
      plan.id = QStringLiteral("plan-1");
      co_return QList<TreatmentPlan>{plan};
    };
    sources.planItems = [items = c.items](QString) -> QCoro::Task<QList<PlanItemFacts>> { co_return items; };
    // FDI numbering is fixed here, so tooth 36 is printed as #36 in the expected texts.
    builder_ = std::make_unique<PatientContextBuilder>(*patients_, sources, [] { return ToothNumberingSystem::fdi; });
    open(QStringLiteral("/patients/patient-1/notes?new=1"));
    NoteEditorPage* page = editor();
    ASSERT_TRUE(page);
    click(page->prefillButton());
    ASSERT_TRUE(noticeSays(QStringLiteral("Drafted from the chart — review before saving.")));
    EXPECT_EQ(page->text(1)->text(), c.objective);
    EXPECT_EQ(page->text(2)->text(), c.assessment);
    EXPECT_EQ(page->text(3)->text(), c.plan);
    // The pages keep a raw pointer to the builder, so they have to go before the next round
    // replaces it.
    view_.reset();
    router_.reset();
  }
}

TEST_F(NotesPages, PrefillWithoutTheChartsBuilderSaysItIsNotAvailable) {
  // No builder has been made in this test, so the page gets a null context and must say so instead
  // of drafting.
  open(QStringLiteral("/patients/patient-1/notes?new=1"));
  NoteEditorPage* page = editor();
  ASSERT_TRUE(page);
  click(page->prefillButton());
  EXPECT_TRUE(noticeSays(QStringLiteral("Prefill from the chart is not available on this device yet.")));
}

TEST_F(NotesPages, TheClinicsMacrosAreManagedAndUsedByTheEditor) {
  open(QStringLiteral("/patients/patient-1/notes?new=1"));
  NoteEditorPage* page = editor();
  ASSERT_TRUE(page);
  page->moreButton()->click();
  ASSERT_TRUE(waitUntil([&] { return page->moreMenu()->isVisible(); }));
  // The menu's first action leads to the macros page; putting another one before it would break
  // this step.
  page->moreMenu()->actions().first()->trigger();
  page->moreMenu()->hide();
  DotPhraseMacrosPage* macros = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (macros = top<DotPhraseMacrosPage>()) != nullptr; }));
  ASSERT_TRUE(waitUntil([&] { return macros->items().size() == 8; }));  // 2 headings, "none yet", 5 built-ins

  // A trigger of full stops only is refused; " Post Op " becomes ".postop".
  click(macros->newMacroButton());
  ASSERT_TRUE(waitUntil([&] { return macros->dialog() != nullptr; }));
  MacroDialog* dialog = macros->dialog();
  // Nothing is left of this trigger once its full stops are taken away. The refusal keeps the
  // dialog open, so the same one is used for the second try.
  dialog->trigger()->setText(QStringLiteral("..."));
  dialog->expansion()->setText(QStringLiteral("Sutures placed"));
  dialog->submit();
  EXPECT_EQ(dialog->triggerField()->shownError(), "Enter a trigger and its expansion");
  dialog->trigger()->setText(QStringLiteral(" Post Op "));
  dialog->submit();
  // The first macro takes the place of the "none yet" row, so the count stays at 8 and cannot show
  // that the save is done. Row 1 holding a macro does.
  ASSERT_TRUE(waitUntil([&] { return macros->items().size() == 8 && macros->items()[1].macro; }));
  EXPECT_EQ(macros->items()[1].title, ".postop");

  // The built-in ".exam" starts a macro of the same token.
  macros->activate(QStringLiteral("builtin-macro:.exam"));
  ASSERT_TRUE(waitUntil([&] { return macros->dialog() != nullptr; }));
  EXPECT_EQ(macros->dialog()->trigger()->text(), ".exam");
  macros->dialog()->expansion()->setText(QStringLiteral("Full exam; see chart."));
  macros->dialog()->submit();
  // The built-in stays listed beside the clinic's own macro: 2 headings, 2 macros and 5 built-ins
  // make 9.
  ASSERT_TRUE(waitUntil([&] { return macros->items().size() == 9; }));
  shoot(macros, QStringLiteral("macros"));

  // Deleted, then back with Undo in its place: an older macro stays last.
  runTask(macros_->save(
      {QStringLiteral("m-old"), QStringLiteral(".imp"), QStringLiteral("Implant placed"), DateTime::utc(2020, 1, 1)}));
  ASSERT_TRUE(waitUntil([&] { return macros->items().size() == 10; }));
  ASSERT_EQ(macros->items()[3].key, "macro:m-old");
  answerDialog(QStringLiteral("delete"));
  macros->deleteAt(QStringLiteral("macro:m-old"));
  ASSERT_TRUE(noticeSays(QStringLiteral("Deleted")));
  ASSERT_TRUE(waitUntil([&] { return macros->items().size() == 9; }));
  lastNotice_.action->onPressed();
  ASSERT_TRUE(waitUntil([&] { return macros->items().size() == 10; }));
  // The same key in the same row shows that Undo kept the macro's id and date; with a new date it
  // would have moved to the top.
  EXPECT_EQ(macros->items()[3].key, "macro:m-old");
  EXPECT_EQ(macros->items()[3].title, ".imp");

  // Edited in its dialog while another desk removed it (pulled meanwhile): the
  // save is refused and told, and the macro stays removed.
  macros->activate(QStringLiteral("macro:m-old"));
  ASSERT_TRUE(waitUntil([&] { return macros->dialog() != nullptr; }));
  // The current row is turned into the form of a pulled change and marked as removed. Its time
  // lies far in the future, so it is newer than the local row whenever the test runs.
  Json removed = OfflineDotPhraseMacroRepository::toEntity(*onStore(*db_, [](Connection& c) {
                   return c.selectOne<DotPhraseMacrosTable>(QStringLiteral("WHERE id = 'm-old'"));
                 })).toJson();
  removed["clinic_id"] = session_.clinicId.toStdString();
  removed["deleted"] = true;
  removed["updated_at"] = "2099-01-01T00:00:00.000Z";
  onStore(*db_, [removed](Connection& c) { OfflineDotPhraseMacroRepository::applyRemote(c, removed); });
  macros->dialog()->expansion()->setText(QStringLiteral("Implant placed, torque 35"));
  macros->dialog()->submit();
  EXPECT_TRUE(noticeSays(
      QStringLiteral("This was removed on another device while you were editing it: your change was not saved, and it "
                     "stays removed.")));
  ASSERT_TRUE(waitUntil([&] { return macros->items().size() == 9; }));
  // Reads the row itself, because the list would look the same if the refused save had changed the
  // text but left the mark.
  EXPECT_TRUE(onStore(*db_, [](Connection& c) {
                return c.selectOne<DotPhraseMacrosTable>(QStringLiteral("WHERE id = 'm-old'"));
              })->deleted);

  // Back in the editor the clinic's ".exam" wins over the built-in.
  macros->findChild<DetailHeader*>()->leave();
  // The editor stayed open underneath and must come back as the same page. It is ready once it has
  // the clinic's two remaining macros, .postop and .exam; expanding earlier could still use the
  // built-ins.
  ASSERT_TRUE(waitUntil([&] { return top<NoteEditorPage>() == page && page->cubit().state().macros.size() == 2; }));
  page->text(0)->setText(QStringLiteral(".exam .postop"));
  page->expandPhrases();
  // Both tokens also exist as built-ins, so each of the two texts shows the clinic's macro being
  // preferred.
  EXPECT_EQ(page->text(0)->text(), "Full exam; see chart. Sutures placed");
}

// The summary takes the assessment first and the subjective text when that is blank. Spaces count
// as blank and are trimmed, so " pain " gives "pain", and a note without text gives an empty
// summary.
TEST(NoteTexts, SummaryAndWhen) {
  ClinicalNote n;
  n.subjective = QStringLiteral(" pain ");
  n.assessment = QStringLiteral("   ");
  EXPECT_EQ(ClinicalNotesCubit::summaryOf(n), "pain");
  n.assessment = QStringLiteral("caries");
  EXPECT_EQ(ClinicalNotesCubit::summaryOf(n), "caries");
  EXPECT_EQ(ClinicalNotesCubit::summaryOf(ClinicalNote{}), "");
  // A note at midnight on the clinic's clock shows its date alone, while 9:05 adds a dot and the
  // time. The instants are made through the clinic's clock, so midnight means the clinic's and not
  // the machine's.
  const DateTime midnight = ClinicClock::instant(DateTime::local(2024, 4, 2));
  EXPECT_EQ(ClinicalNotesCubit::whenOf(midnight, false), AppDate::formatAtFor(midnight, false, true));
  const DateTime morning = ClinicClock::instant(DateTime::local(2024, 4, 2, 9, 5));
  EXPECT_TRUE(
      ClinicalNotesCubit::whenOf(morning, false).startsWith(AppDate::formatAtFor(morning, false, true) + " · "));
}

}  // namespace
}  // namespace qiv::test
