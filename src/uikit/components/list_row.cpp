#include "uikit/components/list_row.h"

#include "uikit/theme/orvane_theme_x.h"
#include "uikit/components/ink_ripple.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/text_direction.h"
#include "uikit/icons/themed_icon.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qiv {

ListRow::ListRow(Options o, QWidget* parent) : QWidget(parent), onTap_(std::move(o.onTap)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(o.inset);
  row->setSpacing(0);
  if (o.leading) {
    row->addWidget(o.leading, 0, Qt::AlignVCenter);
    row->addSpacing(16);
  }
  auto* column = new QVBoxLayout();
  column->setSpacing(0);
  // The title is cut with an ellipsis at its line limit; a name is also laid
  // out in its own writing direction.
  auto* title = new DirectedText(o.title, this);
  title->setMaxLines(o.titleMaxLines);
  title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  if (!o.titleIsName) title->setLayoutDirectionOverride(true);
  watchTheme(title, [title] {
    const auto t = OrvaneThemeX::of(title);
    title->setFontAndColor(t->font(t->text().title), t->colors().ink);
  });
  title_ = title;
  column->addWidget(title_);
  if (o.subtitle) {
    column->addSpacing(4);
    if (auto* l = qobject_cast<QLabel*>(o.subtitle); l && !qobject_cast<ThemedLabel*>(l)) {
      watchTheme(l, [l] {
        l->setFont(OrvaneThemeX::font(l, &OrvaneText::small));
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, OrvaneThemeX::mc(l).inkMuted);
        l->setPalette(p);
      });
    }
    column->addWidget(o.subtitle);
  }
  row->addLayout(column, 1);
  if (o.trailing) {
    row->addSpacing(12);
    row->addWidget(o.trailing, 0, Qt::AlignVCenter);
  }
  if (onTap_) {
    setCursor(Qt::PointingHandCursor);
    ripple_ = new InkRipple(this);
  }
}

void ListRow::mousePressEvent(QMouseEvent* event) {
  if (ripple_ && event->button() == Qt::LeftButton) ripple_->press(event->position());
  QWidget::mousePressEvent(event);
}

void ListRow::mouseReleaseEvent(QMouseEvent* event) {
  if (ripple_ && event->button() == Qt::LeftButton) ripple_->release();
  if (onTap_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
  QWidget::mouseReleaseEvent(event);
}

void ListRow::enterEvent(QEnterEvent* event) {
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
  if (!onTap_) return;
  const auto c = OrvaneThemeX::mc(this);
  QPainter p(this);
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
  column->addWidget(new ThemedLabel(o.title, o.compact ? &OrvaneText::title : &OrvaneText::pageTitle,
                                    &OrvaneColors::ink, this));
  if (!o.subtitle.isEmpty()) {
    auto* sub = new ThemedLabel(o.subtitle, &OrvaneText::body, &OrvaneColors::inkSoft, this);
    sub->setWordWrap(true);
    column->addWidget(sub);
  }
  row->addLayout(column, 1);
  if (!o.actionLabel.isEmpty() && o.onAction) {
    action_ = new OrvaneButton(OrvaneButton::Variant::text, o.actionLabel, o.onAction, std::nullopt, this);
    row->addWidget(action_, 0, Qt::AlignVCenter);
  }
}

}  // namespace qiv
