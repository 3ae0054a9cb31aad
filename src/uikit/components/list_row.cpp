/*
 * Lays out and paints one list row, with a leading widget, a title over an optional subtitle and a
 * trailing widget, and builds a section heading from similar parts. The gaps are spacer items that
 * stay in the layouts for good; the setters resize them as parts come and go, so no layout is
 * rebuilt. Both subtitle setters go through one private method that deletes the old widget and
 * resets the gap. Mouse events feed an ink ripple and end in the tapped signal, while hover and
 * tappable state decide what is painted behind the child widgets.
 */
#include "uikit/components/list_row.h"

#include "uikit/components/ink_ripple.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/text_direction.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qiv {

ListRow::ListRow(QWidget* parent) : ListRow(QString(), parent) {}

ListRow::ListRow(const QString& title, QWidget* parent)
    : QWidget(parent),
      row_(new QHBoxLayout(this)),
      column_(new QVBoxLayout()),
      title_(new DirectedText(title, this)),
      leadingGap_(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum)),
      subtitleGap_(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed)),
      trailingGap_(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum)) {
  // A row is as tall as its lines: the room a window-high sheet has below its
  // rows stays below them, never spread over them.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  row_->setContentsMargins(16, 16, 16, 16);
  row_->setSpacing(0);
  // [leading] gap [title / gap / subtitle] gap [trailing]; a missing part's gap is 0.
  row_->addItem(leadingGap_);
  column_->setSpacing(0);
  // The title is cut with an ellipsis at its line limit; a name is also laid
  // out in its own writing direction.
  title_->setMaxLines(titleMaxLines_);
  // Ignored keeps the text's own width out of the layout, so a long title is cut to the column
  // instead of widening the row.
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  title_->setLayoutDirectionOverride(!titleIsName_);
  watchTheme(title_, [title = title_] {
    const auto t = OrvaneThemeX::of(title);
    title->setFontAndColor(t->font(t->text().title), t->colors().ink);
  });
  column_->addWidget(title_);
  column_->addItem(subtitleGap_);
  // Stretch 1 gives the column the width the other parts leave, which holds the trailing widget at
  // the far end.
  row_->addLayout(column_, 1);
  row_->addItem(trailingGap_);
}

QString ListRow::title() const { return title_->text(); }

void ListRow::setTitle(const QString& title) {
  if (title == title_->text()) return;
  title_->setText(title);
  Q_EMIT titleChanged(title);
}

void ListRow::setTitleIsName(bool name) {
  if (name == titleIsName_) return;
  titleIsName_ = name;
  // The label takes the inverse of the flag, as in the constructor; the two places must agree.
  title_->setLayoutDirectionOverride(!name);
  Q_EMIT titleIsNameChanged(name);
}

void ListRow::setTitleMaxLines(int lines) {
  if (lines == titleMaxLines_) return;
  titleMaxLines_ = lines;
  title_->setMaxLines(lines);
  Q_EMIT titleMaxLinesChanged(lines);
}

QString ListRow::subtitle() const {
  // subtitle_ is guarded and turns null if a caller deletes the label, while subtitleLabel_ is a
  // plain pointer that would then dangle. Testing subtitle_ first keeps the stale pointer from
  // being followed.
  return subtitle_ && subtitle_ == subtitleLabel_ ? subtitleLabel_->text() : QString();
}

void ListRow::setSubtitle(const QString& subtitle) {
  // Read before any change, because replaceSubtitle() deletes the label this text comes from.
  const QString old = this->subtitle();
  if (subtitle.isEmpty()) {
    // Empty text removes the row's own label only; a widget given through setSubtitleWidget()
    // stays.
    if (subtitle_ == subtitleLabel_) replaceSubtitle(nullptr);
  } else if (subtitle_ && subtitle_ == subtitleLabel_) {
    subtitleLabel_->setText(subtitle);
  } else {
    // One line in the small role, cut with an ellipsis, in its own writing
    // direction and aligned to the reading side, as the title is.
    auto* label = new DirectedText(subtitle);
    label->setMaxLines(1);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    watchTheme(label, [label] {
      label->setFontAndColor(OrvaneThemeX::font(label, &OrvaneText::small), OrvaneThemeX::mc(label).inkMuted);
    });
    replaceSubtitle(label);
    label->show();  // at once, not a turn of the event loop later, so the size is right now
    // Set after replaceSubtitle(), which clears this pointer. Assigned earlier, it would be lost
    // and subtitle() would report empty text.
    subtitleLabel_ = label;
  }
  // A held widget counts as empty text, so putting "a" in its place emits the signal, and an empty
  // string that leaves the widget alone does not.
  if (subtitle != old) Q_EMIT subtitleChanged(subtitle);
}

void ListRow::setSubtitleWidget(QWidget* subtitle) {
  if (subtitle == subtitle_) return;
  const QString old = this->subtitle();
  replaceSubtitle(subtitle);
  if (!old.isEmpty()) Q_EMIT subtitleChanged({});
}

