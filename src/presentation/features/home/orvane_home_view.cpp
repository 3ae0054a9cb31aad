/*
 * Builds the clinic home twice, as a wide and a narrow widget tree in one stack, and fills the one
 * on show from the last state it was given. A new state, a change of language or direction, and a
 * width that crosses the threshold all end in render(), which writes texts, rows and visibility
 * into that form. The hidden form is left as it was until it comes on show. Wording and row data
 * come from OrvaneHomePresenter, while taps, rights and navigation go through the callbacks in
 * actions_. The setup checklist is a single card from outside, moved between the two forms.
 */
#include "presentation/features/home/orvane_home_view.h"

#include "data/session/clinic_config.h"

#include "core/utils/app_date.h"
#include "core/utils/clock.h"
#include "core/utils/digits.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "presentation/features/home/orvane/day_ribbon.h"
#include "presentation/features/home/orvane/home_blocks.h"
#include "presentation/features/home/orvane/home_lists.h"
#include "presentation/features/home/orvane/kpi_tiles.h"
#include "presentation/features/home/orvane_home_presenter.h"
#include "presentation/features/settings/settings_catalog.h"
#include "presentation/features/settings/settings_page_id.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/text_direction.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

namespace qiv {

namespace {

// The dentist's own production today: words in the brand colour on up to two
// lines and a chevron, the whole a link. A line of a narrow card could not
// hold the words and the amount (301 px in 216).
class OwnProductionLink : public QWidget {
 public:
  // Tab focus lets the keyboard reach the link without a click moving focus to it. The words and
  // the chevron are plain children, so the whole widget acts as one target.
  OwnProductionLink(std::function<void()> tapped, QWidget* parent) : QWidget(parent), tapped_(std::move(tapped)) {
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(4);
    text_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::brand, this);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignCenter);
    row->addWidget(text_, 1);
    row->addWidget(new ThemedIcon(AppIconKind::chevronRight, 16, &OrvaneColors::brand, this), 0, Qt::AlignVCenter);
  }
  // The label is a child, but the widget that takes focus is this one, so it needs the words as
  // its own accessible name.
  void setText(const QString& text) {
    text_->setText(text);
    setAccessibleName(text);
  }
  QString text() const { return text_->text(); }

 protected:
  // Acts on release and only inside the widget, so a press that is dragged off before letting go
  // does nothing.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && tapped_) tapped_();
  }
  // Return, Enter and Space do what a click does. Other keys go to the base class, which leaves
  // them to the parent, so scrolling and shortcuts further up still get them.
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && tapped_)
      tapped_();
    else QWidget::keyPressEvent(event);
  }

 private:
  std::function<void()> tapped_;
  ThemedLabel* text_;
};

// A stadium label on the sunken surface.
class Pill : public QWidget {
 public:
  explicit Pill(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("home:pill"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  // Equal to sizeHint, so a layout short of room does not squeeze the pill below its text.
  QSize minimumSizeHint() const override { return sizeHint(); }
  // An empty text hides the pill, and the next text that is not empty shows it again. The size
  // depends on the text, so the layout must be told with updateGeometry as well as the painter
  // with update.
  void setText(const QString& text) {
    text_ = text;
    setVisible(!text.isEmpty());
    updateGeometry();
    update();
  }
  QString text() const { return text_; }
  QSize sizeHint() const override {
    // Whole pixels rounded up: a width rounded down made the painter elide
    // the last letters of a text that fitted.
    const QFontMetricsF fm(OrvaneThemeX::font(this, &OrvaneText::small));
    // The 20 is the room beside the text and must match the 20 taken off in paintEvent. A text
    // 61.3 wide gives 62 + 1 + 20 = 83, which leaves 63 to draw in.
    return {int(std::ceil(fm.horizontalAdvance(text_))) + 1 + 20, int(std::ceil(fm.height())) + 8};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const OrvaneColors c = OrvaneThemeX::mc(this);
    QPainterPath path;
    // A radius of half the height makes the ends full half circles at whatever height the font
    // gives.
    path.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.fillPath(path, c.surfaceSunken);
    p.setFont(OrvaneThemeX::font(this, &OrvaneText::small));
    p.setPen(c.inkMuted);
    // A painter starts left to right whatever the widget's direction: a
    // Persian label that begins with its figure ("۶٪ پر") showed it last.
    p.setLayoutDirection(layoutDirection());
    p.drawText(rect(), Qt::AlignCenter, elidedAtItsEnd(QFontMetrics(p.font()), text_, width() - 20));
  }

 private:
  QString text_;
};

// A thin bar of the day's progress.
class ProgressLine : public QWidget {
 public:
  explicit ProgressLine(QWidget* parent) : QWidget(parent) { setFixedHeight(7); }
  // Clamped here because paintEvent multiplies the width by it: a value above 1 would draw past
  // the track.
  void setValue(double v) {
    value_ = std::clamp(v, 0.0, 1.0);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const OrvaneColors c = OrvaneThemeX::mc(this);
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), 3.5, 3.5);
    p.fillPath(track, c.surfaceSunken);
    // At 0 the empty track is the whole picture.
    if (value_ <= 0) return;
    const double w = width() * value_;
    // The bar grows from the side where reading starts. At a width of 200 and a value of 0.25 it
    // covers 0 to 50 left to right, and 150 to 200 right to left.
    QRectF bar(layoutDirection() == Qt::RightToLeft ? width() - w : 0, 0, w, height());
    QPainterPath fill;
    fill.addRoundedRect(bar, 3.5, 3.5);
    p.fillPath(fill, c.brand);
  }

