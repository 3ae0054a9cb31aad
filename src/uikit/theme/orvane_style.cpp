#include "uikit/theme/orvane_style.h"

#include "core/utils/text_helpers.h"
#include "uikit/components/dialog_look.h"
#include "uikit/fields/text_direction.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStyleOption>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <algorithm>

namespace qiv {

namespace {
bool isMenu(const QWidget* w);
bool isDropDownList(const QWidget* w);
}  // namespace

void paintThemeCheckBox(QPainter& p, const QRectF& area, Qt::CheckState state, const OrvaneColors& c, bool enabled) {
  // A square in the middle of the room the style gives the box.
  const qreal side = std::min(area.width(), area.height());
  const QRectF b(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
  const bool on = state != Qt::Unchecked;
  const QColor ink = enabled ? c.brand : c.inkFaint;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(on ? ink : (enabled ? c.inkMuted : c.inkFaint), 1.5));
  p.setBrush(on ? ink : c.surface);
  p.drawRoundedRect(b.adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
  if (on) {
    p.setPen(QPen(c.onBrand, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (state == Qt::PartiallyChecked) {
      p.drawLine(QPointF(b.left() + b.width() * 0.28, b.center().y()),
                 QPointF(b.right() - b.width() * 0.28, b.center().y()));
    } else {
      const QPointF mark[] = {{b.left() + b.width() * 0.26, b.top() + b.height() * 0.52},
                              {b.left() + b.width() * 0.43, b.top() + b.height() * 0.69},
                              {b.left() + b.width() * 0.75, b.top() + b.height() * 0.33}};
      p.drawPolyline(mark, 3);
    }
  }
  p.restore();
}

OrvaneStyle::OrvaneStyle() = default;

void OrvaneStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
  // The check of an item view's row comes here through the base style too.
  if (element == PE_IndicatorCheckBox && option && painter) {
    const Qt::CheckState state = (option->state & State_NoChange) ? Qt::PartiallyChecked
                                 : (option->state & State_On)     ? Qt::Checked
                                                                  : Qt::Unchecked;
    paintThemeCheckBox(*painter, QRectF(option->rect), state, OrvaneThemeX::mc(widget),
                       bool(option->state & State_Enabled));
    return;
  }
  if (isMenu(widget) && option && painter) {
    const OrvaneColors c = OrvaneThemeX::mc(widget);
    if (element == PE_PanelMenu) return painter->fillRect(option->rect, c.surface);
    if (element == PE_FrameMenu) {
      painter->save();
      painter->setPen(c.lineStrong);
      painter->setBrush(Qt::NoBrush);
      painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
      painter->restore();
      return;
    }
  }
  // A drop-down's list marks its row by its wash, without a focus frame.
  if (element == PE_FrameFocusRect && widget && isDropDownList(widget->parentWidget())) return;
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

namespace {

// The controls' measures: layouts and tests read them.
constexpr int kScrollExtent = 10;      // a scroll bar's thickness
constexpr int kScrollHandleInset = 2;  // the handle's room on every side
constexpr int kScrollHandleMin = 32;   // the shortest handle drawn
constexpr qreal kScrollHandleRadius = 3;
constexpr int kButtonPadX = 14, kButtonPadY = 6, kButtonMinText = 20;
constexpr int kButtonIconGap = 8;  // between a button's icon and its words, as the app's own buttons keep
constexpr qreal kButtonRadius = 10;
constexpr int kFieldPadX = 8, kFieldPadY = 4, kFieldMinText = 22;
constexpr qreal kFieldRadius = 8;
constexpr int kDropDownWidth = 22, kSpinButtonWidth = 16;
constexpr int kMenuPadY = 4;  // above the first item, below the last
constexpr int kMenuItemPadX = 20, kMenuItemPadY = 6, kMenuItemMargin = 4;
constexpr qreal kMenuItemRadius = 6;
constexpr int kMenuSeparatorMarginX = 8, kMenuSeparatorMarginY = 4;
constexpr int kMenuCheckRoom = 13;  // before the text of a menu with checks or icons

bool isMenu(const QWidget* w) { return qobject_cast<const QMenu*>(w); }

// A drop-down's list, in the pop-up the drop-down opens.
bool isDropDownList(const QWidget* w) {
  return qobject_cast<const QAbstractItemView*>(w) && w->parentWidget() &&
         w->parentWidget()->inherits("QComboBoxPrivateContainer");
}

QPalette inked(QPalette palette, const QColor& ink) {
  for (auto role : {QPalette::ButtonText, QPalette::Text, QPalette::WindowText})
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) palette.setColor(group, role, ink);
  return palette;
}

void fillRounded(QPainter* p, const QRectF& r, qreal radius, const QColor& fill, const QColor& line) {
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  p->setPen(line.isValid() ? QPen(line, 1) : Qt::NoPen);
  p->setBrush(fill.isValid() ? QBrush(fill) : Qt::NoBrush);
  const qreal in = line.isValid() ? 0.5 : 0;
  p->drawRoundedRect(r.adjusted(in, in, -in, -in), radius - in, radius - in);
  p->restore();
}

struct ButtonInks {
  QColor fill, line, ink;
};

// Each state over the ones before it: hover over plain, pressed or ticked over
// that, the default action over those, disabled over everything; a flat
// button keeps the ink without ground or line.
ButtonInks buttonInks(const QStyleOptionButton& b, const OrvaneColors& c) {
  const bool enabled = b.state & QStyle::State_Enabled;
  ButtonInks k{c.surface, c.lineStrong, c.ink};
  if (enabled && (b.state & QStyle::State_MouseOver)) k.fill = c.hover;
  if (b.state & (QStyle::State_Sunken | QStyle::State_On)) k = {c.brandTint, c.brand, c.brandOnTint};
  if (b.features & QStyleOptionButton::DefaultButton) k = {c.brand, c.brand, c.onBrand};
  if (!enabled) k = {c.surface, c.lineSoft, c.inkMuted};
  if (b.features & QStyleOptionButton::Flat) k.fill = k.line = QColor();
  return k;
}

// A drop-down's or spin box's line: brand with the focus, strong under the
// pointer, the field's line otherwise.
QColor fieldLine(const QStyleOption& o, const OrvaneColors& c) {
  if (o.state & QStyle::State_HasFocus) return c.brand;
  if ((o.state & QStyle::State_Enabled) && (o.state & QStyle::State_MouseOver)) return c.lineStrong;
  return c.lineField;
}

QRect fieldContents(const QRect& r) {
  return r.adjusted(1 + kFieldPadX, 1 + kFieldPadY, -1 - kFieldPadX, -1 - kFieldPadY);
}

// A painter begun on a widget lays text out in the application's direction,
// not the widget's: a button of a part shown in the other language (an
// English patient screen in a Persian app) read "مریم I'm not" for "I'm not
// مریم". Each control draws in its own direction, as it lays itself out, and
// its words in theirs (drawItemText).
class InOwnDirection {
 public:
  InOwnDirection(QPainter* painter, Qt::LayoutDirection direction)
      : painter_(painter), was_(painter->layoutDirection()) {
    painter_->setLayoutDirection(direction);
  }
  ~InOwnDirection() { painter_->setLayoutDirection(was_); }
  InOwnDirection(const InOwnDirection&) = delete;
  InOwnDirection& operator=(const InOwnDirection&) = delete;

 private:
  QPainter* painter_;
  Qt::LayoutDirection was_;
};

}  // namespace

// Qt sets a button's words 4 px from its icon, all but touching it in a
// Persian word's last stroke: icon and words stand as one group, centred,
// the icon at the group's start and the app's gap between them.
void OrvaneStyle::drawIconAndWords(const QStyleOptionButton& b, QPainter* painter, const QWidget* widget) const {
  QIcon::Mode mode = (b.state & State_Enabled) ? QIcon::Normal : QIcon::Disabled;
  if (mode == QIcon::Normal && (b.state & State_HasFocus)) mode = QIcon::Active;
  const QPixmap pixmap = b.icon.pixmap(b.iconSize, painter->device()->devicePixelRatio(), mode,
                                       (b.state & State_On) ? QIcon::On : QIcon::Off);
  const QSize icon = pixmap.deviceIndependentSize().toSize();
  int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
  if (!proxy()->styleHint(SH_UnderlineShortcut, &b, widget)) flags |= Qt::TextHideMnemonic;
  const int words = b.fontMetrics.boundingRect(b.rect, flags, b.text).width();
  const QRect& room = b.rect;
  const int width = std::min(room.width(), icon.width() + kButtonIconGap + words);
  const int left = room.x() + (room.width() - width) / 2;
  QRect iconAt(left, room.y() + (room.height() - icon.height()) / 2, icon.width(), icon.height());
  QRect wordsAt(left + icon.width() + kButtonIconGap, room.y(), width - icon.width() - kButtonIconGap, room.height());
  iconAt = visualRect(b.direction, room, iconAt);
  wordsAt = visualRect(b.direction, room, wordsAt);
  if (b.state & (State_On | State_Sunken)) {
    const QPoint shift(proxy()->pixelMetric(PM_ButtonShiftHorizontal, &b, widget),
                       proxy()->pixelMetric(PM_ButtonShiftVertical, &b, widget));
    iconAt.translate(shift);
    wordsAt.translate(shift);
  }
  painter->drawPixmap(iconAt, pixmap);
  proxy()->drawItemText(painter, wordsAt, flags, b.palette, b.state & State_Enabled, b.text, QPalette::ButtonText);
}

void OrvaneStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
  if (!option || !painter) return QProxyStyle::drawControl(element, option, painter, widget);
  const InOwnDirection direction(painter, option->direction);
  if (element == CE_PushButtonBevel) {
    if (const auto* b = qstyleoption_cast<const QStyleOptionButton*>(option)) {
      const ButtonInks k = buttonInks(*b, OrvaneThemeX::mc(widget));
      if (k.fill.isValid() || k.line.isValid()) fillRounded(painter, QRectF(b->rect), kButtonRadius, k.fill, k.line);
      if (b->features & QStyleOptionButton::HasMenu) {
        const int room = proxy()->pixelMetric(PM_MenuButtonIndicator, b, widget);
        QStyleOptionButton arrow(*b);
        arrow.palette = inked(b->palette, k.ink);
        // In the corner, after the text.
        arrow.rect = visualRect(b->direction, b->rect,
                                QRect(b->rect.right() - room + 1, b->rect.bottom() - room + 1, room, room));
        proxy()->drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
      }
      return;
    }
  }
  if (element == CE_PushButtonLabel) {
    if (const auto* b = qstyleoption_cast<const QStyleOptionButton*>(option)) {
      QStyleOptionButton label(*b);
      label.palette = inked(b->palette, buttonInks(*b, OrvaneThemeX::mc(widget)).ink);
      const int line = (b->features & QStyleOptionButton::Flat) ? 0 : 1;
      label.rect = b->rect.adjusted(line + kButtonPadX, line + kButtonPadY, -line - kButtonPadX, -line - kButtonPadY);
      if (!b->icon.isNull() && !b->text.isEmpty() && !(b->features & QStyleOptionButton::HasMenu))
        return drawIconAndWords(label, painter, widget);
      // Beside a right-to-left icon, Qt asks for the words at the right of
      // the room it leaves them, in an alignment the right-to-left painter
      // then mirrors: on a wide button they stood at the far left, the icon
      // in the middle. The side asked for is kept (drawItemText).
      const QScopedValueRollback keep(keepTextSide_, b->direction == Qt::RightToLeft && !b->icon.isNull());
      return QProxyStyle::drawControl(element, &label, painter, widget);
    }
  }
  if (element == CE_ComboBoxLabel) {
    if (const auto* cb = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
      const OrvaneColors c = OrvaneThemeX::mc(widget);
      QStyleOptionComboBox label(*cb);
      label.palette = inked(cb->palette, (cb->state & State_Enabled) ? c.ink : c.inkMuted);
      return QProxyStyle::drawControl(element, &label, painter, widget);
    }
  }
  if (isMenu(widget) && element == CE_MenuEmptyArea) return;
  if (isMenu(widget) && element == CE_MenuItem) {
    if (const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
      const OrvaneColors c = OrvaneThemeX::mc(widget);
      const QRect r = mi->rect;
      if (mi->menuItemType == QStyleOptionMenuItem::Separator) {
        painter->fillRect(QRect(r.left() + kMenuSeparatorMarginX, r.top() + kMenuSeparatorMarginY,
                                r.width() - 2 * kMenuSeparatorMarginX, 1),
                          c.lineSoft);
        return;
      }
      if (mi->menuItemType == QStyleOptionMenuItem::EmptyArea) return;
      const bool enabled = mi->state & State_Enabled;
      const QRect item = r.adjusted(kMenuItemMargin, 0, -kMenuItemMargin, 0);
      if (mi->state & State_Selected) fillRounded(painter, QRectF(item), kMenuItemRadius, c.line, QColor());
      const QColor ink = enabled ? c.ink : c.inkMuted;
      QRect text = item.adjusted(kMenuItemPadX, kMenuItemPadY, -kMenuItemPadX, -kMenuItemPadY);
      // The room of the check or icon, before the text.
      const int lead =
          (mi->menuHasCheckableItems || mi->maxIconWidth > 0) ? std::max(mi->maxIconWidth, kMenuCheckRoom) : 0;
      const QRect mark(text.left(), text.top(), lead, text.height());
      if (!mi->icon.isNull()) {
        const int side = proxy()->pixelMetric(PM_SmallIconSize, mi, widget);
        const QPixmap pm = mi->icon.pixmap(QSize(side, side), painter->device()->devicePixelRatio(),
                                           enabled ? QIcon::Normal : QIcon::Disabled);
        const QRect at =
            visualRect(mi->direction, r, alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(side, side), mark));
        painter->drawPixmap(at, pm);
      } else if (mi->checkType != QStyleOptionMenuItem::NotCheckable && mi->checked) {
        // A tick in the item's ink at its leading edge.
        const QRectF tick = visualRect(mi->direction, r, QRect(item.left() + 3, r.center().y() - 4, 10, 8));
        const QPointF mark3[] = {{tick.left(), tick.top() + tick.height() * 0.5},
                                 {tick.left() + tick.width() * 0.35, tick.bottom()},
                                 {tick.right(), tick.top()}};
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->drawPolyline(mark3, 3);
        painter->restore();
      }
      text.setLeft(text.left() + lead);
      QString label = mi->text;
      QString shortcut;
      if (const qsizetype tab = label.indexOf(u'\t'); tab >= 0) {
        shortcut = label.mid(tab + 1);
        label = label.left(tab);
      }
      painter->save();
      painter->setPen(ink);
      painter->setFont(mi->font);
      const int flags = Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextDontClip | Qt::TextSingleLine |
                        (styleHint(SH_UnderlineShortcut, mi, widget) ? 0 : Qt::TextHideMnemonic);
      painter->drawText(visualRect(mi->direction, r, text), flags | Qt::AlignLeft, label);
      if (!shortcut.isEmpty()) painter->drawText(visualRect(mi->direction, r, text), flags | Qt::AlignRight, shortcut);
      painter->restore();
      if (mi->menuItemType == QStyleOptionMenuItem::SubMenu) {
        QStyleOptionMenuItem arrow(*mi);
        const int side = text.height();
        arrow.rect = visualRect(
            mi->direction, r, QRect(item.right() - kMenuItemPadX + (kMenuItemPadX - side) / 2, text.top(), side, side));
        arrow.palette = inked(mi->palette, ink);
        proxy()->drawPrimitive(mi->direction == Qt::RightToLeft ? PE_IndicatorArrowLeft : PE_IndicatorArrowRight,
                               &arrow, painter, widget);
      }
      return;
    }
  }
  if (element == CE_ShapedFrame && widget && widget->inherits("QComboBoxPrivateContainer")) {
    painter->save();
    painter->setPen(OrvaneThemeX::mc(widget).lineStrong);
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
    return;
  }
  // A text box's frame is a field's line, as every field of the app draws
  // it: the base style's grey, a shade of the window, all but vanished on a
  // dark one.
  if (element == CE_ShapedFrame && painter &&
      (qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget))) {
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    if (frame && frame->frameShape == QFrame::StyledPanel) {
      painter->save();
      painter->setPen(fieldLine(*option, OrvaneThemeX::mc(widget)));
      painter->setBrush(Qt::NoBrush);
      painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
      painter->restore();
      return;
    }
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

void OrvaneStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                     const QWidget* widget) const {
  if (!option || !painter) return QProxyStyle::drawComplexControl(control, option, painter, widget);
  const InOwnDirection direction(painter, option->direction);
  if (control == CC_ScrollBar) {
    if (const auto* sb = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
      // A clear track, the handle alone.
      const OrvaneColors c = OrvaneThemeX::mc(widget);
      const bool lit = (sb->activeSubControls & SC_ScrollBarSlider) && (sb->state & (State_MouseOver | State_Sunken));
      const QRect handle =
          proxy()
              ->subControlRect(control, sb, SC_ScrollBarSlider, widget)
              .adjusted(kScrollHandleInset, kScrollHandleInset, -kScrollHandleInset, -kScrollHandleInset);
      if (!handle.isEmpty())
        fillRounded(painter, QRectF(handle), kScrollHandleRadius, lit ? c.inkFaint : c.lineStrong, QColor());
      return;
    }
  }
  if (control == CC_ComboBox || control == CC_SpinBox) {
    const OrvaneColors c = OrvaneThemeX::mc(widget);
    const auto* cb = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option);
    if ((cb && cb->frame) || (spin && spin->frame))
      fillRounded(painter, QRectF(option->rect), kFieldRadius, c.surface, fieldLine(*option, c));
    // A spin box's steps are drawn where a click takes them: a field whose
    // arrows act unseen is stepped only by those who know.
    if (spin && spin->buttonSymbols != QAbstractSpinBox::NoButtons) {
      const bool enabled = spin->state & State_Enabled;
      for (const bool up : {true, false}) {
        const QRectF room =
            proxy()->subControlRect(control, spin, up ? SC_SpinBoxUp : SC_SpinBoxDown, widget).toRectF();
        if (room.isEmpty()) continue;
        const bool can =
            enabled && (spin->stepEnabled & (up ? QAbstractSpinBox::StepUpEnabled : QAbstractSpinBox::StepDownEnabled));
        const bool pressed =
            (spin->activeSubControls & (up ? SC_SpinBoxUp : SC_SpinBoxDown)) && (spin->state & State_Sunken);
        const double half = std::min(room.width(), room.height()) * 0.22;
        const QPointF middle = room.center();
        const double lift = up ? half / 2 : -half / 2;
        const QPointF mark[] = {{middle.x() - half, middle.y() + lift},
                                {middle.x(), middle.y() - lift},
                                {middle.x() + half, middle.y() + lift}};
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(!can      ? c.inkFaint
                             : pressed ? c.ink
                                       : c.inkMuted,
                             1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->drawPolyline(mark, 3);
        painter->restore();
      }
    }
    // The drop-down's list opens from the whole field, without an arrow, as
    // the app's fields always looked.
    if (cb || spin) return;
  }
  QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QRect OrvaneStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                  const QWidget* widget) const {
  if (control == CC_ScrollBar) {
    if (const auto* sb = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
      // No arrow buttons: the track is the whole bar.
      const QRect r = sb->rect;
      const bool across = sb->orientation == Qt::Horizontal;
      const int length = across ? r.width() : r.height();
      const qint64 range = qint64(sb->maximum) - sb->minimum;
      int handle = range > 0 ? int(qint64(sb->pageStep) * length / (range + sb->pageStep)) : length;
      handle = std::min(length, std::max(handle, kScrollHandleMin + 2 * kScrollHandleInset));
      const int at =
          sliderPositionFromValue(sb->minimum, sb->maximum, sb->sliderPosition, length - handle, sb->upsideDown);
      const auto span = [&](int from, int size) {
        return across ? QRect(r.left() + from, r.top(), size, r.height())
                      : QRect(r.left(), r.top() + from, r.width(), size);
      };
      QRect out;
      switch (sub) {
        case SC_ScrollBarGroove: out = r; break;
        case SC_ScrollBarSlider: out = span(at, handle); break;
        case SC_ScrollBarSubPage: out = span(0, at); break;
        case SC_ScrollBarAddPage: out = span(at + handle, length - at - handle); break;
        default: return {};
      }
      return across ? visualRect(sb->direction, r, out) : out;
    }
  }
  if (control == CC_ComboBox) {
    if (const auto* cb = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
      const QRect r = cb->rect;
      switch (sub) {
        case SC_ComboBoxFrame: return r;
        case SC_ComboBoxEditField: {
          const QRect field = fieldContents(r).adjusted(0, 0, -kDropDownWidth, 0);
          return visualRect(cb->direction, r, field);
        }
        case SC_ComboBoxArrow:
          return visualRect(cb->direction, r,
                            QRect(r.right() - kDropDownWidth, r.top() + 1, kDropDownWidth, r.height() - 2));
        default: break;
      }
    }
  }
  if (control == CC_SpinBox) {
    if (const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option)) {
      const QRect r = spin->rect;
      const int buttons = spin->buttonSymbols == QAbstractSpinBox::NoButtons ? 0 : kSpinButtonWidth;
      const int half = (r.height() - 2) / 2;
      switch (sub) {
        case SC_SpinBoxFrame: return r;
        case SC_SpinBoxEditField: return visualRect(spin->direction, r, fieldContents(r).adjusted(0, 0, -buttons, 0));
        case SC_SpinBoxUp:
          if (!buttons) return {};
          return visualRect(spin->direction, r,
                            QRect(r.right() - kSpinButtonWidth, r.top() + 1, kSpinButtonWidth, half));
        case SC_SpinBoxDown:
          if (!buttons) return {};
          return visualRect(spin->direction, r,
                            QRect(r.right() - kSpinButtonWidth, r.top() + 1 + half, kSpinButtonWidth, half));
        default: break;
      }
    }
  }
  return QProxyStyle::subControlRect(control, option, sub, widget);
}

