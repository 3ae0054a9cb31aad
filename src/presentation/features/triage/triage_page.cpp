/*
 * Shows the front desk's worklist as sections of cards and runs the action behind each card's
 * buttons. reload() starts load() under a new generation number, load() reads the lists, render()
 * picks the spinner, error, empty or list pane, and buildRows() fills the list pane. Actions are
 * detached coroutines that wait for a dialog, a write or another page and then reload if there may
 * be something new. Since the page can be destroyed during any such wait, they hold a QPointer to
 * it and test that before touching members again.
 */
#include "presentation/features/triage/triage_page.h"

#include "core/errors/app_error_kind.h"
#include "core/errors/not_available_yet.h"
#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/analytics/operations_service.h"
#include "data/appointments/offline_appointment_request_repository.h"
#include "data/appointments/waitlist_visit_hook.h"
#include "data/local/database.h"
#include "data/sync/live_tables.h"
#include "domain/appointments/waitlist.h"
#include "l10n/app_localizations.h"
#include "presentation/features/board/board_card.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/triage/front_desk_parts.h"
#include "presentation/features/waitlist/waitlist_text.h"
#include "presentation/shared/visits/visit_status_visuals.h"
#include "uikit/components/app_card.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/router/quick_actions.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kTriagePageTag = QStringLiteral("Triage");

// These untranslated names go into row keys and object names, so lookups through rowFor() work the
// same in both languages.
QString categoryKey(TriageCategory c) {
  switch (c) {
    case TriageCategory::unconfirmed: return QStringLiteral("unconfirmed");
    case TriageCategory::overdueBalance: return QStringLiteral("overdueBalance");
    case TriageCategory::overdueRecall: return QStringLiteral("overdueRecall");
    case TriageCategory::gapFill: return QStringLiteral("gapFill");
  }
  return {};
}

AppIconKind categoryIcon(TriageCategory c) {
  switch (c) {
    case TriageCategory::unconfirmed: return AppIconKind::schedule;
    case TriageCategory::overdueBalance: return AppIconKind::currency;
    case TriageCategory::overdueRecall: return AppIconKind::eventAvailable;
    case TriageCategory::gapFill: return AppIconKind::person;
  }
  return AppIconKind::info;
}

// A worklist card: the text beside its actions, or above them when the card is too narrow for both.
class TriageRowBody : public QWidget {
 public:
  TriageRowBody(QWidget* main, QWidget* actions, int actionCount) : actionCount_(actionCount) {
    box_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    box_->setContentsMargins(0, 0, 0, 0);
    box_->setSpacing(12);
    box_->addWidget(main, 1);
    // A row without actions passes null here, and its text then has the full width.
    if (actions) box_->addWidget(actions, 0, Qt::AlignTrailing | Qt::AlignVCenter);
    actions_ = actions;
  }
  bool stacked() const { return box_->direction() == QBoxLayout::TopToBottom; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (!actions_) return;
    // The text scale never lowers the breakpoints.
    const double scale = std::max(1.0, font().pointSizeF() / QFont().pointSizeF());
    // Two or more buttons need more room than one. With a font 1.25 times the application's, the
    // limits grow from 576 to 720 and from 440 to 550; a smaller font leaves them as they are. A
    // width equal to the limit still keeps text and buttons side by side.
    const double breakpoint = (actionCount_ >= 2 ? 576 : 440) * scale;
    const auto direction = event->size().width() < breakpoint ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // The direction is set only when it changes, so an ordinary resize does not invalidate the
    // layout again from inside its own resize event.
    if (direction != box_->direction()) box_->setDirection(direction);
  }

 private:
  QBoxLayout* box_;
  QWidget* actions_ = nullptr;
  int actionCount_;
};

}  // namespace

