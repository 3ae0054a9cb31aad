/*
 * Shows one patient's follow-ups as a stack of loading, error and list views, fed by a live watch
 * that retry() creates and replaces. Watch signals only store into data_ or error_ and then call
 * render(), which picks the view and rebuilds the tiles from data_. Busy changes, language changes
 * and new care lines go through the same render(), so there is one path to the screen. Before the
 * tiles reach the model, FollowUpCarePanels fills in their care lines.
 */
#include "presentation/features/follow_ups/patient/patient_follow_ups_page.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "core/utils/value_watch.h"
#include "domain/follow_ups/follow_up_list_rules.h"
#include "presentation/features/follow_ups/follow_up_actions.h"
#include "presentation/features/follow_ups/post_op_visit_care.h"
#include "presentation/shared/records/patient_title.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/error_view.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/lists/card_list.h"
#include "uikit/router/page_back.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace qiv {

namespace {
const QString kPatientFollowUpsTag = QStringLiteral("FollowUps");
}  // namespace

// Builds the widgets once; texts are left to render(), so they follow the language. The stack's
// pages are added in the order loading 0, error 1, list 2, and render() selects them by these
// numbers. retry() comes last since it draws at once and needs every widget, the model and care_.
PatientFollowUpsPage::PatientFollowUpsPage(PatientFollowUpsPageDeps deps, QString patientId, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)), patientId_(std::move(patientId)) {
  setObjectName(QStringLiteral("patientFollowUpsPage"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  const DetailPageBar bar = addDetailPageBar(this, outer, QStringLiteral("/patients/") + patientId_);
  Q_UNUSED(bar);
  auto* head = new QHBoxLayout;
  head->setContentsMargins(24, 4, 24, 8);
  title_ = new ThemedLabel(QString(), &OrvaneText::pageTitle, &OrvaneColors::ink);
  // title_ has to exist first: the callback writes into it whenever PatientTitle has a new text.
  patientTitle_ = new PatientTitle(this, deps_.patients, patientId_, [this](const QString& t) { title_->setText(t); });
  title_->setObjectName(QStringLiteral("patientFollowUps:title"));
  head->addWidget(title_, 1);
  add_ = new PrimaryButton(
      QString(),
      [this] {
        if (deps_.actions)
          startDetached(deps_.actions->add(this, patientId_), kPatientFollowUpsTag, QStringLiteral("add a follow-up"));
      },
      AppIconKind::add);
  add_->setObjectName(QStringLiteral("patientFollowUps:add"));
  head->addWidget(add_);
  outer->addLayout(head);

  area_ = new QStackedWidget;
  outer->addWidget(area_, 1);
  auto* loadingHost = new QWidget;
  auto* loadingLay = new QVBoxLayout(loadingHost);
  loadingLay->addWidget(new Spinner(28), 0, Qt::AlignCenter);
  area_->addWidget(loadingHost);
  errorHost_ = new QWidget;
  new QVBoxLayout(errorHost_);
  area_->addWidget(errorHost_);
  QScrollArea* scroller = nullptr;
  QWidget* column = centredScrollColumn(scroller, 1760);
  auto* col = new QVBoxLayout(column);
  // The side margins give up kHalfGap, the gap the card delegate adds, so the cards line up with
  // the head's margin of 24.
  col->setContentsMargins(24 - FollowUpCardDelegate::kHalfGap, 0, 24 - FollowUpCardDelegate::kHalfGap, 88);
  empty_ = new EmptyState;
  empty_->setObjectName(QStringLiteral("patientFollowUps:empty"));
  empty_->setIcon(AppIconKind::checklist);
  empty_->setSyncTable(QStringLiteral("follow_ups"));
  empty_->setPageAction(true);
  // The empty view's action clicks the add button, so both start a follow-up through the same
  // handler.
  connect(empty_, &EmptyState::actionTriggered, add_, &OrvaneButton::click);
  col->addWidget(empty_);
  model_ = new RecordListModel<FollowUpCardTile>([](const FollowUpCardTile& t) { return t.followUp.id; },
                                                 [](const FollowUpCardTile& t) {
                                                   return RecordRow{t.texts().title, true, t.texts().reason};
                                                 },
                                                 this);
  list_ = new CardListView;
  list_->setObjectName(QStringLiteral("patientFollowUps:list"));
  list_->setModel(model_);
  list_->setCardDelegate(new FollowUpCardDelegate(model_, list_));
  // Each card as tall as its care panel and its contacts make it.
  list_->setUniformItemSizes(false);
  list_->setFlow(QListView::LeftToRight);
  list_->setWrapping(true);
  list_->setFitsContent(true);
  connect(list_, &CardListView::cardOpened, this, [this](const QString& id) {
    if (const FollowUpCardTile* t = tileOf(id); t && deps_.actions) deps_.actions->open(this, t->followUp);
  });
  // Presses work from data_, the page's own copy, and are dropped when the card has left the
  // model.
  connect(list_, &CardListView::buttonPressed, this, [this](const QString& id, const QString& button) {
    const FollowUpCardTile* t = tileOf(id);
    if (!t || !deps_.actions || !data_) return;
    if (button == u"menu")
      openFollowUpMenu(this, *deps_.actions, *t,
                       list_->viewport()->mapToGlobal(list_->buttonFace(id, button).bottomLeft()), *data_);
    else pressFollowUpButton(this, *deps_.actions, *t, button, *data_);
  });
  col->addWidget(list_);
  col->addStretch(1);
  area_->addWidget(scroller);
  if (deps_.actions) connect(deps_.actions, &FollowUpActions::busyChanged, this, [this] { render(); });
  // Lines that arrive later for a post-op card trigger a new drawing, whose fill() call picks them
  // up.
  care_ = new FollowUpCarePanels(deps_.wrapups, this);
  connect(care_, &FollowUpCarePanels::changed, this, [this] { render(); });
  retry();
}

// Defined here because deleting watch_ needs the complete ValueWatch type.
PatientFollowUpsPage::~PatientFollowUpsPage() = default;

bool PatientFollowUpsPage::fa() const { return AppDate::isFa(this); }

// Replacing watch_ destroys the old watch and its connections with it. data_ is kept on purpose: a
// list already read stays on screen while the new watch reads, and without one the page goes back
// to loading. Clearing error_ first is what lets render() leave the error view.
void PatientFollowUpsPage::retry() {
  error_.reset();
  watch_ = deps_.watch ? deps_.watch() : nullptr;
  if (watch_) {
    connect(watch_.get(), &ValueWatch<FollowUpListData>::updated, this, [this] {
      data_ = watch_->value();
      error_.reset();
      render();
    });
    // The error's details are not kept; error_ only marks that the read failed.
    connect(watch_.get(), &ValueWatch<FollowUpListData>::failed, this, [this](std::exception_ptr) {
      error_ = QStringLiteral("failed");
      render();
    });
    // A value the watch already holds is taken directly, without waiting for its next update.
    if (watch_->value()) data_ = watch_->value();
  }
  render();
}

void PatientFollowUpsPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) render();
}

