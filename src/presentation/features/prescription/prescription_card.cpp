/*
 * Builds the texts of a prescription card and lays out, paints and hit-maps the card in a list. A
 * tile holds the record with the member's rights, and from these come its texts and its actions.
 * layoutOf() turns both into logical boxes for a given width. sizeHint(), buttonsOf(),
 * updateEditorGeometry() and paint() each run it again, so what is measured, clicked and drawn
 * agrees only while they use the same width, fonts and button faces. Boxes are mirrored for
 * right-to-left only at the point of use.
 */
#include "presentation/features/prescription/prescription_card.h"

#include "core/utils/app_date.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "domain/prescriptions/rx_document_lines.h"
#include "domain/prescriptions/rx_status.h"
#include "presentation/features/prescription/rx_signing.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/wrapped_lines.h"
#include "uikit/fields/text_direction.h"
#include "uikit/icons/app_icon.h"
#include "uikit/lists/card_paint.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <functional>

namespace qiv {

namespace {

// Shared by layoutOf() and paint(). A distance changed in only one of them would put text outside
// the box measured for it.
constexpr int kRxPad = 16;
constexpr int kRxGap = 8;
constexpr int kRxRadius = 16;
constexpr int kRxMark = 18;
constexpr int kRxMarkGap = 10;

OrvaneButton::Variant rxActionVariant(RxCardAction action) {
  return action == RxCardAction::sign ? OrvaneButton::Variant::tonal : OrvaneButton::Variant::text;
}

AppIconKind rxActionIcon(RxCardAction action) {
  switch (action) {
    case RxCardAction::print: return AppIconKind::pdf;
    case RxCardAction::edit: return AppIconKind::edit;
    case RxCardAction::remove: return AppIconKind::deleteOutline;
    case RxCardAction::sign: return AppIconKind::check;
  }
  return AppIconKind::pdf;
}

// The text feeds the button's measured width as well as its painting, so a longer label can move
// buttons onto another row.
QString rxActionLabel(RxCardAction action, bool fa) {
  switch (action) {
    case RxCardAction::print: return pick(fa, u"Print script", u"چاپ نسخه");
    case RxCardAction::edit: return pick(fa, u"Edit", u"ویرایش");
    case RxCardAction::remove: return pick(fa, u"Delete", u"حذف");
    case RxCardAction::sign: return pick(fa, u"Sign", u"امضا");
  }
  return {};
}

}  // namespace

// Produces everything the card says in one language. Medication lines come from the memo when one
// is passed and are worked out anew when it is null; notes of blanks only leave the notes text
// empty, which takes their block out of the layout.
RxCardTexts rxCardTexts(const Prescription& p, const std::optional<QString>& staffBy, bool fa, RxLineMemo* memo) {
  const MoneyContext money(fa);
  RxCardTexts t;
  t.date = AppDate::formatAtFor(p.date, fa);
  t.doctor = pick(fa, u"Doctor", u"پزشک") + QStringLiteral(": ") + rxIsolate(p.doctorName.trimmed());
  t.signedRx = RxStatus::normalize(p.status) == RxStatus::signedStatus;
  t.status = t.signedRx ? pick(fa, u"Signed", u"امضاشده") : pick(fa, u"Draft", u"پیش‌نویس");
  QList<std::optional<QString>> meta;
  // The signing date appears only on a signed record that has one, so a signed record without
  // signedAt still gets its status but no date.
  if (t.signedRx && p.signedAt) meta << pick(fa, u"Signed ", u"امضا در ") + AppDate::formatAtFor(*p.signedAt, fa);
  meta << staffBy;
  t.meta = money.joinParts(meta);
  for (const Medication& m : rxMedicationsOf(p.medicationsJson)) {
    // The separator keeps neighbouring fields apart: without it, name "ab" with dosage "c" and
    // name "a" with dosage "bc" would share one entry.
    const QChar cut(0x1f);
    // The last letter is the language, since the same medication reads differently in each. A
    // further medication field that affects the line must join this key, or cards would show a
    // stale text.
    const QString key = m.name + cut + m.dosage + cut + m.frequency + cut + m.duration + cut + m.dose + cut +
                        m.quantity + cut + m.form + cut + m.code + (fa ? u'f' : u'e');
    if (memo)
      if (const auto known = memo->constFind(key); known != memo->constEnd()) {
        t.lines.append(*known);
        continue;
      }
    const RxCardTexts::Line line{rxIsolate(medicationForDocument(m, fa).name), rxMedicationDetail(m, fa)};
    if (memo) memo->insert(key, line);
    t.lines.append(line);
  }
  if (p.notes && !p.notes->trimmed().isEmpty())
    t.notes = pick(fa, u"Additional notes", u"توضیحات تکمیلی") + QStringLiteral(": ") + rxIsolate(p.notes->trimmed());
  return t;
}

// A fixed, untranslated name, which buttonsOf() gives each button as its identity. Note that
// remove is called "delete" here.
QString rxCardActionName(RxCardAction action) {
  switch (action) {
    case RxCardAction::print: return QStringLiteral("print");
    case RxCardAction::edit: return QStringLiteral("edit");
    case RxCardAction::remove: return QStringLiteral("delete");
    case RxCardAction::sign: return QStringLiteral("sign");
  }
  return {};
}

RxTile::RxTile(Prescription prescription, std::optional<QString> staffBy, bool mayWrite, bool maySign, bool fa,
               bool printing, bool extras, std::shared_ptr<RxLineMemo> memo)
    : prescription(std::move(prescription)),
      staffBy(std::move(staffBy)),
      mayWrite(mayWrite),
      maySign(maySign),
      fa(fa),
      printing(printing),
      extras(extras),
      memo(std::move(memo)) {}

// Print is offered for every record and the rest only for drafts. A draft gives print, edit,
// remove, sign to a member who may write and sign, and print, sign to one who may only sign. This
// is also the reading order of the buttons.
QList<RxCardAction> RxTile::actions() const {
  const bool draft = RxStatus::normalize(prescription.status) != RxStatus::signedStatus;
  QList<RxCardAction> out{RxCardAction::print};
  if (draft && mayWrite) out << RxCardAction::edit << RxCardAction::remove;
  if (draft && maySign) out << RxCardAction::sign;
  return out;
}

// The same condition as the edit action, so a tap on the card opens the editor exactly when that
// button is offered.
bool RxTile::opensEditor() const {
  return mayWrite && RxStatus::normalize(prescription.status) != RxStatus::signedStatus;
}

struct RxCardDelegate::Fonts {
  // The fonts must stay declared above the WrappedLines members: members are initialized in
  // declaration order, and each measure is built from its font.
  QFont strong, small, body, chip, button;
  int strongHeight = 0, smallHeight = 0, chipHeight = 0;
  WrappedLines strongLines, smallLines, bodyLines;
  Fonts(const OrvaneTheme& theme)
      : strong(theme.font(theme.text().bodyStrong)),
        small(theme.font(theme.text().small)),
        body(theme.font(theme.text().body)),
        chip(theme.font(theme.text().chip)),
        button(theme.font(theme.text().button)),
        strongLines(strong),
        smallLines(small),
        bodyLines(body) {
    strongHeight = cardLineHeight(strong);
    smallHeight = cardLineHeight(small);
    // One digit is enough here, as only the height is taken. The width is measured from the real
    // status text when painting.
    chipHeight = statusChipSize(QStringLiteral("0"), chip, false).height();
  }
};

// Tops are from the card's top, lefts from its reading side (logical, mirrored when painted).
struct RxCardDelegate::Layout {
  int height = 0;
  int rowA = 0, rowAHeight = 0;
  int rowB = 0, rowBHeight = 0;
  int divider = 0;
  struct Line {
    int top = 0;
    int nameHeight = 0;
    int detailHeight = 0;
  };
  // One entry for each medication text, in the same order; paint() pairs the two lists by index.
  QList<Line> lines;
  int notesTop = 0, notesHeight = 0;
  int extrasTop = 0, extrasHeight = 0;
  // In the order of RxTile::actions(), though the boxes are placed from the last action backwards.
  QList<QPair<RxCardAction, QRect>> actions;
};

RxCardDelegate::RxCardDelegate(RecordListModel<RxTile>* model, QObject* parent)
    : CardListDelegate(parent), model_(model) {}

RxCardDelegate::~RxCardDelegate() = default;

// Counts the lines a text wraps to at this width. The quick count is used when it has an answer;
// otherwise the text is laid out in full with the wrap mode paint() uses, so the height reserved
// fits what is drawn. Empty text takes 0 lines, other text at least 1.
int RxCardDelegate::linesOf(WrappedLines& measure, const QString& text, int width) const {
  if (text.isEmpty()) return 0;
  if (const std::optional<int> n = measure.count(text, width)) return *n;
  QTextLayout layout(text, measure.font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  int lines = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    ++lines;
  }
  layout.endLayout();
  return std::max(1, lines);
}

namespace {

// Calls `forget` whenever the widget's layout is to be done again: what it
// shows, its fonts or its style changed.
class LayoutChangeWatch : public QObject {
 public:
  // Owned by the widget it watches, so it lives as long as that widget, which may be longer than
  // the delegate.
  LayoutChangeWatch(QWidget* watched, std::function<void()> forget) : QObject(watched), forget_(std::move(forget)) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) forget_();
    // The event is only observed: the base filter lets it through, and the widget still does its
    // own layout.
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> forget_;
};

}  // namespace

