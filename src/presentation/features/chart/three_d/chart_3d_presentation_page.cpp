/*
 * Presents planned dental work as a 3D view above a strip of cards, with a before and after
 * switch, a timed tour and sharing as a picture. Handlers change a few fields (the side shown, the
 * current card, the selected tooth, the tour, the busy flag) and call render(), which passes them
 * to the widgets and the view. Tiles, arrows, keys and the tour all go through showCard(), which
 * selects the card, frames its tooth and scrolls the strip. Both record lists are built once in
 * the constructor, so switching sides only swaps a pointer. route() runs the page in a dialog of
 * its own.
 */
#include "presentation/features/chart/three_d/chart_3d_presentation_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/signal_or_gone.h"
#include "core/utils/text_helpers.h"
#include "data/sync/sync_timers.h"
#include "domain/charting/dental_constants.h"
#include "presentation/features/chart/finding_pickers.h"
#include "presentation/features/chart/three_d/chart_3d_controller.h"
#include "presentation/features/chart/three_d/chart_3d_snapshot.h"
#include "presentation/features/chart/three_d/chart_3d_view.h"
#include "presentation/features/chart/three_d/plan_card_text.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/motion.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/text_direction.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QDialog>
#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace qiv {

namespace {
const QString kPresentTag = QStringLiteral("PresentPlan");
}  // namespace

// One card of the strip: the tooth, its name and the work in plain words.
class PlanCardTile : public QWidget {
 public:
  PlanCardTile(PlanCard card, ToothNumberingSystem numbering, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), card_(std::move(card)), numbering_(numbering), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("planCard-%1-%2").arg(card_.tooth).arg(card_.condition));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(104);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    tooth_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink, this);
    badge_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::brand, this);
    badge_->setObjectName(QStringLiteral("planCardStarted"));
    top->addWidget(tooth_, 1);
    top->addWidget(badge_);
    column->addLayout(top);
    name_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft, this);
    column->addWidget(name_);
    column->addSpacing(4);
    text_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::ink, this);
    text_->setObjectName(QStringLiteral("planCardText"));
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    column->addWidget(text_, 1);
    // Comes last because it writes into the labels created above.
    retranslate();
  }
  void setCurrent(bool current) {
    current_ = current;
    update();
  }
  bool current() const { return current_; }
  const PlanCard& card() const { return card_; }
  void retranslate() {
    const bool fa = AppDate::isFa(this);
    tooth_->setText(pick(fa, "Tooth", u"دندان") + u' ' + DentalConstants::toothLabel(card_.tooth, numbering_, fa));
    badge_->setText(pick(fa, "started", u"در حال انجام"));
    badge_->setVisible(card_.inProgress());
    name_->setText(toothName(fa, card_.tooth));
    // The whole text is kept apart from the label, which may show a shortened one.
    fullText_ = planCardText(fa, card_);
    elide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const OrvaneColors c = OrvaneThemeX::mc(this);
    const double w = current_ ? 2 : 1;
    QPainterPath path;
    // A stroke is centred on its path, so the path is inset by half the pen's width; otherwise the
    // widget's edge would cut the outer half off.
    path.addRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 16, 16);
    p.fillPath(path, c.surface);
    p.setPen(QPen(current_ ? c.brand : c.line, w));
    p.drawPath(path);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Letting go outside the tile cancels the tap. The callback is tested because calling an empty
    // std::function throws.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    elide();
  }

 private:
  // At most two lines, the rest cut with an ellipsis; the tooth's lines cut too.
  void elide() {
    // 24 is the column's left and right margins of 12 each. Before the first layout there may be
    // no room, and then nothing is cut.
    const int room = std::max(0, width() - 24);
    if (room <= 0) return;
    for (QLabel* l : {tooth_, name_}) {
      const QString full = l == tooth_ ? tooth_->text() : name_->text();
      // The tooth's line shares its row with the badge, so it gives up the badge's width and the
      // row's spacing of 6 while the badge is visible.
      l->setText(elidedAtItsEnd(l->fontMetrics(), full,
                                room - (l == tooth_ && badge_->isVisible() ? badge_->sizeHint().width() + 6 : 0)));
    }
    const QFontMetrics fm = text_->fontMetrics();
    // Starts from the whole text each time, so a tile that grows wider gets its words back.
    QString shown = fullText_;
    // The box is 10000 high so that only the width limits the text. With a line spacing of 16,
    // heights up to 33 pass as two lines.
    if (fm.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, shown).height() > fm.lineSpacing() * 2 + 1) {
      // Measured with the ellipsis attached, since that alone can push a word onto a third line.
      // At least one character stays, which also ends the loop.
      while (shown.size() > 1 &&
             fm.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, shown + QStringLiteral("…")).height() >
                 fm.lineSpacing() * 2 + 1)
        shown.chop(1);
      shown = shown.trimmed() + QStringLiteral("…");
    }
    text_->setText(shown);
  }

  PlanCard card_;
  ToothNumberingSystem numbering_;
  std::function<void()> onTap_;
  bool current_ = false;
  QString fullText_;
  QLabel* tooth_;
  QLabel* badge_;
  QLabel* name_;
  QLabel* text_;
};

