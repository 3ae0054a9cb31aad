/*
 * Draws the building blocks of a clinic's day view: a summary card with a progress ring and
 * figures, follow-up pills, timeline rows and a line marking the current time. Each element is
 * built empty and filled through a setter that can be called again, so widgets are reused and
 * refreshed instead of recreated. Colours and fonts are looked up in the theme while painting, and
 * hand-painted parts mirror their own coordinates for right-to-left layouts. Rows and the time
 * line share railWidth() and kSpineWidth, which keeps their dots on one vertical axis.
 */
#include "presentation/features/today/today_elements.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/money_context.h"
#include "data/session/clinic_config.h"
#include "domain/appointments/confirmation_status.h"
#include "domain/entities/status_codes.h"
#include "presentation/features/patients/patient_tags.h"
#include "presentation/features/today/today_page.h"
#include "presentation/shared/visits/visit_status_visuals.h"
#include "uikit/components/app_card.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/text_direction.h"
#include "uikit/icons/app_icon.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

namespace qiv {

namespace {

QString elementsPick(const QWidget* w, const char16_t* en, const char16_t* fa) {
  return QString::fromUtf16(AppDate::isFa(w) ? fa : en);
}

QString localCount(const QWidget* w, int n) { return MoneyContext(w).localDigits(QString::number(n)); }

QColor statusColorOf(const QWidget* w, const char* status) {
  return VisitStatusVisuals::color(w, QString::fromLatin1(status));
}

// These are plain functions of one signature, so TodayPulseStat can keep a pointer to one and ask
// for the colour at each paint, which follows a theme change.
QColor seenColor(const QWidget* w) { return statusColorOf(w, "completed"); }
QColor inChairColor(const QWidget* w) { return statusColorOf(w, "in_chair"); }
QColor waitingColor(const QWidget* w) { return statusColorOf(w, "arrived"); }
QColor mutedColor(const QWidget* w) { return OrvaneThemeX::mc(w).inkMuted; }
QColor missedColor(const QWidget* w) { return statusColorOf(w, "no_show"); }

// A small filled circle of one colour.
class TodayDot : public QWidget {
 public:
  explicit TodayDot(int size, QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(size, size); }
  // Without a colour nothing is painted, but the fixed size still holds the place, so whatever
  // follows the dot does not shift.
  void setColor(std::optional<QColor> c) {
    color_ = c;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!color_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(*color_);
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }

 private:
  std::optional<QColor> color_;
};

// The status chip of a row; a tap opens the status menu when the member may change it.
class TodayChipButton : public QAbstractButton {
 public:
  explicit TodayChipButton(QWidget* parent) : QAbstractButton(parent) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
  }
  // Rebuilds the chip only when its label or colour differs, so a refresh with equal data leaves
  // the widget alone. The old chip goes through deleteLater(), which keeps it alive for any event
  // still being handled in it.
  void setChip(const QString& label, const QColor& color, AppIconKind icon) {
    if (chip_ && label == label_ && color == color_) return;
    if (chip_) chip_->deleteLater();
    label_ = label;
    color_ = color;
    chip_ = new StatusChip(label, color, icon, this);
    // Lets clicks pass through the chip to this button, which would otherwise not see them.
    chip_->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout()->addWidget(chip_);
    chip_->show();
    setAccessibleName(label);
    updateGeometry();
  }
  QSize sizeHint() const override { return chip_ ? chip_->sizeHint() : QSize(); }

 protected:
  // QAbstractButton leaves painting to its subclasses. The child chip does all the drawing, so the
  // body stays empty.
  void paintEvent(QPaintEvent*) override {}

 private:
  StatusChip* chip_ = nullptr;
  QString label_;
  QColor color_;
};

}  // namespace

// ---- progress ring ----

TodayProgressRing::TodayProgressRing(QWidget* parent) : QWidget(parent) { setFixedSize(68, 68); }

// The fraction is clamped to 0..1, so a count above its total draws a full ring and not more than
// one turn.
void TodayProgressRing::set(double fraction, const QString& centre, const QString& caption) {
  fraction_ = std::clamp(fraction, 0.0, 1.0);
  centre_ = centre;
  caption_ = caption;
  setAccessibleName(centre + u' ' + caption);
  update();
}

