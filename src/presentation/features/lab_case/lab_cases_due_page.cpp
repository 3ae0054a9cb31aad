/*
 * Shows lab cases due back soon as cards and lets the user mark one received. The pane on screen
 * follows from two pieces of state, the last list read and the last error, which runLoads() sets
 * and render() turns into an error, spinner, empty or list view. Updates from the two watches,
 * retries and finished actions all go through reload(), which lets one read run at a time. Status
 * changes are written against the status the card showed, and their result decides the notice.
 * Work that waits on a repository, the service or the router runs as a detached coroutine, so it
 * checks that the page still exists before touching it again.
 */
#include "presentation/features/lab_case/lab_cases_due_page.h"

#include "core/utils/app_date.h"
#include "core/utils/clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/analytics/operations_service.h"
#include "domain/lab_cases/lab_case_repository.h"
#include "domain/lab_cases/lab_case_rules.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/lab_case/lab_case_editor_dialog.h"
#include "presentation/features/lab_case/lab_due_card.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/error_view.h"
#include "uikit/layout/scroll_memory.h"
#include "uikit/lists/card_list.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/router/page_back.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kLabCasesDuePageTag = QStringLiteral("LabCasesDue");

}  // namespace

// Builds every widget before the watches are connected and before render() runs, because render()
// uses the title, the button, the stack and the tile model without null checks.
LabCasesDuePage::LabCasesDuePage(LabCasesDuePageDeps deps, QWidget* parent) : QWidget(parent), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("labCasesDuePage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 0);
  column->setSpacing(12);
  auto* titleRow = new QHBoxLayout;
  title_ = new ThemedLabel(QString(), &OrvaneText::pageTitle, &OrvaneColors::ink);
  titleRow->addWidget(title_, 1);
  all_ = new IconButton(
      AppIconKind::viewList,
      [this] {
        // The router is looked up at the tap, not at construction; with none around the page the
        // tap does nothing.
        if (Router* router = RouterView::of(this)) router->go(QStringLiteral("/lab-cases"));
      },
      QString());
  all_->setObjectName(QStringLiteral("labDue:all"));
  titleRow->addWidget(all_);
  column->addLayout(titleRow);

  // Panes go in as progress 0, error 1, empty 2 and list 3; render() puts a replaced error view
  // back at 1.
  stack_ = new QStackedLayout;
  progress_ = spinnerPane();
  stack_->addWidget(progress_);
  // This first error view has no text. It is never the one shown for a failure, since render()
  // swaps in a worded one first.
  error_ = new ErrorView(QString(), [this] { retry(); });
  stack_->addWidget(error_);
  empty_ = new EmptyState;
  empty_->setIllustration(AppIllustrationKind::labCases);
  stack_->addWidget(empty_);
  // Records are keyed by case id, the same id the list view hands back in its signals and the
  // lookups below expect. The second function gives the text row: the title, then line and label
  // joined for the tile's own language.
  tiles_ = new RecordListModel<LabDueTile>(
      [](const LabDueTile& t) { return t.due.labCase.id; },
      [](const LabDueTile& t) {
        const LabDueTexts& texts = t.texts();
        return RecordRow{texts.title, true, MoneyContext(t.fa).joinParts({texts.line, texts.label})};
      },
      this);
  listArea_ = new QWidget;
  auto* listColumn = new QVBoxLayout(listArea_);
  // With the half gap around every card: 16 px to the sides and above.
  listColumn->setContentsMargins(16 - LabDueCardDelegate::kHalfGap, 16 - LabDueCardDelegate::kHalfGap,
                                 16 - LabDueCardDelegate::kHalfGap, 0);
  cards_ = new CardListView;
  // This name is also the key for the remembered scroll position, so it has to be set before
  // rememberScrollPosition() reads it.
  cards_->setObjectName(QStringLiteral("lab-cases-due"));
  cards_->setModel(tiles_);
  delegate_ = new LabDueCardDelegate(tiles_, cards_);
  cards_->setCardDelegate(delegate_);
  // Every card is as tall as the others: the view lays out thousands at once.
  cards_->setUniformItemSizes(true);
  cards_->setFlow(QListView::LeftToRight);
  cards_->setWrapping(true);
  cards_->setMaximumWidth(1760);
  rememberScrollPosition(cards_, cards_->objectName());
  // A card whose tile does not open a patient ignores the tap. The id is looked up again here
  // because the list may have been replaced since the card was painted.
  connect(cards_, &CardListView::cardOpened, this, [this](const QString& id) {
    const LabDueTile* tile = tiles_->record(id);
    if (tile && tile->opensPatient)
      startDetached(openPatient(id), kLabCasesDuePageTag, QStringLiteral("open a patient"));
  });
  // The button's name is ignored, so any button press on a card counts as received. The case is
  // copied out of the list here, which fixes the status that markReceived() will compare against.
  connect(cards_, &CardListView::buttonPressed, this, [this](const QString& id, const QString&) {
    if (const std::optional<LabCaseDue> tapped = dueById(id))
      startDetached(markReceived(*tapped), kLabCasesDuePageTag, QStringLiteral("mark a case received"));
  });
  // At most 1,760 px wide, centred.
  auto* centring = new QHBoxLayout;
  centring->addStretch(0);
  centring->addWidget(cards_, 1);
  centring->addStretch(0);
  listColumn->addLayout(centring, 1);
  stack_->addWidget(listArea_);
  column->addLayout(stack_, 1);

  // Every change of lab cases or patients reads the list again; a failed subscription only loses that.
  try {
    if (deps_.labCases) {
      auto watch = deps_.labCases->watchActiveLabCases();
      connect(watch.get(), &ValueWatchBase::updated, this, &LabCasesDuePage::reload);
      caseWatch_ = std::move(watch);
    }
  } catch (const std::exception&) {
  }
  // A separate try keeps the patient watch working when the case watch could not be set up.
  try {
    if (deps_.patients) {
      auto watch = deps_.patients->watchAllPatients();
      connect(watch.get(), &ValueWatchBase::updated, this, &LabCasesDuePage::reload);
      patientWatch_ = std::move(watch);
    }
  } catch (const std::exception&) {
  }
  // With no list and no error yet, this first render sets the title and shows the spinner while
  // the read is under way.
  render();
  reload();
}