Chart3DPresentationPage::Chart3DPresentationPage(Chart3DPresentationInputs inputs, Chart3DPresentationDeps deps,
                                                 std::function<void()> onExit, QWidget* parent)
    : QWidget(parent),
      in_(std::move(inputs)),
      deps_(std::move(deps)),
      onExit_(std::move(onExit)),
      controller_(std::make_unique<Chart3DController>()) {
  setObjectName(QStringLiteral("Chart3DPresentationPage"));
  setFocusPolicy(Qt::StrongFocus);
  // When the caller gives no timers the page makes its own: ownTimers_ holds them and deps_.timers
  // only points there.
  if (!deps_.timers) {
    ownTimers_ = std::make_unique<QtSyncTimers>();
    deps_.timers = ownTimers_.get();
  }
  cards_ = ChartPresentation::cards(in_.records, in_.primary);
  // Held as shared constant lists, so render() passes a pointer and the view gets the same object
  // until the side is switched.
  before_records_ = std::make_shared<const std::vector<ClinicalRecord>>(in_.records);
  after_records_ = std::make_shared<const std::vector<ClinicalRecord>>(ChartPresentation::plannedAsDone(in_.records));
  // Order matters: build() makes one tile for each entry of cards_, and retranslate() fills the
  // widgets build() made and ends in render(), which gives the view its first inputs.
  build();
  retranslate();
  setFocus(Qt::OtherFocusReason);
}

Chart3DPresentationPage::~Chart3DPresentationPage() {
  // Drops the timer first, so that no tick calls next() on a page being torn down.
  tour_.reset();
  // The view is a child widget, deleted by the QWidget base after controller_ is already gone, so
  // it has to let go of the controller here.
  if (view_) view_->setController(nullptr);
}