QSize OrvaneStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                                    const QWidget* widget) const {
  switch (type) {
    case CT_PushButton:
      if (const auto* b = qstyleoption_cast<const QStyleOptionButton*>(option)) {
        const int line = (b->features & QStyleOptionButton::Flat) ? 0 : 1;
        // Qt counts 4 px between the icon and the words; the label keeps the app's gap.
        const int gap = !b->icon.isNull() && !b->text.isEmpty() ? kButtonIconGap - 4 : 0;
        // A flat button stands as tall as a framed one.
        return {contents.width() + gap + 2 * (kButtonPadX + line),
                std::max(contents.height(), kButtonMinText) + 2 * (kButtonPadY + 1)};
      }
      break;
    case CT_ComboBox:
      // Two pixels wider than the box needs: the width the app's forms were
      // laid out with.
      return {contents.width() + 2 * (kFieldPadX + 1) + kDropDownWidth + 2,
              std::max(contents.height(), kFieldMinText) + 2 * (kFieldPadY + 1)};
    case CT_SpinBox:
      if (const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option)) {
        const int buttons = spin->buttonSymbols == QAbstractSpinBox::NoButtons ? 0 : kSpinButtonWidth;
        return {contents.width() + 2 * (kFieldPadX + 1) + buttons,
                std::max(contents.height(), kFieldMinText) + 2 * (kFieldPadY + 1)};
      }
      break;
    case CT_LineEdit:
      // The text line of a spin box or drop-down is part of the field, which
      // gives the room around it.
      if (widget && (qobject_cast<const QAbstractSpinBox*>(widget->parentWidget()) ||
                     qobject_cast<const QComboBox*>(widget->parentWidget())))
        return contents;
      break;
    case CT_MenuItem:
      if (const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(option); mi && isMenu(widget)) {
        if (mi->menuItemType == QStyleOptionMenuItem::Separator)
          return {contents.width(), 1 + 2 * kMenuSeparatorMarginY};
        int width = contents.width() + 2 * (kMenuItemPadX + kMenuItemMargin);
        if (mi->menuHasCheckableItems || mi->maxIconWidth > 0)
          width += std::max(mi->maxIconWidth, proxy()->pixelMetric(PM_IndicatorWidth, mi, widget)) + 4;
        return {width, contents.height() + 2 * kMenuItemPadY};
      }
      // A drop-down's list rows are at least as tall as the drop-down's text.
      if (qobject_cast<const QComboBox*>(widget))
        return QProxyStyle::sizeFromContents(type, option,
                                             {contents.width(), std::max(contents.height(), kFieldMinText)}, widget);
      break;
    default: break;
  }
  return QProxyStyle::sizeFromContents(type, option, contents, widget);
}

int OrvaneStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  switch (metric) {
    case PM_ScrollBarExtent: return kScrollExtent;
    case PM_ScrollBarSliderMin: return kScrollHandleMin + 2 * kScrollHandleInset;
    case PM_MenuPanelWidth:
      if (isMenu(widget)) return 1;
      break;
    case PM_MenuVMargin:
      if (isMenu(widget)) return kMenuPadY;
      // Above and below a drop-down's list.
      if (qobject_cast<const QComboBox*>(widget)) return kFieldPadY;
      break;
    case PM_MenuHMargin:
      if (isMenu(widget)) return 0;
      break;
    case PM_ButtonShiftHorizontal:
    case PM_ButtonShiftVertical:
      if (qobject_cast<const QPushButton*>(widget)) return 0;
      break;
    default: break;
  }
  return QProxyStyle::pixelMetric(metric, option, widget);
}

void OrvaneStyle::drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                               const QString& text, QPalette::ColorRole textRole) const {
  if (keepTextSide_ && (flags & (Qt::AlignLeft | Qt::AlignRight))) flags |= Qt::AlignAbsolute;
  // A wrapped label's paragraph ends on two words at least.
  const QString shown =
      (flags & Qt::TextWordWrap) ? keptFromLoneLastWord(text, QFontMetricsF(painter->font()), rect.width()) : text;
  // The words in their own direction where it is not the control's ("I'm
  // not مریم" on a Persian screen), in the place the control's gives them.
  const std::optional<Qt::LayoutDirection> own = ownTextDirection(shown);
  if (!own || *own == painter->layoutDirection())
    return QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, shown, textRole);
  const Qt::Alignment side =
      visualAlignment(painter->layoutDirection(), Qt::Alignment(flags) & Qt::AlignHorizontal_Mask);
  flags = (flags & ~int(Qt::AlignHorizontal_Mask)) | int(side);
  const InOwnDirection words(painter, *own);
  QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, shown, textRole);
}

