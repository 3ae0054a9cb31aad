/*
 * Turns the bloc's LabCaseState into a page that shows a spinner, an error view or a scrolling
 * list of case cards, and carries out what the user starts there. State flows one way: a bloc
 * change, newly arrived patient names or a language change leads to render, which fills both grids
 * through renderCards. Actions flow the other way as detached coroutines: edits, deletes and
 * status changes go through the bloc, the two undo steps straight to its repository. The page may
 * be destroyed while a coroutine waits, so those that touch it afterwards hold it in a QPointer
 * and check that first.
 */
#include "presentation/features/lab_case/lab_case_page.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_date.h"
#include "core/utils/clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "domain/lab_cases/lab_case_repository.h"
#include "domain/lab_cases/lab_case_rules.h"
#include "domain/lab_cases/lab_case_status.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/lab_case/lab_case_card.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/error_view.h"
#include "uikit/layout/floating_button.h"
#include "uikit/layout/responsive_grid.h"
#include "uikit/layout/scroll_memory.h"
#include "uikit/router/page_back.h"

#include <QEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kLabCasePageTag = QStringLiteral("LabCases");

// The grid's cells in the order given; cards that are no longer listed go.
void fillGrid(ResponsiveGridLayout* grid, QHash<QString, LabCaseCard*>& cards, QList<LabCaseCard*>& order,
              const QList<LabCase>& cases, const std::function<LabCaseCard*()>& make,
              const std::function<LabCaseCard::View(const LabCase&)>& viewOf) {
  while (grid->count() > 0) delete grid->takeAt(0);
  // Cards are matched by case id, so a listed case keeps its widget between renders. With cards a
  // and b and the cases b, c, card b is taken and reused, c is made, and a is left over in the map
  // to be removed below; the order becomes b, c.
  QHash<QString, LabCaseCard*> kept;
  order.clear();
  for (const LabCase& c : cases) {
    LabCaseCard* card = cards.take(c.id);
    if (!card) card = make();
    card->setView(viewOf(c));
    grid->addWidget(card);
    // Shown only after the layout has taken it in: make gives a card no parent, and a parentless
    // widget shown before that would open as a window of its own.
    card->show();
    kept.insert(c.id, card);
    order.append(card);
  }
  // Deleted later, not at once, because a callback of this very card may be what led to the
  // render.
  for (LabCaseCard* gone : std::as_const(cards)) gone->deleteLater();
  cards = kept;
}

}  // namespace

