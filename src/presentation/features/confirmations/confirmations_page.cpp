/*
 * Lists the coming visits still to be confirmed as cards and records a patient's answer from a
 * card's menu. reload() numbers each load; load() keeps the result of the newest one, and render()
 * turns the list, the error and the loading flag into one pane of the stack. setStatus() stores an
 * answer through write(), reloads and offers an undo, which writes only if the visit still holds
 * that answer. The coroutines hold a QPointer to the page, since it may close while they wait.
 */
#include "presentation/features/confirmations/confirmations_page.h"

#include "core/errors/not_available_yet.h"
#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/analytics/operations_service.h"
#include "data/appointments/appointment_repository.h"
#include "data/local/database.h"
#include "data/session/clinic_config.h"
#include "data/sync/live_tables.h"
#include "presentation/features/confirmations/confirmation_day_label.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/triage/front_desk_parts.h"
#include "uikit/components/app_card.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/error_view.h"
#include "uikit/layout/responsive_grid.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace qiv {

namespace {

const QString kConfirmationsPageTag = QStringLiteral("Confirmations");
// The codes as they are stored, in the order the menu offers them. Each needs its own case in
// statusLabel(), or it would read "Unconfirmed".
const QStringList kAnswers{QStringLiteral("confirmed"), QStringLiteral("sent"), QStringLiteral("left_message"),
                           QStringLiteral("declined")};

QString visitGoneText(bool fa) {
  return pick(fa, u"This visit has been deleted. Nothing was changed.", u"این نوبت حذف شده است. چیزی تغییر نکرد.");
}

QString scheduleRefusedText(bool fa) {
  return pick(
      fa, u"Your role can see the schedule but not change it. Ask an owner or manager to book, move or cancel.",
      u"نقش شما می‌تواند برنامهٔ زمانی را ببیند اما نمی‌تواند آن را تغییر دهد. برای رزرو، جابه‌جایی یا لغو "
      u"نوبت از مالک یا مدیر بخواهید.");
}

// The undo of a recorded answer, which may run after the page closed: it writes the earlier answer back
// only while the visit still holds the one recorded, and tells the window when it did not.
QCoro::Task<> undoAnswer(AppointmentRepository* visits, QPointer<ConfirmationsPage> page, QPointer<QWidget> window,
                         QString appointmentId, QString recorded, QString previous, bool fa) {
  GuardedWrite outcome;
  try {
    outcome = co_await visits->setConfirmationStatusFrom(appointmentId, recorded, previous);
  } catch (...) {
    // A failure is reported only on the page itself; once that has closed, the undo ends silently.
    if (page) showAppError(page, std::current_exception());
    co_return;
  }
  // The window carries the notice when the page has closed. When both are gone there is nowhere to
  // show it.
  QWidget* host = page ? static_cast<QWidget*>(page.data()) : window.data();
  if (outcome == GuardedWrite::changed && host)
    showAppNotice(
        host, pick(fa, u"Not undone: this visit has changed since", u"واگرد نشد: این نوبت از آن زمان تغییر کرده است"));
  if (!page) co_return;
  // Unlike a changed visit, a deleted one is mentioned only while the page is open, where the
  // reload then brings the list up to date.
  if (outcome == GuardedWrite::gone) showAppNotice(page, visitGoneText(fa));
  page->reload();
}

}  // namespace

// An empty or unknown code reads "Unconfirmed", so a card always has an answer to show.
QString ConfirmationsPage::statusLabel(const QString& status, bool fa) {
  if (status == u"confirmed") return pick(fa, u"Confirmed", u"تأییدشده");
  if (status == u"sent") return pick(fa, u"Reminder sent", u"یادآوری ارسال شد");
  if (status == u"left_message") return pick(fa, u"Left message", u"پیام گذاشته شد");
  if (status == u"declined") return pick(fa, u"Declined", u"رد شد");
  return pick(fa, u"Unconfirmed", u"تأییدنشده");
}

// A sent reminder shares the colour of a confirmed visit; a left message, an open visit and
// unknown codes share the warning colour.
QColor ConfirmationsPage::statusColor(const QString& status, const QWidget* context) {
  const OrvaneColors c = OrvaneThemeX::mc(context);
  if (status == u"confirmed" || status == u"sent") return c.brandDeep;
  if (status == u"declined") return c.dangerDeep;
  return c.warnDeep;
}