QString keptFromLoneLastWord(const QString& text, const QFontMetricsF& metrics, qreal width) {
  const QString kept = withoutLoneLastWord(text);
  if (kept == text) return text;
  // The two words joined must fit one line, else the pair would run out of it.
  qsizetype end = kept.size();
  while (end > 0 && kept[end - 1].isSpace()) --end;
  const qsizetype joint = kept.lastIndexOf(QChar(0x00A0), end - 1);
  qsizetype start = joint;
  while (start > 0 && !kept[start - 1].isSpace()) --start;
  if (metrics.horizontalAdvance(kept.mid(start, end - start)) > width) return text;
  return kept;
}

int OrvaneStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                           QStyleHintReturn* returnData) const {
  switch (hint) {
    case SH_DialogButtonBox_ButtonsHaveIcons: return 0;
    case SH_ScrollBar_Transient: return 0;
    // A drop-down's list in the theme's strong line.
    case SH_ComboBox_PopupFrameStyle: return QFrame::Box | QFrame::Plain;
    default: break;
  }
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

namespace {

bool takesWheelOnlyWithFocus(const QObject* object) {
  return qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object);
}

bool isTextEditor(const QObject* object) {
  return qobject_cast<const QLineEdit*>(object) || qobject_cast<const QPlainTextEdit*>(object) ||
         qobject_cast<const QTextEdit*>(object);
}

// A widget whose text the style starts at the screen's reading edge.
bool startsAtReadingEdge(const QObject* object) { return isTextEditor(object) || qobject_cast<const QLabel*>(object); }

// The side a line edit's caller asked for, kept while the alignment is the one
// made from it: leading or trailing.
constexpr const char* kAskedSide = "qiv_askedSide";
constexpr const char* kMadeAlignment = "qiv_madeAlignment";

// The direction of the screen an editor stands in: an editor may lay its text
// out in the text's own direction (a name or a query typed in English on a
// Persian screen keeps its order), its start edge is still the screen's.
Qt::LayoutDirection screenDirection(const QWidget* editor) {
  const QWidget* around = editor->parentWidget();
  return (around ? around : editor)->layoutDirection();
}

// A line edit's or a label's leading or trailing alignment made absolute for
// the screen's direction: Qt resolves it by the direction of the text itself,
// so a name or a term in Latin letters (or a name isolated from the sentence
// around it) on a Persian screen stood at the left.
template <typename Aligned>
void alignAtReadingEdge(Aligned* widget) {
  const Qt::Alignment now = widget->alignment();
  const QVariant made = widget->property(kMadeAlignment);
  if (!made.isValid() || int(now) != made.toInt()) {
    const Qt::Alignment side = now & Qt::AlignHorizontal_Mask;
    if ((now & Qt::AlignAbsolute) || (side != Qt::AlignLeading && side != Qt::AlignTrailing)) {
      widget->setProperty(kAskedSide, {});
      widget->setProperty(kMadeAlignment, {});
      return;
    }
    widget->setProperty(kAskedSide, int(side));
  }
  const bool leading = widget->property(kAskedSide).toInt() == int(Qt::AlignLeading);
  const bool right = (screenDirection(widget) == Qt::RightToLeft) == leading;
  const Qt::Alignment next =
      Qt::AlignAbsolute | (right ? Qt::AlignRight : Qt::AlignLeft) | (now & Qt::AlignVertical_Mask);
  widget->setProperty(kMadeAlignment, int(next));
  if (next != now) widget->setAlignment(next);
}

void layOutFromReadingEdge(QTextDocument* document, const QWidget* box) {
  const Qt::LayoutDirection direction = box->layoutDirection();
  QTextOption option = document->defaultTextOption();
  const Qt::Alignment side =
      Qt::AlignAbsolute | (screenDirection(box) == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
  if (option.textDirection() == direction && option.alignment() == side) return;
  option.setTextDirection(direction);
  option.setAlignment(side);
  document->setDefaultTextOption(option);
}

// The text box whose viewport `object` is, else none.
QAbstractScrollArea* boxOfViewport(const QObject* object) {
  auto* box = qobject_cast<QAbstractScrollArea*>(object->parent());
  if (!box || box->viewport() != object) return nullptr;
  return qobject_cast<QPlainTextEdit*>(box) || qobject_cast<QTextEdit*>(box) ? box : nullptr;
}

bool isReadOnlyBox(const QAbstractScrollArea* box) {
  if (auto* plain = qobject_cast<const QPlainTextEdit*>(box)) return plain->isReadOnly();
  return static_cast<const QTextEdit*>(box)->isReadOnly();
}

// What an empty box shows in place of its text, and its document.
std::pair<QString, QTextDocument*> placeholderOf(QAbstractScrollArea* box) {
  if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) return {plain->placeholderText(), plain->document()};
  auto* rich = static_cast<QTextEdit*>(box);
  return {rich->placeholderText(), rich->document()};
}

void setPlaceholderOf(QAbstractScrollArea* box, const QString& text) {
  if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) plain->setPlaceholderText(text);
  else static_cast<QTextEdit*>(box)->setPlaceholderText(text);
}

