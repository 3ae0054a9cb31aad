/*
 * Paints the small controls of the tooth editor and turns mouse presses into calls on it. Value
 * and toggle cells hold no clinical value: they read the editor's model by site number, so the
 * editor calls refresh() after a change, and setSite() needs a refresh() after it. Their
 * accessible name and description double as the record of what was last shown, which lets
 * refresh() skip untouched cells. The grade selector does keep its own value and reports a user's
 * choice by signal, while keypad keys carry an entry key that the editor reads on a click.
 */
#include "presentation/features/perio/perio_tooth_cells.h"

#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "domain/charting/dental_constants.h"
#include "domain/perio/perio_rules.h"
#include "presentation/features/perio/perio_chart_rules.h"
#include "presentation/features/perio/perio_legend.h"
#include "presentation/features/perio/perio_tooth_editor.h"
#include "uikit/components/motion.h"
#include "uikit/components/orvane_button.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace qiv {

QString perioLocalNumber(int value, bool fa) { return fa ? faDigits(QString::number(value)) : QString::number(value); }

// ---------------------------------------------------------------- cells

PerioValueCell::PerioValueCell(PerioToothEditor* editor, int site, PerioField field, QWidget* parent)
    : QWidget(parent), editor_(editor), site_(site), field_(field) {
  setFixedHeight(44);
  setMinimumWidth(56);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // A press on a cell must not take the keyboard from the editor, which handles the typed digits.
  setFocusPolicy(Qt::NoFocus);
  // Its colours are kept between paints for the fade: a change of look takes
  // them anew at once, or the sites would keep the old theme's fill.
  watchTheme(this, [this] {
    // Stopped before the looks are replaced, since another tick of the fade would overwrite
    // progress_.
    if (fade_) fade_->stop();
    to_ = from_ = target();
    progress_ = 1;
    update();
  });
}

// The cursor's site is optional, so a cursor standing on no site matches no cell. A read-only
// model selects nothing.
bool PerioValueCell::selected() const {
  const PerioToothEditorModel& m = editor_->model();
  return m.editable() && m.cursor().field == field_ && m.cursor().site() == site_;
}

// A depth of 0 means not probed and shows a dash, while a recession of 0 is shown as the number 0.
QString PerioValueCell::shownText() const {
  const PerioToothEditorModel& m = editor_->model();
  const bool fa = AppDate::isFa(this);
  if (field_ == PerioField::depth) {
    const int d = m.depths()[size_t(site_)];
    return d == 0 ? QStringLiteral("–") : perioLocalNumber(d, fa);
  }
  return perioLocalNumber(m.recession()[size_t(site_)], fa);
}

// Selection wins over the depth colour. A depth of 5 gets its own tint with a 1 px border, but the
// brand tint with a 2 px border while the cursor is on it. A recession cell passes depth 0 here
// and so takes no depth tint.
PerioValueCell::Look PerioValueCell::target() const {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  const int depth = field_ == PerioField::depth ? editor_->model().depths()[size_t(site_)] : 0;
  if (selected()) return {c.brandTint, c.brand, 2};
  if (depth > 0) return {perioTint(depth), perioDepthColor(depth), 1};
  return {c.surfaceSunken, c.line, 1};
}