 private:
  double value_ = 0;
};

// A slot of one form for the setup checklist: 14 pixels of room below it.
QWidget* checklistHostIn(QWidget* content, QVBoxLayout* column) {
  auto* host = new QWidget(content);
  host->setObjectName(QStringLiteral("home:checklistHost"));
  auto* layout = new QVBoxLayout(host);
  // The gap is the host's own margin, not spacing in the column: it goes away with the host, where
  // a gap from addSpacing would stay.
  layout->setContentsMargins(0, 0, 0, 14);
  column->addWidget(host);
  // Hidden until placeChecklist finds a card to show in it.
  host->hide();
  return host;
}

// A divider one pixel high between the parts of a card. The colour is looked up at each paint, so
// it follows the theme.
class Rule : public QWidget {
 public:
  explicit Rule(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), OrvaneThemeX::mc(this).lineSoft); }
};

}  // namespace

// The widgets of one form, owned by their Qt parents and not by this struct. Parts the form does
// not build stay null. The search field, the two header buttons, the gauge, the ribbon card and
// the front desk are wide only; the figure, its caption, the progress line and the ribbon title
// are narrow only. renderForm tests for these before it writes to them.
struct OrvaneHomeView::Form {
  bool wide = true;
  QScrollArea* scroll = nullptr;
  OrvaneGreetingHeader* greeting = nullptr;
  OrvaneButton* search = nullptr;
  OrvaneButton* book = nullptr;
  OrvaneButton* newPatient = nullptr;
  QWidget* notice = nullptr;
  ThemedLabel* noticeText = nullptr;
  OrvaneButton* noticeRetry = nullptr;
  QWidget* region = nullptr;
  ThemedLabel* regionText = nullptr;
  OrvaneButton* regionSet = nullptr;
  OrvaneSectionCard* todayCard = nullptr;
  OrvaneGaugeMeter* gauge = nullptr;
  ThemedLabel* figure = nullptr;
  ThemedLabel* figureCaption = nullptr;
  ProgressLine* progress = nullptr;
  ThemedLabel* flow = nullptr;
  OwnProductionLink* ownProduction = nullptr;
  OrvaneSectionCard* ribbonCard = nullptr;
  ThemedLabel* ribbonTitle = nullptr;
  Pill* pill = nullptr;
  OrvaneDayRibbon* ribbon = nullptr;
  // What is shown or hidden for the key figures: a card around the strip when wide, the scrolling
  // rail when narrow.
  QWidget* kpiHost = nullptr;
  OrvaneKpiStrip* kpi = nullptr;
  OrvaneNeedsQueue* needs = nullptr;
  OrvaneSectionCard* upNextCard = nullptr;
  ThemedLabel* upNextTitle = nullptr;
  OrvaneButton* todayBoard = nullptr;
  OrvaneUpNextList* upNext = nullptr;
  ThemedLabel* frontDeskCaption = nullptr;
  OrvaneFrontDeskList* frontDesk = nullptr;
  OrvaneMorningBriefCard* brief = nullptr;
  // Where the setup checklist stands in this form; shown only while it does.
  QWidget* checklistHost = nullptr;
};