// Builds all widgets before it connects anything, because the patient watch may already hold a
// value and then renders during construction. Texts start empty here and are filled by render,
// which also sets them again in a new language.
LabCasePage::LabCasePage(LabCaseBloc* bloc, LabCasePageDeps deps, QWidget* parent)
    : QWidget(parent), bloc_(bloc), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("labCasesPage"));
  // The page becomes the bloc's owner, so the bloc lives no longer than the page.
  bloc_->setParent(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 0);
  column->setSpacing(12);
  title_ = new ThemedLabel(QString(), &OrvaneText::pageTitle, &OrvaneColors::ink);
  column->addWidget(title_);

  stack_ = new QStackedLayout;
  progress_ = spinnerPane();
  stack_->addWidget(progress_);
  error_ = new ErrorView(QString(), [this] { bloc_->loadActive(); });
  stack_->addWidget(error_);

  auto* content = new QWidget;
  content->setMaximumWidth(1760);
  auto* list = new QVBoxLayout(content);
  list->setContentsMargins(16, 16, 16, 88);
  list->setSpacing(0);
  activeHost_ = new QWidget;
  activeGrid_ = new ResponsiveGridLayout(440, 4, 14, 14, activeHost_);
  activeGrid_->setContentsMargins(0, 0, 0, 0);
  list->addWidget(activeHost_);
  empty_ = new EmptyState;
  empty_->setIllustration(AppIllustrationKind::labCases);
  empty_->setSyncTable(QStringLiteral("lab_cases"));
  connect(empty_, &EmptyState::actionTriggered, this,
          [this] { startDetached(addCase(), kLabCasePageTag, QStringLiteral("add a lab case")); });
  list->addWidget(empty_);
  list->addSpacing(16);
  // Toggles from the bloc's state and not from the button's own checked flag; render sets the flag
  // back from the state, so the two can't drift apart.
  showFinished_ = new OrvaneButton(OrvaneButton::Variant::tonal, QString(),
                                   [this] { bloc_->showFinished(!bloc_->state().showFinished); });
  showFinished_->setObjectName(QStringLiteral("labCases:showFinished"));
  showFinished_->setCheckable(true);
  list->addWidget(showFinished_, 0, Qt::AlignLeading);
  list->addSpacing(8);
  finishedTitle_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  list->addWidget(finishedTitle_);
  list->addSpacing(8);
  finishedEmpty_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkMuted);
  list->addWidget(finishedEmpty_);
  finishedHost_ = new QWidget;
  finishedGrid_ = new ResponsiveGridLayout(440, 4, 14, 14, finishedHost_);
  finishedGrid_->setContentsMargins(0, 0, 0, 0);
  list->addWidget(finishedHost_);
  list->addStretch(1);
  auto* centre = new QWidget;
  auto* centring = new QHBoxLayout(centre);
  centring->setContentsMargins(0, 0, 0, 0);
  // As wide as the window up to the content's limit, centred beyond it.
  centring->addStretch(0);
  centring->addWidget(content, 1);
  centring->addStretch(0);
  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("lab-cases"));
  // The object name doubles as the key for the remembered position, so it has to be set before
  // this call.
  rememberScrollPosition(scroll_, scroll_->objectName());
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidget(centre);
  stack_->addWidget(scroll_);
  column->addLayout(stack_, 1);

  // A direct child of the page in no layout; placeFloatingButton positions it on each resize and
  // at the end of each render.
  add_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(),
      [this] { startDetached(addCase(), kLabCasePageTag, QStringLiteral("add a lab case")); }, AppIconKind::add, this);
  add_->setObjectName(QStringLiteral("labCases:add"));

  // names_ has three stages: unset while the first patient list is awaited, filled once it
  // arrives, and an empty map when there is no repository or the watch can't be started. The empty
  // map matters, since it makes cards say "Unknown patient" instead of leaving the name blank for
  // good.
  if (deps_.patients) {
    try {
      patientWatch_ = deps_.patients->watchAllPatients();
      const auto arrived = [this] {
        if (!patientWatch_ || !patientWatch_->value()) return;
        QHash<QString, QString> names;
        for (const Patient& p : *patientWatch_->value()) names.insert(p.id, p.fullName().trimmed());
        names_ = names;
        render(bloc_->state());
      };
      connect(patientWatch_.get(), &ValueWatchBase::updated, this, arrived);
      // Called once by hand as well, for a list that was there before the signal was connected.
      arrived();
    } catch (const std::exception&) {
      names_ = QHash<QString, QString>();
    }
  } else {
    names_ = QHash<QString, QString>();
  }
  // Connected before loading starts, so that a state emitted during loadActive isn't missed; the
  // render after it draws the current state even if no signal came.
  connect(bloc_, &LabCaseBloc::stateChanged, this, &LabCasePage::render);
  bloc_->loadActive();
  render(bloc_->state());
}

// Closes the bloc and lets go of the patient watch while the page's members still exist, since
// both lead to render.
LabCasePage::~LabCasePage() {
  bloc_->close();
  patientWatch_.reset();
}

bool LabCasePage::fa() const { return AppDate::isFa(this); }

// Asked anew at each use, not stored; without a labMember function the user counts as clinic
// staff.
bool LabCasePage::lab() const { return deps_.labMember && deps_.labMember(); }

QString LabCasePage::titleText() const { return title_->text(); }

bool LabCasePage::showsProgress() const { return stack_->currentWidget() == progress_; }

// isHidden tells whether the label itself was hidden, so the answer also holds while the whole
// page isn't on screen.
QString LabCasePage::finishedHeading() const { return finishedTitle_->isHidden() ? QString() : finishedTitle_->text(); }

QString LabCasePage::finishedEmptyText() const {
  return finishedEmpty_->isHidden() ? QString() : finishedEmpty_->text();
}

// Empty as long as no patient list has arrived, so a card doesn't briefly claim the patient is
// unknown. After that, an id not in the list or a blank name gives "Unknown patient".
QString LabCasePage::patientName(const QString& patientId) const {
  if (!names_) return {};
  const QString name = names_->value(patientId);
  return name.isEmpty() ? pick(fa(), "Unknown patient", u"بیمار نامشخص") : name;
}