void PerioValueCell::refresh() {
  const Look next = target();
  const bool fa = AppDate::isFa(this);
  const QString tag = perioSiteTag(editor_->model().tooth(), site_);
  const QString name =
      tag + u' ' +
      (field_ == PerioField::depth ? pick(fa, u"Depth", u"عمق پاکت") : pick(fa, u"Recession", u"تحلیل لثه"));
  const QString text = shownText();
  // Compared with the look being faded to, not the one on screen, so a refresh during a fade to
  // the same look does not restart it.
  const bool sameLook = next.fill == to_.fill && next.border == to_.border && next.width == to_.width;
  // A cell the key did not touch is left alone.
  if (sameLook && text == accessibleDescription() && name == accessibleName()) return;
  setAccessibleName(name);
  setAccessibleDescription(text);
  // Only the wording changed, as when an unselected recession goes from 2 to 3: one repaint is
  // enough, without a fade.
  if (sameLook) {
    update();
    return;
  }
  // The colours fade over 200 ms while the interface moves; the cursor
  // itself is never held back by them.
  if (motionEnabled()) {
    const double t = progress_;
    // The new fade starts from what is on screen now. If a border is halfway from 1 to 2, it
    // starts from 1.5 and does not jump. This has to be worked out before to_ is replaced.
    from_ = {lerpColor(from_.fill, to_.fill, t), lerpColor(from_.border, to_.border, t),
             from_.width + (to_.width - from_.width) * t};
    to_ = next;
    progress_ = 0;
    // Made at the first fade and then reused; the cell owns it as its parent.
    if (!fade_) {
      fade_ = new QVariantAnimation(this);
      fade_->setStartValue(0.0);
      fade_->setEndValue(1.0);
      fade_->setDuration(200);
      connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        progress_ = v.toDouble();
        update();
      });
    }
    // start() does nothing on a running animation, so it is stopped first to begin again from
    // zero.
    fade_->stop();
    fade_->start();
  } else {
    from_ = to_ = next;
    progress_ = 1;
  }
  update();
}

void PerioValueCell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  const OrvaneColors c = OrvaneThemeX::mc(this);
  const double t = progress_;
  const QColor fill = lerpColor(from_.fill, to_.fill, t);
  const QColor border = lerpColor(from_.border, to_.border, t);
  const double width = from_.width + (to_.width - from_.width) * t;
  // A pen paints half its width to each side of the line, so the box is drawn in by that half: 1
  // px on each side for a 2 px border. Otherwise the widget's edge would clip it.
  const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
  p.setPen(QPen(border, width));
  p.setBrush(fill);
  p.drawRoundedRect(box, 10, 10);
  if (field_ == PerioField::depth) {
    const int d = editor_->model().depths()[size_t(site_)];
    QFont f = OrvaneThemeX::font(this, &OrvaneText::title);
    // Depths of 4 and more are bold, so they stand out by more than colour.
    f.setWeight(d >= 4 ? QFont::Bold : QFont::Normal);
    p.setFont(f);
    p.setPen(c.ink);
  } else {
    p.setFont(OrvaneThemeX::font(this, &OrvaneText::body));
    p.setPen(c.inkMuted);
  }
  p.drawText(rect(), Qt::AlignCenter, shownText());
}

void PerioValueCell::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  if (!editor_->model().editable()) return;
  editor_->tapValue(site_, field_);
}

PerioToggleCell::PerioToggleCell(PerioToothEditor* editor, int site, bool bleeding, QWidget* parent)
    : QWidget(parent), editor_(editor), site_(site), bleeding_(bleeding) {
  setFixedHeight(44);
  setMinimumWidth(56);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusPolicy(Qt::NoFocus);
}

bool PerioToggleCell::on() const {
  const PerioToothEditorModel& m = editor_->model();
  return bleeding_ ? m.bleeding()[size_t(site_)] : m.suppuration()[size_t(site_)];
}

// The state is stored as "on" or "off" in the accessible description and compared with the model
// on the next call. The name is compared too, because setSite() can move the cell to another site
// with the same state.
void PerioToggleCell::refresh() {
  const bool fa = AppDate::isFa(this);
  const QString tag = perioSiteTag(editor_->model().tooth(), site_);
  const QString name =
      tag + u' ' + (bleeding_ ? pick(fa, u"Bleeding (BOP)", u"خونریزی (BOP)") : pick(fa, u"Suppuration", u"ترشح چرک"));
  const QString state = on() ? QStringLiteral("on") : QStringLiteral("off");
  if (name == accessibleName() && state == accessibleDescription()) return;
  setAccessibleName(name);
  setAccessibleDescription(state);
  update();
}