void TodayProgressRing::paintEvent(QPaintEvent*) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Inset by 3, half the 6 pixel pen, so the stroke stays inside the widget.
  const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
  p.setPen(QPen(c.surfaceSunken, 6, Qt::SolidLine, Qt::RoundCap));
  p.drawEllipse(box);
  if (fraction_ > 0) {
    p.setPen(QPen(c.brand, 6, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Starting
    // at 90 * 16 puts the start at the top and the negative span runs clockwise: a fraction of
    // 0.25 gives -1440, a quarter turn.
    p.drawArc(box, 90 * 16, -int(fraction_ * 360 * 16));
  }
  p.setLayoutDirection(layoutDirection());
  QFont big = OrvaneThemeX::font(this, &OrvaneText::bodyStrong);
  p.setFont(big);
  p.setPen(c.ink);
  const QRectF inner = box.adjusted(8, 8, -8, -8);
  p.drawText(QRectF(inner.left(), inner.top(), inner.width(), inner.height() * 0.58),
             Qt::AlignHCenter | Qt::AlignBottom, centre_);
  QFont small = OrvaneThemeX::font(this, &OrvaneText::micro);
  p.setFont(small);
  p.setPen(c.inkMuted);
  // The two texts split the inner box at 58 percent of its height. In the 68 pixel ring that box
  // is 46 pixels square, leaving about 27 for the number and 19 for the caption, which is
  // shortened if it is too wide.
  const QRectF captionBox(inner.left(), inner.top() + inner.height() * 0.58, inner.width(), inner.height() * 0.42);
  p.drawText(captionBox, Qt::AlignHCenter | Qt::AlignTop,
             elidedAtItsEnd(QFontMetrics(small), caption_, int(captionBox.width())));
}

// ---- figure ----

TodayPulseStat::TodayPulseStat(QColor (*color)(const QWidget*), QWidget* parent) : QWidget(parent), color_(color) {
  // The dot stands in the room kept at the start, on the right in Persian: a
  // box layout mirrors its spacing, not its margins.
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addSpacing(14);
  auto* column = new QVBoxLayout;
  column->setSpacing(0);
  row->addLayout(column);
  valueText_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  labelText_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  column->addWidget(valueText_);
  column->addWidget(labelText_);
}

// A zero is shown in the muted colour, and paintEvent() leaves out its dot, so empty figures
// recede. update() is needed because the dot belongs to this widget and not to the labels.
void TodayPulseStat::set(int value, const QString& label) {
  value_ = value;
  valueText_->setText(localCount(this, value));
  valueText_->setColorRole(value == 0 ? &OrvaneColors::inkMuted : &OrvaneColors::ink);
  labelText_->setText(label);
  update();
}

QString TodayPulseStat::label() const { return labelText_->text(); }

void TodayPulseStat::paintEvent(QPaintEvent*) {
  if (value_ == 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color_(this));
  const double y = valueText_->geometry().center().y();
  // The centre lies 5 pixels from the leading edge with a radius of 4, so the dot covers pixels 1
  // to 9 of the 14 reserved by the layout. Painting is not mirrored by Qt, hence the separate
  // right-to-left position.
  const double x = layoutDirection() == Qt::RightToLeft ? width() - 5 : 5;
  p.drawEllipse(QPointF(x, y), 4, 4);
}

// ---- wait badge ----

TodayWaitBadge::TodayWaitBadge(QWidget* parent) : QWidget(parent) {
  // Maximum makes the size hint the upper limit, so the badge hugs its text instead of stretching
  // across the card.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// The width depends on the text, so the layout has to be told through updateGeometry() as well as
// the painter through update().
void TodayWaitBadge::setText(const QString& text) {
  text_ = text;
  setAccessibleName(text);
  updateGeometry();
  update();
}

// Must leave at least the room paintEvent() takes. For a text of 100 the width is 150; painting
// removes 24 for the sides and 20 for the icon, which leaves 106, six more than the text needs.
QSize TodayWaitBadge::sizeHint() const {
  return {QFontMetrics(OrvaneThemeX::font(this, &OrvaneText::small)).horizontalAdvance(text_) + 12 + 16 + 6 + 12 + 4,
          24};
}

void TodayWaitBadge::paintEvent(QPaintEvent*) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Leading alignment in drawText() follows the painter's direction, so the painter is given the
  // widget's.
  p.setLayoutDirection(layoutDirection());
  p.setPen(Qt::NoPen);
  p.setBrush(c.warnTint);
  const QRectF box = rect();
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QRect inner = rect().adjusted(12, 0, -12, 0);
  paintAppIcon(p, AppIconKind::schedule, QRectF(rtl ? inner.right() - 14 : inner.left(), (height() - 14) / 2.0, 14, 14),
               c.warnOnTint);
  const QFont font = OrvaneThemeX::font(this, &OrvaneText::small);
  p.setFont(font);
  p.setPen(c.warnOnTint);
  // Keeps 20 pixels free for the 14 pixel icon and its gap, on the right in a right-to-left layout
  // and on the left otherwise.
  const QRect textBox = inner.adjusted(rtl ? 0 : 20, 0, rtl ? -20 : 0, 0);
  p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeading, elidedAtItsEnd(QFontMetrics(font), text_, textBox.width()));
}