// Heights are kept for each widget and width, because a list asks for the layout of a card many
// times while sizing, painting and hit testing.
int RxCardDelegate::extrasHeight(const QWidget* extras, int width) const {
  auto known = extrasHeights_.find(extras);
  if (known == extrasHeights_.end()) {
    auto* self = const_cast<RxCardDelegate*>(this);
    auto* widget = const_cast<QWidget*>(extras);
    QPointer<RxCardDelegate> alive(self);
    new LayoutChangeWatch(widget, [alive, extras] {
      // The delegate may be gone while the widget still lives, hence the guarded pointer.
      if (alive) alive->extrasHeights_.remove(extras);
    });
    // A later widget could be created at the same address and would otherwise be given the height
    // of the destroyed one.
    connect(widget, &QObject::destroyed, self, [self, extras] { self->extrasHeights_.remove(extras); });
    known = extrasHeights_.insert(extras, {});
  } else if (const auto height = known->constFind(width); height != known->cend()) {
    return *height;
  }
  // A widget whose height does not depend on its width answers with its size hint.
  const int height = extras->hasHeightForWidth() ? extras->heightForWidth(width) : extras->sizeHint().height();
  known->insert(width, height);
  return height;
}

RxCardDelegate::Layout RxCardDelegate::layoutOf(const QModelIndex& index, int cardWidth,
                                                const QAbstractItemView* view) const {
  Layout l;
  const RxTile* tile = model_->recordAt(index.row());
  // A row without a record gets an empty layout of height 0 and no buttons.
  if (!tile) return l;
  const RxCardTexts& t = tile->texts();
  Fonts& f = fonts_.of(view);
  // On a 360 wide card the inner width is 360 - 32 = 328, and the medication text gets 328 - 18 -
  // 10 = 300. The lower bounds keep the wrapping width positive on a very narrow card.
  const int inner = std::max(60, cardWidth - 2 * kRxPad);
  const auto height = [](WrappedLines& measure, int lines) {
    // Rounded up once for the whole block, not per line: 3 lines at a spacing of 18.4 make 55.2,
    // so 56.
    return lines == 0 ? 0 : int(std::ceil(measure.lineSpacing() * lines));
  };
  int y = kRxPad;
  l.rowA = y;
  l.rowAHeight = std::max(f.strongHeight, f.smallHeight);
  y += l.rowAHeight + kRxGap;
  l.rowB = y;
  l.rowBHeight = std::max(f.chipHeight, f.smallHeight);
  y += l.rowBHeight + kRxGap;
  l.divider = y;
  // The divider is 1 pixel high, followed by the usual gap.
  y += 1 + kRxGap;
  const int textWidth = std::max(40, inner - kRxMark - kRxMarkGap);
  for (const RxCardTexts::Line& line : t.lines) {
    Layout::Line shown;
    shown.top = y;
    shown.nameHeight = height(f.strongLines, linesOf(f.strongLines, line.name, textWidth));
    shown.detailHeight = height(f.smallLines, linesOf(f.smallLines, line.detail, textWidth));
    // A medication is at least as tall as its mark. A name of 20 with a detail of 16 takes 20 + 2
    // + 16 = 38 plus the gap of 8; a name of 14 without detail takes 18 plus 8.
    y += std::max(kRxMark, shown.nameHeight + (shown.detailHeight ? 2 + shown.detailHeight : 0)) + kRxGap;
    l.lines.append(shown);
  }
  if (!t.notes.isEmpty()) {
    l.notesTop = y;
    l.notesHeight = height(f.bodyLines, linesOf(f.bodyLines, t.notes, inner));
    y += l.notesHeight + kRxGap;
  }
  if (tile->extras && view) {
    // Space is kept only once the view holds a widget for this row. Until then the buttons follow
    // the text directly.
    if (const QWidget* extras = view->indexWidget(index)) {
      l.extrasTop = y;
      l.extrasHeight = extrasHeight(extras, inner);
      y += l.extrasHeight + kRxGap;
    }
  }
  // Laid from the end edge, the last action at the end; a row that is full breaks onto the next.
  const QList<RxCardAction> actions = tile->actions();
  int end = kRxPad + inner;
  int rowTop = y;
  int rowHeight = 0;
  // Number of buttons placed before the current row began. As buttons are prepended, the current
  // row is the first size - rowStart entries, which is what centreRow() walks.
  qsizetype rowStart = 0;
  // The buttons of a row share its middle.
  const auto centreRow = [&] {
    for (qsizetype i = 0; i < l.actions.size() - rowStart; ++i) {
      QRect& box = l.actions[i].second;
      box.moveTop(rowTop + (rowHeight - box.height()) / 2);
    }
  };
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
    ButtonFace face;
    face.variant = rxActionVariant(*it);
    face.label = rxActionLabel(*it, tile->fa);
    face.icon = rxActionIcon(*it);
    const QSize size = buttonFaceSize(face, f.button);
    // Breaks only when the row already has a button, so one wider than the card does not leave an
    // empty row. With an inner width of 328 and four buttons 100 wide, sign starts at 244, remove
    // at 136 and edit at 28; end is then 20, print would start at -80, and it goes to the next row
    // at 244.
    if (end - size.width() < kRxPad && end < kRxPad + inner) {
      // The full row is centred before rowTop and rowHeight move on, since both still describe it.
      centreRow();
      rowStart = l.actions.size();
      rowTop += rowHeight + 4;
      rowHeight = 0;
      end = kRxPad + inner;
    }
    l.actions.prepend({*it, QRect(end - size.width(), rowTop, size.width(), size.height())});
    end -= size.width() + 8;
    rowHeight = std::max(rowHeight, size.height());
  }
  // The last row has no break after it, so it is centred here.
  centreRow();
  y = rowTop + rowHeight;
  l.height = y + kRxPad;
  return l;
}

