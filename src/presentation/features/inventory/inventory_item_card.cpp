/*
 * Draws one stock item as a card and turns clicks into signals. The constructor lays out empty
 * widgets once, and refresh fills them from the stored item, the busy flag and the language;
 * setItem, setBusy and locale or direction changes all go through it. The plus and minus buttons,
 * the menu and a click on the card only emit signals, so the count shown changes when the owner
 * hands in a new item. The card's background, border and chip pill are painted by the card itself
 * beneath its child widgets.
 */
#include "presentation/features/inventory/inventory_item_card.h"

#include "core/utils/app_date.h"
#include "core/utils/number_format.h"
#include "core/utils/text_helpers.h"
#include "domain/stock/inventory_rules.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qiv {
namespace {

// The round badge: a warning mark on the danger tint when low, a box on the sunken surface otherwise.
class StockBadge : public QWidget {
 public:
  explicit StockBadge(QWidget* parent) : QWidget(parent) { setFixedSize(40, 40); }
  void setLow(bool low) {
    low_ = low;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const OrvaneColors c = OrvaneThemeX::mc(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(low_ ? c.dangerTint : c.surfaceSunken);
    p.drawEllipse(rect());
    const QColor ink = low_ ? c.danger : c.inkSoft;
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The marks are placed from a 20 by 20 box that runs from 10 to 30 on both axes, centred in
    // the fixed 40 by 40 badge. Another badge size would need other numbers here.
    const QRectF box(10, 10, 20, 20);
    if (low_) {
      QPainterPath triangle;
      // The tip is at (20, 11) and the base runs from x 10 to 30 at y 29. The stroke of the mark
      // goes from y 17 to 22 with a dot at 25.5, which the round cap of the pen makes visible.
      triangle.moveTo(box.center().x(), box.top() + 1);
      triangle.lineTo(box.right(), box.bottom() - 1);
      triangle.lineTo(box.left(), box.bottom() - 1);
      triangle.closeSubpath();
      p.drawPath(triangle);
      p.drawLine(QPointF(box.center().x(), box.top() + 7), QPointF(box.center().x(), box.top() + 12));
      p.drawPoint(QPointF(box.center().x(), box.top() + 15.5));
    } else {
      p.drawRoundedRect(box.adjusted(1, 4, -1, -1), 2, 2);
      p.drawLine(QPointF(box.left() + 1, box.top() + 9), QPointF(box.right() - 1, box.top() + 9));
      p.drawLine(QPointF(box.left() + 3, box.top() + 4), QPointF(box.right() - 3, box.top() + 4));
    }
  }

 private:
  bool low_ = false;
};

}  // namespace

QString inventoryActionName(InventoryItemAction action) {
  switch (action) {
    case InventoryItemAction::recordUsage: return QStringLiteral("recordUsage");
    case InventoryItemAction::history: return QStringLiteral("history");
    case InventoryItemAction::edit: return QStringLiteral("edit");
    // The text is "delete" while the enumerator is remove. It ends up in the object name of the
    // menu action, so changing it changes what a lookup by name must ask for.
    case InventoryItemAction::remove: return QStringLiteral("delete");
  }
  return {};
}

InventoryItemCard::InventoryItemCard(const InventoryItem& item, QWidget* parent) : QFrame(parent), item_(item) {
  setObjectName(QStringLiteral("inventory:item:") + item.id);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 14, 16, 12);
  column->setSpacing(10);
  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  badge_ = new StockBadge(this);
  top->addWidget(badge_, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  name_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink, this);
  detail_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft, this);
  note_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, this);
  for (ThemedLabel* l : {name_, detail_, note_}) {
    l->setWordWrap(true);
    // Mouse events pass through the labels, so a click on the text counts as a click on the card.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(l);
  }
  top->addLayout(texts, 1);
  more_ = new IconButton(
      AppIconKind::moreVert, [this] { openMenu(); }, QString(), this);
  top->addWidget(more_, 0, Qt::AlignTop);
  column->addLayout(top);

  auto* bottom = new QHBoxLayout;
  // The indent is the badge width plus the gap beside it, 40 + 12 = 52, so this row starts under
  // the texts.
  bottom->setContentsMargins(52, 0, 0, 0);
  bottom->setSpacing(8);
  chip_ = new ThemedLabel(QString(), &OrvaneText::chip, &OrvaneColors::danger, this);
  chip_->setWeightOverride(700);
  // These margins leave room around the text for the pill that paintEvent draws over the chip's
  // geometry.
  chip_->setContentsMargins(10, 3, 10, 3);
  bottom->addWidget(chip_);
  bottom->addStretch(1);
  // The step buttons are made without a parent and get the card as theirs when this row joins the
  // column layout below.
  minus_ = new OrvaneButton(OrvaneButton::Variant::outlined, QStringLiteral("−"), [this] { Q_EMIT stepRequested(-1); });
  plus_ = new OrvaneButton(OrvaneButton::Variant::tonal, QStringLiteral("+"), [this] { Q_EMIT stepRequested(1); });
  count_ = new QLabel(this);
  count_->setAlignment(Qt::AlignCenter);
  count_->setMinimumWidth(44);
  count_->setMaximumWidth(96);
  bottom->addWidget(minus_);
  bottom->addWidget(count_);
  bottom->addWidget(plus_);
  column->addLayout(bottom);
  setCursor(Qt::PointingHandCursor);
  refresh();
}

