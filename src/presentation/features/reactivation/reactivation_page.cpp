/*
 * Lists lapsed patients in the order the operations service ranks them, with the reasons to call
 * and buttons to message or book. reload() starts load(), which fetches the candidates and stores
 * the outcome in a few members; render() then turns those into one of five views. Reloads come
 * from the refresh action, the retry button, changes in the watched tables, and a finished booking
 * or patient visit. They may overlap, and the counter loads_ lets the latest one win. Cards are
 * keyed by patient id, and updateCard() rebuilds a card's contents just when they differ.
 */
#include "presentation/features/reactivation/reactivation_page.h"

#include "core/errors/not_available_yet.h"
#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/analytics/operations_service.h"
#include "data/local/database.h"
#include "data/sync/live_tables.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/recalls/outreach_list.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/icons/app_icon.h"
#include "uikit/illustrations/app_illustration.h"
#include "uikit/router/quick_actions.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace qiv {

namespace {

const QString kReactivationPageTag = QStringLiteral("Reactivation");

// Used for counts and ranks; amounts of money go through MoneyContext instead.
QLocale numbers(bool fa) { return fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English); }

// The candidate's place in the ranking, in a circle.
class RankDisc : public QWidget {
 public:
  RankDisc() { setFixedSize(36, 36); }
  void setRank(const QString& rank) {
    rank_ = rank;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const OrvaneColors c = OrvaneThemeX::mc(this);
    QPainter p(this);
    p.setLayoutDirection(layoutDirection());
    p.setRenderHint(QPainter::Antialiasing);
    // No outline for the circle; the pen is set again below because the text is drawn with it.
    p.setPen(Qt::NoPen);
    p.setBrush(c.brandTint);
    p.drawEllipse(rect());
    p.setPen(c.brand);
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.drawText(rect(), Qt::AlignCenter, rank_);
  }

 private:
  QString rank_;
};

// One lever: its icon and its line.
QWidget* leverLine(AppIconKind icon, const QString& text, QWidget* context) {
  // Made without a parent: the layout the caller adds it to takes it over. The context lends just
  // its theme colour and pixel ratio.
  auto* line = new QWidget;
  line->setObjectName(QStringLiteral("lever"));
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  auto* mark = new QLabel;
  mark->setPixmap(appIconPixmap(icon, 16, OrvaneThemeX::mc(context).inkSoft, context->devicePixelRatioF()));
  row->addWidget(mark);
  auto* label = new ThemedLabel(text, &OrvaneText::small, &OrvaneColors::inkSoft);
  label->setObjectName(QStringLiteral("leverText"));
  row->addWidget(label, 1);
  return line;
}

}  // namespace

// Leaves out a reason that is zero or negative, so the list has none to three lines. The order,
// unbooked treatment, balance, recall, is relied on by updateCard(), which pairs the lines with
// icons by position.
QStringList reactivationLevers(const ReactivationCandidate& c, bool fa) {
  const MoneyContext money(fa);
  QStringList out;
  if (c.unscheduled > Money())
    out.append(money.money(c.unscheduled) + (fa ? QStringLiteral(" درمان بدون نوبت") : QStringLiteral(" not booked")));
  if (c.balance > Money())
    out.append(money.money(c.balance) + (fa ? QStringLiteral(" معوق") : QStringLiteral(" past due")));
  // English needs a singular: 1 gives "Recall 1 day late", 12 gives "Recall 12 days late". The
  // Persian line has one form for both.
  if (c.recall > 0) {
    const QString n = numbers(fa).toString(c.recall);
    out.append(fa              ? n + QStringLiteral(" روز از موعد مراجعه گذشته")
               : c.recall == 1 ? QStringLiteral("Recall 1 day late")
                               : QStringLiteral("Recall ") + n + QStringLiteral(" days late"));
  }
  return out;
}

ReactivationPage::ReactivationPage(ReactivationPageDeps deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("reactivationPage"));
  refresh_ = ShellFrame::addRefreshAction(this, QStringLiteral("refresh"), [this] { reload(); });
  list_ = OutreachListView::fill(this, AppIllustrationKind::allClear, [this] { reload(); });
  live_ = new LiveTables(this);
  // Without a database there is nothing to watch; the page still loads once below and on request.
  if (deps_.db) live_->watchTables(deps_.db, OperationsService::homeTables(), [this] { reload(); });
  // Needs refresh_ and list_, so it follows their creation. reload() comes last.
  render();
  reload();
}

// Disposed in the destructor's body, while the page's members still exist, because the watcher's
// callback calls reload() on this page.
ReactivationPage::~ReactivationPage() { live_->dispose(); }

bool ReactivationPage::fa() const { return AppDate::isFa(this); }