// The watches end while every other member still exists, so no late update can call reload() on a
// page that is partly torn down.
LabCasesDuePage::~LabCasesDuePage() {
  caseWatch_.reset();
  patientWatch_.reset();
}

bool LabCasesDuePage::fa() const { return AppDate::isFa(this); }

// Tells which pane is visible, not whether a read is running: a reload over a list already shown
// leaves the list up and this false.
bool LabCasesDuePage::showsProgress() const { return stack_->currentWidget() == progress_; }
bool LabCasesDuePage::showsError() const { return stack_->currentWidget() == error_; }
QString LabCasesDuePage::titleText() const { return title_->text(); }

// The texts are worked out again from the list already held, without a new read.
void LabCasesDuePage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange ||
      event->type() == QEvent::LayoutDirectionChange)
    render();
}

// Three updates during one read only set wanted_ three times, so the loop in runLoads() goes round
// once more and loads_ rises from 1 to 2, not to 4.
void LabCasesDuePage::reload() {
  if (loading_) {
    wanted_ = true;
    return;
  }
  startDetached(runLoads(), kLabCasesDuePageTag, QStringLiteral("read the lab cases due"));
}

// Clearing the error first brings back the last good list, or the spinner if none was ever read.
// If a read is already running, reload() only asks for another after it.
void LabCasesDuePage::retry() {
  error_ptr_ = nullptr;
  render();
  reload();
}