void InventoryItemCard::setItem(const InventoryItem& item) {
  // An equal item changes nothing on screen, so the owner can pass the item again without causing
  // a relayout.
  if (item == item_) return;
  item_ = item;
  refresh();
}

void InventoryItemCard::setBusy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  refresh();
}

void InventoryItemCard::setFocused(bool focused) {
  if (focused_ == focused) return;
  focused_ = focused;
  // Focus only changes the border drawn in paintEvent, so a repaint is enough and no text is
  // rebuilt.
  update();
}

void InventoryItemCard::refresh() {
  const bool fa = AppDate::isFa(this);
  const QString id = item_.id;
  const bool low = inventoryIsLow(item_);
  // The cast holds because the constructor puts a StockBadge in badge_; the header knows only
  // QWidget, as the badge class is local to this source.
  static_cast<StockBadge*>(badge_)->setLow(low);
  // The names of the parts carry the item's id and are set on each refresh, because setItem may
  // bring another item.
  name_->setObjectName(QStringLiteral("inventory:name:") + id);
  detail_->setObjectName(QStringLiteral("inventory:detail:") + id);
  note_->setObjectName(QStringLiteral("inventory:note:") + id);
  chip_->setObjectName(QStringLiteral("inventory:chip:") + id);
  minus_->setObjectName(QStringLiteral("inventory:minus:") + id);
  count_->setObjectName(QStringLiteral("inventory:count:") + id);
  plus_->setObjectName(QStringLiteral("inventory:plus:") + id);

  // The name reads in the direction of its first letter, aligned to the page's reading start.
  name_->setText(isolatedText(item_.name));
  const auto own = inventoryNameDirection(item_.name);
  // A name for which no direction is found takes the card's direction.
  name_->setLayoutDirection(own.value_or(layoutDirection()));
  // AlignAbsolute keeps Qt from mirroring the alignment by the label's own direction. Without it a
  // Persian name on an English page, whose label is right to left, would move to the right edge.
  name_->setAlignment((layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                      Qt::AlignVCenter);
  QStringList parts;
  const NumberFormat number = decimalFormatFor(fa);
  // The quantity appears here only with a unit, as the counter below already shows the bare
  // number. With 12 on hand, unit "box" and reorder level 5 the English line reads "12 box ·
  // reorder at 5"; with no unit and level 0 the line is hidden.
  if (!item_.unit.trimmed().isEmpty()) parts << number.format(qint64(item_.quantity)) + u' ' + isolatedText(item_.unit);
  if (item_.reorderLevel > 0)
    parts << (fa ? QStringLiteral("نقطهٔ سفارش: ") : QStringLiteral("reorder at ")) +
                 number.format(qint64(item_.reorderLevel));
  detail_->setText(parts.join(fa ? QStringLiteral("، ") : QStringLiteral(" · ")));
  detail_->setVisible(!parts.isEmpty());
  const QString note = item_.note.value_or(QString()).trimmed();
  note_->setText(note);
  note_->setVisible(!note.isEmpty());
  chip_->setText(item_.quantity > 0 ? pickText(fa, u"Low stock", u"موجودی کم")
                                    : pickText(fa, u"Out of stock", u"ناموجود"));
  chip_->setVisible(low);
  minus_->setToolTip(pickText(fa, u"Remove one", u"یکی کم کن"));
  plus_->setToolTip(pickText(fa, u"Add one", u"یکی اضافه کن"));
  more_->setTip(pickText(fa, u"More", u"بیشتر"));
  // At zero the minus button is off, so no step below zero can be asked for from the card. Busy
  // turns off both steps, while the menu and the card's click stay active.
  minus_->setEnabled(!busy_ && item_.quantity > 0);
  plus_->setEnabled(!busy_);
  count_->setText(number.format(qint64(item_.quantity)));
  count_->setFont(OrvaneThemeX::font(this, &OrvaneText::title));
  // The label shows a bare number, so a screen reader is given the meaning and the unit as well.
  count_->setAccessibleName(pickText(fa, u"On hand: ", u"موجودی: ") + number.format(qint64(item_.quantity)) +
                            (item_.unit.trimmed().isEmpty() ? QString() : u' ' + item_.unit));
  update();
}

// The menu opens without blocking and deletes itself on closing, so a caller must not keep the
// returned pointer past that.
QMenu* InventoryItemCard::openMenu(const QPoint& globalPos) {
  const bool fa = AppDate::isFa(this);
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("inventoryMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setLayoutDirection(layoutDirection());
  const struct {
    InventoryItemAction action;
    const char16_t* en;
    const char16_t* fa;
  } rows[] = {{InventoryItemAction::recordUsage, u"Record usage", u"ثبت مصرف"},
              {InventoryItemAction::history, u"History", u"تاریخچه"},
              {InventoryItemAction::edit, u"Edit", u"ویرایش"},
              {InventoryItemAction::remove, u"Delete", u"حذف"}};
  for (const auto& row : rows) {
    QAction* a = menu->addAction(pickText(fa, row.en, row.fa));
    a->setObjectName(QStringLiteral("inventoryMenu:") + inventoryActionName(row.action));
    const InventoryItemAction action = row.action;
    connect(a, &QAction::triggered, this, [this, action] { Q_EMIT actionChosen(action); });
  }
  // A null point means no position was given, and the menu then opens under the more button.
  // Screen position (0, 0) counts as null too.
  menu->popup(globalPos.isNull() ? more_->mapToGlobal(QPoint(0, more_->height())) : globalPos);
  return menu;
}

void InventoryItemCard::paintEvent(QPaintEvent* event) {
  Q_UNUSED(event);
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(c.surface);
  p.setPen(focused_ ? QPen(c.brand, 2) : QPen(c.line, 1));
  // The inset of 1 keeps the 2 wide focus border, which is centred on the outline, inside the
  // widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
  if (chip_->isVisible()) {
    p.setPen(Qt::NoPen);
    p.setBrush(c.dangerTint);
    const QRectF pill = QRectF(chip_->geometry());
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
  }
}

void InventoryItemCard::mouseReleaseEvent(QMouseEvent* event) {
  // The click counts on release inside the card, so dragging off before letting go cancels it.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    Q_EMIT editRequested();
    return;
  }
  QFrame::mouseReleaseEvent(event);
}

void InventoryItemCard::contextMenuEvent(QContextMenuEvent* event) { openMenu(event->globalPos()); }

void InventoryItemCard::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  // The refresh sets a direction on the name label only, so it does not bring the card back here.
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) refresh();
}

}  // namespace qiv