// ---- pulse card ----

TodayPulseCard::TodayPulseCard(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("today:pulse"));
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* top = new QHBoxLayout;
  top->setSpacing(14);
  ring_ = new TodayProgressRing;
  top->addWidget(ring_);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  date_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  headline_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft);
  headline_->setWordWrap(true);
  titles->addStretch(1);
  titles->addWidget(date_);
  titles->addWidget(headline_);
  titles->addStretch(1);
  top->addLayout(titles, 1);
  column->addLayout(top);
  wait_ = new TodayWaitBadge;
  wait_->setObjectName(QStringLiteral("today:wait"));
  column->addWidget(wait_, 0, Qt::AlignLeading);
  rule_ = new QWidget;
  rule_->setFixedHeight(1);
  rule_->setAutoFillBackground(true);
  column->addWidget(rule_);
  figuresRow_ = new QWidget;
  auto* figures = new WrapLayout(figuresRow_, 18, 8);
  figures->setContentsMargins(0, 0, 0, 0);
  // This order is a contract with set(), where the values and labels are listed in the same
  // sequence and matched by index.
  for (auto* color : {&seenColor, &inChairColor, &waitingColor, &mutedColor, &missedColor}) {
    auto* stat = new TodayPulseStat(color);
    figures->addWidget(stat);
    stats_.append(stat);
  }
  column->addWidget(figuresRow_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new AppCard(inner, {18, 16, 18, 16}));
}

// Recomputes everything from the pulse, language and theme at the time of the call, so it has to
// be called again after either of the latter changes for the texts and the rule's colour to
// follow.
void TodayPulseCard::set(const DateTime& dayStart, const DayPulse& pulse) {
  const bool fa = AppDate::isFa(this);
  const QLocale locale = this->locale();
  const OrvaneColors c = OrvaneThemeX::mc(this);
  // With no live visits the fraction is 0, which avoids a division by zero. With 3 seen of 12 the
  // ring is filled to 0.25 and reads 3 over "of 12".
  ring_->set(pulse.live > 0 ? double(pulse.seen) / pulse.live : 0, localCount(this, pulse.seen),
             elementsPick(this, u"of ", u"از ") + locale.toString(pulse.live));
  date_->setText(AppDate::formatAt(this, dayStart, true));
  headline_->setText(TodayPage::headlineText(pulse, fa, locale));
  wait_->setVisible(pulse.waitIsLong());
  if (pulse.waitIsLong()) {
    wait_->setText(elementsPick(this, u"Longest wait ", u"بیشترین انتظار ") +
                   locale.toString(pulse.longestWaitMinutes()) + elementsPick(this, u" min", u" دقیقه"));
  }
  // A day without live visits hides the rule and the figures together, and figures() then returns
  // an empty map.
  const bool figuresOn = pulse.live > 0;
  rule_->setVisible(figuresOn);
  // The rule is a plain widget filled with its Window colour, so the theme's line colour has to be
  // put into its palette here.
  QPalette pal = rule_->palette();
  pal.setColor(QPalette::Window, c.line);
  rule_->setPalette(pal);
  figuresRow_->setVisible(figuresOn);
  // Same order as the colours in the constructor and the labels below. A new figure needs an entry
  // in all three, or the index would run past an array.
  const int values[] = {pulse.seen, pulse.inChair, pulse.waiting, pulse.stillToCome, pulse.notArriving};
  const std::pair<const char16_t*, const char16_t*> labels[] = {{u"Seen", u"ویزیت‌شده"},
                                                                {u"In chair", u"روی یونیت"},
                                                                {u"Waiting", u"در انتظار"},
                                                                {u"Still to come", u"باقی‌مانده"},
                                                                {u"Not arrived", u"نیامده"}};
  for (int i = 0; i < stats_.size(); ++i) {
    stats_[i]->set(values[i], elementsPick(this, labels[i].first, labels[i].second));
    // The first four figures stay even at zero; the fifth appears only when someone has not
    // arrived.
    stats_[i]->setVisible(i < 4 || pulse.notArriving > 0);
  }
}

QString TodayPulseCard::dateText() const { return date_->text(); }
QString TodayPulseCard::headline() const { return headline_->text(); }
// isVisibleTo() asks whether the badge would show if the card did, so the answer is right even
// before the window is on screen. A hidden badge gives an empty string, not its stale text.
QString TodayPulseCard::waitBadge() const { return wait_->isVisibleTo(this) ? wait_->text() : QString(); }
bool TodayPulseCard::figuresShown() const { return figuresRow_->isVisibleTo(this); }