ConfirmationsPage::ConfirmationsPage(ConfirmationsPageDeps deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("confirmationsPage"));
  // load() and render() call the clock without checking it, so an unset one is filled in before
  // either runs.
  if (!deps_.clock) deps_.clock = [] { return Clock::now(); };
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The frame's header names the page and carries its refresh.
  ShellFrame::addRefreshAction(this, QStringLiteral("confirmations-refresh"), [this] { reload(); });
  bar_ = busyStrip();
  column->addWidget(bar_);

  stack_ = new QStackedLayout;
  progress_ = spinnerPane();
  stack_->addWidget(progress_);
  // Present from the start, though without texts, so that render() always has a view to take out
  // and replace.
  error_ = new ErrorView(QString(), [this] { reload(); });
  stack_->addWidget(error_);
  empty_ = new EmptyState;
  empty_->setIllustration(AppIllustrationKind::allClear);
  stack_->addWidget(empty_);
  const CardGridScroll cards = cardGridScroll();
  scroll_ = cards.scroll;
  gridHost_ = cards.host;
  grid_ = cards.grid;
  scroll_->setObjectName(QStringLiteral("confirmations-list"));
  stack_->addWidget(scroll_);
  column->addLayout(stack_, 1);
  live_ = new LiveTables(this);
  if (deps_.db)
    live_->watchTables(
        deps_.db,
        [](Database&) {
          // The cards show the patient's name and phone, so the patients table matters as much as
          // the visits.
          return QStringList{QStringLiteral("appointments"), QStringLiteral("patients")};
        },
        [this] { reload(); });
  // Sets the window title before the first load. With no list yet it leaves the stack on its first
  // widget, the spinner.
  render();
  reload();
}

// The watch calls reload() on this page, so it is ended before the page's members are destroyed;
// live_ itself goes later, as a child object.
ConfirmationsPage::~ConfirmationsPage() { live_->dispose(); }

bool ConfirmationsPage::fa() const { return AppDate::isFa(this); }

QString ConfirmationsPage::shown() const {
  QWidget* w = stack_->currentWidget();
  if (w == scroll_) return QStringLiteral("list");
  if (w == empty_) return QStringLiteral("empty");
  if (w == error_) return QStringLiteral("error");
  return QStringLiteral("loading");
}

// Null when the visit has no card, or when its card was built without a menu because the user may
// not schedule.
QWidget* ConfirmationsPage::menuButtonFor(const QString& appointmentId) const {
  return menuButtons_.value(appointmentId).data();
}

// Cards take their texts and alignment when built, so a new language or direction renders them
// again. If that happens during a load, the render at its end rebuilds them.
void ConfirmationsPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange ||
      event->type() == QEvent::LayoutDirectionChange)
    render();
}

void ConfirmationsPage::reload() {
  // Raising the number makes loads still running stale: if load 4 ends after load 5 has started,
  // its result is dropped.
  startDetached(load(++generation_), kConfirmationsPageTag, QStringLiteral("load the confirmations"));
}

QCoro::Task<> ConfirmationsPage::load(quint64 generation) {
  QPointer<ConfirmationsPage> self(this);
  loading_ = true;
  render();
  std::optional<QList<UnconfirmedAppointment>> list;
  std::exception_ptr failure;
  try {
    // A missing service takes the same path as a failed read, so the page shows its error pane
    // instead of waiting for ever.
    if (!deps_.operations) throw NotAvailableYetException(QStringLiteral("the front desk's worklists"));
    list = co_await deps_.operations->upcomingUnconfirmed(deps_.clock());
  } catch (const std::exception& e) {
    AppLogger::failure(kConfirmationsPageTag, QStringLiteral("worklist load failed"), e);
    failure = std::current_exception();
  }
  // Only the newest load is shown.
  if (!self || generation != generation_) co_return;
  // Only the newest load gets here. A stale one leaves the flag alone, because the newer load is
  // the one to clear it.
  loading_ = false;
  ++loadsDone_;
  if (failure) {
    // list_ keeps what was read before, and error_ptr_ stays set until a later load succeeds, even
    // while a retry runs.
    error_ptr_ = failure;
  } else {
    error_ptr_ = nullptr;
    list_ = std::move(list);
  }
  render();
  Q_EMIT loaded();
}