TriagePage::TriagePage(TriagePageDeps deps, QWidget* parent) : QWidget(parent), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("triagePage"));
  // Both load() and buildRows() call the clock without testing it, so a default is put in place
  // before anything else can run.
  if (!deps_.clock) deps_.clock = [] { return Clock::now(); };
  ShellFrame::addRefreshAction(this, QStringLiteral("triage-refresh"), [this] { reload(); });

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = busyStrip();
  column->addWidget(bar_);
  stack_ = new QStackedLayout;
  progress_ = spinnerPane();
  stack_->addWidget(progress_);
  error_ = new EmptyState;
  error_->setIcon(AppIconKind::errorOutline);
  error_->setActionIcon(AppIconKind::refresh);
  connect(error_, &EmptyState::actionTriggered, this, [this] { reload(); });
  stack_->addWidget(error_);
  empty_ = new EmptyState;
  empty_->setIllustration(AppIllustrationKind::allClear);
  stack_->addWidget(empty_);
  listHost_ = new QWidget;
  listHost_->setMaximumWidth(680);
  rows_ = new QVBoxLayout(listHost_);
  rows_->setContentsMargins(16, 16, 16, 24);
  rows_->setSpacing(10);
  auto* centre = new QWidget;
  auto* centring = new QHBoxLayout(centre);
  centring->setContentsMargins(0, 0, 0, 0);
  centring->addStretch(1);
  // The factor of 100 against 1 on each side gives the list nearly all of a narrow page. On a wide
  // one it stops at its maximum of 680 and the rest is shared out: a page of 1000 leaves 160 on
  // either side.
  centring->addWidget(listHost_, 100);
  centring->addStretch(1);
  auto* outer = new QWidget;
  auto* outerColumn = new QVBoxLayout(outer);
  outerColumn->setContentsMargins(0, 0, 0, 0);
  outerColumn->addWidget(centre);
  // Takes up the spare height, so a short list stays at the top of the scroll area.
  outerColumn->addStretch(1);
  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("triage-list"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidget(outer);
  stack_->addWidget(scroll_);
  column->addLayout(stack_, 1);
  // The gated actions follow the member's rights without a new read.
  if (deps_.watchRights)
    deps_.watchRights(this, [this] {
      // Rows are skipped during a load because a successful load builds them itself at its end,
      // asking for the rights afresh.
      if (lists_ && !loading_) buildRows();
    });
  live_ = new LiveTables(this);
  // A change in one of the watched tables starts a full reload, so edits made elsewhere in the app
  // reach the list without the refresh action.
  if (deps_.db) live_->watchTables(deps_.db, OperationsService::homeTables(), [this] { reload(); });
  render();
  reload();
}

// The table callback captures this page. It is disposed of here, while the page's members still
// exist, rather than left to the base class, which deletes child objects after those members are
// gone.
TriagePage::~TriagePage() { live_->dispose(); }

bool TriagePage::fa() const { return AppDate::isFa(this); }

// The answer is read from the pane on display and not from a separate flag, so it cannot disagree
// with what render() chose.
QString TriagePage::shown() const {
  QWidget* w = stack_->currentWidget();
  if (w == scroll_) return QStringLiteral("list");
  if (w == empty_) return QStringLiteral("empty");
  if (w == error_) return QStringLiteral("error");
  return QStringLiteral("loading");
}

QStringList TriagePage::shownRows() const { return shownRows_; }
QWidget* TriagePage::rowFor(const QString& key) const { return rowWidgets_.value(key); }

void TriagePage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange ||
      event->type() == QEvent::LayoutDirectionChange) {
    // render() goes first because shown() below depends on the pane it selects. The rows need a
    // full rebuild, since their texts, digits and alignment were fixed when they were created.
    render();
    if (lists_ && shown() == u"list") buildRows();
  }
}

// Raising the number makes every load already running out of date, so overlapping reloads need no
// cancelling.
void TriagePage::reload() { startDetached(load(++generation_), kTriagePageTag, QStringLiteral("load the worklist")); }