QCoro::Task<> LabCasesDuePage::runLoads() {
  QPointer<LabCasesDuePage> self(this);
  // Set before the first wait, so a reload() arriving during the read sees it and does not start a
  // second loop.
  loading_ = true;
  do {
    // Cleared before the read starts; clearing it afterwards would lose a change that arrived
    // while waiting.
    wanted_ = false;
    ++loads_;
    try {
      // A missing service takes the same path as a failed read and ends in the error pane.
      if (!deps_.operations) throw AppException(QStringLiteral("the practice worklists are not available"));
      QList<LabCaseDue> list = co_await deps_.operations->labCasesDue();
      if (!self) co_return;
      list_ = std::move(list);
      error_ptr_ = nullptr;
    } catch (...) {
      if (!self) co_return;
      // The earlier list is kept next to the error. The error pane wins in render(), and the list
      // is there again as soon as retry() clears the error.
      error_ptr_ = std::current_exception();
    }
    render();
  } while (wanted_);
  // Nothing waits between the last look at wanted_ and this line, so no request can slip in
  // between and be forgotten.
  loading_ = false;
}

QString LabCasesDuePage::nameFor(const LabCaseDue& due) const {
  const QString name = due.patientName.trimmed();
  return isolatedText(name.isEmpty() ? pick(fa(), "Unknown patient", u"بیمار نامشخص") : name);
}

// The order of the checks matters: an error hides a list still held, then a list never read means
// the spinner, and only a list that was read can be empty or shown.
void LabCasesDuePage::render() {
  const bool isFa = fa();
  showPageTitle(this, title_, pick(isFa, "Lab cases due back", u"موعد برگشت از لابراتوار"));
  all_->setTip(pick(isFa, "All lab cases", u"همهٔ کارهای لابراتوار"));
  // Nothing listed: no card stays behind from an earlier list.
  if (error_ptr_ || !list_ || list_->isEmpty()) tiles_->setRecords({});
  if (error_ptr_) {
    // Replaced, not deleted at once: its own Retry may be what led here.
    stack_->removeWidget(error_);
    // Taking the view out of the stack leaves it a child of the page, so it is hidden until the
    // event loop deletes it.
    error_->hide();
    error_->deleteLater();
    error_ = new ErrorView(
        pick(isFa, "Couldn't load the lab cases.", u"کارهای لابراتوار بارگیری نشد."), [this] { retry(); },
        pick(isFa, "Retry", u"تلاش دوباره"));
    stack_->insertWidget(1, error_);
    stack_->setCurrentWidget(error_);
    return;
  }
  if (!list_) {
    stack_->setCurrentWidget(progress_);
    return;
  }
  if (list_->isEmpty()) {
    empty_->setTitle(
        pick(isFa, "Nothing due back in the next 7 days", u"کاری نیست که تا ۷ روز آینده باید از لابراتوار برگردد"));
    empty_->setMessage(pick(
        isFa, "A case shows here 7 days before it is due back. Every case is under All lab cases.",
        u"هر کار از ۷ روز پیش از موعد برگشتش اینجا می‌آید. همهٔ کارها در «همهٔ کارهای لابراتوار» است."));
    stack_->setCurrentWidget(empty_);
    return;
  }
  stack_->setCurrentWidget(listArea_);
  // One moment is taken for all tiles, so two cards of the same list cannot be judged against
  // different times.
  const DateTime now = Clock::now();
  // Without a callback the viewer counts as no lab member, and the tiles get their author line.
  const bool labMember = deps_.labMember && deps_.labMember();
  QList<LabDueTile> tiles;
  tiles.reserve(list_->size());
  for (const LabCaseDue& due : *list_) {
    LabDueTile t;
    t.due = due;
    if (!labMember)
      t.author = deps_.staffBy ? deps_.staffBy(this, due.labCase.createdBy)
                               : StaffByContext::staffBy(this, due.labCase.createdBy);
    t.now = now;
    t.fa = isFa;
    const QString location = QStringLiteral("/patients/") + due.labCase.patientId;
    // A card opens its patient only with a name that is not blank and a callback that allows the
    // location; a missing callback means no.
    t.opensPatient = !due.patientName.trimmed().isEmpty() && deps_.allowsLocation && deps_.allowsLocation(location);
    tiles.append(std::move(t));
  }
  // A new language changes every tile: its card and the row read aloud are worked out again.
  tiles_->setRecords(std::move(tiles));
}

QStringList LabCasesDuePage::shownIds() const { return tiles_->ids(); }

const LabDueTile* LabCasesDuePage::tileFor(const QString& id) const { return tiles_->record(id); }

RecordListView* LabCasesDuePage::list() const { return cards_; }