void PerioToggleCell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const OrvaneColors c = OrvaneThemeX::mc(this);
  const QColor colour = bleeding_ ? kPerioBleedingColor : kPerioPusColor;
  const bool lit = on();
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor fill = colour;
  fill.setAlphaF(0.16f);
  p.setPen(QPen(lit ? colour : c.line, 1));
  p.setBrush(lit ? QBrush(fill) : QBrush(Qt::NoBrush));
  p.drawRoundedRect(box, 10, 10);
  // An 18 px square in the middle of the cell; the pus dot is drawn in by 3 px on each side, to 12
  // px.
  const QRectF mark(box.center().x() - 9, box.center().y() - 9, 18, 18);
  if (bleeding_) paintPerioDrop(p, mark, lit ? kPerioBleedingColor : c.inkMuted, lit);
  else paintPerioDot(p, mark.adjusted(3, 3, -3, -3), lit ? c.ink : c.inkMuted, lit);
}

void PerioToggleCell::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  if (!editor_->model().editable()) return;
  editor_->tapToggle(site_, bleeding_);
}

// ---------------------------------------------------------------- grades

PerioGradeSelector::PerioGradeSelector(QWidget* parent) : QWidget(parent) {
  setLayoutDirection(Qt::LeftToRight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  for (int grade = 0; grade < 4; ++grade) {
    auto* b = new OrvaneButton(OrvaneButton::Variant::outlined, QString::number(grade), [this, grade] {
      // Choosing the current grade again empties it: with 2 chosen, pressing 2 gives no value and
      // pressing 3 gives 3. The value is set before the signal goes out, so a listener that reads
      // value() sees the new one.
      value_ = value_ == grade ? std::nullopt : std::optional(grade);
      refresh();
      Q_EMIT chosen(value_);
    });
    b->setObjectName(QStringLiteral("grade-%1").arg(grade));
    b->setFocusPolicy(Qt::TabFocus);
    segments_.append(b);
    row->addWidget(b);
  }
  refresh();
}

// Emits nothing, so the editor can push the model's grade in here without it coming back as a
// user's choice.
void PerioGradeSelector::setValue(std::optional<int> grade) {
  value_ = grade;
  refresh();
}

void PerioGradeSelector::setLocalDigits(bool fa) {
  for (int grade = 0; grade < segments_.size(); ++grade) segments_[grade]->setText(perioLocalNumber(grade, fa));
}

// Gives null for a grade outside 0 to 3.
QAbstractButton* PerioGradeSelector::segment(int grade) const { return segments_.value(grade); }

void PerioGradeSelector::refresh() {
  for (int grade = 0; grade < segments_.size(); ++grade)
    segments_[grade]->setVariant(value_ == grade ? OrvaneButton::Variant::tonal : OrvaneButton::Variant::outlined);
}

// ---------------------------------------------------------------- keypad

PerioKeypadKey::PerioKeypadKey(PerioEntryKey key, Face face, QWidget* parent)
    : QAbstractButton(parent), key_(key), face_(face) {
  setFocusPolicy(Qt::NoFocus);
  setFixedHeight(48);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAutoRepeat(false);
}

void PerioKeypadKey::setHighlighted(bool on) {
  // The editor sets this again after each key, so an unchanged state must not cause a repaint.
  if (on == highlighted_) return;
  highlighted_ = on;
  update();
}

void PerioKeypadKey::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  const OrvaneColors c = OrvaneThemeX::mc(this);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(highlighted_ ? c.brand : c.line, 1));
  // The highlight of a waiting key wins over the pressed look.
  p.setBrush(highlighted_ ? c.brandTint : (isDown() ? c.hover : c.surfaceSunken));
  p.drawRoundedRect(box, 10, 10);
  const QColor ink = isEnabled() ? c.ink : c.inkMuted;
  const QRectF mark(box.center().x() - 9, box.center().y() - 9, 18, 18);
  switch (face_) {
    case Face::drop: paintPerioDrop(p, mark, isEnabled() ? kPerioBleedingColor : ink); break;
    case Face::dot: paintPerioDot(p, mark.adjusted(4, 4, -4, -4), ink); break;
    case Face::text:
      p.setFont(OrvaneThemeX::font(this, &OrvaneText::title));
      p.setPen(highlighted_ ? c.brandOnTint : ink);
      // "10+" reads left to right as the keypad does, in Persian too.
      p.drawText(box, Qt::AlignCenter | Qt::TextForceLeftToRight, text());
      break;
  }
}

}  // namespace qiv