// Maps the displayed label, in the current language, to its value, and leaves out the figures that
// are hidden.
QHash<QString, int> TodayPulseCard::figures() const {
  QHash<QString, int> out;
  if (!figuresShown()) return out;
  for (auto* s : stats_)
    if (s->isVisibleTo(this)) out.insert(s->label(), s->value());
  return out;
}

// ---- alert pills ----

namespace {

// The switch has no default, which lets a compiler warn when a new key lacks an icon. The return
// after it serves values outside the listed ones.
AppIconKind alertIcon(TodayAlertKey key) {
  using K = TodayAlertKey;
  switch (key) {
    case K::overdueReminders: return AppIconKind::errorOutline;
    case K::urgentRequests: return AppIconKind::warningAmber;
    case K::remindersDueToday: return AppIconKind::notifications;
    case K::unconfirmedSoon: return AppIconKind::check;
    case K::recallsDue: return AppIconKind::eventAvailable;
    case K::waitingRequests: return AppIconKind::eventAvailable;
    case K::labCasesDue: return AppIconKind::flag;
    case K::lowStockItems: return AppIconKind::copy;
    case K::birthdaysSoon: return AppIconKind::sparkle;
    case K::insuranceExpiring: return AppIconKind::lockOutline;
    case K::followUpsDue: return AppIconKind::checkCircle;
  }
  return AppIconKind::info;
}

}  // namespace

TodayAlertPill::TodayAlertPill(TodayAlertKey key, QWidget* parent) : QAbstractButton(parent) {
  alert_.key = key;
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // Connected once. The handler reads onTap_ at the time of the click, so set() can replace the
  // action without reconnecting.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (onTap_) onTap_();
  });
}

// alert_ is stored first because countText(), used for the accessible name, reads the count from
// it.
void TodayAlertPill::set(const TodayAlert& alert, const QString& label, std::function<void()> onTap) {
  alert_ = alert;
  setText(label);
  setAccessibleName(label + u' ' + countText());
  onTap_ = std::move(onTap);
  updateGeometry();
  update();
}

QString TodayAlertPill::countText() const { return localCount(this, alert_.count); }

QSize TodayAlertPill::sizeHint() const {
  const QFontMetrics label(OrvaneThemeX::font(this, &OrvaneText::small));
  // Measured in bold, the wider case, although a count of zero is painted in the normal weight.
  QFont bold = OrvaneThemeX::font(this, &OrvaneText::small);
  bold.setBold(true);
  const QFontMetrics count(bold);
  // A few pixels spare: advances are rounded, and the eliding must never bite.
  return {12 + 16 + 6 + label.horizontalAdvance(text()) + 8 + count.horizontalAdvance(countText()) + 12 + 4, 32};
}

void TodayAlertPill::paintEvent(QPaintEvent*) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setLayoutDirection(layoutDirection());
  // Three looks: an alarm is tinted without a border, a zero count is muted on a transparent
  // ground, and the rest are outlined. The alarm is tested first, so it wins over a count of zero.
  QColor ink = c.ink, ground = c.surfaceSunken;
  std::optional<QColor> border = c.inkFaint;
  if (alert_.alarm()) {
    ink = c.danger;
    ground = c.dangerTint;
    border.reset();
  } else if (alert_.count <= 0) {
    ink = c.inkMuted;
    ground = Qt::transparent;
  }
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(border ? QPen(*border, 1) : Qt::NoPen);
  p.setBrush(ground);
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QRect inner = rect().adjusted(12, 0, -12, 0);
  const QRectF iconBox(rtl ? inner.right() - 16 : inner.left(), (height() - 16) / 2.0, 16, 16);
  paintAppIcon(p, alertIcon(alert_.key), iconBox, ink);
  QFont labelFont = OrvaneThemeX::font(this, &OrvaneText::small);
  QFont countFont = labelFont;
  countFont.setBold(alert_.count > 0);
  const int countWidth = QFontMetrics(countFont).horizontalAdvance(countText());
  // The label gets what the icon and the count leave. With a label of 60 and a count of 10 the
  // hinted width is 128: less 24 for the sides, 22 for the icon and 18 for the count, 64 remain,
  // four more than needed.
  const QRect textBox = inner.adjusted(rtl ? countWidth + 8 : 22, 0, rtl ? -22 : -(countWidth + 8), 0);
  p.setPen(ink);
  p.setFont(labelFont);
  p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeading,
             elidedAtItsEnd(QFontMetrics(labelFont), text(), textBox.width()));
  p.setFont(countFont);
  p.drawText(inner, Qt::AlignVCenter | Qt::AlignTrailing, countText());
  if (hasFocus()) {
    p.setPen(QPen(c.brand, 1.5));
    p.setBrush(Qt::NoBrush);
    // The focus ring lies one pixel inside the outline, with its radius reduced by the same amount
    // so the curves stay parallel.
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), box.height() / 2 - 1, box.height() / 2 - 1);
  }
}