void Chart3DPresentationPage::build() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(12, 12, 12, 12);
  root->setSpacing(10);

  auto* header = new QWidget(this);
  headerRow_ = new QHBoxLayout(header);
  headerRow_->setContentsMargins(0, 0, 0, 0);
  headerRow_->setSpacing(8);
  close_ = new IconButton(
      AppIconKind::close, [this] { exit(); }, QString(), header);
  close_->setObjectName(QStringLiteral("presentBack"));
  headerRow_->addWidget(close_);
  auto* titles = new QWidget(header);
  auto* tl = new QVBoxLayout(titles);
  tl->setContentsMargins(0, 0, 0, 0);
  tl->setSpacing(0);
  heading_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink, titles);
  heading_->setObjectName(QStringLiteral("presentHeading"));
  subtitle_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft, titles);
  subtitle_->setObjectName(QStringLiteral("presentPatient"));
  tl->addWidget(heading_);
  tl->addWidget(subtitle_);
  titles->setMinimumWidth(0);
  // An ignored width lets a long patient title be squeezed instead of pushing the header's buttons
  // out.
  titles->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  headerRow_->addWidget(titles, 1);
  switchBox_ = new QWidget(header);
  auto* sw = new QHBoxLayout(switchBox_);
  sw->setContentsMargins(0, 0, 0, 0);
  sw->setSpacing(0);
  before_ = new ChartChip(QString(), std::nullopt, switchBox_);
  before_->setObjectName(QStringLiteral("presentBefore"));
  after_ = new ChartChip(QString(), std::nullopt, switchBox_);
  after_->setObjectName(QStringLiteral("presentAfter"));
  connect(before_, &QAbstractButton::clicked, this, [this] { setShowAfter(false); });
  connect(after_, &QAbstractButton::clicked, this, [this] { setShowAfter(true); });
  sw->addWidget(before_);
  sw->addWidget(after_);
  headerRow_->addWidget(switchBox_);
  reset_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(), [this] { controller_->reset(); }, std::nullopt, header);
  reset_->setObjectName(QStringLiteral("presentReset"));
  headerRow_->addWidget(reset_);
  // A click handler cannot await, so the coroutine is started detached; share() reports its own
  // failures.
  share_ = new OrvaneButton(
      OrvaneButton::Variant::tonal, QString(),
      [this] { startDetached(share(), kPresentTag, QStringLiteral("share the picture")); }, AppIconKind::image, header);
  share_->setObjectName(QStringLiteral("presentShare"));
  headerRow_->addWidget(share_);
  root->addWidget(header);
  // Below 600 the switch takes a line of its own.
  switchLine_ = new QWidget(this);
  auto* line = new QHBoxLayout(switchLine_);
  line->setContentsMargins(0, 0, 0, 0);
  root->addWidget(switchLine_);
  switchLine_->hide();
  shareError_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::danger, this);
  shareError_->setObjectName(QStringLiteral("presentShareError"));
  shareError_->setWordWrap(true);
  shareError_->hide();
  root->addWidget(shareError_);

  view_ = new Chart3DView(controller_.get(), this);
  view_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  view_->onTooth = [this](int tooth) { onTooth(tooth); };
  root->addWidget(view_, 1);

  // The strip runs left to right in either language; its tiles follow the app.
  stripRow_ = new QWidget(this);
  stripRow_->setLayoutDirection(Qt::LeftToRight);
  auto* sr = new QHBoxLayout(stripRow_);
  sr->setContentsMargins(0, 0, 0, 0);
  sr->setSpacing(8);
  previous_ = new IconButton(
      AppIconKind::chevronLeft, [this] { previous(); }, QString(), stripRow_);
  previous_->setObjectName(QStringLiteral("presentPrevious"));
  sr->addWidget(previous_);
  strip_ = new QScrollArea(stripRow_);
  strip_->setObjectName(QStringLiteral("presentStrip"));
  strip_->setFrameShape(QFrame::NoFrame);
  strip_->setFixedHeight(104);
  // The hidden horizontal bar still holds the scroll position, which scrollToCard() reads and
  // sets.
  strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // layoutStrip() sizes the content itself; a resizable scroll area would override that.
  strip_->setWidgetResizable(false);
  stripContent_ = new QWidget(strip_);
  for (int i = 0; i < int(cards_.size()); ++i) {
    // The index is captured by value and serves both tiles_ and cards_, which are in the same
    // order.
    auto* tile = new PlanCardTile(
        cards_[i], in_.numbering, [this, i] { showCard(i); }, stripContent_);
    tiles_.push_back(tile);
  }
  strip_->setWidget(stripContent_);
  makeSeeThrough(strip_);
  strip_->viewport()->installEventFilter(this);
  sr->addWidget(strip_, 1);
  next_ = new IconButton(
      AppIconKind::chevronRight, [this] { next(); }, QString(), stripRow_);
  next_->setObjectName(QStringLiteral("presentNext"));
  sr->addWidget(next_);
  tourButton_ = new OrvaneButton(
      OrvaneButton::Variant::tonal, QString(), [this] { toggleTour(); }, std::nullopt, stripRow_);
  tourButton_->setObjectName(QStringLiteral("presentTour"));
  sr->addWidget(tourButton_);
  root->addWidget(stripRow_);
  empty_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft, this);
  empty_->setObjectName(QStringLiteral("presentEmpty"));
  empty_->setWordWrap(true);
  empty_->setAlignment(Qt::AlignCenter);
  root->addWidget(empty_);
  // Either the strip or the note is shown, never both.
  stripRow_->setVisible(!cards_.empty());
  empty_->setVisible(cards_.empty());

  scroll_ = new QVariantAnimation(this);
  scroll_->setDuration(kStripScrollMs);
  scroll_->setEasingCurve(QEasingCurve::OutCubic);
  // The animation only moves the bar's value, so the bar's range still limits the scroll.
  connect(scroll_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { strip_->horizontalScrollBar()->setValue(v.toInt()); });
}