QCoro::Task<> TriagePage::load(quint64 generation) {
  QPointer<TriagePage> self(this);
  loading_ = true;
  render();
  std::optional<TriageLists> lists;
  std::exception_ptr failure;
  try {
    // Thrown inside the try on purpose, so a missing service takes the same path to the error pane
    // as a failed read.
    if (!deps_.operations) throw NotAvailableYetException(QStringLiteral("the front desk's worklists"));
    OperationsService& ops = *deps_.operations;
    // One instant serves both dated reads, so the two lists cannot fall on different sides of
    // midnight.
    const DateTime now = deps_.clock();
    TriageLists l;
    l.unconfirmed = co_await ops.upcomingUnconfirmed(now);
    // Balances are read only for a member who may take payments.
    if (self && deps_.canTakePayments && deps_.canTakePayments()) l.balances = co_await ops.overdueBalances();
    l.recalls = co_await ops.recallsDue(false, now);
    l.waitlist = co_await ops.waitlist();
    // The result is handed over after the last read has succeeded, so a failure halfway does not
    // put a partial worklist on screen.
    lists = std::move(l);
  } catch (const std::exception& e) {
    AppLogger::failure(kTriagePageTag, QStringLiteral("worklist load failed"), e);
    failure = std::current_exception();
  }
  // With load 1 still waiting when load 2 starts, load 1 finds 1 against 2 and leaves here. It
  // must do so before loading_ is cleared, or the page would look idle while load 2 is still
  // reading.
  if (!self || generation != generation_) co_return;
  loading_ = false;
  ++loadsDone_;

  // A failure leaves the earlier lists_ in place. The error pane covers them, and a retry can show
  // them again while it reads.
  if (failure) error_ptr_ = failure;
  else {
    error_ptr_ = nullptr;
    lists_ = std::move(lists);
  }
  render();
  // Rows are built when there is something to list; otherwise render() has already chosen the
  // empty pane, which hides whatever the list pane still holds.
  if (!failure && lists_ && !lists_->summary().isAllClear()) buildRows();
  // Sent after a failed load as well as a successful one, but not for a load that was overtaken.
  Q_EMIT loaded();
}

void TriagePage::render() {
  const bool isFa = fa();
  setWindowTitle(pick(isFa, u"Worklist", u"فهرست کارها"));
  if (auto* refresh = findChild<QAction*>(QStringLiteral("triage-refresh")))
    ShellFrame::labelRefreshAction(refresh, this);
  // True when a filled list stays on screen during a new read that does not follow an error. The
  // strip then shows progress, and the rows ignore the mouse because they are about to be
  // replaced.
  const bool busyOverList = loading_ && lists_ && !error_ptr_ && !lists_->summary().isAllClear();
  bar_->setVisible(busyOverList);
  listHost_->setAttribute(Qt::WA_TransparentForMouseEvents, busyOverList);
  // The error pane waits until loading has ended, so pressing Retry moves at once to the spinner
  // or to the earlier list.
  if (error_ptr_ && !loading_) {
    error_->setTitle(pick(isFa, u"Couldn't load the worklist", u"فهرست کارها بارگیری نشد"));
    // An unclassified error shows the title alone, as there is no specific sentence to give for
    // it.
    error_->setMessage(classifyError(error_ptr_) == AppErrorKind::unknown
                           ? QString()
                           : appErrorMessage(AppLocalizations::of(this), error_ptr_));
    error_->setActionLabel(pick(isFa, u"Retry", u"تلاش دوباره"));
    stack_->setCurrentWidget(error_);
    return;
  }
  // No load has succeeded yet, which differs from a successful load that found nothing and is
  // handled below.
  if (!lists_) {
    stack_->setCurrentWidget(progress_);
    return;
  }
  if (lists_->summary().isAllClear()) {
    empty_->setTitle(pick(isFa, u"All clear", u"همه‌چیز مرتب است"));
    empty_->setMessage(pick(isFa, u"No follow-ups need your attention right now.",
                            u"در حال حاضر پیگیری‌ای لازم نیست."));
    stack_->setCurrentWidget(empty_);
    return;
  }
  stack_->setCurrentWidget(scroll_);
}

QWidget* TriagePage::actionButton(AppIconKind icon, const QString& label, std::function<void()> onPressed, bool tonal) {
  auto* b = new OrvaneButton(tonal ? OrvaneButton::Variant::tonal : OrvaneButton::Variant::text, label,
                             std::move(onPressed), icon);
  b->setIconPixelSize(18);
  return b;
}