// ---- follow-up strip ----

TodayFollowUpStrip::TodayFollowUpStrip(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("today:followUps"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* head = new QHBoxLayout;
  head->addWidget(new ThemedIcon(AppIconKind::check, 18, &OrvaneColors::inkMuted));
  heading_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
  head->addWidget(heading_, 1);
  column->addLayout(head);
  auto* clear = new QWidget;
  auto* clearRow = new QHBoxLayout(clear);
  clearRow->setContentsMargins(0, 0, 0, 0);
  clearRow->addWidget(new ThemedIcon(AppIconKind::checkCircle, 22, &OrvaneColors::brand), 0, Qt::AlignTop);
  auto* clearTexts = new QVBoxLayout;
  allClearTitle_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
  allClearText_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  clearTexts->addWidget(allClearTitle_);
  clearTexts->addWidget(allClearText_);
  clearRow->addLayout(clearTexts, 1);
  allClear_ = new AppCard(clear, {16, 12, 16, 12});
  allClear_->setObjectName(QStringLiteral("today:allClear"));
  column->addWidget(allClear_);
  pillsHost_ = new QWidget;
  pillsLayout_ = new WrapLayout(pillsHost_, 8, 8);
  pillsLayout_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(pillsHost_);
  // The strip is labelled at once, but set() renews only the pill labels, so a language change
  // needs relabel() as well.
  relabel();
}

void TodayFollowUpStrip::relabel() {
  heading_->setText(elementsPick(this, u"Follow-ups", u"پیگیری‌ها"));
  allClearTitle_->setText(elementsPick(this, u"All clear", u"همه‌چیز مرتب است"));
  allClearText_->setText(
      elementsPick(this, u"Nothing needs following up right now.", u"در حال حاضر چیزی برای پیگیری نیست."));
}

// Pills are kept per key and reused. Deleting a layout item leaves its widget alone, so the layout
// can be emptied and refilled in the order of the alerts without recreating buttons or losing
// their state.
void TodayFollowUpStrip::set(const QList<TodayAlert>& alerts, bool allClear,
                             const std::function<void(const TodayAlert&)>& onTap) {
  allClear_->setVisible(allClear);
  pillsHost_->setVisible(!allClear);
  const bool fa = AppDate::isFa(this);
  // Reorder in place: take every pill out, then add the shown ones in rank order.
  while (QLayoutItem* item = pillsLayout_->takeAt(0)) delete item;
  QSet<int> shownKeys;
  for (const TodayAlert& a : alerts) {
    // A reference into the map: an unknown key yields a null entry, which the new pill then fills.
    TodayAlertPill*& pill = pills_[int(a.key)];
    if (!pill) {
      pill = new TodayAlertPill(a.key, pillsHost_);
      pill->setObjectName(QStringLiteral("today:alert:") + a.route);
    }
    // The alert and the callback are captured by value, since both arguments may be gone by the
    // time of a tap.
    pill->set(a, TodayPage::alertLabel(a.key, fa), [onTap, a] { onTap(a); });
    pillsLayout_->addWidget(pill);
    pill->show();
    shownKeys.insert(int(a.key));
  }
  // Pills whose key is absent this time are hidden, not deleted, and wait for the alert to return.
  for (auto it = pills_.begin(); it != pills_.end(); ++it)
    if (!shownKeys.contains(it.key())) it.value()->hide();
  shown_ = alerts;
  pillsLayout_->invalidate();
}

bool TodayFollowUpStrip::allClearShown() const { return allClear_->isVisibleTo(this); }

// Follows the order last given to set(), not the order of the map, and leaves out the hidden
// pills.
QList<TodayAlertPill*> TodayFollowUpStrip::pills() const {
  QList<TodayAlertPill*> out;
  for (const TodayAlert& a : shown_) out.append(pills_.value(int(a.key)));
  return out;
}

// ---- timeline row ----

int TodayTimelineRow::railWidth(const QWidget* context) {
  // The interface's text scale: the scaled body size over its design size.
  const double design = OrvaneThemeX::mt(context).body.size;
  // pixelSize() is -1 for a font sized in points, so a size that is not positive falls back to a
  // scale of 1.
  const int scaled = OrvaneThemeX::font(context, &OrvaneText::body).pixelSize();
  const double scale = design > 0 && scaled > 0 ? scaled / design : 1.0;
  // The rail grows with the text but within limits: scale 1 gives 62 pixels, 1.5 gives 93, and
  // anything from 1.6 up stops at 99.
  return int(std::clamp(scale, 1.0, 1.6) * 62);
}

namespace {
// Shared by the row's layout and by the painting of both the row and the time line; changing it in
// one place only would move the dots off their axis.
constexpr int kSpineWidth = 22;
}

// Builds the widgets once and leaves them empty until set(). The callbacks installed here read
// data_ when they fire, so a reused row acts on the visit it currently shows.
TodayTimelineRow::TodayTimelineRow(std::function<void(const QString&)> onOpen,
                                   std::function<void(TodayTimelineRow*)> onStatus,
                                   std::function<std::optional<FrontDeskChip>(const QString&)> followUpChip,
                                   QWidget* parent)
    : QWidget(parent),
      onOpen_(std::move(onOpen)),
      onStatus_(std::move(onStatus)),
      followUpChip_(std::move(followUpChip)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 6);
  row->setSpacing(0);
  time_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
  time_->setFixedWidth(railWidth(this));
  time_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
  time_->setContentsMargins(0, 14, 0, 0);
  row->addWidget(time_, 0, Qt::AlignTop);
  row->addSpacing(kSpineWidth);

  auto* body = new QWidget;
  auto* lines = new QVBoxLayout(body);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(6);
  auto* first = new QHBoxLayout;
  first->setSpacing(8);
  auto* dot = new TodayDot(8);
  dot_ = dot;
  first->addWidget(dot_);
  name_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
  name_->setMinimumWidth(40);
  // Ignored takes the text's own width out of the layout. The label then gets the space left over,
  // and shortening the name cannot feed back into the width it was shortened for.
  name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  first->addWidget(name_, 1);
  auto* chip = new TodayChipButton(this);
  chip_ = chip;
  connect(chip, &QAbstractButton::clicked, this, [this] {
    // The right to change is checked again at the click, in addition to the enabled state given in
    // set().
    if (onStatus_ && data_.canChangeStatus) onStatus_(this);
  });
  first->addWidget(chip_);
  lines->addLayout(first);
  auto* second = new QHBoxLayout;
  second->setSpacing(6);
  second->addWidget(new ThemedIcon(AppIconKind::home, 14, &OrvaneColors::inkMuted));
  place_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  second->addWidget(place_);
  wait_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  wait_->setObjectName(QStringLiteral("wait"));
  second->addWidget(wait_);
  extras_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  second->addWidget(extras_);
  second->addStretch(1);
  lines->addLayout(second);
  chipsHost_ = new QWidget;
  chips_ = new WrapLayout(chipsHost_, 6, 6);
  chips_->setContentsMargins(0, 0, 0, 0);
  lines->addWidget(chipsHost_);
  card_ = new AppCard(body, {14, 10, 14, 10}, [this] {
    if (onOpen_) onOpen_(data_.visit.patientId);
  });
  row->addWidget(card_, 1);
}