// Qt draws an empty box's placeholder from the leading edge of the
// application's direction, not the box's: a Persian box under an English
// frame (the kiosk) showed its hint at the left while the cursor and typed
// text stood at the right. Where the two differ, the box paints without it
// and the hint is drawn here from the screen's reading edge, as Qt would draw
// it otherwise (its margins, wrapped, in the palette's placeholder ink).
bool paintedPlaceholderAtReadingEdge(QWidget* viewport, QEvent* event) {
  static QPointer<QWidget> painting;
  if (painting == viewport) return false;
  QAbstractScrollArea* box = boxOfViewport(viewport);
  if (!box || isReadOnlyBox(box)) return false;
  const Qt::LayoutDirection direction = screenDirection(box);
  if (direction == QGuiApplication::layoutDirection()) return false;
  const auto [placeholder, document] = placeholderOf(box);
  if (placeholder.isEmpty() || !document->isEmpty()) return false;
  const QTextLayout* layout = document->firstBlock().layout();
  if (layout && !layout->preeditAreaText().isEmpty()) return false;

  painting = viewport;
  setPlaceholderOf(box, QString());
  QCoreApplication::sendEvent(viewport, event);
  setPlaceholderOf(box, placeholder);
  painting = nullptr;
  // Each change of the placeholder asked for a paint later, which would
  // come back here and ask again without end: this paint is the one asked for.
  QCoreApplication::removePostedEvents(viewport, QEvent::UpdateLater);

  QPainter p(viewport);
  p.setLayoutDirection(direction);
  p.setFont(box->font());
  p.setPen(box->palette().placeholderText().color());
  const int margin = int(document->documentMargin());
  p.drawText(QRectF(viewport->rect()).adjusted(margin, margin, -margin, 0), Qt::AlignTop | Qt::TextWordWrap,
             placeholder);
  return true;
}