// Safe to call again at each change: it reads the members alone and sets pane, strip and cards
// from them. The early returns leave the cards as they are.
void ConfirmationsPage::render() {
  const bool isFa = fa();
  setWindowTitle(pick(isFa, u"Confirmations", u"تأیید نوبت‌ها"));
  if (auto* refresh = findChild<QAction*>(QStringLiteral("confirmations-refresh")))
    ShellFrame::labelRefreshAction(refresh, this);
  const bool busyOverList = loading_ && list_ && !error_ptr_;
  bar_->setVisible(busyOverList);
  // The old cards take no input while a newer list is on its way.
  gridHost_->setAttribute(Qt::WA_TransparentForMouseEvents, busyOverList);
  // The spinner is for a first load only; with a list at hand, the strip above it shows the work.
  if (loading_ && !list_ && !error_ptr_) {
    stack_->setCurrentWidget(progress_);
    return;
  }
  // During a retry this is skipped, so the error pane is not rebuilt until the outcome is known.
  if (error_ptr_ && !loading_) {
    stack_->removeWidget(error_);
    error_->hide();
    // Not deleted at once: a retry that fails without waiting, as with no operations service, can
    // come here from inside the old view's own click.
    error_->deleteLater();
    error_ = new ErrorView(
        pick(isFa, u"Couldn't load the worklist", u"فهرست کارها بارگیری نشد"), [this] { reload(); },
        pick(isFa, u"Retry", u"تلاش دوباره"));
    // Index 1 is the place the constructor gave the error view.
    stack_->insertWidget(1, error_);
    stack_->setCurrentWidget(error_);
    return;
  }
  // Reached before the first load and during a retry when nothing was ever read; the pane on show
  // then stays.
  if (!list_) return;
  if (list_->isEmpty()) {
    empty_->setTitle(pick(isFa, u"No appointments to confirm", u"نوبتی برای تأیید نیست"));
    // The number of days is written into this text and not taken from the query, so the two have
    // to be changed together. The locale gives it Persian digits where needed.
    const QString three = (isFa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English)).toString(3);
    empty_->setMessage(isFa ? QStringLiteral("در ") + three +
                                  QStringLiteral(" روز آینده نوبت تأییدنشده‌ای نیست.")
                            : QStringLiteral("No unconfirmed visits in the next ") + three + QStringLiteral(" days."));
    stack_->setCurrentWidget(empty_);
  } else {
    stack_->setCurrentWidget(scroll_);
  }
  // The start of a refresh keeps the cards as they are. Its end rebuilds them even from an equal
  // list, since "Today" or the language may have changed.
  if (loading_ && list_ && shownItems_ == *list_) return;
  // Rebuilt from the list: it is short (a few days of visits), and each card's texts follow the list.
  while (grid_->count() > 0) delete grid_->takeAt(0);
  for (QWidget* card : std::as_const(cards_)) card->deleteLater();
  cards_.clear();
  menuButtons_.clear();
  shownItems_ = *list_;
  // One instant for all the cards, so a rebuild at midnight cannot call the same day "Today" on
  // one and "Tomorrow" on another.
  const DateTime now = deps_.clock();
  for (const UnconfirmedAppointment& visit : shownItems_) {
    QWidget* card = buildCard(visit, now);
    grid_->addWidget(card);
    cards_.insert(visit.appointmentId, card);
  }
}