// Refreshes the whole row in place. data_ is stored first because elideName(), rebuildChips() and
// the painting all read from it.
void TodayTimelineRow::set(const TodayRowData& data) {
  data_ = data;
  const bool fa = AppDate::isFa(this);
  const QString status = VisitStatus::normalize(data.visit.visitStatus);
  const bool final = VisitStatus::isTerminal(status);
  const QColor color = VisitStatusVisuals::color(this, status);
  // Set again on each refresh, since the text scale may have changed since construction and the
  // painted spine uses the current width.
  time_->setFixedWidth(railWidth(this));
  time_->setText(locale().toString(ClinicClock::timeOf(data.visit.startTime), QLocale::ShortFormat));
  time_->setColorRole(final ? &OrvaneColors::inkMuted : &OrvaneColors::ink);
  // dot_ and chip_ are cast back to the local classes they were created as in the constructor, so
  // they must never point to anything else.
  static_cast<TodayDot*>(dot_)->setColor(VisitStatusVisuals::confirmationColor(
      this, ConfirmationStatus::effective(data.visit.confirmationStatus, data.visit.visitStatus)));
  elideName();
  name_->setToolTip(data.visit.patientName);
  // A name keeps to the row's reading side whatever its own script.
  name_->setAlignment(Qt::AlignVCenter | Qt::AlignAbsolute |
                      (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
  name_->setColorRole(final ? &OrvaneColors::inkMuted : &OrvaneColors::ink);
  auto* chip = static_cast<TodayChipButton*>(chip_);
  chip->setChip(VisitStatusVisuals::label(fa, status), color, VisitStatusVisuals::icon(status));
  chip->setCursor(data.canChangeStatus ? Qt::PointingHandCursor : Qt::ArrowCursor);
  chip->setEnabled(data.canChangeStatus);
  chip->setToolTip(data.canChangeStatus ? VisitStatusVisuals::label(fa, status) : QString());
  const MoneyContext digits(fa);
  place_->setText(digits.joinParts(
      {ClinicConfig::instance().chairLabel(data.visit.operatoryId.value_or(QString()), fa), data.visit.providerName}));
  // The wait shows only for a visit that has arrived or is in the chair and has an arrival time.
  // It is counted up to data.now, so the minutes advance only when set() is called again.
  const bool waits = (status == VisitStatus::arrived || status == VisitStatus::inChair) && data.visit.arrivedAt;
  wait_->setVisible(waits);
  if (waits) {
    wait_->setText(locale().toString(waitMinutes(data.visit.arrivedAt, data.now)) +
                   elementsPick(this, u" min", u" دقیقه"));
    wait_->setColorOverride(color);
  }
  QStringList extras;
  if (data.visit.seriesId) extras.append(elementsPick(this, u"↻ Recurring", u"↻ تکراری"));
  if (data.visit.type) extras.append(data.visit.type->name(fa));
  extras_->setText(extras.join(digits.sep()));
  extras_->setVisible(!extras.isEmpty());
  rebuildChips();
  update();
}

// Builds a text key from what the chips show and returns early when it is unchanged, so frequent
// refreshes do not recreate the pills. Anything new that alters a chip's look belongs in this key,
// or the chip would stay as it was.
void TodayTimelineRow::rebuildChips() {
  const bool fa = AppDate::isFa(this);
  QStringList key{data_.followUp ? QStringLiteral("f") : QString()};
  // Only the presence of a tap action goes into the key. Its content is left out because the
  // interview and wrap-up pills fetch the action from data_ when tapped.
  for (const std::optional<FrontDeskChip>& chip : {data_.interview, data_.wrapup})
    key << (chip ? chip->label + chip->color.name() + (chip->onTap ? u'+' : u'-') : QString());
  if (data_.coverage)
    key << data_.coverage->coverage.id << data_.coverage->coverage.nameFor(fa)
        << QString::number(data_.coverage->hasContract);
  for (const PatientTag& t : data_.tags) key << t.id << t.label << t.color.value_or(QString());
  // The language is part of the key, so switching it rebuilds the chips even when the data is the
  // same.
  const QString joined = key.join(u'|') + (fa ? QStringLiteral("fa") : QStringLiteral("en"));
  if (joined == chipsKey_) return;
  chipsKey_ = joined;
  // Taking an item out does not delete its widget, so both are released here. deleteLater() lets a
  // pill whose tap led to this rebuild finish its handler first.
  while (QLayoutItem* item = chips_->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  // Cleared because the pills they pointed to are now due for deletion, and the new data may not
  // bring replacements.
  wrapupChip_ = nullptr;
  interviewChip_ = nullptr;
  if (data_.interview) {
    auto* pill = new StatusChip(data_.interview->label, data_.interview->color, data_.interview->icon);
    pill->setObjectName(QStringLiteral("today:interview"));
    if (data_.interview->onTap)
      pill->setTapAction([this] {
        // Checked again at the tap, since data_ may have lost the interview or its action after
        // the pill was made.
        if (data_.interview && data_.interview->onTap) data_.interview->onTap();
      });
    chips_->addWidget(pill);
    interviewChip_ = pill;
  }
  if (data_.wrapup) {
    auto* pill = new StatusChip(data_.wrapup->label, data_.wrapup->color, data_.wrapup->icon);
    pill->setObjectName(QStringLiteral("today:wrapup"));
    // The tap reads the row's current visit, not the one the pill was made for.
    pill->setTapAction([this] {
      if (data_.wrapup && data_.wrapup->onTap) data_.wrapup->onTap();
    });
    chips_->addWidget(pill);
    wrapupChip_ = pill;
  }
  // The provider may return nothing for this patient, in which case no chip is added.
  if (data_.followUp && followUpChip_)
    if (const std::optional<FrontDeskChip> chip = followUpChip_(data_.visit.patientId)) {
      auto* pill = new StatusChip(chip->label, chip->color, chip->icon);
      pill->setObjectName(QStringLiteral("today:followUp"));
      pill->setTapAction(chip->onTap, chip->hint);
      chips_->addWidget(pill);
    }
  if (data_.coverage) {
    const OrvaneColors c = OrvaneThemeX::mc(this);
    chips_->addWidget(new StatusChip(data_.coverage->coverage.nameFor(fa),
                                     data_.coverage->hasContract ? c.brand : c.inkMuted, AppIconKind::lockOutline));
  }
  for (const PatientTag& t : data_.tags) chips_->addWidget(new PatientTagChip(t));
  // An empty host is hidden so that it takes no height or spacing in the card.
  chipsHost_->setVisible(chips_->count() > 0);
}

// Always starts from the full name in data_, so a row that widens gets back the letters cut off
// earlier. The floor of 40 equals the label's minimum width and covers calls made before it has
// been laid out.
void TodayTimelineRow::elideName() {
  name_->setText(elidedAtItsEnd(name_->fontMetrics(), data_.visit.patientName, std::max(40, name_->width())));
}

void TodayTimelineRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  elideName();
}

// These report what is on display, except nameText(), which returns the full name even when the
// label shows a shortened one.
QString TodayTimelineRow::timeText() const { return time_->text(); }
QString TodayTimelineRow::nameText() const { return data_.visit.patientName; }
QString TodayTimelineRow::placeText() const { return place_->text(); }
QString TodayTimelineRow::waitText() const { return wait_->isVisibleTo(this) ? wait_->text() : QString(); }
// Reads the accessible name because setChip() stores the status label there.
QString TodayTimelineRow::statusText() const { return chip_->accessibleName(); }
bool TodayTimelineRow::chipsShown() const { return chipsHost_->isVisibleTo(this); }
bool TodayTimelineRow::nodeFilled() const { return VisitStatus::isTerminal(data_.visit.visitStatus); }

void TodayTimelineRow::paintEvent(QPaintEvent*) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const double rail = railWidth(this);
  // The middle of the gap between time and card, mirrored by hand. With a rail of 62 it is at 73
  // from the left, or at 327 in a right-to-left row 400 wide.
  const double cx = rtl ? width() - rail - kSpineWidth / 2.0 : rail + kSpineWidth / 2.0;
  const double nodeY = 22;
  p.setPen(QPen(c.line, 1.5));
  // The spine breaks off 6 pixels from the node's centre, which is the radius of 5 plus half the 2
  // pixel pen. The first row has no line above its node and the last none below, while the others
  // run to their edges so that stacked rows join up.
  if (!data_.first) p.drawLine(QPointF(cx, 0), QPointF(cx, nodeY - 6));
  if (!data_.last) p.drawLine(QPointF(cx, nodeY + 6), QPointF(cx, height()));
  const QColor color = VisitStatusVisuals::color(this, data_.visit.visitStatus);
  p.setPen(QPen(color, 2));
  // A visit in a final state has a solid node; others are filled with the surface colour and look
  // hollow.
  p.setBrush(nodeFilled() ? color : c.surface);
  p.drawEllipse(QPointF(cx, nodeY), 5, 5);
}

// ---- now line ----

TodayNowLine::TodayNowLine(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("today:nowLine"));
  setFixedHeight(26);
}

