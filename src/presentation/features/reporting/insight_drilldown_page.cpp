/*
 * Turns one dashboard insight into a list of patient cards, each with a tap that opens the patient
 * and a button that takes a payment or books. reload() starts load(), which awaits read(), stores
 * the rows or the failure and calls render(). render() chooses between error, loading, empty and
 * cards from error_, loading_, hasLoaded_ and rows_, so those members are set before it runs.
 * Theme, language and direction changes only render again, while table changes, Refresh and
 * finished actions read the data again.
 */
#include "presentation/features/reporting/insight_drilldown_page.h"

#include "core/errors/not_available_yet.h"
#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/analytics/operations_service.h"
#include "data/local/database.h"
#include "data/session/clinic_config.h"
#include "data/sync/live_tables.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/navigation/shell_navigation.h"
#include "presentation/features/recalls/outreach_list.h"
#include "uikit/components/initials_avatar.h"
#include "uikit/components/orvane_button.h"
#include "uikit/empty/empty_state.h"
#include "uikit/illustrations/app_illustration.h"
#include "uikit/router/quick_actions.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAction>
#include <QEvent>
#include <QLocale>
#include <QPointer>
#include <algorithm>

namespace qiv {

namespace {

const QString kInsightPageTag = QStringLiteral("Insights");
constexpr double kInsightColumn = 440;

QString number(qint64 n, bool persian) {
  return persian ? QLocale(QLocale::Persian, QLocale::Iran).toString(n) : QLocale(QLocale::English).toString(n);
}

QString amountText(const Money& amount, bool persian) {
  return ClinicConfig::instance().isolatedMoney(persian, amount.toReal());
}

}  // namespace

// The optional fields that are set decide the wording, tested in this order: a missed visit, then
// money when there is no overdue age, then the age in days. A row with none of them gets an empty
// line.
QString insightRowSubtitle(const InsightRow& row, bool fa) {
  if (row.missedAt)
    return pick(fa, u"Missed · ", u"نوبت ازدست‌رفته، ") + AppDate::formatAtFor(*row.missedAt, fa);
  if (!row.overdueDays) {
    if (!row.amount) return {};
    if (row.pastDue) return amountText(*row.amount, fa) + pick(fa, u" past due", u" معوق");
    // An accepted value of zero is left out: a backlog of 500 with nothing accepted reads as the
    // amount alone, and with 200 accepted both parts are joined.
    if (row.accepted && *row.accepted > Money())
      return MoneyContext(fa).joinParts(
          {amountText(*row.amount, fa),
           amountText(*row.accepted, fa) + u' ' + pick(fa, u"Accepted", u"پذیرفته‌شده")});
    return amountText(*row.amount, fa);
  }
  const qint64 days = *row.overdueDays;
  // 0 days reads "Due today", 1 reads "Overdue by 1 day" and 5 reads "Overdue by 5 days"; Persian
  // uses one wording from 1 day up.
  if (days < 1) return pick(fa, u"Due today", u"سررسید امروز");
  if (fa) return number(days, true) + QStringLiteral(" روز عقب‌افتاده");
  return days == 1 ? QStringLiteral("Overdue by 1 day")
                   : QStringLiteral("Overdue by ") + number(days, false) + QStringLiteral(" days");
}

// Singular only for exactly one: the Persian plural rules count 0 as one,
// which would print "1 day" for a setting of 0.
QString pastDueHeading(int days, bool fa) {
  if (days == 1)
    return pick(fa, u"Owed on charges older than 1 day",
                u"بدهی هزینه‌های قدیمی‌تر از ۱ روز");
  const QString n = number(days, fa);
  return fa ? QStringLiteral("بدهی هزینه‌های قدیمی‌تر از ") + n + QStringLiteral(" روز")
            : QStringLiteral("Owed on charges older than ") + n + QStringLiteral(" days");
}

// Absent callbacks get defaults here, except takePayment, which act() tests itself. refresh_ and
// list_ are created before the first reload(), because load() renders before its first wait and
// render() uses both.
InsightDrilldownPage::InsightDrilldownPage(DashboardInsight insight, InsightDrilldownDeps deps, QWidget* parent)
    : QWidget(parent), insight_(insight), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("insightDrilldownPage"));
  if (!deps_.now) deps_.now = [] { return DateTime::now(); };
  if (!deps_.overdueBalanceDays) deps_.overdueBalanceDays = [] { return ClinicConfig::instance().overdueBalanceDays; };
  if (!deps_.book)
    deps_.book = [](QWidget* context, QString patientId) {
      BookingPrefill prefill;
      prefill.patientId = std::move(patientId);
      return QuickActions::book(context, std::move(prefill));
    };
  if (!deps_.push)
    deps_.push = [](QWidget* context, QString location) -> QCoro::Task<> {
      // Without a router around the context the task completes at once, and openPatient() goes
      // straight on to its reload.
      if (Router* router = RouterView::of(context)) co_await router->push(location);
    };
  refresh_ = ShellFrame::addRefreshAction(this, QStringLiteral("insight:refresh"), [this] { reload(); });
  list_ = OutreachListView::fill(
      this, AppIllustrationKind::allClear, [this] { reload(); }, kInsightColumn);
  // The bar's icon is drawn in the look's colours.
  watchTheme(this, [this] { render(); });
  // Created even without a database, since the destructor calls dispose() on it unconditionally.
  live_ = new LiveTables(this);
  if (deps_.db) live_->watchTables(deps_.db, OperationsService::homeTables(), [this] { reload(); });
  reload();
}