// Qt draws an empty line's hint from the very edge its caret stands at, so
// the caret covers the hint's first letter (the right stroke of a Persian
// hint's first letter). The line paints without it and the hint is drawn here
// a caret's room further in, where Qt would draw it otherwise; typed text
// still starts at the caret.
bool paintedHintBesideCaret(QLineEdit* line, QEvent* event) {
  static QPointer<QLineEdit> painting;
  if (painting == line) return false;
  const QString hint = line->placeholderText();
  if (hint.isEmpty() || !line->text().isEmpty() || line->isReadOnly()) return false;
  const Qt::Alignment side = QStyle::visualAlignment(line->layoutDirection(), line->alignment()) &
                             (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify);
  if (side != Qt::AlignLeft && side != Qt::AlignRight) return false;

  painting = line;
  line->setPlaceholderText(QString());
  QCoreApplication::sendEvent(line, event);
  line->setPlaceholderText(hint);
  painting = nullptr;
  // Each change of the hint asked for a paint later: this paint is the one asked for.
  QCoreApplication::removePostedEvents(line, QEvent::UpdateLater);

  // The room Qt gives the text: the contents, less the text margins, the
  // side buttons (a clear button, an icon) and its own 2 px either side.
  QStyleOptionFrame frame;
  frame.initFrom(line);
  frame.rect = line->rect();
  frame.lineWidth = line->hasFrame() ? line->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, line) : 0;
  frame.state |= QStyle::State_Sunken;
  QRect room = line->style()->subElementRect(QStyle::SE_LineEditContents, &frame, line) - line->textMargins();
  for (QWidget* part : line->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!part->isVisible()) continue;
    if (part->geometry().center().x() < room.center().x())
      room.setLeft(std::max(room.left(), part->geometry().right() + 1));
    else room.setRight(std::min(room.right(), part->geometry().left() - 1));
  }
  room.adjust(2, 0, -2, 0);
  const QRect caret = line->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  const int clear = line->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, line) + 2;
  if (side == Qt::AlignRight) room.setRight(std::min(room.right(), caret.center().x() - clear));
  else room.setLeft(std::max(room.left(), caret.center().x() + clear));
  const QFontMetrics metrics = line->fontMetrics();
  const QRect at(room.left(), caret.top(), room.width(), metrics.height());

  QPainter p(line);
  p.setPen(line->palette().placeholderText().color());
  const Qt::LayoutDirection hintDirection = hint.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
  p.setLayoutDirection(hintDirection);
  p.drawText(at, int(QStyle::visualAlignment(hintDirection, line->alignment())),
             elidedAtItsEnd(metrics, hint, at.width()));
  return true;
}

}  // namespace