QSize RxCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  // Without a view the width comes from the option's rectangle. The bound of 1 keeps an unsized
  // list from asking for a layout of no width.
  const int width = std::max(1, view ? cardGridWidth(view) : option.rect.width());
  // Adds back the half gaps that cardRect() takes off the cell above and below, so the card itself
  // gets the full layout height.
  return {width, layoutOf(index, width, view).height + 2 * kHalfGap};
}

QRect RxCardDelegate::cardRect(const QRect& cell) { return cell.adjusted(0, kHalfGap, 0, -kHalfGap); }

QRect RxCardDelegate::cardIn(const QModelIndex&, const QRect& cell) const { return cardRect(cell); }

QList<CardButton> RxCardDelegate::buttonsOf(const QModelIndex& index, const QRect& cell,
                                            const QAbstractItemView* view) const {
  const QRect card = cardRect(cell);
  const Layout l = layoutOf(index, card.width(), view);
  // With no view there is no direction to follow, and the boxes stay left to right.
  const Qt::LayoutDirection dir = view ? view->layoutDirection() : Qt::LeftToRight;
  QList<CardButton> out;
  out.reserve(l.actions.size());
  // Boxes move from card to list coordinates first and are then mirrored within the card: on a
  // card 360 wide at left 0, a box from 244 to 344 lands at 16 to 116 in a right-to-left list.
  for (const auto& [kind, logical] : l.actions)
    out.append({rxCardActionName(kind),
                QStyle::visualRect(dir, card, logical.translated(card.topLeft())),
                {},
                -1,
                rxActionLabel(kind, AppDate::isFa(view))});
  return out;
}