void Chart3DPresentationPage::retranslate() {
  const bool fa = AppDate::isFa(this);
  close_->setToolTip(pick(fa, "Exit presentation", u"خروج از ارائه"));
  // The button has no text of its own, so its tooltip doubles as the name for screen readers.
  close_->setAccessibleName(close_->toolTip());
  heading_->setText(pick(fa, "Treatment plan", u"طرح درمان"));
  subtitle_->setText(in_.title.value_or(QString()));
  // An empty title hides the line just as a missing one does.
  subtitle_->setVisible(in_.title && !in_.title->isEmpty());
  before_->setText(pick(fa, "Before", u"اکنون"));
  after_->setText(pick(fa, "After", u"پس از درمان"));
  reset_->setText(pick(fa, "Reset view", u"بازنشانی نما"));
  share_->setText(pick(fa, "Share as image", u"هم‌رسانی به‌صورت تصویر"));
  shareError_->setText(pick(fa, "Couldn't share the picture.", u"تصویر هم‌رسانی نشد."));
  previous_->setToolTip(pick(fa, "Previous tooth", u"دندان قبلی"));
  next_->setToolTip(pick(fa, "Next tooth", u"دندان بعدی"));
  empty_->setText(pick(
      fa,
      "Nothing is planned on the chart yet — work marked Planned on the tooth chart appears here as "
      "cards.",
      u"هنوز درمانی روی چارت برنامه‌ریزی نشده است. کارهایی که روی چارت دندان «برنامه‌ریزی‌شده» علامت "
      u"خورده‌اند، به‌صورت کارت اینجا نمایش داده می‌شوند."));
  for (PlanCardTile* t : tiles_) {
    // stripRow_ has a fixed direction that its children would inherit, so the tiles are given the
    // page's own direction by hand.
    t->setLayoutDirection(layoutDirection());
    t->setLocale(locale());
    t->retranslate();
  }
  // The tour button's text depends on the state as well as the language, so it is set there.
  render();
}

void Chart3DPresentationPage::render() {
  const bool fa = AppDate::isFa(this);
  before_->setChecked(!showAfter_);
  after_->setChecked(showAfter_);
  share_->setEnabled(!busy_);
  share_->setBusy(busy_);
  tourButton_->setText(tour_ ? pick(fa, "Stop", u"توقف") : pick(fa, "Play", u"پخش خودکار"));
  // An empty current_ equals no index, so no tile is highlighted then.
  for (int i = 0; i < int(tiles_.size()); ++i) tiles_[i]->setCurrent(current_ == i);
  Chart3DViewInputs in;
  // The same choice of list is made in share(), so the picture shows the side on screen.
  in.records = showAfter_ ? after_records_ : before_records_;
  in.primary = in_.primary;
  in.numbering = in_.numbering;
  in.selectedTooth = selected_;
  in.aspectRatio = 1.5;
  view_->setInputs(std::move(in));
}

void Chart3DPresentationPage::layoutStrip() {
  const int listWidth = strip_->viewport()->width();
  // In a narrow strip the card shrinks: a list 200 wide allows at most 192, and one under 8 gives
  // 0 instead of a negative width.
  cardWidth_ = std::clamp(listWidth - 8, 0, kCardWidth);
  int x = 0;
  for (PlanCardTile* t : tiles_) {
    t->setGeometry(x, 0, cardWidth_, 104);
    // The step of card width plus 8 is the one scrollToCard() counts with; the two must stay
    // equal.
    x += cardWidth_ + 8;
  }
  stripContent_->resize(std::max(x, 1), 104);
}

QWidget* Chart3DPresentationPage::cardTile(int index) const {
  return index >= 0 && index < int(tiles_.size()) ? tiles_[index] : nullptr;
}

void Chart3DPresentationPage::showCard(int index) {
  // The keys reach this even while the strip is hidden for want of cards, and the modulo below
  // would divide by zero.
  if (cards_.empty()) return;
  const int n = int(cards_.size());
  // In C++ the remainder keeps the dividend's sign, hence the added n. With 5 cards, -1 becomes 4,
  // the last card, and 5 becomes 0.
  const int i = ((index % n) + n) % n;
  current_ = i;
  selected_ = cards_[i].tooth;
  // Runs before the camera is asked to move, so the view has the new selection by then.
  render();
  controller_->frameTooth(cards_[i].tooth, kFit);
  scrollToCard(i);
}