QStringList PatientFollowUpsPage::listed() const { return model_->ids(); }

const FollowUpCardTile* PatientFollowUpsPage::tileOf(const QString& id) const { return model_->record(id); }

void PatientFollowUpsPage::render() {
  const bool f = fa();
  const bool contact = deps_.actions && deps_.actions->mayContact();
  patientTitle_->setTitle(pick(f, u"Follow-ups", u"پیگیری‌ها"));
  add_->setText(pick(f, u"Add a follow-up", u"افزودن پیگیری"));
  add_->setVisible(contact);
  // An error takes the page only while nothing has been read. With data_ present, a later failure
  // leaves the last list in place.
  if (error_ && !data_) {
    // The view is made anew on each drawing so that its texts match the current language.
    delete errorView_;
    errorView_ = new ErrorView(
        pick(f, u"Couldn't load the worklist", u"فهرست کارها بارگیری نشد"), [this] { retry(); },
        pick(f, u"Retry", u"تلاش دوباره"));
    errorHost_->layout()->addWidget(errorView_);
    area_->setCurrentIndex(1);
    return;
  }
  if (!data_) {
    area_->setCurrentIndex(0);
    return;
  }
  area_->setCurrentIndex(2);
  // Open ones in the worklist's order, then finished ones newest first.
  QList<FollowUp> shown;
  // Follow-ups of an unknown kind are skipped; a patient with only those sees the empty view.
  for (const FollowUp& fu : data_->followUps)
    if (fu.kindOrNull()) shown.append(fu);
  // A finished one without a closing time is placed by its last update. For example, an open one,
  // one closed on 3 May and one closed on 10 May come out as open, 10 May, 3 May. Equal ones keep
  // the order of the data.
  std::stable_sort(shown.begin(), shown.end(), [](const FollowUp& a, const FollowUp& b) {
    if (a.isTerminal() != b.isTerminal()) return !a.isTerminal();
    if (!a.isTerminal()) return FollowUpListRules::compareFollowUps(a, b) < 0;
    return a.closedAt.value_or(a.updatedAt).isAfter(b.closedAt.value_or(b.updatedAt));
  });
  const DateTime now = deps_.now ? deps_.now() : DateTime::now();
  const bool showValue = deps_.showValue && deps_.showValue();
  // The time, the value setting and the plan are asked once per drawing, so all cards are built
  // from the same answers.
  const std::optional<FollowUpMessagePlan> plan = deps_.messagePlan ? deps_.messagePlan() : std::nullopt;
  const DateTime today = ClinicClock::dayOf(now);
  QList<FollowUpCardTile> tiles;
  for (const FollowUp& fu : shown) {
    FollowUpCardTile t = followUpCardTile(fu, *data_, now, f);
    t.me = deps_.userId;
    t.showValue = showValue;
    t.showActions = contact;
    // The same right shows the add button and the card actions; it also implies that actions is
    // set, which the next line relies on.
    t.mayRecordResult = contact && deps_.actions->mayRecordResult(fu);
    t.busy = deps_.actions && deps_.actions->busy(fu.id);
    t.showContacts = true;
    // Needs the contacts that followUpCardTile() has put on the tile; without a plan the tile
    // names no next message.
    if (plan) t.nextMessage = followUpNextMessage(fu, *plan, t.contacts, today);
    tiles.append(std::move(t));
  }
  // Must come before setRecords(): it writes the care lines into these tiles, which are then moved
  // into the model. It also runs with an empty list, so that panels of follow-ups no longer shown
  // are let go.
  care_->fill({&tiles});
  empty_->setVisible(tiles.isEmpty());
  list_->setVisible(!tiles.isEmpty());
  if (tiles.isEmpty()) {
    empty_->setTitle(pick(f, u"No follow-ups for this patient", u"این بیمار پیگیری‌ای ندارد"));
    empty_->setMessage(pick(
        f,
        u"Unfinished treatment, a check-up that's due or a missed visit opens one by itself. You "
        u"can also add one.",
        u"درمان نیمه‌تمام، موعد مراجعه یا نوبتی که از دست رفته خودش پیگیری باز می‌کند. خودتان هم "
        u"می‌توانید یکی اضافه کنید."));
    // Offered under the same condition as the add button it clicks.
    empty_->setActionLabel(contact ? pick(f, u"Add a follow-up", u"افزودن پیگیری") : QString());
    empty_->setActionIcon(AppIconKind::add);
  }
  model_->setRecords(std::move(tiles));
}

}  // namespace qiv