InsightDrilldownPage::~InsightDrilldownPage() { live_->dispose(); }

bool InsightDrilldownPage::fa() const { return AppDate::isFa(this); }

// Decides both the button's text and icon in updateCard() and the branch taken in act(), so the
// two agree.
bool InsightDrilldownPage::isPayment() const {
  return insight_ == DashboardInsight::outstandingAr || insight_ == DashboardInsight::pastDue;
}

// rows_ holds raw amounts, dates and day counts, not finished text, so a new language needs only
// another render and no read.
void InsightDrilldownPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange ||
      event->type() == QEvent::LayoutDirectionChange)
    render();
}

void InsightDrilldownPage::reload() { startDetached(load(), kInsightPageTag, QStringLiteral("load the insight")); }

// Each case fills just the fields that insightRowSubtitle() tests, which is how a row gets its
// wording. A missing service throws, and load() turns that into the error view.
QCoro::Task<QList<InsightRow>> InsightDrilldownPage::read() const {
  OperationsService* ops = deps_.operations;
  if (!ops) throw NotAvailableYetException(QStringLiteral("the insight worklists"));
  QList<InsightRow> out;
  switch (insight_) {
    case DashboardInsight::outstandingAr:
      for (const BalanceDue& b : co_await ops->overdueBalances()) out << InsightRow{b.patientId, b.name, b.amount};
      break;
    case DashboardInsight::pastDue:
      for (const BalanceDue& b : co_await ops->pastDueBalances(deps_.now(), deps_.overdueBalanceDays())) {
        InsightRow row{b.patientId, b.name, b.amount};
        row.pastDue = true;
        out << row;
      }
      break;
    case DashboardInsight::noShows:
      for (const NoShowCandidate& n : co_await ops->recentNoShows()) {
        InsightRow row{n.patientId, n.name};
        row.missedAt = n.missedDate;
        out << row;
      }
      break;
    case DashboardInsight::recallsDue: {
      // One instant serves both the query and the ages, so a row's days are counted from the same
      // moment it was selected at.
      const DateTime at = deps_.now();
      for (const RecallCandidate& r : co_await ops->recallsDue(false, at)) {
        InsightRow row{r.patientId, r.name};
        // The age is held within 0 to 100000, so -3 becomes 0 and reads as due today.
        row.overdueDays = std::clamp<qint64>(r.overdueDays(at), 0, 100000);
        out << row;
      }
      break;
    }
    case DashboardInsight::unscheduledTreatment:
      // Backlog entries without a patient id are dropped, because cards are keyed by the id and
      // both of their actions need it.
      for (const TreatmentBacklog& t : co_await ops->unscheduledTreatment())
        if (!t.patientId.isEmpty()) out << InsightRow{t.patientId, t.name, t.value, t.acceptedValue};
      break;
  }
  co_return out;
}

// Several loads can overlap, and only the newest may write its result. If load 2 starts while load
// 1 waits, load 1 comes back with mine 1 against loads_ 2 and leaves without touching rows, error
// or loading_.
QCoro::Task<> InsightDrilldownPage::load() {
  QPointer<InsightDrilldownPage> self(this);
  const int mine = ++loads_;
  loading_ = true;
  render();
  std::optional<QList<InsightRow>> rows;
  std::exception_ptr failure;
  try {
    rows = co_await read();
  } catch (...) {
    failure = std::current_exception();
  }
  // The page may have been destroyed during the wait, so self is tested before the member loads_
  // is read. The test also comes before the failure is handled, so an outdated load reports
  // nothing.
  if (!self || mine != loads_) co_return;
  if (failure) {
    AppLogger::failure(kInsightPageTag, QStringLiteral("insight load failed"), failure);
    error_ = failure;
  } else {
    rows_ = std::move(*rows);
    hasLoaded_ = true;
    error_ = nullptr;
  }
  loading_ = false;
  render();
}