void startAtReadingEdge(QWidget* editor) {
  if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    alignAtReadingEdge(line);
  } else if (auto* label = qobject_cast<QLabel*>(editor)) {
    alignAtReadingEdge(label);
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) {
    if (!plain->isReadOnly()) layOutFromReadingEdge(plain->document(), plain);
  } else if (auto* rich = qobject_cast<QTextEdit*>(editor)) {
    // A read-only one shows a text of its own (an article, a letter) in the
    // direction it was written in.
    if (!rich->isReadOnly()) layOutFromReadingEdge(rich->document(), rich);
  }
}

void OrvaneStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  // Every dialog's title stands whole in the window manager's bar, whoever made it.
  if (auto* dialog = qobject_cast<QDialog*>(widget)) keepTitleWhole(dialog);
  if (isDropDownList(widget) && !widget->property("qiv_dropDownList").toBool()) {
    widget->setProperty("qiv_dropDownList", true);
    auto* list = static_cast<QAbstractItemView*>(widget);
    // The list's rows are the item view's own: its palette holds the theme's
    // surface, ink and hover wash, renewed with each theme change.
    watchTheme(list, [list] {
      const OrvaneColors c = OrvaneThemeX::mc(list);
      QPalette p = list->palette();
      for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Base, c.surface);
        p.setColor(group, QPalette::Window, c.surface);
        p.setColor(group, QPalette::Text, c.ink);
        p.setColor(group, QPalette::Highlight, c.hover);
        p.setColor(group, QPalette::HighlightedText, c.ink);
      }
      list->setPalette(p);
    });
  }
  if (startsAtReadingEdge(widget)) {
    startAtReadingEdge(widget);
    widget->installEventFilter(this);
  }
  if (boxOfViewport(widget)) widget->installEventFilter(this);
  if (!takesWheelOnlyWithFocus(widget)) return;
  // Qt's own policy for both gives the focus to a wheel turned over them.
  if (widget->focusPolicy() == Qt::WheelFocus) widget->setFocusPolicy(Qt::StrongFocus);
  widget->installEventFilter(this);
}