OrvaneHomeView::OrvaneHomeView(OrvaneHomeActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("home:view"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The stack must exist before the forms: buildForm makes it the parent of each scroll area and
  // adds the page to it.
  stack_ = new QStackedWidget(this);
  layout->addWidget(stack_);
  wideForm_ = buildForm(true);
  narrowForm_ = buildForm(false);
  stack_->setCurrentWidget(wideForm_->scroll);
}

// Defaulted here, where Form is a complete type; std::unique_ptr cannot delete a Form that is only
// declared.
OrvaneHomeView::~OrvaneHomeView() = default;

// These accessors answer for the form on show. After setLayoutWidth switches forms they return
// other widgets, so a pointer kept from before then belongs to the hidden form.
OrvaneDayRibbon* OrvaneHomeView::ribbon() const { return (wide_ ? wideForm_ : narrowForm_)->ribbon; }
OrvaneGreetingHeader* OrvaneHomeView::greeting() const { return (wide_ ? wideForm_ : narrowForm_)->greeting; }
OrvaneNeedsQueue* OrvaneHomeView::needs() const { return (wide_ ? wideForm_ : narrowForm_)->needs; }
OrvaneUpNextList* OrvaneHomeView::upNext() const { return (wide_ ? wideForm_ : narrowForm_)->upNext; }
OrvaneMorningBriefCard* OrvaneHomeView::brief() const { return (wide_ ? wideForm_ : narrowForm_)->brief; }
QWidget* OrvaneHomeView::readNotice() const { return (wide_ ? wideForm_ : narrowForm_)->notice; }
QWidget* OrvaneHomeView::regionNotice() const { return (wide_ ? wideForm_ : narrowForm_)->region; }
OrvaneKpiStrip* OrvaneHomeView::kpiStrip() const { return (wide_ ? wideForm_ : narrowForm_)->kpi; }
QWidget* OrvaneHomeView::kpiHost() const { return (wide_ ? wideForm_ : narrowForm_)->kpiHost; }

// Builds one form from top to bottom, in the order the column shows it, with its texts left empty
// for renderForm. The button and tap handlers read actions_ when they run, and do nothing if the
// callback they need is not set.
std::unique_ptr<OrvaneHomeView::Form> OrvaneHomeView::buildForm(bool wide) {
  auto form = std::make_unique<Form>();
  form->wide = wide;
  form->scroll = new QScrollArea(stack_);
  form->scroll->setObjectName(wide ? QStringLiteral("home:wide") : QStringLiteral("home:narrow"));
  form->scroll->setWidgetResizable(true);
  form->scroll->setFrameShape(QFrame::NoFrame);
  form->scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Made without a parent because setWidget below hands it to the scroll area, which then owns it.
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("home:content"));
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(wide ? 30 : 16, wide ? 24 : 12, wide ? 30 : 16, wide ? 24 : 16);
  // No common spacing: the sections need different gaps, so each is added by hand.
  column->setSpacing(0);
  form->scroll->setWidget(content);
  stack_->addWidget(form->scroll);

  // Greeting (and, wide, the search field and the two buttons).
  form->greeting = new OrvaneGreetingHeader(!wide, content);
  if (wide) {
    auto* bar = new QHBoxLayout;
    bar->setSpacing(10);
    bar->addWidget(form->greeting, 1, Qt::AlignTop);
    bar->addSpacing(4);
    // A button, not a text field: nothing is typed here, and a tap asks for the palette.
    form->search = new OrvaneButton(
        OrvaneButton::Variant::outlined, QString(),
        [this] {
          if (actions_.openPalette) actions_.openPalette();
        },
        AppIconKind::search, content);
    form->search->setObjectName(QStringLiteral("home:search"));
    form->search->setMinimumWidth(252);
    // Booking has its own callback instead of a route. renderForm still ties the button's
    // visibility to the right to open the schedule.
    form->book = new OrvaneButton(
        OrvaneButton::Variant::outlined, QString(),
        [this] {
          if (actions_.book) actions_.book();
        },
        AppIconKind::schedule, content);
    form->book->setObjectName(QStringLiteral("home:book"));
    form->newPatient = new OrvaneButton(
        OrvaneButton::Variant::filled, QString(),
        [this] {
          if (actions_.navigate) actions_.navigate(QStringLiteral("/patients/new"));
        },
        AppIconKind::add, content);
    form->newPatient->setObjectName(QStringLiteral("home:newPatient"));
    for (QWidget* w : {static_cast<QWidget*>(form->search), static_cast<QWidget*>(form->book),
                       static_cast<QWidget*>(form->newPatient)})
      bar->addWidget(w, 0, Qt::AlignTop);
    column->addLayout(bar);
    column->addSpacing(18);
  } else {
    column->addWidget(form->greeting);
    column->addSpacing(14);
  }

  // The read notice.
  form->notice = new QWidget(content);
  form->notice->setObjectName(QStringLiteral("home:readNotice"));
  {
    auto* row = new QHBoxLayout(form->notice);
    row->setContentsMargins(0, 0, 0, 0);
    form->noticeText = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, form->notice);
    form->noticeText->setWordWrap(true);
    row->addWidget(form->noticeText, 1);
    form->noticeRetry = new OrvaneButton(
        OrvaneButton::Variant::text, QString(),
        [this] {
          if (actions_.retry) actions_.retry();
        },
        std::nullopt, form->notice);
    row->addWidget(form->noticeRetry);
  }
  column->addWidget(form->notice);
  // What the clinic has not set of its money and clock, and where to set it.
  form->region = new QWidget(content);
  form->region->setObjectName(QStringLiteral("home:regionNotice"));
  {
    auto* row = new QHBoxLayout(form->region);
    row->setContentsMargins(0, 0, 0, 0);
    form->regionText = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft, form->region);
    form->regionText->setWordWrap(true);
    row->addWidget(form->regionText, 1);
    form->regionSet = new OrvaneButton(
        OrvaneButton::Variant::text, QString(),
        [this] {
          if (actions_.navigate) actions_.navigate(settingsPageRoute(SettingsPageId::regionLanguage));
        },
        std::nullopt, form->region);
    form->regionSet->setObjectName(QStringLiteral("home:setRegion"));
    row->addWidget(form->regionSet);
  }
  column->addWidget(form->region);
  // One gap serves both notices and stays when both are hidden, so the greeting keeps its distance
  // from what follows.
  column->addSpacing(12);
  // Wide, the setup checklist stands below the greeting and the read notice.
  if (wide) form->checklistHost = checklistHostIn(content, column);

  // Today: the gauge (wide) or the figure with a progress line (narrow), the flow line.
  form->todayCard = new OrvaneSectionCard(QString(), OrvaneSectionCard::Tone::paper, content);
  form->todayCard->setObjectName(QStringLiteral("home:today"));
  form->flow = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, form->todayCard);
  form->flow->setObjectName(QStringLiteral("home:flow"));
  if (wide) {
    form->gauge = new OrvaneGaugeMeter(form->todayCard);
    form->todayCard->body()->addWidget(form->gauge, 1);
    form->todayCard->body()->addSpacing(12);
    form->flow->setAlignment(Qt::AlignHCenter);
    form->todayCard->body()->addWidget(form->flow);
    // Fixed, so in the row with the ribbon all spare width goes to the ribbon card, which is added
    // with a stretch of 1.
    form->todayCard->setFixedWidth(252);
  } else {
    auto* figureRow = new QHBoxLayout;
    figureRow->setSpacing(8);
    form->figure = new ThemedLabel(QString(), &OrvaneText::kpiValue, &OrvaneColors::ink, form->todayCard);
    form->figure->setObjectName(QStringLiteral("home:figure"));
    form->figureCaption = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, form->todayCard);
    figureRow->addWidget(form->figure);
    // Bottom alignment sets the small caption near the foot of the large figure instead of at its
    // middle.
    figureRow->addWidget(form->figureCaption, 1, Qt::AlignBottom);
    form->todayCard->body()->addLayout(figureRow);
    form->todayCard->body()->addSpacing(4);
    form->todayCard->body()->addWidget(form->flow);
    form->todayCard->body()->addSpacing(10);
    form->progress = new ProgressLine(form->todayCard);
    form->todayCard->body()->addWidget(form->progress);
    form->todayCard->body()->addSpacing(12);
    form->todayCard->body()->addWidget(new Rule(form->todayCard));
    form->todayCard->body()->addSpacing(10);
  }

  // A provider without the practice's figures: their own production today.
  form->ownProduction = new OwnProductionLink(
      [this] {
        if (actions_.navigate) actions_.navigate(QStringLiteral("/reports/mine"));
      },
      form->todayCard);
  form->ownProduction->setObjectName(QStringLiteral("home:ownProduction"));
  // Starts hidden; renderForm shows it when the member has a figure of their own, sees no practice
  // money and may open the report.
  form->ownProduction->hide();
  form->todayCard->body()->addSpacing(4);
  form->todayCard->body()->addWidget(form->ownProduction);

  // The day ribbon: its own card wide, inside the today card narrow.
  QWidget* ribbonHost = wide ? nullptr : form->todayCard;
  if (wide) {
    form->ribbonCard = new OrvaneSectionCard(QString(), OrvaneSectionCard::Tone::paper, content);
    form->ribbonCard->setObjectName(QStringLiteral("home:ribbonCard"));
    ribbonHost = form->ribbonCard;
    // The pill sits at the end of the card's title line here. The narrow form has no ribbon card,
    // so there it shares a row with a title label.
    form->pill = new Pill(form->ribbonCard);
    form->ribbonCard->setTrailing(form->pill);
  } else {
    // The window's title and the booked/open pill share a line when both fit;
    // otherwise the pill takes the next line whole instead of being cut.
    auto* titleRow = new QWidget(form->todayCard);
    titleRow->setObjectName(QStringLiteral("home:ribbonTitleRow"));
    auto* wrap = new WrapLayout(titleRow, 8, 6, true);
    form->ribbonTitle = new ThemedLabel(QString(), &OrvaneText::eyebrow, &OrvaneColors::inkMuted, titleRow);
    form->ribbonTitle->setObjectName(QStringLiteral("home:ribbonTitle"));
    form->pill = new Pill(titleRow);
    wrap->addWidget(form->ribbonTitle);
    wrap->addWidget(form->pill);
    form->todayCard->body()->addWidget(titleRow);
    form->todayCard->body()->addSpacing(8);
  }
  // Made only after the host is chosen, since the ribbon's parent differs between the forms: its
  // own card or the today card.
  form->ribbon = new OrvaneDayRibbon(!wide, ribbonHost);
  if (wide) {
    form->ribbon->setMinimumHeight(160);
    form->ribbonCard->body()->addWidget(form->ribbon, 1);
    auto* hero = new QHBoxLayout;
    hero->setSpacing(14);
    hero->addWidget(form->todayCard);
    hero->addWidget(form->ribbonCard, 1);
    column->addLayout(hero);
    column->addSpacing(14);
  } else {
    form->todayCard->body()->addWidget(form->ribbon);
    column->addWidget(form->todayCard);
    column->addSpacing(14);
    // The setup checklist, below the today card.
    form->checklistHost = checklistHostIn(content, column);
  }
  // The key figures, with money: a strip of equal tiles (wide), a scrolling row of cards (narrow).
  form->kpi = new OrvaneKpiStrip(!wide, content);
  // No check of rights here: renderForm has already taken the route off each tile whose report the
  // member may not open.
  connect(form->kpi, &OrvaneKpiStrip::tileTapped, this, [this](const QString& route) {
    if (actions_.navigate) actions_.navigate(route);
  });
  if (wide) {
    auto* card = new OrvaneSectionCard(QString(), OrvaneSectionCard::Tone::paper, content);
    // Without the card's own margins the strip reaches its edges.
    card->body()->setContentsMargins(0, 0, 0, 0);
    card->body()->addWidget(form->kpi);
    form->kpiHost = card;
  } else {
    auto* rail = new QScrollArea(content);
    rail->setFrameShape(QFrame::NoFrame);
    rail->setWidgetResizable(true);
    rail->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rail->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    rail->setWidget(form->kpi);
    // Neither the viewport nor the strip fills its background, so the page shows through between
    // the cards.
    rail->viewport()->setAutoFillBackground(false);
    form->kpi->setAutoFillBackground(false);
    // The rail takes its cards' height whenever they are laid out again: cards
    // added while the rail is hidden or just shown have no height to read yet.
    form->kpi->installEventFilter(this);
    form->kpiHost = rail;
  }
  form->kpiHost->setObjectName(QStringLiteral("home:kpi"));
  column->addWidget(form->kpiHost);
  column->addSpacing(14);
  // Checked at the tap, unlike the tiles and the queue, because setDay hands over the blocks
  // without filtering them by right. The route is worked out from the tapped block, and a missing
  // allowsLocation counts as a refusal.
  connect(form->ribbon, &OrvaneDayRibbon::blockTapped, this, [this](const LaneBlock& block) {
    const QString route = OrvaneHomePresenter::ribbonRoute(block);
    if (actions_.navigate && actions_.allowsLocation && actions_.allowsLocation(route)) actions_.navigate(route);
  });

  // Needs, up next (with the front desk, wide), the brief (with next week, wide).
  form->needs = new OrvaneNeedsQueue(content);
  // Rows the member may not open are dropped in renderForm before they reach the queue.
  connect(form->needs, &OrvaneNeedsQueue::actionTapped, this, [this](const QString& route) {
    if (actions_.navigate) actions_.navigate(route);
  });
  form->upNextCard = new OrvaneSectionCard(QString(), OrvaneSectionCard::Tone::paper, content);
  form->upNextCard->setObjectName(QStringLiteral("home:upNextCard"));
  {
    auto* header = new QHBoxLayout;
    form->upNextTitle = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink, form->upNextCard);
    header->addWidget(form->upNextTitle, 1);
    form->todayBoard = new OrvaneButton(
        OrvaneButton::Variant::text, QString(),
        [this] {
          if (actions_.navigate) actions_.navigate(QStringLiteral("/today"));
        },
        AppIconKind::chevronRight, form->upNextCard);
    form->todayBoard->setObjectName(QStringLiteral("home:todayBoard"));
    header->addWidget(form->todayBoard);
    form->upNextCard->body()->addLayout(header);
    form->upNextCard->body()->addSpacing(10);
    form->upNext = new OrvaneUpNextList(form->upNextCard);
    // The right to open a patient is settled earlier, when upNextRows is given allowsLocation.
    connect(form->upNext, &OrvaneUpNextList::rowTapped, this, [this](const QString& route) {
      if (actions_.navigate) actions_.navigate(route);
    });
    form->upNextCard->body()->addWidget(form->upNext);
    if (wide) {
      form->upNextCard->body()->addSpacing(12);
      form->upNextCard->body()->addWidget(new Rule(form->upNextCard));
      form->upNextCard->body()->addSpacing(12);
      form->frontDeskCaption =
          new ThemedLabel(QString(), &OrvaneText::eyebrow, &OrvaneColors::inkMuted, form->upNextCard);
      form->upNextCard->body()->addWidget(form->frontDeskCaption);
      form->upNextCard->body()->addSpacing(10);
      form->frontDesk = new OrvaneFrontDeskList(form->upNextCard);
      form->upNextCard->body()->addWidget(form->frontDesk);
    }
    // Takes up the spare height, so the rows stay at the top when a neighbour in the grid is
    // taller.
    form->upNextCard->body()->addStretch(1);
  }
  form->brief = new OrvaneMorningBriefCard(content);
  if (wide) {
    // The columns share the width as 122 : 92 : 80, as far as their minimum sizes allow. A grid
    // 1204 wide has 1176 left after two gaps of 14, which makes 488, 368 and 320.
    auto* grid = new QHBoxLayout;
    grid->setSpacing(14);
    grid->addWidget(form->needs, 122);
    grid->addWidget(form->upNextCard, 92);
    auto* right = new QVBoxLayout;
    right->setSpacing(14);
    right->addWidget(form->brief);
    // The next-week card and its strip are members of the view, not of Form, and are set just
    // here. The narrow form has neither, so renderForm must not touch them for it.
    nextWeekCard_ = new OrvaneSectionCard(QString(), OrvaneSectionCard::Tone::paper, content);
    nextWeekCard_->setObjectName(QStringLiteral("home:nextWeek"));
    auto* pct = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, nextWeekCard_);
    // renderForm finds this label again by its name, so both places must use the same one.
    pct->setObjectName(QStringLiteral("nextWeek:pct"));
    nextWeekCard_->setTrailing(pct);
    weekStrip_ = new OrvaneWeekStrip(nextWeekCard_);
    nextWeekCard_->body()->addWidget(weekStrip_);
    right->addWidget(nextWeekCard_);
    right->addStretch(1);
    grid->addLayout(right, 80);
    column->addLayout(grid);
  } else {
    // Narrow, the same three cards stand below each other, with what needs attention first.
    for (QWidget* w : {static_cast<QWidget*>(form->needs), static_cast<QWidget*>(form->upNextCard),
                       static_cast<QWidget*>(form->brief)}) {
      column->addWidget(w);
      column->addSpacing(14);
    }
  }
  column->addStretch(1);
  return form;
}