void ListRow::replaceSubtitle(QWidget* subtitle) {
  // Deleting a widget also takes it out of its layout, and deleting null does nothing, so a first
  // subtitle needs no path of its own.
  delete subtitle_;
  subtitle_ = subtitle;
  subtitleLabel_ = nullptr;
  subtitleGap_->changeSize(0, subtitle ? 4 : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
  if (subtitle) {
    // A plain label under the title takes the small role in the muted ink.
    if (auto* l = qobject_cast<QLabel*>(subtitle); l && !qobject_cast<ThemedLabel*>(l)) {
      watchTheme(l, [l] {
        l->setFont(OrvaneThemeX::font(l, &OrvaneText::small));
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, OrvaneThemeX::mc(l).inkMuted);
        l->setPalette(p);
      });
    }
    column_->addWidget(subtitle);
  }
  // A spacer resized with changeSize() inside a layout takes effect only once that layout is
  // invalidated; the outer row holds the column, so it is told too.
  column_->invalidate();
  row_->invalidate();
}

void ListRow::setLeading(QWidget* leading) {
  if (leading == leading_) return;
  delete leading_;
  leading_ = leading;
  leadingGap_->changeSize(leading ? 16 : 0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  // Index 0 puts the widget ahead of leadingGap_, whose 16 px then separate it from the title
  // column.
  if (leading) row_->insertWidget(0, leading, 0, Qt::AlignVCenter);
  row_->invalidate();
}

void ListRow::setTrailing(QWidget* trailing) {
  if (trailing == trailing_) return;
  delete trailing_;
  trailing_ = trailing;
  trailingGap_->changeSize(trailing ? 12 : 0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  // Appending lands after trailingGap_, since the previous trailing widget is already deleted.
  if (trailing) row_->addWidget(trailing, 0, Qt::AlignVCenter);
  row_->invalidate();
}

void ListRow::setTappable(bool tappable) {
  if (tappable == tappable_) return;
  tappable_ = tappable;
  if (tappable) {
    setCursor(Qt::PointingHandCursor);
    // Made on first use and kept when the row stops being tappable. So tappable_ implies a ripple,
    // and the press and paint handlers use it without a null check.
    if (!ripple_) ripple_ = new InkRipple(this);
  } else {
    unsetCursor();
  }
  update();
  Q_EMIT tappableChanged(tappable);
}

QMargins ListRow::inset() const { return row_->contentsMargins(); }

void ListRow::setInset(const QMargins& inset) { row_->setContentsMargins(inset); }

QWidget* ListRow::titleWidget() const { return title_; }

void ListRow::mousePressEvent(QMouseEvent* event) {
  if (tappable_ && event->button() == Qt::LeftButton) ripple_->press(event->position());
  QWidget::mousePressEvent(event);
}

void ListRow::mouseReleaseEvent(QMouseEvent* event) {
  // Tests the ripple rather than tappable_, so a press is still released if the row stopped being
  // tappable in between.
  if (ripple_ && event->button() == Qt::LeftButton) ripple_->release();
  // Dragging off the row before letting go cancels the tap.
  if (tappable_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT tapped();
  QWidget::mouseReleaseEvent(event);
}

void ListRow::enterEvent(QEnterEvent* event) {
  // Tracked for untappable rows too, so a row made tappable under the pointer shows its tint at
  // the next paint.
  hovered_ = true;
  update();
  QWidget::enterEvent(event);
}

void ListRow::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QWidget::leaveEvent(event);
}

void ListRow::paintEvent(QPaintEvent*) {
  if (!tappable_) return;
  const auto c = OrvaneThemeX::mc(this);
  QPainter p(this);
  // The tint goes down before the ripple, and both lie under the title and the other children,
  // which paint after their parent.
  if (hovered_) p.fillRect(rect(), c.hover);
  QPainterPath shape;
  shape.addRect(QRectF(rect()));
  ripple_->paint(p, shape, c.brandTint);
}

SectionHeader::SectionHeader(Options o, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  if (o.icon) {
    row->addWidget(new ThemedIcon(*o.icon, 20, &OrvaneColors::brand, this), 0, Qt::AlignVCenter);
    row->addSpacing(8);
  }
  auto* column = new QVBoxLayout();
  column->setSpacing(2);
  column->addWidget(
      new ThemedLabel(o.title, o.compact ? &OrvaneText::title : &OrvaneText::pageTitle, &OrvaneColors::ink, this));
  if (!o.subtitle.isEmpty()) {
    auto* sub = new ThemedLabel(o.subtitle, &OrvaneText::body, &OrvaneColors::inkSoft, this);
    sub->setWordWrap(true);
    column->addWidget(sub);
  }
  row->addLayout(column, 1);
  // With either one missing action_ stays null, so callers of actionButton() must expect null.
  if (!o.actionLabel.isEmpty() && o.onAction) {
    action_ = new OrvaneButton(OrvaneButton::Variant::text, o.actionLabel, o.onAction, std::nullopt, this);
    row->addWidget(action_, 0, Qt::AlignVCenter);
  }
}

}  // namespace qiv
