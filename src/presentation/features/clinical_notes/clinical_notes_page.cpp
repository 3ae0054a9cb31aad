/*
 * Shows a patient's notes as a list and leads on to the page of one note or to the editor for a
 * new one. A stack holds three panes: a spinner until the notes are first read, an empty state
 * with an example note, and the list. render() picks the pane from the cubit's state, while
 * relabel() renews the strings and then calls render(). A note to open and a request to start a
 * new one can come with the constructor; each waits for the data it needs and is used up at its
 * first chance.
 */
#include "presentation/features/clinical_notes/clinical_notes_page.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "l10n/app_localizations.h"
#include "presentation/features/clinical_notes/clinical_note_view_page.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/clinical_notes/note_editor_page.h"
#include "presentation/shared/records/patient_title.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/examples/example_card.h"
#include "uikit/layout/floating_button.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/router/page_back.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include <QEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace qiv {
namespace {

const QString kClinicalNotesPageTag = QStringLiteral("ClinicalNotesPage");

}  // namespace

ClinicalNotesPage::ClinicalNotesPage(QString patientId, ClinicalNotesDeps deps, std::optional<QString> noteToOpen,
                                     bool startNew, QWidget* parent)
    : QWidget(parent),
      cubit_(std::make_unique<ClinicalNotesCubit>(patientId, std::move(deps))),
      pendingNote_(std::move(noteToOpen)),
      startNew_(startNew) {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  header_ = new DetailHeader(QStringLiteral("/patients/") + patientId);
  root->addWidget(header_);

  area_ = new QStackedWidget;
  loading_ = spinnerPane();

  emptyHost_ = new QWidget;
  auto* emptyLayout = new QVBoxLayout(emptyHost_);
  empty_ = new EmptyState;
  empty_->setIllustration(AppIllustrationKind::notes);
  empty_->setSyncTable(QString::fromLatin1(ClinicalNoteRepository::kRemoteTable));
  connect(empty_, &EmptyState::actionTriggered, this, [this] { startNote(); });
  emptyLayout->addWidget(empty_, 1);

  listHost_ = new QWidget;
  auto* listLayout = new QVBoxLayout(listHost_);
  listLayout->setContentsMargins(0, 0, 0, 0);
  readOnly_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  readOnly_->setWordWrap(true);
  readOnly_->setContentsMargins(24, 8, 24, 8);
  listLayout->addWidget(readOnly_);
  // The row callback looks up the language and the author's name when it is called. Neither is
  // stored with the note, so a change of either needs a repaint and no new records.
  model_ = new RecordListModel<ClinicalNote>(
      [](const ClinicalNote& n) { return n.id; },
      [this](const ClinicalNote& n) {
        const bool persian = fa();
        const QString summary = ClinicalNotesCubit::summaryOf(n);
        std::optional<QString> author;
        // "Authored by you", "Authored by Sara".
        if (auto by = StaffByContext::staffBy(this, n.createdBy); by && !by->trimmed().isEmpty())
          author = pickText(persian, u"Authored ", u"ثبت ") + *by;
        RecordRow row;
        row.title = ClinicalNotesCubit::whenOf(n.date, persian);
        // simplified() turns line breaks and runs of spaces into single spaces, so a summary typed
        // over several lines becomes one line of text.
        row.subtitle = MoneyContext(persian).joinParts({summary.simplified(), author});
        // The arrow points the way the text reads, so it is mirrored for Persian.
        row.trailing = persian ? QStringLiteral("‹") : QStringLiteral("›");
        return row;
      },
      this);
  list_ = new RecordListView;
  list_->setModel(model_);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  connect(list_, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) { openNote(model_->idAt(i.row())); });
  connect(list_, &RecordListView::recordActivated, this, [this](const QString& id) { openNote(id); });
  listLayout->addWidget(list_, 1);
  // Room under the last card for the floating button.
  auto* room = new QWidget;
  room->setFixedHeight(72);
  listLayout->addWidget(room);

  area_->addWidget(loading_);
  area_->addWidget(emptyHost_);
  area_->addWidget(listHost_);
  root->addWidget(area_, 1);

  newNote_ = new PrimaryButton(
      QString(), [this] { startNote(); }, AppIconKind::add);
  // The button is a direct child of the page and sits in no layout, so it floats over the stack.
  // It has to be raised above the panes, and placeFloatingButton() must position it after a resize
  // or a change of text.
  newNote_->setParent(this);
  newNote_->raise();

  connect(cubit_.get(), &ClinicalNotesCubit::stateChanged, this, &ClinicalNotesPage::render);
  // A new note waits for the scope answer because scopeRefused starts out false, so mayWrite()
  // could say yes too early. The flag is cleared before the right is checked: a refused request is
  // dropped, and a later change of rights does not suddenly open an editor.
  connect(cubit_.get(), &ClinicalNotesCubit::scopeAnswered, this, [this] {
    if (!startNew_) return;
    startNew_ = false;
    if (!cubit_->state().mayWrite()) return;
    // After this frame, so the list page is in place under the editor.
    QTimer::singleShot(0, this, [this] { startNote(); });
  });
  // Runs before start(), so the labels are set and the spinner pane is chosen before the first
  // notes can arrive. The patient's name is read separately and brings a second relabel() when it
  // comes.
  relabel();
  startDetached(readPatientName(), kClinicalNotesPageTag, QStringLiteral("patient's name"));
  cubit_->start();
}

ClinicalNotesPage::~ClinicalNotesPage() = default;

bool ClinicalNotesPage::fa() const { return AppDate::isFa(this); }

void ClinicalNotesPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) relabel();
}

