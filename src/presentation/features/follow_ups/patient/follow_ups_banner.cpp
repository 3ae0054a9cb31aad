/*
 * Draws a patient's open follow-ups from a live watch and sends card presses on to the shared
 * FollowUpActions. The constructor builds the widgets, then takes the watch and connects it; from
 * there watch updates, busy changes and language changes all lead to render(), which rebuilds the
 * header, the tiles and the banner's own visibility from the current value. Nothing is cached
 * between drawings except the model's tiles, and the press handlers look those up again by id.
 */
#include "presentation/features/follow_ups/patient/follow_ups_banner.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "core/utils/value_watch.h"
#include "domain/follow_ups/follow_up_list_rules.h"
#include "presentation/features/follow_ups/follow_up_actions.h"
#include "presentation/features/follow_ups/follow_up_texts.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/lists/card_list.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace qiv {

// The watch and the signals come last because render() writes to header_, open_ and model_, which
// must exist by then. The closing render() also covers a watch that already holds a value, and
// hides the banner when there is none.
FollowUpsBanner::FollowUpsBanner(FollowUpsBannerDeps deps, QString patientId, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)), patientId_(std::move(patientId)) {
  setObjectName(QStringLiteral("followUpsBanner"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  auto* head = new QHBoxLayout;
  header_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
  header_->setObjectName(QStringLiteral("followUpsBanner:count"));
  head->addWidget(header_, 1);
  // The router is looked up at the click, not at construction; outside a RouterView the click does
  // nothing.
  open_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] {
    if (Router* router = RouterView::of(this))
      startDetached(router->push(QStringLiteral("/patients/") + patientId_ + QStringLiteral("/follow-ups")),
                    QStringLiteral("FollowUps"), QStringLiteral("open the patient's follow-ups"));
  });
  open_->setObjectName(QStringLiteral("followUpsBanner:open"));
  head->addWidget(open_);
  col->addLayout(head);
  // The first function gives the id that the list's signals carry back, the second the row's
  // texts.
  model_ = new RecordListModel<FollowUpCardTile>([](const FollowUpCardTile& t) { return t.followUp.id; },
                                                 [](const FollowUpCardTile& t) {
                                                   return RecordRow{t.texts().title, true, t.texts().reason};
                                                 },
                                                 this);
  list_ = new CardListView;
  list_->setObjectName(QStringLiteral("followUpsBanner:list"));
  list_->setModel(model_);
  list_->setCardDelegate(new FollowUpCardDelegate(model_, list_));
  // Every tile here is compact, so the view may take one size for all cards.
  list_->setUniformItemSizes(true);
  list_->setFitsContent(true);
  connect(list_, &CardListView::cardOpened, this, [this](const QString& id) {
    if (const FollowUpCardTile* t = model_->record(id); t && deps_.actions) deps_.actions->open(this, t->followUp);
  });
  // The actions need the whole list data beside the tile, hence the check for a watch value. The
  // menu opens under the pressed button: its face is in viewport coordinates and is mapped to the
  // screen.
  connect(list_, &CardListView::buttonPressed, this, [this](const QString& id, const QString& button) {
    const FollowUpCardTile* t = model_->record(id);
    if (!t || !deps_.actions || !watch_ || !watch_->value()) return;
    if (button == u"menu")
      openFollowUpMenu(this, *deps_.actions, *t,
                       list_->viewport()->mapToGlobal(list_->buttonFace(id, button).bottomLeft()), *watch_->value());
    else pressFollowUpButton(this, *deps_.actions, *t, button, *watch_->value());
  });
  col->addWidget(list_);
  watch_ = deps_.watch ? deps_.watch() : nullptr;
  if (watch_) connect(watch_.get(), &ValueWatch<FollowUpListData>::updated, this, [this] { render(); });
  if (deps_.actions) connect(deps_.actions, &FollowUpActions::busyChanged, this, [this] { render(); });
  render();
}

// Defined here, where ValueWatch is a complete type, as unique_ptr needs that to delete watch_.
FollowUpsBanner::~FollowUpsBanner() = default;

void FollowUpsBanner::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) render();
}

void FollowUpsBanner::render() {
  const FollowUpListData* data = watch_ && watch_->value() ? &*watch_->value() : nullptr;
  QList<FollowUp> open;
  if (data)
    for (const FollowUp& f : data->followUps)
      if (!f.isTerminal() && f.kindOrNull()) open.append(f);
  // Unknown kinds and finished follow-ups were left out above, so a patient with only those gets
  // no banner.
  const bool hidden = !data || open.isEmpty() || (deps_.patientMode && deps_.patientMode());
  setVisible(!hidden);
  if (hidden) {
    model_->setRecords({});
    return;
  }
  // Sorting comes before the cut to kShown, so the cards are the first in the rules' order and not
  // the first read.
  std::sort(open.begin(), open.end(),
            [](const FollowUp& a, const FollowUp& b) { return FollowUpListRules::compareFollowUps(a, b) < 0; });
  const bool fa = AppDate::isFa(this);
  const qsizetype n = open.size();
  // The header counts every open follow-up, not the cards: with five open it says five above three
  // cards.
  header_->setText(
      fa ? (n == 1 ? QStringLiteral("یک پیگیری باز") : followUpCount(true, n) + QStringLiteral(" پیگیری باز"))
         : (n == 1 ? QStringLiteral("1 open follow-up")
                   : followUpCount(false, n) + QStringLiteral(" open follow-ups")));
  open_->setText(pick(fa, u"Follow-ups", u"پیگیری‌ها"));
  const DateTime now = deps_.now ? deps_.now() : DateTime::now();
  const bool contact = deps_.actions && deps_.actions->mayContact();
  QList<FollowUpCardTile> tiles;
  for (qsizetype i = 0; i < std::min<qsizetype>(n, kShown); ++i) {
    FollowUpCardTile t = followUpCardTile(open[i], *data, now, fa);
    t.me = deps_.userId;
    t.compact = true;
    t.showValue = deps_.showValue && deps_.showValue();
    t.showActions = contact;
    // `contact` is true only when actions is set, so it also guards the pointer here.
    t.mayRecordResult = contact && deps_.actions->mayRecordResult(open[i]);
    t.busy = deps_.actions && deps_.actions->busy(open[i].id);
    tiles.append(std::move(t));
  }
  model_->setRecords(std::move(tiles));
}

}  // namespace qiv