void LabCasePage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange ||
      event->type() == QEvent::LayoutDirectionChange)
    render(bloc_->state());
}

void LabCasePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFloatingButton(add_);
}

// Sets everything anew from the state and can run any number of times for the same one. The error
// phase is tested first, then not yet loaded, then the list; the first two return early and leave
// the cards as they were, out of sight.
void LabCasePage::render(const LabCaseState& s) {
  const bool isFa = fa();
  const bool labMember = lab();
  showPageTitle(this, title_, pick(isFa, "Lab Cases", u"کارهای لابراتوار"));
  add_->setText(pick(isFa, "New lab case", u"کار لابراتوار جدید"));
  add_->setVisible(!labMember);
  // Placed once the stack shows its page: a stacked layout raises the page it
  // shows over its siblings, the floating button among them.
  const auto placeAdd = qScopeGuard([this] { placeFloatingButton(add_); });
  if (s.phase == LabCaseState::Phase::error) {
    // Replaced, not deleted at once: its own Retry may be what led here.
    stack_->removeWidget(error_);
    // Removed from the stack, the old view is still a child of the page and would stay drawn until
    // its deletion.
    error_->hide();
    error_->deleteLater();
    error_ = new ErrorView(
        pick(isFa, "Couldn't load the lab cases.", u"کارهای لابراتوار بارگیری نشد."), [this] { bloc_->loadActive(); },
        pick(isFa, "Retry", u"تلاش دوباره"));
    // Index 1 is its place from the constructor, between the spinner and the list.
    stack_->insertWidget(1, error_);
    stack_->setCurrentWidget(error_);
    return;
  }
  if (!s.loaded()) {
    stack_->setCurrentWidget(progress_);
    return;
  }
  stack_->setCurrentWidget(scroll_);
  // A read failure with a list already loaded keeps the list and is reported on top of it. The
  // failure is remembered, so further renders for names or a language change don't report the same
  // one again.
  if (s.readFailure && s.readFailure != shownFailure_) {
    shownFailure_ = s.readFailure;
    showAppError(this, s.readFailure->error);
  }
  empty_->setTitle(pick(isFa, "No active lab cases.", u"کار لابراتواری فعالی نیست."));
  empty_->setMessage(
      labMember
          ? pick(isFa, "Cases the clinic sends you show here.",
                 u"کارهایی که مطب برایتان می‌فرستد اینجا می‌آید.")
          : pick(isFa, "Send a case to the lab to track it here.", u"کاری به لابراتوار بفرستید تا اینجا پیگیری شود."));
  empty_->setActionLabel(labMember ? QString() : pick(isFa, "New lab case", u"کار لابراتوار جدید"));
  empty_->setActionIcon(AppIconKind::add);
  empty_->setVisible(s.cases.isEmpty());
  activeHost_->setVisible(!s.cases.isEmpty());
  showFinished_->setText(pick(isFa, "Show finished", u"نمایش کارهای تمام‌شده"));
  showFinished_->setChecked(s.showFinished);
  showFinished_->setIconKind(s.showFinished ? std::optional(AppIconKind::check) : std::nullopt);
  // The 30 days are only wording here: the page shows s.finished as it comes, without filtering by
  // date.
  finishedTitle_->setText(pick(isFa, "Finished in the last 30 days", u"تمام‌شده در ۳۰ روز گذشته"));
  finishedTitle_->setVisible(s.showFinished);
  finishedEmpty_->setText(pick(isFa, "Nothing finished in the last 30 days.", u"در ۳۰ روز گذشته کاری تمام نشده است."));
  // With finished cases switched off, this text and the grid are both hidden; switched on, exactly
  // one of them shows, depending on whether the list is empty.
  finishedEmpty_->setVisible(s.showFinished && s.finished.isEmpty());
  finishedHost_->setVisible(s.showFinished && !s.finished.isEmpty());
  renderCards(s);
}