bool ClinicalNotesPage::event(QEvent* event) {
  // The staff roster changed: author names follow.
  if (event->type() == StaffNamesScope::changeEventType()) {
    render(cubit_->state());
    return true;
  }
  return QWidget::event(event);
}

void ClinicalNotesPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFloatingButton(newNote_, 24);
}

QCoro::Task<> ClinicalNotesPage::readPatientName() {
  QPointer<ClinicalNotesPage> self(this);
  // A copy, so the function being awaited lives in the coroutine's frame and outlasts the page if
  // that closes first. After the wait, self is tested before a member is touched.
  const auto read = cubit_->deps().patientName;
  if (!read) co_return;
  const QString name = co_await read(cubit_->patientId());
  if (!self) co_return;
  patientName_ = name;
  relabel();
}

void ClinicalNotesPage::relabel() {
  const bool persian = fa();
  header_->setBackLabel(pickText(persian, u"Back", u"بازگشت"));
  header_->setTitle(
      titleNaming(pickText(persian, u"Clinical notes", u"یادداشت‌های بالینی"), patientName_));
  // The window names the page as its header does.
  setProperty(kShowsOwnTitle, true);
  markPagePatient(this, patientName_);
  setWindowTitle(header_->titleLabel()->text());
  newNote_->setText(pickText(persian, u"New note", u"یادداشت جدید"));
  empty_->setTitle(
      pickText(persian, u"No clinical notes yet.", u"هنوز یادداشت بالینی‌ای ثبت نشده."));
  // Clearing the pointer makes render() build a new card the next time it shows the empty state.
  // It must happen before the call below, or the old card would stay in the previous language.
  example_ = nullptr;  // rebuilt in the language of the page
  render(cubit_->state());
  placeFloatingButton(newNote_, 24);
}

void ClinicalNotesPage::render(const ClinicalNotesState& state) {
  const bool persian = fa();
  const bool mayWrite = state.mayWrite();
  newNote_->setVisible(mayWrite);
  readOnly_->setVisible(!mayWrite);
  // The scope text is used only for a member who otherwise has the right to write. Just after that
  // right is withdrawn, scopeRefused can still be true from an earlier answer; canWrite is then
  // false and the general read-only text appears.
  readOnly_->setText(notesReadOnlyText(state.canWrite && state.scopeRefused, persian));

  if (!state.notes) {
    area_->setCurrentWidget(loading_);
    return;
  }
  if (firstList_) {
    firstList_ = false;
    // Only the first list is searched for the requested note, and the exchange empties the request
    // either way. If the id is not in that list, the request lapses. The opening is put off until
    // this render has finished, and the timer dies with the page.
    if (const auto id = std::exchange(pendingNote_, std::nullopt); id && state.note(*id))
      QTimer::singleShot(0, this, [this, id = *id] { openNote(id); });
  }
  if (state.notes->isEmpty()) {
    empty_->setMessage(mayWrite ? pickText(persian, u"Write the first clinical note for this visit.",
                                           u"نخستین یادداشت بالینی این ویزیت را بنویسید.")
                                : notesReadOnlyText(state.canWrite && state.scopeRefused, persian));
    empty_->setActionLabel(mayWrite ? pickText(persian, u"New note", u"یادداشت جدید") : QString());
    // Whether the present card has a template button tells which right it was built for. A card
    // built for a read-only member has none, so when writing becomes allowed, false differs from
    // true and the card is replaced. While the right stays the same the card is kept, and repeated
    // renders do not build new ones.
    const bool hadAction = example_ && example_->templateButton();
    if (!example_ || hadAction != mayWrite) {
      const auto numbering = cubit_->deps().numbering ? cubit_->deps().numbering() : ToothNumberingSystem::fdi;
      std::function<void()> use;
      if (mayWrite) use = [this] { startNote(true); };
      example_ = new ExampleCard(ClinicalExamples::note(AppLocalizations::of(this), persian, numbering), use);
      empty_->setFooter(example_);
    }
    area_->setCurrentWidget(emptyHost_);
    return;
  }
  // Reached only with at least one note; an empty list returns above and leaves the model's old
  // rows in the hidden pane.
  model_->setRecords(*state.notes);
  // Names and language are not part of the records: paint the rows again.
  list_->viewport()->update();
  area_->setCurrentWidget(listHost_);
}

void ClinicalNotesPage::openNote(const QString& id) {
  const ClinicalNote* note = cubit_->state().note(id);
  Router* router = RouterView::of(this);
  // The note may have left the list since the row was clicked or the timer was set; then nothing
  // opens.
  if (!note || !router) return;
  startDetached(
      router->pushPage([note = *note, deps = cubit_->deps()] { return new ClinicalNoteViewPage(note, deps); }),
      kClinicalNotesPageTag, QStringLiteral("open note"));
}

void ClinicalNotesPage::startNote(bool fromTemplate) {
  Router* router = RouterView::of(this);
  // The right is checked again here, since it can change between the moment a button or timer was
  // set up and this call.
  if (!router || !cubit_->state().mayWrite()) return;
  std::optional<ClinicalExample> start;
  if (fromTemplate) {
    const auto numbering = cubit_->deps().numbering ? cubit_->deps().numbering() : ToothNumberingSystem::fdi;
    start = ClinicalExamples::note(AppLocalizations::of(this), fa(), numbering);
  }
  // An empty start opens the editor without a template. Patient, deps and template are captured by
  // value, so the factory does not depend on this page.
  startDetached(router->pushPage([patient = cubit_->patientId(), deps = cubit_->deps(), start] {
    return new NoteEditorPage(patient, deps, start);
  }),
                kClinicalNotesPageTag, QStringLiteral("new note"));
}

}  // namespace qiv