void Chart3DPresentationPage::scrollToCard(int index) {
  if (!strip_->isVisible()) return;
  const int visible = strip_->viewport()->width();
  // Keeps up to 40 of the card before in sight, and less when the strip hardly holds one card.
  // With cards 260 wide in a strip of 600, index 2 scrolls to 2 × 268 - 40 = 496, or to the bar's
  // maximum if that is smaller.
  const int lead = std::clamp(visible - (cardWidth_ + 8), 0, 40);
  const int target = std::clamp(index * (cardWidth_ + 8) - lead, 0, strip_->horizontalScrollBar()->maximum());
  QScrollBar* bar = strip_->horizontalScrollBar();
  // A scroll still running would otherwise go on overwriting the value set below.
  scroll_->stop();
  if (!motionEnabled()) return bar->setValue(target);
  // Starts from where the bar stands now, so choosing another card in mid-scroll causes no jump.
  scroll_->setStartValue(bar->value());
  scroll_->setEndValue(target);
  scroll_->start();
}

void Chart3DPresentationPage::next() { showCard(current_ ? *current_ + 1 : 0); }

// With no current card, -1 wraps round to the last one in showCard().
void Chart3DPresentationPage::previous() { showCard(current_ ? *current_ - 1 : -1); }

void Chart3DPresentationPage::toggleTour() {
  if (tour_) {
    tour_.reset();
  } else {
    // Shows the first card at once instead of after the first interval; with a card already
    // chosen, the tour goes on from there.
    if (!current_) showCard(0);
    // The guarded pointer turns null when the page is destroyed, so a late tick does nothing.
    QPointer<Chart3DPresentationPage> self(this);
    tour_ = deps_.timers->start(std::chrono::milliseconds(kTourMs), true, [self] {
      if (self) self->next();
    });
  }
  render();
}

void Chart3DPresentationPage::setShowAfter(bool after) {
  showAfter_ = after;
  render();
}

void Chart3DPresentationPage::onTooth(int tooth) {
  // Several cards may concern the same tooth; the first of them is shown.
  for (int i = 0; i < int(cards_.size()); ++i)
    if (cards_[i].tooth == tooth) return showCard(i);
  // A tooth without a card is still selected and framed, but no tile stays highlighted, and next()
  // then begins at the first card.
  current_.reset();
  selected_ = tooth;
  render();
  controller_->frameTooth(tooth, kFit);
}

void Chart3DPresentationPage::exit() {
  // Stops the tour before the callback, which may close the page.
  tour_.reset();
  if (onExit_) onExit_();
}

// Returns the path of the picture, or nothing if it was not shared. Standard exceptions from the
// steps inside the try are caught here, logged and shown as a message, so the caller sees only the
// missing path.
QCoro::Task<std::optional<QString>> Chart3DPresentationPage::share() {
  // A second tap during a share, or a tap before the view has a camera, ends quietly without the
  // error message. The camera test also keeps settings() from throwing.
  if (busy_ || !controller_->camera()) co_return std::nullopt;
  busy_ = true;
  shareError_->hide();
  render();
  std::optional<QString> written;
  try {
    // Thrown inside the try, so a missing service takes the same path as any other failure: log,
    // message and signal.
    if (!deps_.shareDir || !deps_.share) throw std::runtime_error("sharing is not on this device");
    const QSizeF canvas = controller_->size();
    if (canvas.width() < 1 || canvas.height() < 1) throw std::runtime_error("the view has no size yet");
    Chart3DSnapshotOptions o;
    o.fa = AppDate::isFa(this);
    o.primary = in_.primary;
    o.numbers = false;
    o.selectedTooth = selected_;
    // Carries over the camera, arches and jaw opening of the screen, so the picture matches what
    // the user sees.
    o.settings = controller_->settings();
    o.width = kShareWidth;
    // The height follows the canvas's shape: one twice as wide as high gives half of kShareWidth.
    // The limits keep a very flat canvas from giving 0 and a tall one from passing the snapshot's
    // largest side.
    o.height = std::clamp(int(std::lround(kShareWidth / controller_->aspect())), 1, Chart3DSnapshot::kLargestSide);
    const QByteArray png = Chart3DSnapshot::png(showAfter_ ? *after_records_ : *before_records_, in_.numbering, o);
    const QString name = showAfter_ ? QStringLiteral("treatment-plan-after.png") : QStringLiteral("treatment-plan.png");
    const QString path = deps_.shareDir->write(name, png);
    if (!deps_.share->share(path, QStringLiteral("image/png")))
      throw std::runtime_error("the platform did not take the picture");
    // Set only once the platform has taken the file, so a path in written means the whole share
    // succeeded.
    written = path;
  } catch (const std::exception& e) {
    AppLogger::failure(kPresentTag, QStringLiteral("sharing the picture failed"), e);
  }
  // Reached after success and after a caught failure alike, so the button is freed in both cases.
  busy_ = false;
  shareError_->setVisible(!written);
  if (!written) Q_EMIT shareFailed();
  render();
  co_return written;
}