void LabCasePage::renderCards(const LabCaseState& s) {
  // One time for every card of a build.
  const DateTime now = Clock::now();
  const bool labMember = lab();
  // The author is filled in only for clinic staff. A staffBy function in the deps takes precedence
  // over the lookup through StaffByContext.
  const auto viewOf = [&](const LabCase& c) {
    LabCaseCard::View v;
    v.labCase = c;
    v.patientName = patientName(c.patientId);
    if (!labMember)
      v.author = deps_.staffBy ? deps_.staffBy(this, c.createdBy) : StaffByContext::staffBy(this, c.createdBy);
    v.now = now;
    return v;
  };
  // Cards hand back only an id and the page looks the case up when the action starts, so a card
  // kept over many renders never acts on an old copy.
  const auto make = [this] {
    return new LabCaseCard(
        [this](const QString& id) { startDetached(openCase(id), kLabCasePageTag, QStringLiteral("open a lab case")); },
        [this](const QString& id, const QString& value) {
          startDetached(changeStatus(id, value), kLabCasePageTag, QStringLiteral("change a lab case's status"));
        });
  };
  // The lookup maps are rebuilt from the order lists on each render. Each grid has its own, so a
  // case that moves from active to finished gets a new card there and its old one is removed.
  QHash<QString, LabCaseCard*> active, finished;
  for (LabCaseCard* c : std::as_const(activeOrder_)) active.insert(c->view().labCase.id, c);
  for (LabCaseCard* c : std::as_const(finishedOrder_)) finished.insert(c->view().labCase.id, c);
  fillGrid(activeGrid_, active, activeOrder_, s.cases, make, viewOf);
  // An empty list while finished cases are switched off removes their cards, even if the state
  // still holds the cases.
  fillGrid(finishedGrid_, finished, finishedOrder_, s.showFinished ? s.finished : QList<LabCase>(), make, viewOf);
}

// Returns a copy, which stays valid when the bloc's lists change during a later wait. Finished
// cases are searched even while they are hidden.
std::optional<LabCase> LabCasePage::caseById(const QString& id) const {
  for (const QList<LabCase>* list : {&bloc_->state().cases, &bloc_->state().finished})
    for (const LabCase& c : *list)
      if (c.id == id) return c;
  return std::nullopt;
}

QCoro::Task<> LabCasePage::addCase() {
  if (lab()) co_return;
  QPointer<LabCasePage> self(this);
  // The save action holds the bloc weakly, since it may be called when the page, and the bloc with
  // it, has gone; the dialog then gets a "closed" error as the result.
  QPointer<LabCaseBloc> bloc(bloc_);
  LabCaseEditorDeps deps{deps_.patients, false};
  co_await showLabCaseEditor(this, deps, [bloc](LabCase c, std::optional<LabCase>) -> QCoro::Task<LabCaseWriteResult> {
    if (!bloc) co_return LabCaseWriteResult{std::make_exception_ptr(AppException(QStringLiteral("closed")))};
    co_return co_await bloc->addLabCase(c);
  });
  (void)self;
}

QCoro::Task<> LabCasePage::openCase(QString id) {
  const std::optional<LabCase> found = caseById(id);
  if (!found) co_return;
  // This snapshot fills the editor, is the case passed to the delete, and serves as the fallback
  // baseline for an edit.
  const LabCase shown = *found;
  QPointer<LabCasePage> self(this);
  QPointer<LabCaseBloc> bloc(bloc_);
  const bool labMember = lab();
  LabCaseEditorDeps deps{deps_.patients, labMember};
  LabCaseDeleteAction remove;
  // For a lab technician the delete action stays empty.
  if (!labMember)
    remove = [bloc, shown]() -> QCoro::Task<LabCaseWriteResult> {
      if (!bloc) co_return LabCaseWriteResult{std::make_exception_ptr(AppException(QStringLiteral("closed")))};
      co_return co_await bloc->deleteLabCase(shown);
    };
  const std::optional<LabCaseEditorOutcome> outcome = co_await showLabCaseEditor(
      this, deps,
      [bloc, shown](LabCase edited, std::optional<LabCase> opened) -> QCoro::Task<LabCaseWriteResult> {
        if (!bloc) co_return LabCaseWriteResult{std::make_exception_ptr(AppException(QStringLiteral("closed")))};
        // The edit is made against the case as the dialog last showed it, which after a refused
        // save can be newer than the snapshot.
        co_return co_await bloc->editLabCase(opened.value_or(shown), edited);
      },
      shown, remove);
  // A cancelled dialog gives no outcome, which also differs from deleted, so only a real deletion
  // goes on to the undo notice.
  if (!self || outcome != LabCaseEditorOutcome::deleted) co_return;
  const QString caseId = shown.id;
  // The notice can outlast the page, so its action checks self before starting the undo.
  showAppNotice(this, pick(fa(), "Lab case deleted", u"کار لابراتوار حذف شد"),
                NoticeAction{pick(fa(), "Undo", u"واگرد"), [self, caseId] {
                               if (self)
                                 startDetached(self->undoDelete(caseId), kLabCasePageTag,
                                               QStringLiteral("undo a delete"));
                             }});
}