// Switches forms when the width crosses kWideFrom; a width equal to it is wide. Widths that stay
// on the same side return at once, so calling this on each resize is cheap.
void OrvaneHomeView::setLayoutWidth(int width) {
  const bool wide = width >= kWideFrom;
  if (wide == wide_) return;
  // Must be set before the calls below: placeChecklist and render both read it to tell which form
  // is on show.
  wide_ = wide;
  stack_->setCurrentWidget((wide ? wideForm_ : narrowForm_)->scroll);
  placeChecklist();
  // The form coming on show missed the states set while it was hidden, so it is filled now.
  render();
}

// Takes the card to show, or null for none. Placing it makes the shown form's host its parent. The
// view follows the card's own show and hide through the event filter, so the card can come and go
// without calling back here.
void OrvaneHomeView::setChecklist(QWidget* card) {
  if (checklist_) checklist_->removeEventFilter(this);
  checklist_ = card;
  if (card) card->installEventFilter(this);
  placeChecklist();
}

// Brings the card and both hosts in line with the form on show. Without a card both hosts are
// hidden. It runs after a change of form and after a change of card.
void OrvaneHomeView::placeChecklist() {
  Form& shown = wide_ ? *wideForm_ : *narrowForm_;
  Form& other = wide_ ? *narrowForm_ : *wideForm_;
  other.checklistHost->hide();
  if (!checklist_) {
    shown.checklistHost->hide();
    return;
  }
  // One card, moved to the form on show: it loads once whatever the width.
  if (checklist_->parentWidget() != shown.checklistHost) {
    // Changing a widget's parent hides it, so the card's own state is read before the move and put
    // back after. isHidden tells what the card itself asked for; isVisible would also be false
    // just because its host is hidden.
    const bool visible = !checklist_->isHidden();
    shown.checklistHost->layout()->addWidget(checklist_);
    checklist_->setVisible(visible);
  }
  // A card that has hidden itself leaves its host hidden too, so no empty gap shows.
  shown.checklistHost->setVisible(!checklist_->isHidden());
}