QWidget* TriagePage::row(const QString& key, AppIconKind icon, std::optional<QColor> tone, const QString& title,
                         const QString& subtitle, QList<QWidget*> actions, std::function<void()> onTap) {
  auto* main = new QWidget;
  auto* line = new QHBoxLayout(main);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);
  IconDisc::Colors colors;
  if (tone) {
    const QColor t = *tone;
    colors = [t](const OrvaneColors& c) {
      // Rebuilding the colour from its red, green and blue drops any transparency in the tone, so
      // the mix with the surface is opaque. The icon's colour is worked out for the same share of
      // 0.12, and the two values must change together.
      const QColor fill = lerpColor(c.surface, QColor(t.red(), t.green(), t.blue()), 0.12);
      return std::pair{fill, VisitStatusVisuals::readableOn(t, c.surface, 0.12)};
    };
  } else {
    colors = [](const OrvaneColors& c) { return std::pair{c.brandTint, c.brand}; };
  }
  line->addWidget(new IconDisc(icon, colors), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* titleLabel = new ThemedLabel(title, &OrvaneText::bodyStrong, &OrvaneColors::ink);
  titleLabel->setObjectName(QStringLiteral("title"));
  titleLabel->setTextFormat(Qt::PlainText);
  // Ignoring the label's own width lets a long name be narrowed with the card. Otherwise the
  // unwrapped title would set a minimum width for the whole list.
  titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  alignToStart(titleLabel, layoutDirection());
  texts->addWidget(titleLabel);
  auto* sub = new ThemedLabel(subtitle, &OrvaneText::small, &OrvaneColors::inkMuted);
  sub->setObjectName(QStringLiteral("subtitle"));
  sub->setTextFormat(Qt::PlainText);
  sub->setWordWrap(true);
  alignToStart(sub, layoutDirection());
  texts->addWidget(sub);
  line->addLayout(texts, 1);
  QWidget* actionRun = nullptr;
  if (!actions.isEmpty()) {
    actionRun = new QWidget;
    auto* run = new QHBoxLayout(actionRun);
    run->setContentsMargins(0, 0, 0, 0);
    run->setSpacing(8);
    // The stretch comes first, so the buttons gather at the trailing end when the row is stacked
    // and has the full width.
    run->addStretch(1);
    for (QWidget* a : actions) run->addWidget(a);
  }
  // The number of actions goes along because it decides the width at which the row stacks.
  auto* body = new TriageRowBody(main, actionRun, int(actions.size()));
  auto* card = new AppCard(body, QMargins(14, 12, 12, 12), std::move(onTap));
  card->setObjectName(QStringLiteral("triage-row:") + key);
  return card;
}