// Draws the held candidates again in the new language, without a new fetch.
void ReactivationPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange ||
      event->type() == QEvent::LayoutDirectionChange)
    render();
}

void ReactivationPage::reload() { startDetached(load(), kReactivationPageTag, QStringLiteral("load the candidates")); }

QCoro::Task<> ReactivationPage::load() {
  QPointer<ReactivationPage> self(this);
  // Numbers this load. If load 2 starts while load 1 waits, loads_ is 2, so load 1 finds its own 1
  // outdated and leaves without touching anything; loading_ stays true for load 2 to clear.
  const int mine = ++loads_;
  loading_ = true;
  render();
  try {
    // A missing service takes the same path as a service that reports the list as not available
    // yet.
    if (!deps_.operations) throw NotAvailableYetException(QStringLiteral("the reactivation worklist"));
    QList<ReactivationCandidate> ranked = co_await deps_.operations->reactivationCandidates();
    if (!self || mine != loads_) co_return;
    // Replaced on success alone, and the old error and not-available marks are cleared with it.
    candidates_ = std::move(ranked);
    hasLoaded_ = true;
    error_ = nullptr;
    notAvailable_ = false;
  } catch (const NotAvailableYetException&) {
    if (!self || mine != loads_) co_return;
    // An earlier failure may still be in error_; render() tests this mark first, so the older
    // error isn't shown.
    notAvailable_ = true;
  } catch (...) {
    if (!self || mine != loads_) co_return;
    AppLogger::failure(kReactivationPageTag, QStringLiteral("candidates load failed"), std::current_exception());
    error_ = std::current_exception();
  }
  loading_ = false;
  render();
}

// The order of the tests matters: not available, failed, not loaded yet, empty, cards. An empty
// list before the first load must read as loading and not as nobody to call.
void ReactivationPage::render() {
  const bool f = fa();
  setWindowTitle(pick(f, u"Reactivation", u"بازگرداندن بیمار"));
  ShellFrame::labelRefreshAction(refresh_, this);
  EmptyState* empty = list_->empty();
  empty->setTitle(pick(f, u"No reactivation outreach needed", u"بیماری برای بازگرداندن نمانده است"));
  empty->setMessage(
      pick(f, u"No lapsed patients to win back right now.", u"در حال حاضر بیمار غایبی برای بازگرداندن نیست."));
  list_->setHeading(
      pick(f, u"Win-back outreach — highest production first", u"تماس برای بازگشت؛ بیشترین درآمد در اولویت"));
  if (notAvailable_) {
    list_->showNotAvailable(
        pick(f, u"The reactivation worklist isn't available yet", u"فهرست بازگرداندن بیمار هنوز در دسترس نیست"),
        pick(
            f, u"This version of the app can't rank lapsed patients yet.",
            u"این نسخهٔ برنامه هنوز نمی‌تواند بیماران غایب را رتبه‌بندی کند."));
  } else if (error_) {
    list_->showError(pick(f, u"Couldn't load the worklist", u"فهرست کارها بارگیری نشد"),
                     pick(f, u"Retry", u"تلاش دوباره"));
  } else if (!hasLoaded_) {
    list_->showLoading();
  } else if (candidates_.isEmpty()) {
    list_->showEmpty();
  } else {
    // The first place of a patient wins. For candidates A, B, A the ids are A, B and the stored
    // positions 0 and 1, shown as ranks 1 and 2. Positions refer to candidates_, not to ids, so
    // they index it correctly even after a duplicate was skipped.
    QHash<QString, int> rankOf;
    QStringList ids;
    for (int i = 0; i < candidates_.size(); ++i) {
      if (rankOf.contains(candidates_[i].patientId)) continue;
      rankOf.insert(candidates_[i].patientId, i);
      ids.append(candidates_[i].patientId);
    }
    list_->showCards(
        ids, [this](const QString& id) { return makeCard(id); },
        [&](WorklistCard* card, const QString& id) {
          // rankOf is borrowed by reference from render(), so this callback is good just for the
          // duration of the showCards() call.
          const int i = rankOf.value(id);
          updateCard(card, candidates_[i], i + 1);
        });
  }
  // The reloading mark is for a page that has loaded before; the first load has its own loading
  // view.
  list_->setReloading(loading_ && hasLoaded_);
}

// Captures the id and not the candidate, as candidates_ is replaced by later loads while the card
// may stay. Contents are filled in by updateCard().
WorklistCard* ReactivationPage::makeCard(const QString& patientId) {
  auto* card = new WorklistCard(new RankDisc, [this, patientId] {
    startDetached(openPatient(patientId), kReactivationPageTag, QStringLiteral("open the patient"));
  });
  card->setObjectName(QStringLiteral("reactivationCard:") + patientId);
  return card;
}