// Only stores the instant and repaints. The widget has no timer, so its owner has to call this for
// the time to move.
void TodayNowLine::setNow(const DateTime& now) {
  now_ = now;
  update();
}

QString TodayNowLine::timeText() const { return locale().toString(ClinicClock::timeOf(now_), QLocale::ShortFormat); }

QSize TodayNowLine::sizeHint() const { return {400, 26}; }

void TodayNowLine::paintEvent(QPaintEvent*) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setLayoutDirection(layoutDirection());
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // Uses the rows' own width calculation, so the time and the dot line up with theirs at any text
  // scale.
  const int rail = TodayTimelineRow::railWidth(this);
  QFont bold = OrvaneThemeX::font(this, &OrvaneText::small);
  bold.setBold(true);
  p.setFont(bold);
  p.setPen(c.nowLine);
  const QRect timeBox = rtl ? QRect(width() - rail, 0, rail, height()) : QRect(0, 0, rail, height());
  p.drawText(timeBox, Qt::AlignVCenter | Qt::AlignLeading, timeText());
  const double cx = rtl ? width() - rail - kSpineWidth / 2.0 : rail + kSpineWidth / 2.0;
  p.setPen(Qt::NoPen);
  p.setBrush(c.nowLine);
  p.drawEllipse(QPointF(cx, height() / 2.0), 4, 4);
  const QString word = elementsPick(this, u"NOW", u"اکنون");
  // Includes a gap of 8 between the line and the word.
  const int wordWidth = QFontMetrics(bold).horizontalAdvance(word) + 8;
  QColor faded = c.nowLine;
  faded.setAlphaF(0.55);
  p.setPen(QPen(faded, 1));
  const double y = height() / 2.0;
  // The line runs from 6 pixels past the dot's centre to the word. At a width of 400 with a rail
  // of 62 and a wordWidth of 38 it goes from 79 to 362; the right-to-left branch mirrors this.
  if (rtl) p.drawLine(QPointF(wordWidth, y), QPointF(cx - 6, y));
  else p.drawLine(QPointF(cx + 6, y), QPointF(width() - wordWidth, y));
  p.setPen(c.nowLine);
  p.drawText(rtl ? QRect(0, 0, wordWidth, height()) : QRect(width() - wordWidth, 0, wordWidth, height()),
             Qt::AlignVCenter | Qt::AlignTrailing, word);
}

}  // namespace qiv