void Chart3DPresentationPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), OrvaneThemeX::mc(this).surfaceSunken);
}

void Chart3DPresentationPage::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    // Right means next in either language, in line with the strip's fixed direction.
    case Qt::Key_Right:
    case Qt::Key_PageDown: next(); break;
    case Qt::Key_Left:
    case Qt::Key_PageUp: previous(); break;
    case Qt::Key_Space: toggleTour(); break;
    case Qt::Key_Escape: exit(); break;
    // Other keys go to the base class, which leaves them unaccepted for the parent to handle.
    default: return QWidget::keyPressEvent(event);
  }
  event->accept();
}

void Chart3DPresentationPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The switch moves to its own line on a header narrower than 600.
  const bool narrow = width() - 24 < 600;
  // The switch's parent tells where it stands now, so it moves only when the limit is crossed and
  // not on each resize.
  if (narrow && switchBox_->parentWidget() != switchLine_) {
    headerRow_->removeWidget(switchBox_);
    switchBox_->setParent(switchLine_);
    switchLine_->layout()->addWidget(switchBox_);
    // setParent() hides a widget, so the switch has to be shown again after each move.
    switchBox_->show();
    switchLine_->show();
  } else if (!narrow && switchBox_->parentWidget() == switchLine_) {
    switchLine_->layout()->removeWidget(switchBox_);
    switchBox_->setParent(headerRow_->parentWidget());
    // Position 2 follows the close button and the titles, the place build() gave it.
    headerRow_->insertWidget(2, switchBox_);
    switchBox_->show();
    switchLine_->hide();
  }
  layoutStrip();
}

// The viewport can change width while the page does not, for instance when the tour button's text
// changes between Play and Stop.
bool Chart3DPresentationPage::eventFilter(QObject* watched, QEvent* event) {
  // The cards take their width from the list's.
  if (watched == strip_->viewport() && event->type() == QEvent::Resize) layoutStrip();
  return QWidget::eventFilter(watched, event);
}

void Chart3DPresentationPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A change of direction counts too, because retranslate() hands the direction on to the tiles.
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange ||
      event->type() == QEvent::LayoutDirectionChange)
    retranslate();
}

QCoro::Task<> Chart3DPresentationPage::route(QWidget* from, Chart3DPresentationInputs inputs,
                                             Chart3DPresentationDeps deps) {
  QWidget* window = from ? from->window() : nullptr;
  auto* dialog = new QDialog(window, Qt::Window | Qt::FramelessWindowHint);
  dialog->setObjectName(QStringLiteral("presentDialog"));
  // Closing deletes the dialog and, with it, the page it owns.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  if (from) {
    // A window does not inherit locale and direction from its parent widget, so both are copied
    // from the caller.
    dialog->setLocale(from->locale());
    dialog->setLayoutDirection(from->layoutDirection());
  }
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* page = new Chart3DPresentationPage(
      std::move(inputs), std::move(deps), [dialog] { dialog->reject(); }, dialog);
  layout->addWidget(page);
  if (window) dialog->setGeometry(window->geometry());
  else dialog->resize(1280, 800);
  dialog->setModal(true);
  // show() returns at once, unlike exec(), so no nested event loop runs and the coroutine waits
  // below instead.
  dialog->show();
  // Asked for again now that the window is shown, so that the arrow keys reach the page without a
  // click.
  page->setFocus(Qt::OtherFocusReason);
  // The page's exit callback rejects the dialog, which emits finished and lets the caller go on.
  co_await signalOrGone(dialog, &QDialog::finished);
}

}  // namespace qiv