QCoro::Task<> LabCasePage::changeStatus(QString id, QString value) {
  const std::optional<LabCase> found = caseById(id);
  // Compares with choiceOf and not the raw status, so picking the choice that already stands for
  // the stored status writes nothing.
  if (!found || value == LabCaseStatus::choiceOf(found->status)) co_return;
  const LabCase labCase = *found;
  QPointer<LabCasePage> self(this);
  const std::exception_ptr failed = (co_await bloc_->updateStatus(labCase, value)).error;
  if (!self) co_return;
  if (failed) {
    reportLabCaseError(this, failed);
    co_return;
  }
  // Only a change to a done status is confirmed with an undo; other changes succeed silently.
  if (!LabCaseStatus::isDone(value)) co_return;
  const bool isFa = fa();
  // The fallback is needed because patientName is empty until the patient list arrives.
  const QString name =
      isolatedText(patientName(labCase.patientId).isEmpty() ? pick(isFa, "Unknown patient", u"بیمار نامشخص")
                                                            : patientName(labCase.patientId));
  const QString label = labStatusLabel(isFa, value);
  const QString text = isFa ? QStringLiteral("کار لابراتوار ") + name + QStringLiteral(": ") + label
                            : QStringLiteral("Lab case for ") + name + QStringLiteral(" marked ") + label;
  // The raw stored status, not its choiceOf form, so the undo puts back exactly what was there.
  const QString earlier = labCase.status;
  showAppNotice(this, text, NoticeAction{pick(isFa, "Undo", u"واگرد"), [self, labCase, value, earlier] {
                                           if (self)
                                             startDetached(self->undoStatus(labCase, value, earlier), kLabCasePageTag,
                                                           QStringLiteral("undo a status change"));
                                         }});
}

// Takes back a status change and reads the answer in three ways: no value means the case is gone,
// the earlier status means the undo worked and nothing is said, and another status is named to the
// user. If A was changed to B and the answer is C, the notice says the case is already C.
QCoro::Task<> LabCasePage::undoStatus(LabCase labCase, QString value, QString earlier) {
  QPointer<LabCasePage> self(this);
  std::optional<QString> now;
  // The repository reports failure by throwing, unlike the bloc's writes, which return the error
  // in their result.
  try {
    now = co_await bloc_->repository().updateStatusFrom(labCase.id, value, earlier);
  } catch (...) {
    if (self) showAppError(this, std::current_exception());
    co_return;
  }
  if (!self) co_return;
  const bool isFa = fa();
  if (!now) {
    showAppNotice(this, labCaseGoneText(isFa));
    co_return;
  }
  if (*now == earlier) co_return;
  const QString name =
      isolatedText(patientName(labCase.patientId).isEmpty() ? pick(isFa, "Unknown patient", u"بیمار نامشخص")
                                                            : patientName(labCase.patientId));
  const QString label = labStatusLabel(isFa, *now);
  showAppNotice(this, isFa ? QStringLiteral("کار لابراتوار ") + name + QStringLiteral(" هم‌اکنون ") + label +
                                 QStringLiteral(" است؛ چیزی تغییر نکرد.")
                           : QStringLiteral("The lab case for ") + name + QStringLiteral(" is already ") + label +
                                 QStringLiteral(" — nothing was changed."));
}

// A successful restore is silent; false is told as the case being gone, and an exception as an
// error.
QCoro::Task<> LabCasePage::undoDelete(QString id) {
  QPointer<LabCasePage> self(this);
  bool restored = false;
  try {
    restored = co_await bloc_->repository().restoreLabCase(id);
  } catch (...) {
    if (self) showAppError(this, std::current_exception());
    co_return;
  }
  if (!self) co_return;
  if (!restored) showAppNotice(this, labCaseGoneText(fa()));
}

}  // namespace qiv