bool RxCardDelegate::opensOnTap(const QModelIndex& index) const {
  const RxTile* tile = model_->recordAt(index.row());
  return tile && tile->opensEditor();
}

// Places the extras widget in the space layoutOf() kept for it. paint() leaves that space alone,
// as the widget draws itself. A row for which no space was kept yields a height of 0.
void RxCardDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  const QRect card = cardRect(option.rect);
  const Layout l = layoutOf(index, card.width(), view);
  const QRect logical(card.left() + kRxPad, card.top() + l.extrasTop, card.width() - 2 * kRxPad, l.extrasHeight);
  editor->setGeometry(QStyle::visualRect(option.direction, card, logical));
}

void RxCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const RxTile* tile = model_->recordAt(index.row());
  if (!tile) return;
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  const OrvaneColors c = OrvaneThemeX::mc(option.widget);
  const Qt::LayoutDirection dir = option.direction;
  const bool fa = tile->fa;
  const RxCardTexts& t = tile->texts();
  const QRect card = cardRect(option.rect);
  const Layout l = layoutOf(index, card.width(), view);
  const Fonts& f = fonts_.of(option.widget);
  const auto mirrored = [&](const QRect& logical) {
    return QStyle::visualRect(dir, card, logical.translated(card.topLeft()));
  };
  const int inner = card.width() - 2 * kRxPad;

  p->save();
  p->setLayoutDirection(dir);
  p->setRenderHint(QPainter::Antialiasing);
  // Only a card that opens its draft answers the pointer.
  paintCardFace(*p, option, card, kRxRadius, c.surface, c.line,
                tile->opensEditor() ? withAlphaF(c.ink, 0.04) : QColor());

  // The language picks the side, and AlignAbsolute stops Qt from swapping left and right again for
  // right-to-left text.
  const Qt::Alignment leading = (fa ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
  const Qt::Alignment trailing = (fa ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute;
  // A line that may hold a name of the other script keeps its direction on the reading side.
  const auto draw = [&](const QString& text, const QRect& logical, Qt::Alignment align, bool wrap) {
    QTextOption o(align | (wrap ? Qt::AlignTop : Qt::AlignVCenter));
    // Wrapped text takes the direction found in the text itself and falls back to the card's;
    // single-line text follows the card.
    o.setTextDirection(wrap ? rxTextDirection(text).value_or(dir) : dir);
    o.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    p->drawText(QRectF(mirrored(logical)), text, o);
  };

  // The day, and the doctor at the end edge.
  p->setFont(f.strong);
  p->setPen(c.ink);
  // The date is served first and the doctor gets what is left. With an inner width of 328 and a
  // date 90 wide, the date box is 91 and the doctor's 328 - 91 - 8 = 229, elided to fit.
  const int dateWidth = std::min(inner, QFontMetrics(f.strong).horizontalAdvance(t.date) + 1);
  draw(t.date, QRect(kRxPad, l.rowA, dateWidth, l.rowAHeight), leading, false);
  p->setFont(f.small);
  p->setPen(c.inkSoft);
  const int doctorWidth = std::max(0, inner - dateWidth - 8);
  draw(elidedAtItsEnd(QFontMetrics(f.small), t.doctor, doctorWidth),
       QRect(kRxPad + dateWidth + 8, l.rowA, doctorWidth, l.rowAHeight), trailing, false);

  // The status chip and its line.
  const QColor tone = t.signedRx ? c.brandDeep : c.warnDeep;
  const QSize chip = statusChipSize(t.status, f.chip, false);
  // The row is as tall as the higher of chip and small text, so the chip is centred in it and
  // lines up with the meta text beside it.
  paintStatusChip(*p, mirrored(QRect(kRxPad, l.rowB + (l.rowBHeight - chip.height()) / 2, chip.width(), chip.height())),
                  t.status, tone, withAlphaF(tone, 0.12), std::nullopt, f.chip, dir);
  if (!t.meta.isEmpty()) {
    p->setFont(f.small);
    p->setPen(c.inkMuted);
    const int metaWidth = std::max(0, inner - chip.width() - 6);
    draw(elidedAtItsEnd(QFontMetrics(f.small), t.meta, metaWidth),
         QRect(kRxPad + chip.width() + 6, l.rowB, metaWidth, l.rowBHeight), leading, false);
  }
  p->fillRect(mirrored(QRect(kRxPad, l.divider, inner, 1)), c.line);

  // Each medication: the receipt mark, its name and its dose line.
  const int textLeft = kRxPad + kRxMark + kRxMarkGap;
  // Must equal the width layoutOf() wrapped at, or the text would break into a different number of
  // lines than its box has room for.
  const int textWidth = std::max(40, inner - kRxMark - kRxMarkGap);
  for (qsizetype i = 0; i < t.lines.size() && i < l.lines.size(); ++i) {
    const Layout::Line& at = l.lines[i];
    paintAppIcon(*p, AppIconKind::receipt, QRectF(mirrored(QRect(kRxPad, at.top, kRxMark, kRxMark))), c.brand);
    p->setFont(f.strong);
    p->setPen(c.ink);
    draw(t.lines[i].name, QRect(textLeft, at.top, textWidth, at.nameHeight), leading, true);
    if (at.detailHeight) {
      p->setFont(f.small);
      p->setPen(c.inkMuted);
      draw(t.lines[i].detail, QRect(textLeft, at.top + at.nameHeight + 2, textWidth, at.detailHeight), leading, true);
    }
  }
  if (l.notesHeight) {
    p->setFont(f.body);
    p->setPen(c.inkSoft);
    draw(t.notes, QRect(kRxPad, l.notesTop, inner, l.notesHeight), leading, true);
  }

  for (const auto& [action, logical] : l.actions) {
    // The variant, label and icon must match the face measured in layoutOf(), as the box was sized
    // from them.
    ButtonFace face;
    face.variant = rxActionVariant(action);
    face.label = rxActionLabel(action, fa);
    face.icon = rxActionIcon(action);
    if (action == RxCardAction::print && tile->printing) {
      face.busy = true;
      face.paintsSpinner = true;
      face.turn = turn_;
      // The label goes only from the painted face. The box was measured with it, so the button
      // keeps its size and its neighbours stay put while printing.
      face.label.clear();
    }
    paintButtonFace(*p, mirrored(logical), face, f.button, c, dir);
  }
  // Undoes the direction, pen, font and render hint set above, since the view uses the same
  // painter for the next rows.
  p->restore();
}

}  // namespace qiv