// The rail has no vertical scroll bar, so cards taller than it would be cut off; its height
// follows the strip's hint instead. A hint of 96 gives 98. The wide form is skipped, as its card
// is sized by the layout.
void OrvaneHomeView::fitRail(Form& form) {
  if (!form.wide) form.kpiHost->setFixedHeight(form.kpi->sizeHint().height() + 2);
}

bool OrvaneHomeView::eventFilter(QObject* watched, QEvent* event) {
  // narrowForm_ is still null while buildForm(false) runs, and the filter on the strip is
  // installed during that call, so an event can arrive before the form is stored.
  if (narrowForm_ && watched == narrowForm_->kpi &&
      (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show))
    fitRail(*narrowForm_);
  // The host takes room only while the card draws something.
  if (watched == checklist_ && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
    // ShowToParent arrives when the card itself is shown even if its host is still hidden. A plain
    // Show event would not, and the host would stay closed.
    Form& shown = wide_ ? *wideForm_ : *narrowForm_;
    // During a move the card may still sit in the other form's host; what it reports then says
    // nothing about the host on show.
    if (checklist_->parentWidget() == shown.checklistHost)
      shown.checklistHost->setVisible(event->type() == QEvent::ShowToParent);
  }
  // The filter just watches: the event goes on to its widget as usual.
  return QWidget::eventFilter(watched, event);
}