// Rank, title and subtitle are set on every call, since they can change while the levers stay the
// same. The levers and buttons follow below the early return.
void ReactivationPage::updateCard(WorklistCard* card, const ReactivationCandidate& candidate, int rank) {
  const bool f = fa();
  // RankDisc has no Q_OBJECT, so findChildren can't select it by type; the widgets are walked and
  // tested with dynamic_cast.
  for (auto* disc : card->findChildren<QWidget*>())
    if (auto* r = dynamic_cast<RankDisc*>(disc)) r->setRank(numbers(f).toString(rank));
  const QString name = candidate.name.trimmed();
  card->setTitle(name.isEmpty() ? QStringLiteral("—") : name);
  card->setSubtitle(QString());
  const QStringList levers = reactivationLevers(candidate, f);
  // Without a mayMessage callback the answer is no, and the message button is left out.
  const bool mayMessage = deps_.mayMessage && deps_.mayMessage();
  // Made again only when what they show changed, so a button under the
  // pointer survives a reload.
  const QString shown = levers.join(u'\n') + (mayMessage ? QStringLiteral("|m|") : QStringLiteral("|-|")) +
                        (f ? QStringLiteral("fa") : QStringLiteral("en"));
  // The key looks like "Recall 12 days late|m|en". A new card has no such property and reads as an
  // empty string, which can't equal a key, so its contents are built.
  if (card->property("shown").toString() == shown) return;
  card->setProperty("shown", shown);
  QVBoxLayout* details = card->details();
  // takeAt() hands over the layout item but leaves its widget alive, so both have to be removed
  // here.
  while (QLayoutItem* item = details->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  // Steps through the levers with the same three conditions as reactivationLevers(). With nothing
  // unbooked, a balance and a recall, position 0 is the balance and 1 the recall. Change a
  // condition or the order in one place and the icons land on the wrong lines.
  int at = 0;
  if (candidate.unscheduled > Money()) details->addWidget(leverLine(AppIconKind::checklist, levers.value(at++), this));
  if (candidate.balance > Money()) details->addWidget(leverLine(AppIconKind::currency, levers.value(at++), this));
  if (candidate.recall > 0) details->addWidget(leverLine(AppIconKind::eventAvailable, levers.value(at++), this));

  auto* actions = new QWidget;
  actions->setObjectName(QStringLiteral("cardActions"));
  auto* row = new QHBoxLayout(actions);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  const QString id = candidate.patientId;
  if (mayMessage) {
    auto* draft = new IconButton(
        AppIconKind::send,
        [this, id] {
          // Looked up at the click, so the draft uses the latest loaded figures even if the button
          // is older. A patient no longer listed gives no sheet.
          for (const ReactivationCandidate& c : candidates_)
            if (c.patientId == id) {
              startDetached(draftOutreach(c), kReactivationPageTag, QStringLiteral("draft outreach"));
              break;
            }
        },
        pick(f, u"Draft outreach", u"پیش‌نویس پیام"));
    draft->setObjectName(QStringLiteral("draftOutreach"));
    row->addWidget(draft);
  }
  // This local hides the method of the same name, which is why the callback writes this->book.
  auto* book = new OrvaneButton(
      OrvaneButton::Variant::tonal, pick(f, u"Book", u"ثبت نوبت"),
      [this, id] { startDetached(this->book(id), kReactivationPageTag, QStringLiteral("book a visit")); },
      AppIconKind::eventAvailable);
  book->setObjectName(QStringLiteral("bookVisit"));
  row->addWidget(book);
  card->setTrailing(actions);
}

// Takes the candidate by value: a reload can replace candidates_ while the sheet is open.
QCoro::Task<> ReactivationPage::draftOutreach(ReactivationCandidate candidate) {
  // Sending does not reload: the candidate's levers have not changed.
  co_await showReactivationOutreachSheet(this, std::move(candidate), deps_.outreach);
}

QCoro::Task<> ReactivationPage::book(QString patientId) {
  QPointer<ReactivationPage> self(this);
  BookingPrefill prefill;
  prefill.patientId = patientId;
  const bool booked = co_await QuickActions::book(this, prefill);
  // A cancelled booking changes nothing in the list, so it causes no reload.
  if (self && booked) reload();
}

// Does nothing outside a router. Unlike book() it reloads whatever happened, since push() doesn't
// tell here whether the patient's record was changed.
QCoro::Task<> ReactivationPage::openPatient(QString patientId) {
  QPointer<ReactivationPage> self(this);
  Router* router = RouterView::of(this);
  if (!router) co_return;
  co_await router->push(QStringLiteral("/patients/") + patientId);
  if (self) reload();
}

}  // namespace qiv