void OrvaneStyle::unpolish(QWidget* widget) {
  if (takesWheelOnlyWithFocus(widget) || startsAtReadingEdge(widget) || boxOfViewport(widget))
    widget->removeEventFilter(this);
  QProxyStyle::unpolish(widget);
}

bool OrvaneStyle::eventFilter(QObject* watched, QEvent* event) {
  // A widget's direction can follow its parent's without an event of its own
  // (reparented before it was polished, a window's direction set), so a line
  // is checked again as it is painted.
  if ((event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::Show ||
       (event->type() == QEvent::Paint && (qobject_cast<QLineEdit*>(watched) || qobject_cast<QLabel*>(watched)))) &&
      startsAtReadingEdge(watched))
    startAtReadingEdge(static_cast<QWidget*>(watched));
  if (event->type() == QEvent::Paint && paintedPlaceholderAtReadingEdge(static_cast<QWidget*>(watched), event))
    return true;
  if (auto* line = qobject_cast<QLineEdit*>(watched);
      line && event->type() == QEvent::Paint && paintedHintBesideCaret(line, event))
    return true;
  if (event->type() == QEvent::Wheel && takesWheelOnlyWithFocus(watched) &&
      !static_cast<QWidget*>(watched)->hasFocus()) {
    // Ignored, it goes on to the parents: the form under it scrolls.
    event->ignore();
    return true;
  }
  return QProxyStyle::eventFilter(watched, event);
}

}  // namespace qiv