// Keeps a copy, because a later change of width or language must render again without a new state.
void OrvaneHomeView::setState(const OrvaneHomeState& state) {
  state_ = state;
  render();
}

// Wording, digits and dates are chosen while rendering, so a change of language, locale or
// direction needs the form filled again.
void OrvaneHomeView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange ||
      event->type() == QEvent::LayoutDirectionChange)
    render();
}

void OrvaneHomeView::render() { renderForm(wide_ ? *wideForm_ : *narrowForm_); }

// Writes state_ into one form. The language and the member's rights are asked for afresh each
// time, so a change of rights shows at the next render and not before.
void OrvaneHomeView::renderForm(Form& f) {
  const bool fa = AppDate::isFa(this);
  const OrvaneHomeState& s = state_;
  // The state's own time keeps the date, the ribbon and the brief in step with the figures. The
  // clock stands in while the state has none.
  const DateTime now = s.now.value_or(Clock::now());
  // Needs the callback, the member's right and figures that were read. This one flag steers the
  // sentence, the gauge, the key figures, the queue and the brief, so they agree on whether money
  // is shown.
  const bool money = actions_.showsMoney && actions_.showsMoney() && s.moneyAvailable;
  // Without a callback nothing is allowed, so buttons tied to a route stay hidden.
  const auto allowed = [this](const QString& route) {
    return actions_.allowsLocation && actions_.allowsLocation(route);
  };
  const MoneyContext ctx = OrvaneHomePresenter::homeMoney(fa, s);

  f.greeting->setTexts(OrvaneHomePresenter::dateKicker(fa, now), OrvaneHomePresenter::greetingLead(fa, s.greetingSlot),
                       s.greetingName, OrvaneHomePresenter::statusSentence(fa, s, money));
  // The search button and the two beside it are built together, so testing one covers all three.
  if (f.search) {
    f.search->setText(pick(fa, QStringLiteral("Search patients, actions\u2026  Ctrl K"),
                           QStringLiteral("جست‌وجوی بیمار، اقدام و…  Ctrl K")));
    f.book->setText(pick(fa, QStringLiteral("Book"), QStringLiteral("ثبت نوبت")));
    f.book->setVisible(allowed(QStringLiteral("/schedule")));
    f.newPatient->setText(pick(fa, QStringLiteral("New Patient"), QStringLiteral("بیمار جدید")));
    f.newPatient->setVisible(allowed(QStringLiteral("/patients/new")));
  }
  f.notice->setVisible(s.partial);
  f.noticeText->setText(pick(fa, QStringLiteral("Some of these figures couldn't be loaded."),
                             QStringLiteral("برخی از این ارقام بارگیری نشد.")));
  f.noticeRetry->setText(pick(fa, QStringLiteral("Retry"), QStringLiteral("تلاش دوباره")));
  // Held back while loading, so the notice does not claim a missing setting before the settings
  // were read.
  const std::optional<QString> region = s.loading ? std::nullopt : OrvaneHomePresenter::regionNotice(fa, s);
  f.region->setVisible(region.has_value());
  f.regionText->setText(region.value_or(QString()));
  f.regionSet->setText(
      pick(fa, QStringLiteral("Set them in Region & language"), QStringLiteral("تعیین در «منطقه و زبان»")));
  // A member who may not open the settings page still reads the notice, but gets no button.
  f.regionSet->setVisible(allowed(settingsPageRoute(SettingsPageId::regionLanguage)));

  // Without money figures the gauge counts the day's visits.
  const double progress = money ? s.productionProgress()
                                : (s.visitCount < 1 ? 0.0 : std::clamp(double(s.doneCount) / s.visitCount, 0.0, 1.0));
  // Without money the figure is the number of visits, while the gauge fills by those done: 3 done
  // of 8 shows 8 with the gauge at 0.375.
  const QString figure = money ? ctx.money(s.productionToday, 0) : ctx.localDigits(QString::number(s.visitCount));
  // With money but no goal the progress is 0, so the caption says that no goal is set instead of
  // leaving an empty gauge unexplained.
  const QString caption =
      money ? (s.dailyGoal > 0
                   ? pick(fa, QStringLiteral("of %1 goal"), QStringLiteral("از هدف %1")).arg(ctx.money(s.dailyGoal, 0))
                   : pick(fa, QStringLiteral("no goal set"), QStringLiteral("هدفی تعیین نشده")))
            : pick(fa, QStringLiteral("Appointments"), QStringLiteral("نوبت‌ها"));
  const QString todayTitle =
      money ? (s.dailyGoal > 0 ? pick(fa, QStringLiteral("Today vs goal"), QStringLiteral("امروز در برابر هدف"))
                               : pick(fa, QStringLiteral("Produced today"), QStringLiteral("تولید امروز")))
            : pick(fa, QStringLiteral("Today"), QStringLiteral("امروز"));
  f.todayCard->setTitle(todayTitle);
  if (f.gauge) f.gauge->setValue(progress, figure, caption);
  // The own figure is optional and is read below only when this is true. A member who sees the
  // practice's money does not get the link.
  const bool ownLink = !money && s.ownProductionToday && allowed(QStringLiteral("/reports/mine"));
  f.ownProduction->setVisible(ownLink);
  if (ownLink)
    f.ownProduction->setText(pick(fa, QStringLiteral("Your production today: "), QStringLiteral("کارکرد امروزتان: ")) +
                             (s.currencyUnset
                                  ? ctx.money(*s.ownProductionToday, 0)
                                  : ClinicConfig::instance().isolatedMoney(fa, s.ownProductionToday->toReal(), 0)));

  f.kpiHost->setVisible(money);
  if (money) {
    QList<OrvaneKpiTileData> tiles = OrvaneHomePresenter::kpiTiles(fa, s);
    // The tile keeps its figure; only its link goes.
    for (OrvaneKpiTileData& tile : tiles)
      if (tile.route && !allowed(*tile.route)) tile.route.reset();
    f.kpi->setTiles(tiles);
    // Fitted right away for the new tiles; the event filter fits the rail again when the strip is
    // laid out later.
    if (!f.wide) fitRail(f);
  }
  // The narrow counterpart of the gauge, fed the same three values.
  if (f.figure) {
    f.figure->setText(figure);
    f.figureCaption->setText(caption);
    f.progress->setValue(progress);
  }
  f.flow->setText(OrvaneHomePresenter::flowCounts(fa, s));

  const QString ribbonTitle = OrvaneHomePresenter::ribbonTitle(fa, s.ribbonWindow);
  if (f.ribbonCard) f.ribbonCard->setTitle(ribbonTitle);
  if (f.ribbonTitle) f.ribbonTitle->setText(ribbonTitle.toUpper());
  // No label becomes an empty text, and the pill hides itself on that.
  f.pill->setText(OrvaneHomePresenter::bookedOpenLabel(fa, s, now).value_or(QString()));
  QStringList labels;
  // One label for each lane in the same order, since setDay gets the two lists side by side.
  for (const ChairLane& lane : s.lanes) labels.append(ClinicConfig::instance().chairLabel(lane.operatoryId, fa));
  f.ribbon->setLegend(pick(fa, QStringLiteral("In chair"), QStringLiteral("روی صندلی")),
                      pick(fa, QStringLiteral("Booked"), QStringLiteral("رزرو")),
                      pick(fa, QStringLiteral("Open"), QStringLiteral("خالی")));
  f.ribbon->setDay(s.lanes, labels, now, s.ribbonWindow);

  f.needs->setTitle(
      pick(fa, QStringLiteral("Needs you first"), QStringLiteral("اول به این‌ها برسید")));
  QList<OrvaneQueueRowData> rows = OrvaneHomePresenter::queueRows(fa, s, money);
  // Rights are checked on the path without its query: a route such as "/list?kind=x" is tested as
  // "/list". The row keeps the full route for the tap.
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [&](const OrvaneQueueRowData& r) { return !allowed(r.route.section(u'?', 0, 0)); }),
             rows.end());
  // Stays empty when all the counts were read. The board is tested first because its message
  // already names the balances, which the second message gives alone.
  QString missing;
  if (!s.boardAvailable)
    missing = pick(
        fa, QStringLiteral("Balances, lab cases, follow-ups and stock: not available yet"),
        QStringLiteral(
            "مانده‌ها، کارهای لابراتوار، پیگیری‌ها و موجودی: هنوز در دسترس نیست"));
  else if (!s.needsComplete)
    missing = pick(fa, QStringLiteral("Balances: not available yet"),
                   QStringLiteral("مانده‌ها: هنوز در دسترس نیست"));
  f.needs->setRows(rows, missing);

  f.upNextTitle->setText(pick(fa, QStringLiteral("Up next"), QStringLiteral("نوبت‌های بعدی")));
  f.todayBoard->setText(pick(fa, QStringLiteral("Today board"), QStringLiteral("برد امروز")));
  f.todayBoard->setVisible(allowed(QStringLiteral("/today")));
  f.upNext->setRows(
      OrvaneHomePresenter::upNextRows(fa, s, actions_.allowsLocation),
      pick(fa, QStringLiteral("No one else is expected today."), QStringLiteral("امروز کس دیگری در راه نیست.")));
  if (f.frontDesk) {
    f.frontDeskCaption->setText(pick(fa, QStringLiteral("FRONT DESK"), QStringLiteral("پذیرش")));
    f.frontDesk->setLines(OrvaneHomePresenter::frontDeskLines(fa, s));
  }

  // The bullet on unscheduled value is left out without money. The line on what is not available
  // goes last, after the real bullets.
  QStringList bullets;
  for (const MorningBriefItem& item : s.morningBrief)
    if (money || item.kind != BriefKind::unscheduledValue) bullets.append(OrvaneHomePresenter::briefText(fa, item, s));
  if (!s.briefComplete)
    bullets.append(pick(
        fa, QStringLiteral("Recalls, confirmations and stock: not available yet"),
        QStringLiteral(
            "فراخوان‌ها، تأیید نوبت‌ها و موجودی: هنوز در دسترس نیست")));
  f.brief->setTitle(pick(fa, QStringLiteral("Today's brief"), QStringLiteral("خلاصهٔ امروز")));
  f.brief->setBrief(OrvaneHomePresenter::clock(fa, now), bullets);

  // Only the wide form owns this card; rendering the narrow one leaves it alone.
  if (f.wide && nextWeekCard_) {
    nextWeekCard_->setVisible(s.hasNextWeek);
    nextWeekCard_->setTitle(pick(fa, QStringLiteral("Next week \u00B7 booked"), QStringLiteral("هفتهٔ آینده، رزروها")));
    if (auto* pct = nextWeekCard_->findChild<ThemedLabel*>(QStringLiteral("nextWeek:pct"))) {
      // Rounded to a whole percent with halves away from zero: 0.625 becomes 62.5 and shows as 63.
      const QString p = OrvaneHomePresenter::count(fa, std::lround(s.nextWeekPct * 100));
      pct->setText(fa ? p + QStringLiteral("٪ پر") : p + QStringLiteral("% booked"));
    }
    // One entry for each day of the state, in its order. QLocale counts weekdays from 1 for Monday
    // to 7 for Sunday, so weekday() has to use the same numbers; the Persian label is the first
    // letter of the day's name.
    QList<OrvaneWeekStrip::Day> days;
    for (const NextWeekDay& d : s.nextWeek) {
      // Narrow weekday names, Sunday first, indexed by the weekday mod 7.
      const QString label = fa ? AppDate::weekdayNameFa(d.day.weekday()).left(1)
                               : QLocale(QLocale::English).dayName(d.day.weekday(), QLocale::NarrowFormat);
      days.append({label, d.capacity.pct()});
    }
    weekStrip_->setDays(days);
  }
}

}  // namespace qiv