void InsightDrilldownPage::render() {
  const bool f = fa();
  setWindowTitle(insightTitle(insight_, f));
  ShellFrame::labelRefreshAction(refresh_, this);
  EmptyState* empty = list_->empty();
  empty->setTitle(pick(f, u"All clear", u"همه‌چیز مرتب است"));
  empty->setMessage(pick(f, u"No patients match this insight right now.", u"در حال حاضر بیماری در این فهرست نیست."));
  list_->setHeading(insight_ == DashboardInsight::pastDue ? pastDueHeading(deps_.overdueBalanceDays(), f) : QString());
  // An old error is hidden while a new load runs: the loading view takes its place if nothing was
  // ever loaded, otherwise the last rows come back.
  if (error_ && !loading_) {
    list_->showError(pick(f, u"Couldn't load the worklist", u"فهرست کارها بارگیری نشد"),
                     pick(f, u"Retry", u"تلاش دوباره"));
  } else if (!hasLoaded_) {
    list_->showLoading();
  } else if (rows_.isEmpty()) {
    list_->showEmpty();
  } else {
    // A patient gets one card, built from their first row: rows A, B, A give the ids A, B, and A
    // shows row 0. The update callback refers to this local map, so it must not be kept beyond the
    // showCards() call.
    QHash<QString, int> at;
    QStringList ids;
    for (int i = 0; i < rows_.size(); ++i) {
      if (at.contains(rows_[i].patientId)) continue;
      at.insert(rows_[i].patientId, i);
      ids << rows_[i].patientId;
    }
    list_->showCards(
        ids, [this](const QString& id) { return makeCard(id); },
        [&](WorklistCard* card, const QString& id) { updateCard(card, rows_[at.value(id)]); });
  }
  // The first load is excluded because showLoading() already covers it.
  list_->setReloading(loading_ && hasLoaded_);
}

// The tap captures the id and not the row, so it stays valid when a reload replaces rows_.
WorklistCard* InsightDrilldownPage::makeCard(const QString& patientId) {
  auto* card = new WorklistCard(new InitialsAvatar, [this, patientId] {
    startDetached(openPatient(patientId), kInsightPageTag, QStringLiteral("open the patient"));
  });
  card->setObjectName(QStringLiteral("insightCard:") + patientId);
  return card;
}

// Fills a card in place on each render. A name that is blank after trimming shows as an unknown
// patient.
void InsightDrilldownPage::updateCard(WorklistCard* card, const InsightRow& row) {
  const bool f = fa();
  const QString name = row.name.trimmed();
  if (auto* avatar = card->findChild<InitialsAvatar*>()) {
    const QString initials = ShellNavigation::avatarInitials(name);
    avatar->setInitials(initials.isEmpty() ? QStringLiteral("?") : initials);
  }
  card->setTitle(name.isEmpty() ? pick(f, u"Unknown patient", u"بیمار نامشخص") : name);
  card->setSubtitle(insightRowSubtitle(row, f));
  // Made again only for another language, so a button under the pointer
  // survives a reload.
  const QString shown = f ? QStringLiteral("fa") : QStringLiteral("en");
  if (card->property("shown").toString() == shown) return;
  card->setProperty("shown", shown);
  // Copied out because row refers into rows_, which a later reload replaces while the button still
  // exists.
  const QString id = row.patientId;
  auto* action = new OrvaneButton(
      OrvaneButton::Variant::tonal,
      isPayment() ? pick(f, u"Take payment", u"دریافت پرداخت") : pick(f, u"Book", u"ثبت نوبت"),
      [this, id] { startDetached(act(id), kInsightPageTag, QStringLiteral("act on a patient")); },
      isPayment() ? AppIconKind::currency : AppIconKind::eventAvailable);
  action->setObjectName(QStringLiteral("insightAction"));
  card->setTrailing(action);
}

// The id is taken by value so that it outlives the caller's argument across the waits. A payment
// reloads the list only when one was recorded; a booking reloads it whatever the form returned.
QCoro::Task<> InsightDrilldownPage::act(QString patientId) {
  QPointer<InsightDrilldownPage> self(this);
  if (isPayment()) {
    // Nothing recorded (the dialog cancelled, no payment action): the list stands.
    if (!deps_.takePayment) co_return;
    const bool recorded = co_await deps_.takePayment(this, patientId);
    if (!recorded) co_return;
  } else {
    co_await deps_.book(this, patientId);
  }
  // The page can be closed while the dialog or form is open, so it is tested before being used
  // again.
  if (self) reload();
}

// Reads the list again on return, since the patient may have been changed on the opened page; if
// the push throws, no reload follows.
QCoro::Task<> InsightDrilldownPage::openPatient(QString patientId) {
  QPointer<InsightDrilldownPage> self(this);
  co_await deps_.push(this, QStringLiteral("/patients/") + patientId);
  if (self) reload();
}

}  // namespace qiv