void TriagePage::buildRows() {
  if (!lists_) return;
  const bool isFa = fa();
  // An absent permission callback counts as no permission, so the gated buttons are left out.
  const bool mayChange = deps_.canSchedule && deps_.canSchedule();
  // Widgets are removed with deleteLater because a rebuild may be reached from a handler of one of
  // these very rows. The layout items are not QObjects in use by anyone, so they are deleted at
  // once; the closing stretch is an item without a widget.
  while (QLayoutItem* item = rows_->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  // Cleared together with the layout, so rowFor() does not hand out a card that is waiting to be
  // deleted.
  rowWidgets_.clear();
  shownRows_.clear();
  const MoneyContext money(isFa);
  const DateTime now = deps_.clock();
  const auto patientName = [isFa](const QString& name) {
    return name.trimmed().isEmpty() ? pick(isFa, u"Unknown patient", u"بیمار نامشخص") : name.trimmed();
  };
  const auto opener = [this](const QString& patientId) -> std::function<void()> {
    // An entry without a patient gets an empty function, which gives its card no tap action
    // instead of a route with no id.
    if (patientId.isEmpty()) return {};
    return [this, patientId] {
      startDetached(openPatient(patientId), kTriagePageTag, QStringLiteral("open the patient"));
    };
  };
  const auto add = [this](const QString& key, QWidget* w) {
    rows_->addWidget(w);
    rowWidgets_.insert(key, w);
    shownRows_ << key;
  };
  // Empty categories are not in this list, so a header has at least one row under it.
  for (TriageCategory category : lists_->summary().activeCategories()) {
    const QString section = categoryKey(category);
    auto* header = new SectionHeader(
        {.title = triageSectionTitle(category, isFa), .icon = categoryIcon(category), .compact = true});
    header->setObjectName(QStringLiteral("triage-section:") + section);
    rows_->addWidget(header);
    shownRows_ << QStringLiteral("section:") + section;
    switch (category) {
      case TriageCategory::unconfirmed:
        for (const UnconfirmedAppointment& v : lists_->unconfirmed) {
          const QString name = patientName(v.patientName);
          const QString when =
              joinParts({AppDate::formatAtFor(v.startTime, isFa, true), frontDeskTime(v.startTime, isFa)}, isFa);
          // The section is part of the key because one patient can owe a balance and be due for a
          // recall. Id 42 then gives "overdueBalance:42" and "overdueRecall:42", two separate
          // entries in rowWidgets_.
          const QString key = section + u':' + v.appointmentId;
          const QString id = v.appointmentId;
          // A declined visit shows the patient's answer in the row, and its Confirm button asks
          // first. Other visits in this section are confirmed straight away.
          if (v.confirmation == u"declined") {
            QList<QWidget*> actions;
            if (mayChange)
              actions << actionButton(
                  AppIconKind::check, pick(isFa, u"Confirm", u"تأیید"),
                  [this, id, name] {
                    startDetached(confirmDeclined(id, name), kTriagePageTag,
                                  QStringLiteral("confirm a declined visit"));
                  },
                  false);
            if (!v.patientId.isEmpty()) {
              const auto open = opener(v.patientId);
              // This button does the same as tapping the card: it opens the patient's page. It is
              // offered without the scheduling right, because it changes nothing.
              actions << actionButton(AppIconKind::person, pick(isFa, u"Call back", u"تماس با بیمار"), open);
            }
            const QColor tone = VisitStatusVisuals::confirmationColor(this, QStringLiteral("declined"));
            const QString subtitle = joinParts({when, boardAnswerLabel(isFa, v.confirmation)}, isFa);
            add(key, row(key, boardAnswerIcon(v.confirmation), tone, name, subtitle, actions, opener(v.patientId)));
          } else {
            QList<QWidget*> actions;
            if (mayChange)
              actions << actionButton(AppIconKind::check, pick(isFa, u"Confirm", u"تأیید"), [this, id] {
                startDetached(confirm(id), kTriagePageTag, QStringLiteral("confirm a visit"));
              });
            add(key, row(key, AppIconKind::eventAvailable, std::nullopt, name, when, actions, opener(v.patientId)));
          }
        }
        break;
      case TriageCategory::overdueBalance:
        for (const BalanceDue& b : lists_->balances) {
          const QString key = section + u':' + b.patientId;
          const QString id = b.patientId;
          // The scheduling right plays no part here. Balances are gated earlier, in load(), which
          // reads them only for a member who may take payments.
          QList<QWidget*> actions{
              actionButton(AppIconKind::currency, pick(isFa, u"Take payment", u"دریافت پرداخت"),
                           [this, id] { startDetached(pay(id), kTriagePageTag, QStringLiteral("take a payment")); })};
          add(key, row(key, AppIconKind::currency, std::nullopt, b.name, money.money(b.amount.toReal(), 2), actions,
                       opener(b.patientId)));
        }
        break;
      case TriageCategory::overdueRecall:
        for (const RecallCandidate& r : lists_->recalls) {
          const QString key = section + u':' + r.patientId;
          const QString id = r.patientId;
          QList<QWidget*> actions;
          if (mayChange)
            actions << actionButton(AppIconKind::eventAvailable, pick(isFa, u"Book", u"ثبت نوبت"), [this, id] {
              startDetached(book(id), kTriagePageTag, QStringLiteral("book a recall"));
            });
          add(key, row(key, AppIconKind::eventAvailable, std::nullopt, r.name,
                       recallOverdueText(r.overdueDays(now), isFa), actions, opener(r.patientId)));
        }
        break;
      case TriageCategory::gapFill:
        for (const WaitlistEntry& w : lists_->waitlist) {
          const QString key = section + u':' + w.requestId;
          QList<QWidget*> actions;
          if (mayChange)
            actions << actionButton(
                AppIconKind::eventAvailable, pick(isFa, u"Schedule", u"زمان‌بندی"),
                [this, w] { startDetached(scheduleRequest(w), kTriagePageTag, QStringLiteral("schedule a request")); });
          // A name typed into a public request is cut to a limit and isolated, so it can neither
          // fill the card nor turn the text around it. An empty result falls back to the unknown
          // patient wording.
          const QString title =
              w.fromPublic ? isolatedText(QStringView(w.displayName).left(kOutsideTextLimit)) : w.displayName;
          add(key, row(key, AppIconKind::eventAvailable, std::nullopt, title.isEmpty() ? patientName({}) : title,
                       waitlistRowText(w, isFa), actions, opener(w.patientId)));
        }
        break;
    }
  }
  rows_->addStretch(1);
}

QCoro::Task<> TriagePage::confirm(QString appointmentId) {
  if (!deps_.confirmAppointment) co_return;
  QPointer<TriagePage> self(this);
  const bool written = co_await deps_.confirmAppointment(this, appointmentId);
  // Without a write nothing has changed, so the list is left as it is.
  if (self && written) reload();
}

QCoro::Task<> TriagePage::confirmDeclined(QString appointmentId, QString name) {
  QPointer<TriagePage> self(this);
  // U+2068 and U+2069 isolate the name's direction, so a Latin name inside a Persian sentence, or
  // the reverse, does not reorder the words next to it.
  const bool yes = co_await confirmDeclinedVisit(this, QChar(0x2068) + name + QChar(0x2069));
  if (!self || !yes) co_return;
  // The write and the reload after it are left to confirm(), so both kinds of visit end on the
  // same path.
  co_await confirm(appointmentId);
}

QCoro::Task<> TriagePage::pay(QString patientId) {
  if (!deps_.takePayment) co_return;
  QPointer<TriagePage> self(this);
  const bool written = co_await deps_.takePayment(this, patientId);
  if (self && written) reload();
}

QCoro::Task<> TriagePage::book(QString patientId) {
  QPointer<TriagePage> self(this);
  BookingPrefill prefill;
  prefill.patientId = patientId;
  const bool booked = co_await QuickActions::book(this, prefill);
  if (self && booked) reload();
}

// Books a visit from a waiting request in three steps: read the stored request again, open booking
// filled in from it, then mark the request as booked. Leaving the booking step without a visit
// ends the method with the request untouched.
QCoro::Task<> TriagePage::scheduleRequest(WaitlistEntry entry) {
  QPointer<TriagePage> self(this);
  const bool isFa = fa();
  if (!deps_.requests) co_return;
  // Read again first: a request booked or cancelled on another device is not booked twice.
  std::optional<AppointmentRequest> stored;
  try {
    stored = co_await deps_.requests->getRequest(entry.requestId);
  } catch (...) {
    if (self) showAppError(this, std::current_exception());
    co_return;
  }
  if (!self) co_return;
  // A request that is gone and one that is no longer waiting get different notices. Both reload,
  // because the row on screen is out of date.
  if (!stored || !stored->isWaiting()) {
    showAppNotice(this, stored ? requestNotWaitingText(isFa) : requestGoneText(isFa));
    reload();
    co_return;
  }
  BookingPrefill prefill;
  // The prefill uses the request just read and not the row's copy, so edits made since the last
  // load are carried over.
  if (!stored->patientId.isEmpty()) prefill.patientId = stored->patientId;
  prefill.notes =
      requestBookingNotes(stored->reason, stored->contactName, stored->contactInfo, stored->isPublic(), isFa);
  // The day the waitlist books it on: a passed preferred day books today.
  if (const auto day = bookingDayFor(stored->preferredDate, deps_.clock())) prefill.date = day->toQDateTime();
  // The booked visit is kept in shared storage because the callback is handed to another screen
  // and may outlive this coroutine's frame.
  auto kept = std::make_shared<std::optional<Appointment>>();
  prefill.onBooked = [kept](const Appointment& a) { *kept = a; };
  const bool booked = co_await QuickActions::book(this, prefill);
  if (!self || !booked) co_return;
  // Starts as true so that a thrown error shows its own message and not the request-gone notice on
  // top of it.
  bool marked = true;
  try {
    marked = co_await markRequestBooked(*deps_.requests, entry.requestId, *kept);
  } catch (...) {
    if (self) showAppError(this, std::current_exception());
  }
  if (!self) co_return;
  if (!marked) showAppNotice(this, requestGoneText(isFa));
  // Reached even when marking failed, because the visit has been booked by then and the lists may
  // have changed.
  reload();
}

QCoro::Task<> TriagePage::openPatient(QString patientId) {
  Router* router = RouterView::of(this);
  if (!router) co_return;
  QPointer<TriagePage> self(this);
  co_await router->push(QStringLiteral("/patients/") + patientId);
  // The patient's details may have been changed on the page that was opened, so the list is read
  // again when the push completes.
  if (self) reload();
}

}  // namespace qiv