QRect LabCasesDuePage::cardRect(const QString& id) const { return cards_->cardRect(id); }

QRect LabCasesDuePage::receivedRect(const QString& id) const {
  return cards_->buttonRect(id, QStringLiteral("received"));
}

QStringList LabCasesDuePage::shownTexts(const QString& id) const {
  const QModelIndex index = tiles_->indexOf(id);
  return index.isValid() ? delegate_->shownTexts(index, cards_->visualRect(index), cards_) : QStringList();
}

// Gives a copy, so it stays valid when a reload replaces the list; nothing is found before the
// first good read.
std::optional<LabCaseDue> LabCasesDuePage::dueById(const QString& id) const {
  if (!list_) return std::nullopt;
  for (const LabCaseDue& d : *list_)
    if (d.labCase.id == id) return d;
  return std::nullopt;
}

// The case is taken by value because the coroutine outlives the tap and the list it came from.
QCoro::Task<> LabCasesDuePage::markReceived(LabCaseDue due) {
  if (!deps_.labCases) co_return;
  QPointer<LabCasesDuePage> self(this);
  const QString id = due.labCase.id;
  const QString earlier = due.labCase.status;
  std::optional<QString> now;
  try {
    // The answer is read three ways: no value means the case is gone, "Received" means it now has
    // that status, and anything else is the status it holds instead. If the card showed A and
    // someone has since set B, B comes back and the notice names it.
    now = co_await deps_.labCases->updateStatusFrom(id, earlier, QStringLiteral("Received"));
  } catch (...) {
    if (self) showAppError(this, std::current_exception());
    co_return;
  }
  if (!self) co_return;
  reload();
  const bool isFa = fa();
  const QString name = nameFor(due);
  if (!now) {
    showAppNotice(this, labCaseGoneText(isFa));
  } else if (*now == u"Received") {
    showAppNotice(this,
                  isFa ? QStringLiteral("کار لابراتوار ") + name + QStringLiteral(": ") + labStatusLabel(true, *now)
                       : QStringLiteral("Lab case for ") + name + QStringLiteral(" marked Received"),
                  NoticeAction{pick(isFa, "Undo", u"واگرد"), [self, id, earlier] {
                                 // The notice can outlive the page, so it holds a guarded pointer
                                 // and its own copies of the id and earlier status.
                                 if (self)
                                   startDetached(self->undoReceived(id, earlier), kLabCasesDuePageTag,
                                                 QStringLiteral("undo received"));
                               }});
  } else {
    const QString label = labStatusLabel(isFa, *now);
    showAppNotice(this, isFa ? QStringLiteral("کار لابراتوار ") + name + QStringLiteral(" هم‌اکنون ") + label +
                                   QStringLiteral(" است؛ چیزی تغییر نکرد.")
                             : QStringLiteral("The lab case for ") + name + QStringLiteral(" is already ") + label +
                                   QStringLiteral(" — nothing was changed."));
  }
}

QCoro::Task<> LabCasesDuePage::undoReceived(QString id, QString earlier) {
  if (!deps_.labCases) co_return;
  QPointer<LabCasesDuePage> self(this);
  std::optional<QString> now;
  try {
    // The same conditional write in reverse: it names "Received" as the status to start from, so
    // the earlier one is not asked for blindly.
    now = co_await deps_.labCases->updateStatusFrom(id, QStringLiteral("Received"), earlier);
  } catch (...) {
    if (self) showAppError(this, std::current_exception());
    co_return;
  }
  if (!self) co_return;
  if (!now) showAppNotice(this, labCaseGoneText(fa()));
  reload();
}

QCoro::Task<> LabCasesDuePage::openPatient(QString id) {
  const std::optional<LabCaseDue> due = dueById(id);
  Router* router = RouterView::of(this);
  if (!due || !router) co_return;
  QPointer<LabCasesDuePage> self(this);
  // The case was copied before this wait, during which the list can change or the page can go. The
  // reload afterwards picks up edits made on the patient's page.
  co_await router->push(QStringLiteral("/patients/") + due->labCase.patientId);
  if (self) reload();
}

}  // namespace qiv