// The card comes back without a parent, and the caller's grid takes it in. Its menu button is
// entered in menuButtons_ on the way, so that map must be cleared before a rebuild and not after
// it.
QWidget* ConfirmationsPage::buildCard(const UnconfirmedAppointment& visit, const DateTime& now) {
  const bool isFa = fa();
  auto* body = new QWidget;
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(new IconDisc(AppIconKind::eventAvailable,
                              [](const OrvaneColors& c) {
                                return std::pair{c.surfaceSunken, c.inkMuted};
                              }),
                 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(8);
  const QString name = visit.patientName.trimmed().isEmpty() ? pick(isFa, u"Unknown patient", u"بیمار نامشخص")
                                                             : visit.patientName.trimmed();
  auto* title = new ThemedLabel(name, &OrvaneText::bodyStrong, &OrvaneColors::ink);
  title->setObjectName(QStringLiteral("name"));
  // Keeps a name that contains markup from being drawn as rich text; the other labels on the card
  // do the same.
  title->setTextFormat(Qt::PlainText);
  // Ignoring the width hint keeps a long name from widening the card; it gets what the chip
  // leaves.
  title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  alignToStart(title, layoutDirection());
  titleRow->addWidget(title, 1);
  auto* chip = new StatusChip(statusLabel(visit.confirmation, isFa), statusColor(visit.confirmation, this));
  chip->setObjectName(QStringLiteral("answer"));
  chip->setAccessibleName(statusLabel(visit.confirmation, isFa));
  titleRow->addWidget(chip);
  texts->addLayout(titleRow);
  // The interface language decides both the words and the calendar here, so isFa is passed for
  // each.
  auto* when = new ThemedLabel(
      joinParts({confirmationDayLabel(isFa, visit.startTime, isFa, now), frontDeskTime(visit.startTime, isFa)}, isFa),
      &OrvaneText::small, &OrvaneColors::inkMuted);
  when->setObjectName(QStringLiteral("when"));
  when->setTextFormat(Qt::PlainText);
  alignToStart(when, layoutDirection());
  texts->addWidget(when);
  if (visit.phone && !visit.phone->trimmed().isEmpty()) {
    auto* phone = new ThemedLabel(ClinicConfig::instance().isolatedPhone(*visit.phone, isFa), &OrvaneText::small,
                                  &OrvaneColors::inkSoft);
    phone->setObjectName(QStringLiteral("phone"));
    phone->setTextFormat(Qt::PlainText);
    phone->setAccessibleName(pick(isFa, u"Phone Number", u"شماره تلفن"));
    phone->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    alignToStart(phone, layoutDirection());
    texts->addWidget(phone);
  }
  row->addLayout(texts, 1);
  // An unset callback counts as no permission. setStatus() asks again, because the right may
  // change while the cards are on show.
  if (deps_.canSchedule && deps_.canSchedule()) {
    const QString id = visit.appointmentId;
    auto* menu = new IconButton(
        AppIconKind::moreVert, [this, id] { openMenu(id); },
        pick(isFa, u"Record the patient's answer", u"ثبت پاسخ بیمار"));
    menu->setObjectName(QStringLiteral("answer-menu"));
    row->addWidget(menu, 0, Qt::AlignTop);
    menuButtons_.insert(id, menu);
  }
  std::function<void()> tap;
  // A visit without a patient id gets an empty tap, as there is no page to open for it.
  if (!visit.patientId.isEmpty()) {
    const QString patientId = visit.patientId;
    tap = [this, patientId] {
      startDetached(openPatient(patientId), kConfirmationsPageTag, QStringLiteral("open the patient"));
    };
  }
  auto* card = new AppCard(body, QMargins(16, 14, 12, 14), tap);
  card->setObjectName(QStringLiteral("confirmation-") + visit.appointmentId);
  return card;
}

// Builds a new menu for each opening. It deletes itself on closing, so the returned pointer holds
// only while the menu is open.
QMenu* ConfirmationsPage::openMenu(const QString& appointmentId) {
  QWidget* button = menuButtonFor(appointmentId);
  if (!button) return nullptr;
  const bool isFa = fa();
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("answer-menu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setLayoutDirection(layoutDirection());
  auto* heading = new QWidgetAction(menu);
  auto* label = new ThemedLabel(pick(isFa, u"Record the patient's answer", u"ثبت پاسخ بیمار"), &OrvaneText::small,
                                &OrvaneColors::inkSoft);
  label->setContentsMargins(12, 6, 12, 6);
  label->setAccessibleDescription(QStringLiteral("heading"));
  heading->setDefaultWidget(label);
  // Disabled so that it reads as a title and cannot be chosen.
  heading->setEnabled(false);
  menu->addAction(heading);
  menu->addSeparator();
  for (const QString& status : kAnswers) {
    QAction* action = menu->addAction(statusLabel(status, isFa));
    action->setObjectName(QStringLiteral("answer:") + status);
    // The id and status are copied into the slot, so the choice still names the right visit after
    // the cards have been rebuilt.
    connect(action, &QAction::triggered, this, [this, appointmentId, status] {
      startDetached(setStatus(appointmentId, status), kConfirmationsPageTag, QStringLiteral("record an answer"));
    });
  }
  // popup() returns at once, and the choice arrives later through triggered. The point is the
  // button's lower left corner.
  menu->popup(button->mapToGlobal(QPoint(0, button->height())));
  return menu;
}

QCoro::Task<> ConfirmationsPage::setStatus(QString appointmentId, QString status) {
  QPointer<ConfirmationsPage> self(this);
  const bool isFa = fa();
  if (!deps_.canSchedule || !deps_.canSchedule()) {
    showAppNotice(this, scheduleRefusedText(isFa));
    co_return;
  }
  // A copy, not a pointer: a reload during the waits below replaces shownItems_.
  std::optional<UnconfirmedAppointment> visit;
  for (const UnconfirmedAppointment& v : shownItems_)
    if (v.appointmentId == appointmentId) visit = v;
  // The visit may have left the list while the menu was open; then nothing is written.
  if (!visit) co_return;
  const QString previous = visit->confirmation;
  // Choosing the answer already shown causes no write, no notice and no undo.
  if (status == previous) co_return;
  // U+2068 and U+2069 isolate the name, so a Persian name in an English sentence, or the reverse,
  // does not reorder the words around it.
  const QString name = QChar(0x2068) +
                       (visit->patientName.trimmed().isEmpty() ? pick(isFa, u"Unknown patient", u"بیمار نامشخص")
                                                               : visit->patientName.trimmed()) +
                       QChar(0x2069);
  // Only the step from declined to confirmed asks first, since it overturns a patient's refusal;
  // other changes are written directly.
  if (status == u"confirmed" && previous == u"declined") {
    const bool yes = co_await confirmDeclinedVisit(this, name);
    if (!self || !yes) co_return;
  }
  const bool written = co_await write(appointmentId, status);
  // write() has already told the user about a failed write or a deleted visit.
  if (!self || !written) co_return;
  reload();
  const QString label = statusLabel(status, isFa);
  // The undo may run after the page has closed, so it gets copies and guarded pointers, not
  // members. For "sent" changed to "confirmed", it restores "sent" only while the visit still says
  // "confirmed".
  AppointmentRepository* visits = deps_.appointments;
  QPointer<QWidget> window(this->window());
  showAppNotice(
      this,
      isFa ? QStringLiteral("«") + label + QStringLiteral("» برای ") + name + QStringLiteral(" ثبت شد")
           : QStringLiteral("Recorded for ") + name + QStringLiteral(": ") + label,
      NoticeAction{pick(isFa, u"Undo", u"واگرد"), [visits, self, window, appointmentId, status, previous, isFa] {
                     startDetached(undoAnswer(visits, self, window, appointmentId, status, previous, isFa),
                                   kConfirmationsPageTag, QStringLiteral("undo an answer"));
                   }});
}

// True only when the answer was stored. A missing repository gives false without a notice; an
// exception is shown here and does not reach the caller.
QCoro::Task<bool> ConfirmationsPage::write(QString appointmentId, QString status) {
  QPointer<ConfirmationsPage> self(this);
  if (!deps_.appointments) co_return false;
  bool written = false;
  try {
    written = co_await deps_.appointments->setConfirmationStatus(appointmentId, status);
  } catch (...) {
    if (self) showAppError(this, std::current_exception());
    co_return false;
  }
  // False from the repository means the visit no longer exists, so the reload takes its card away.
  if (!written && self) {
    showAppNotice(this, visitGoneText(fa()));
    reload();
  }
  co_return written;
}

QCoro::Task<> ConfirmationsPage::openPatient(QString patientId) {
  Router* router = RouterView::of(this);
  if (!router) co_return;
  QPointer<ConfirmationsPage> self(this);
  // The name or phone may have been edited on the patient's page, so the list is loaded again when
  // the push completes, provided this page is still there.
  co_await router->push(QStringLiteral("/patients/") + patientId);
  if (self) reload();
}

}  // namespace qiv
