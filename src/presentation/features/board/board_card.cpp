/*
 * Draws a board's appointments as painted cards in a list view, and supplies the header of a chair
 * and the bar that changes the day. boardCardItem() turns an appointment into finished texts, the
 * model holds these items, and the delegate measures, paints and hit-tests them from one shared
 * layout. That layout is computed left to right and mirrored as a last step for right-to-left
 * interfaces. BoardCardList turns mouse, keyboard and accessibility presses into the tapped and
 * menuRequested signals or a chip's own callback. Heights and pictures are cached by appointment
 * id and reused while what they were made from is equal.
 */
#include "presentation/features/board/board_card.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/money_context.h"
#include "data/session/clinic_config.h"
#include "domain/appointments/confirmation_status.h"
#include "domain/entities/status_codes.h"
#include "presentation/features/patients/patient_tags.h"
#include "presentation/shared/visits/visit_status_visuals.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/text_direction.h"
#include "uikit/lists/card_paint.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTextOption>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

namespace qiv {

namespace {

QString cardPick(bool fa, const char16_t* en, const char16_t* faText) { return QString::fromUtf16(fa ? faText : en); }

}  // namespace

// Whatever is not one of the four codes after normalizing reads as not confirmed yet.
// boardAnswerIcon() tests the same codes, so a new one has to be added to both or its label and
// icon will disagree.
QString boardAnswerLabel(bool fa, const std::optional<QString>& status) {
  const QString s = ConfirmationStatus::normalize(status);
  if (s == u"sent") return cardPick(fa, u"Reminder sent", u"یادآوری ارسال شد");
  if (s == u"confirmed") return cardPick(fa, u"Patient confirmed", u"بیمار تأیید کرد");
  if (s == u"declined") return cardPick(fa, u"Can't come", u"نمی‌تواند بیاید");
  if (s == u"left_message") return cardPick(fa, u"Left message", u"پیام گذاشته شد");
  return cardPick(fa, u"Not confirmed yet", u"هنوز تأیید نکرده");
}

AppIconKind boardAnswerIcon(const std::optional<QString>& status) {
  const QString s = ConfirmationStatus::normalize(status);
  if (s == u"sent") return AppIconKind::notifications;
  if (s == u"confirmed") return AppIconKind::checkCircle;
  if (s == u"declined") return AppIconKind::cancelCircle;
  if (s == u"left_message") return AppIconKind::info;
  return AppIconKind::helpOutline;
}

// ---- card ----

namespace {

// The card's insets: the stripe's side and the ends around the tap area, and
// the tap area's own padding around the content.
constexpr int kOuterStart = 6, kOuterTop = 4, kOuterEnd = 4, kOuterBottom = 4;
constexpr int kPadStart = 10, kPadTop = 8, kPadEnd = 8, kPadBottom = 8;
constexpr int kLineGap = 5;
constexpr int kSmallIcon = 14;

struct CardFonts {
  QFont time, extras, name, chip, tag, line;
};

// Rounded up, so that a fractional font height does not cut the last pixel row.
int cardLineHeight(const QFont& font) { return int(std::ceil(QFontMetricsF(font).height())); }
// One pixel more than the rounded-up advance, so a text in a box of its own size is not elided
// over a rounding difference.
int cardAdvance(const QFont& font, const QString& text) {
  return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + 1;
}

enum class PieceKind { status, chip, answerChip, answerLine, wait };
struct CardPiece {
  PieceKind kind;
  // The index into the item's chips for PieceKind::chip, and -1 for the other kinds.
  int chip = -1;
  QRect box;
};

// A card laid out from the start edge of a row `width` wide whose top is 0;
// painted and hit mirrored in a right-to-left interface.
struct CardLayout {
  QRect card, body, menu, stripe, time, extras, name;
  // Runs parallel to the item's tags: tags[i] is the box of item.tags[i].
  QList<QRect> tags;
  QList<CardPiece> pieces;
  int height = 0;
};

// Places boxes in lines from (left, top), at most `width` wide, each line's
// boxes centred on it; gives the bottom of the last line.
int wrapBoxes(const QList<QSize>& sizes, int left, int top, int width, int hgap, int vgap, QList<QRect>& out) {
  // With width 100, gaps 6 and 4, and boxes 40x20, 50x24 and 30x20 from top 0: the second starts
  // at 46 and ends at 96, so it fits; the third would start at 102 and wraps. Closing the first
  // line moves the 20 high box down by 2 to centre it on 24. The third box lands at y 28 and the
  // result is 48.
  int x = 0, y = top, line = 0;
  qsizetype lineStart = out.size();
  // Boxes are centred when their line ends, because the line's height is not known until its last
  // box is in.
  const auto closeLine = [&] {
    for (qsizetype i = lineStart; i < out.size(); ++i) out[i].moveTop(y + (line - out[i].height()) / 2);
  };
  for (QSize s : sizes) {
    // A box wider than the line is cut to the full width. The test on x below then keeps it from
    // wrapping off an empty line, which would leave a blank one.
    s.setWidth(std::min(s.width(), width));
    if (x > 0 && x + s.width() > width) {
      closeLine();
      y += line + vgap;
      x = 0;
      line = 0;
      lineStart = out.size();
    }
    out.append(QRect(left + x, y, s.width(), s.height()));
    x += s.width() + hgap;
    line = std::max(line, s.height());
  }
  closeLine();
  return sizes.isEmpty() ? top : y + line;
}

// The one source of the card's geometry: sizeHint() takes the height from it, drawCard() the boxes
// to paint and hitAt() the boxes to test. A position worked out anywhere else would let presses
// drift from what is painted.
CardLayout layoutCard(const BoardCardItem& item, int width, const CardFonts& f) {
  CardLayout l;
  // Half the gap goes above the card and half below it, so the rows touch while the cards stand
  // apart.
  const int top = BoardCardDelegate::kGap / 2;
  if (item.hasMenu)
    l.menu = QRect(width - kOuterEnd - BoardCardDelegate::kMenuSize, top + kOuterTop, BoardCardDelegate::kMenuSize,
                   BoardCardDelegate::kMenuSize);
  // The text area ends where the menu button begins, so no line runs under the button.
  const int bodyEnd = item.hasMenu ? l.menu.left() : width - kOuterEnd;
  const int left = kOuterStart + kPadStart;
  // For a card 240 wide without a menu this is 236 - 8 - 16 = 212. The floor of 40 keeps the
  // widths below positive in a very narrow column.
  const int avail = std::max(40, bodyEnd - kPadEnd - left);
  int y = top + kOuterTop + kPadTop;

  // Time and extras share the height of the taller font, so their vertically centred texts line
  // up.
  const int firstRow = std::max(cardLineHeight(f.time), cardLineHeight(f.extras));
  const int timeWidth = std::min(avail, cardAdvance(f.time, item.time));
  l.time = QRect(left, y, timeWidth, firstRow);
  // Gets what the time leaves after a gap of 6: with 212 available and a time 40 wide, 166. It may
  // come out as 0, and drawCardLine() then draws nothing.
  l.extras = QRect(left + timeWidth + 6, y, std::max(0, avail - timeWidth - 6), firstRow);
  y += firstRow + kLineGap;
  l.name = QRect(left, y, avail, cardLineHeight(f.name));
  y += l.name.height();

  // The line gap is added inside this branch, so a card without tags has no empty band under the
  // name.
  if (!item.tags.isEmpty()) {
    QList<QSize> sizes;
    for (const PatientTag& tag : item.tags) sizes.append(patientTagChipSize(tag.label, f.tag));
    y = wrapBoxes(sizes, left, y + kLineGap, avail, 4, 4, l.tags);
  }

  QList<QSize> sizes;
  // Adds to pieces and sizes together; the two must stay in step, because the boxes come back from
  // wrapBoxes() in the order of sizes and are matched to the pieces by index.
  const auto add = [&](PieceKind kind, QSize size, int chip = -1) {
    l.pieces.append({kind, chip, {}});
    sizes.append(size);
  };
  add(PieceKind::status, statusChipSize(item.statusLabel, f.chip, true));
  for (int k = 0; k < item.chips.size(); ++k)
    add(PieceKind::chip, statusChipSize(item.chips[k].label, f.chip, true), k);
  const int lineHeight = std::max(kSmallIcon, cardLineHeight(f.line));
  if (item.answer) {
    if (item.answerIsChip()) add(PieceKind::answerChip, statusChipSize(item.answerLabel, f.chip, true));
    else add(PieceKind::answerLine, {kSmallIcon + 4 + cardAdvance(f.line, item.answerLabel), lineHeight});
  }
  // The gap of 3 here and of 4 for the answer line are used again in drawCard(); a change in one
  // place alone would make the text overrun its box or be elided.
  if (!item.wait.isEmpty()) add(PieceKind::wait, {kSmallIcon + 3 + cardAdvance(f.line, item.wait), lineHeight});
  QList<QRect> boxes;
  y = wrapBoxes(sizes, left, y + kLineGap, avail, 6, 4, boxes);
  for (qsizetype i = 0; i < boxes.size(); ++i) l.pieces[i].box = boxes[i];

  // A card with little content is still tall enough for its menu button. QRect::bottom() is the
  // last pixel inside, hence the + 1.
  const int bottom = std::max(y + kPadBottom + kOuterBottom, item.hasMenu ? l.menu.bottom() + 1 + kOuterBottom : 0);
  l.card = QRect(0, top, width, bottom - top);
  l.body = QRect(kOuterStart, top + kOuterTop, bodyEnd - kOuterStart, l.card.height() - kOuterTop - kOuterBottom);
  l.stripe = QRect(1, top + 6, 5, std::max(0, l.card.height() - 12));
  l.height = l.card.bottom() + 1 + BoardCardDelegate::kGap / 2;
  return l;
}

// The fonts of the last theme and view font asked for: laying out a column
// asks every card for its height.
struct FontCache {
  // Held as a shared pointer, so the theme compared against stays alive and its address cannot
  // come back as a different theme.
  std::shared_ptr<const OrvaneTheme> theme;
  QFont base;
  CardFonts fonts;
  int generation = 0;  // counts the changes of `fonts`
};

// One entry serves every list, so two views with different fonts replace it in turn. The reference
// points at that entry, and the next call with another theme or font overwrites what it shows; use
// it at once and do not keep it.
FontCache& cardFontCache(const QWidget* view) {
  static FontCache cache;
  const auto theme = OrvaneThemeX::of(view);
  const QFont base = view ? view->font() : QFont();
  if (cache.theme != theme || cache.base != base) {
    cache.theme = theme;
    cache.base = base;
    // Lets sizeHint() check a kept height against one number instead of comparing six fonts.
    ++cache.generation;
    const OrvaneText& t = theme->text();
    cache.fonts = {theme->font(t.small), theme->font(t.micro),     theme->font(t.bodyStrong),
                   theme->font(t.chip),  patientTagChipFont(base), theme->font(t.micro)};
  }
  return cache;
}

const CardFonts& cardFonts(const QWidget* view) { return cardFontCache(view).fonts; }

// One line cut with an ellipsis, aligned to the reading side of the interface
// and laid out in `direction`.
void drawCardLine(QPainter* p, const QRect& box, const QString& text, const QFont& font, const QColor& color,
                  Qt::LayoutDirection interface, Qt::LayoutDirection direction) {
  if (box.width() <= 0 || text.isEmpty()) return;
  // Alignment follows the interface, while the text direction follows the text. AlignAbsolute
  // keeps Qt from swapping left and right for right-to-left text, so a Persian name in an English
  // interface is laid out right to left but still starts at the left edge of the card.
  QTextOption option((interface == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                     Qt::AlignVCenter);
  option.setTextDirection(direction);
  option.setWrapMode(QTextOption::NoWrap);
  p->setFont(font);
  p->setPen(color);
  p->drawText(box, elidedAtItsEnd(QFontMetricsF(font), text, box.width()), option);
}

// The row's boxes as the view shows them: moved to the row and mirrored.
struct CardPlacer {
  QRect row;
  Qt::LayoutDirection dir;
  // In a right-to-left row 200 wide, a box at 16 with width 50 lands at 200 - 16 - 50 = 134; left
  // to right it stays at 16.
  QRect operator()(const QRect& r) const { return QStyle::visualRect(dir, row, r.translated(row.topLeft())); }
};

}  // namespace

// Resolves the texts once, in one language, so that measuring and painting need no lookups. The
// delegate's caches compare whole items, so a new detail that the card shows must become part of
// the item or of Painted, or old pictures will stay on screen.
BoardCardItem boardCardItem(const BoardCardInputs& in, const QLocale& locale) {
  const bool fa = AppDate::isFa(locale);
  const Appointment& a = in.appointment;
  BoardCardItem item;
  item.appointment = a;
  item.time = locale.toString(ClinicClock::timeOf(a.startTime), QLocale::ShortFormat);
  QStringList extras;
  if (a.seriesId) extras.append(QStringLiteral("↻"));
  if (in.type) extras.append(in.type->name(fa));
  item.extras = extras.join(u' ');
  // Without a loaded patient the id stands in for the name, so the card can still be told apart.
  item.name = a.patient ? (a.patient->firstName + u' ' + a.patient->lastName).trimmed() : a.patientId;
  item.status = VisitStatus::normalize(a.visitStatus);
  item.statusLabel = VisitStatusVisuals::label(fa, item.status);
  // Once the patient has arrived or the visit has ended, the answer no longer matters; item.answer
  // stays empty and layoutCard() adds no piece for it.
  if (!VisitStatus::hasArrived(item.status) && !VisitStatus::isTerminal(item.status)) {
    const std::optional<QString> effective = ConfirmationStatus::effective(a.confirmationStatus, a.visitStatus);
    item.answer = ConfirmationStatus::normalize(effective);
    item.answerLabel = boardAnswerLabel(fa, effective);
  }
  // The minutes are fixed when the item is built from in.now; the count moves on only when a new
  // item is made.
  if (in.live && (item.status == VisitStatus::arrived || item.status == VisitStatus::inChair) && a.arrivedAt)
    item.wait = locale.toString(waitMinutes(a.arrivedAt, in.now)) + cardPick(fa, u" min", u" دقیقه");
  item.tags = in.tags;
  item.chips = in.chips;
  item.tappable = in.tappable;
  item.hasMenu = in.hasMenu;
  item.tapHint = in.tapHint;
  item.menuTip = cardPick(fa, u"Change status", u"تغییر وضعیت");
  const auto part = [](const QString& text) { return text.isEmpty() ? std::nullopt : std::optional<QString>(text); };
  // The order in which the card is read out. The name is not among the parts, because the model
  // passes it on separately beside this text.
  QList<std::optional<QString>> parts{part(item.time), part(item.extras), part(item.statusLabel),
                                      part(item.answerLabel), part(item.wait)};
  for (const FrontDeskChip& chip : item.chips) parts.append(part(chip.label));
  for (const PatientTag& tag : item.tags) parts.append(part(tag.label));
  item.spoken = MoneyContext(fa).joinParts(parts);
  return item;
}

// Rows are identified by appointment id, which is also the key of the delegate's height and
// picture caches; two rows with one id would share an entry.
BoardCardModel::BoardCardModel(QObject* parent)
    : RecordListModel<BoardCardItem>([](const BoardCardItem& i) { return i.appointment.id; },
                                     [](const BoardCardItem& i) {
                                       return RecordRow{i.name, true, i.spoken};
                                     },
                                     parent) {}

QVariant BoardCardModel::data(const QModelIndex& index, int role) const {
  if (role == Qt::AccessibleDescriptionRole) {
    const BoardCardItem* item = recordAt(index.row());
    // A hint on what a press does would mislead on a card that takes none, so such a card has an
    // empty description.
    return item && item->tappable ? item->tapHint : QString();
  }
  return RecordListModel<BoardCardItem>::data(index, role);
}

// The picture budget is counted in bytes, to match the cost that paint() gives each picture.
BoardCardDelegate::BoardCardDelegate(BoardCardModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), painted_(kPictureBudget) {}

QSize BoardCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  // Measured at the viewport's width, the same width that rowRect() uses for hit tests, because
  // tags and chips wrap to it.
  const int width = view ? view->viewport()->width() : option.rect.width();
  const BoardCardItem* item = model_->recordAt(index.row());
  if (!item) return {width, 0};
  const FontCache& fonts = cardFontCache(option.widget);
  const QString id = model_->idAt(index.row());
  // A kept height holds as long as the width, the fonts and the whole item are unchanged; any of
  // them can alter the wrapping.
  if (const auto kept = heights_.constFind(id);
      kept != heights_.cend() && kept->width == width && kept->fonts == fonts.generation && kept->item == *item)
    return {width, kept->height};
  // Appointments that left the list leave their heights behind. With 10 rows the store is emptied
  // once it has more than 84 entries, and it fills again as rows are measured.
  if (heights_.size() > 2 * model_->rowCount() + 64) heights_.clear();
  const int height = layoutCard(*item, std::max(width, 160), fonts.fonts).height;
  heights_.insert(id, {*item, width, fonts.generation, height});
  return {width, height};
}

// Must cover whatever drawCard() depends on, since an input missing here would leave an outdated
// picture on screen. The full item is compared last, after the cheaper fields.
bool BoardCardDelegate::Painted::sameAs(const Painted& o) const {
  return size == o.size && ratio == o.ratio && direction == o.direction && theme == o.theme && state == o.state &&
         status == o.status && answer == o.answer && font == o.font && item == o.item;
}

void BoardCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const BoardCardItem* item = model_->recordAt(index.row());
  if (!item || option.rect.isEmpty()) return;
  const QWidget* view = option.widget;
  bool overMenu = false;
  // The pointer's place matters just for cards with a menu, where the button gets its own
  // highlight.
  if (const auto* list = qobject_cast<const BoardCardList*>(view); list && item->hasMenu && list->hoverPoint())
    overMenu = menuRect(view, option.rect, *item).contains(*list->hoverPoint());
  Painted want;
  want.size = option.rect.size();
  want.ratio = p->device() ? p->device()->devicePixelRatio() : 1.0;
  want.direction = option.direction;
  want.theme = OrvaneThemeX::of(view).get();
  want.font = view ? view->font() : QFont();
  want.status = VisitStatusVisuals::color(view, item->status);
  if (item->answer) want.answer = VisitStatusVisuals::confirmationColor(view, item->answer);
  // Packs the states that change the drawing into bits: a selected card under the pointer is 1 + 2
  // = 3, and 11 with the pointer on its menu. Other style states are ignored and do not cost a
  // redraw.
  want.state = (option.state & QStyle::State_MouseOver ? 1 : 0) | (option.state & QStyle::State_Selected ? 2 : 0) |
               (option.state & QStyle::State_HasFocus ? 4 : 0) | (overMenu ? 8 : 0);
  const QString id = model_->idAt(index.row());
  want.item = *item;
  // Scrolling moves a row without changing its picture, so in most repaints the kept one is just
  // copied to the new place.
  if (Painted* kept = painted_.object(id); kept && kept->sameAs(want)) {
    drawKeptPicture(*p, option.rect.topLeft(), kept->picture);
    return;
  }
  // Sized in device pixels to stay sharp on scaled screens: a 240x100 card at ratio 1.5 becomes
  // 360x150 and costs 216000 bytes.
  want.picture = QPixmap((QSizeF(want.size) * want.ratio).toSize());
  want.picture.setDevicePixelRatio(want.ratio);
  want.picture.fill(Qt::transparent);
  {
    // Confined to this block, because the painter has to finish before the picture is drawn and
    // moved.
    QPainter q(&want.picture);
    QStyleOptionViewItem at = option;
    // Drawn at the origin, so the picture does not depend on where the row lies.
    at.rect = QRect(QPoint(0, 0), want.size);
    drawCard(&q, at, *item, overMenu);
  }
  // Drawn before it is stored: the insert moves it away, and the cache may delete an entry at once
  // if it exceeds the budget.
  drawKeptPicture(*p, option.rect.topLeft(), want.picture);
  const qsizetype cost = qsizetype(want.picture.width()) * want.picture.height() * 4;
  painted_.insert(id, new Painted(std::move(want)), cost);
}

// Paints from the back to the front: card, hover, ring, stripe, texts, chips and menu. It repeats
// layoutCard() at the row's width and mirrors each box through CardPlacer.
void BoardCardDelegate::drawCard(QPainter* p, const QStyleOptionViewItem& option, const BoardCardItem& shown,
                                 bool overMenu) const {
  const BoardCardItem* item = &shown;
  const QWidget* view = option.widget;
  const OrvaneColors c = OrvaneThemeX::mc(view);
  const CardFonts& f = cardFonts(view);
  const Qt::LayoutDirection dir = option.direction;
  const CardLayout l = layoutCard(*item, option.rect.width(), f);
  const CardPlacer at{option.rect, dir};

  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const bool marked = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
  const QRect card = at(l.card);
  paintCard(*p, card, 12, c.surface, c.line);
  // The body lights up only where a press would open the card; over the menu the highlight moves
  // to the button's disc.
  if (item->tappable && (option.state & QStyle::State_MouseOver) && !overMenu)
    paintCard(*p, at(l.body), 10, c.hover, Qt::transparent);
  // The current card: a ring in the brand colour, thicker while the list has the focus.
  if (marked)
    paintCard(*p, card.adjusted(1, 1, -1, -1), 11, Qt::transparent, c.brand,
              option.state & QStyle::State_HasFocus ? 2 : 1.5);
  // The stripe in the status colour down the start edge.
  const QRect stripe = at(l.stripe);
  paintCard(*p, QRect(stripe.x() + 1, stripe.y(), 4, stripe.height()), 2, VisitStatusVisuals::color(view, item->status),
            Qt::transparent);

  drawCardLine(p, at(l.time), item->time, f.time, c.inkSoft, dir, dir);
  drawCardLine(p, at(l.extras), item->extras, f.extras, c.inkMuted, dir, ownTextDirection(item->extras).value_or(dir));
  drawCardLine(p, at(l.name), item->name, f.name, c.ink, dir, ownTextDirection(item->name).value_or(dir));
  for (qsizetype i = 0; i < l.tags.size(); ++i) paintPatientTagChip(*p, at(l.tags[i]), item->tags[i], f.tag);

  for (const CardPiece& piece : l.pieces) {
    const QRect box = at(piece.box);
    switch (piece.kind) {
      case PieceKind::status: {
        const QColor color = VisitStatusVisuals::color(view, item->status);
        paintStatusChip(*p, box, item->statusLabel, color, withAlphaF(color, 0.12),
                        VisitStatusVisuals::icon(item->status), f.chip, dir);
        break;
      }
      case PieceKind::chip: {
        const FrontDeskChip& chip = item->chips[piece.chip];
        paintStatusChip(*p, box, chip.label, chip.color, withAlphaF(chip.color, 0.12), chip.icon, f.chip, dir);
        break;
      }
      case PieceKind::answerChip: {
        // The 0.12 handed over is the strength of the chip's own tint on the next line, so the
        // colour is judged against the background it really gets; change both together.
        const QColor readable =
            VisitStatusVisuals::readableOn(VisitStatusVisuals::confirmationColor(view, item->answer), c.surface, 0.12);
        paintStatusChip(*p, box, item->answerLabel, readable, withAlphaF(readable, 0.12), boardAnswerIcon(item->answer),
                        f.chip, dir);
        break;
      }
      case PieceKind::answerLine:
      case PieceKind::wait: {
        const bool answer = piece.kind == PieceKind::answerLine;
        // Icon and text are placed inside the unmirrored box and then mirrored one by one.
        // Starting from the mirrored box would leave the icon on the left in a right-to-left
        // interface.
        const QRect icon(piece.box.left(), piece.box.top() + (piece.box.height() - kSmallIcon) / 2, kSmallIcon,
                         kSmallIcon);
        paintAppIcon(*p, answer ? boardAnswerIcon(item->answer) : AppIconKind::schedule, QRectF(at(icon)),
                     answer ? VisitStatusVisuals::confirmationColor(view, item->answer) : c.inkMuted);
        const int gap = answer ? 4 : 3;
        const QRect text(icon.right() + 1 + gap, piece.box.top(), piece.box.width() - kSmallIcon - gap,
                         piece.box.height());
        const QString& label = answer ? item->answerLabel : item->wait;
        drawCardLine(p, at(text), label, f.line, c.inkMuted, dir, dir);
        break;
      }
    }
  }

  if (item->hasMenu) {
    const QRect menu = at(l.menu);
    if (overMenu) paintDisc(*p, menu.adjusted(6, 6, -6, -6), c.hover);
    paintAppIcon(*p, AppIconKind::moreVert, QRectF(menu.center().x() - 9.5, menu.center().y() - 9.5, 20, 20),
                 c.inkSoft);
  }
  p->restore();
}

// Tests the smaller targets first, since the menu and the chips lie inside the card. The gap
// between cards counts as a miss, and a chip without an action counts as the body.
BoardCardDelegate::Hit BoardCardDelegate::hitAt(const QWidget* view, const QRect& rect, const BoardCardItem& item,
                                                const QPoint& point) const {
  const CardLayout l = layoutCard(item, rect.width(), cardFonts(view));
  const CardPlacer at{rect, view ? view->layoutDirection() : Qt::LeftToRight};
  if (!at(l.card).contains(point)) return {};
  if (item.hasMenu && at(l.menu).contains(point)) return {Hit::menu};
  for (const CardPiece& piece : l.pieces)
    if (piece.kind == PieceKind::chip && item.chips[piece.chip].onTap && at(piece.box).contains(point))
      return {Hit::chip, piece.chip};
  return {Hit::body};
}

QRect BoardCardDelegate::menuRect(const QWidget* view, const QRect& rect, const BoardCardItem& item) const {
  if (!item.hasMenu) return {};
  const CardLayout l = layoutCard(item, rect.width(), cardFonts(view));
  return CardPlacer{rect, view ? view->layoutDirection() : Qt::LeftToRight}(l.menu);
}

// The middle of the name's row, which holds neither menu nor chips, so a press there reaches the
// body.
QPoint BoardCardDelegate::bodyPoint(const QWidget* view, const QRect& rect, const BoardCardItem& item) const {
  const CardLayout l = layoutCard(item, rect.width(), cardFonts(view));
  return CardPlacer{rect, view ? view->layoutDirection() : Qt::LeftToRight}(l.name).center();
}

QRect BoardCardDelegate::cardBox(const QWidget* view, const QRect& rect, const BoardCardItem& item) const {
  const CardLayout l = layoutCard(item, rect.width(), cardFonts(view));
  return CardPlacer{rect, view ? view->layoutDirection() : Qt::LeftToRight}(l.card);
}

QList<CardButton> BoardCardDelegate::buttonsOf(const QWidget* view, const QRect& rect,
                                               const BoardCardItem& item) const {
  const CardLayout l = layoutCard(item, rect.width(), cardFonts(view));
  const CardPlacer at{rect, view ? view->layoutDirection() : Qt::LeftToRight};
  QList<CardButton> out;
  if (item.hasMenu) out.append({.key = QStringLiteral("menu"), .face = at(l.menu), .label = item.menuTip});
  for (const CardPiece& piece : l.pieces) {
    if (piece.kind != PieceKind::chip || !item.chips[piece.chip].onTap) continue;
    const FrontDeskChip& chip = item.chips[piece.chip];
    // The number is the chip's index in the item, not its place among the buttons: with a plain
    // chip 0 and a tappable chip 1, the one key is "chip1". pressFromOutside() reads the index
    // back out of it.
    out.append({.key = QStringLiteral("chip") + QString::number(piece.chip),
                .face = at(piece.box),
                .label = chip.label,
                .hint = chip.hint});
  }
  return out;
}

// ---- card list ----

BoardCardList::BoardCardList(QWidget* parent) : RecordListView(parent), model_(new BoardCardModel(this)) {
  setModel(model_);
  delegate_ = new BoardCardDelegate(model_, this);
  setItemDelegate(delegate_);
  // The cards' heights follow the width: tags and chips wrap.
  setResizeMode(QListView::Adjust);
  setSpacing(0);
  connect(this, &RecordListView::recordActivated, this, [this](const QString& id) {
    // Enter on the current card; a press is handled where it lands.
    if (inMouse_) return;
    if (const BoardCardItem* item = model_->record(id); item && item->tappable) Q_EMIT tapped(id);
  });
  // A new theme can bring fonts of another height, so the rows are measured again. The caches need
  // no clearing, as they notice the change themselves.
  watchTheme(this, [this] { scheduleDelayedItemsLayout(); });
  installCardAccessibility();
}

QRect BoardCardList::accessibleCardRect(const QString& id) const {
  const QModelIndex index = model_->indexOf(id);
  const BoardCardItem* item = model_->record(id);
  return index.isValid() && item ? delegate_->cardBox(this, rowRect(index), *item) : QRect();
}

QList<CardButton> BoardCardList::accessibleButtons(const QString& id) const {
  const QModelIndex index = model_->indexOf(id);
  const BoardCardItem* item = model_->record(id);
  return index.isValid() && item ? delegate_->buttonsOf(this, rowRect(index), *item) : QList<CardButton>();
}

void BoardCardList::pressFromOutside(const QString& id, const QString& button) {
  // Queued, so the caller gets control back before a tap opens anything. The card is looked up by
  // id when the call runs, because the list may have changed by then, and the call is dropped if
  // the list is destroyed first.
  QMetaObject::invokeMethod(
      this,
      [this, id, button] {
        const BoardCardItem* item = model_->record(id);
        if (!item) return;
        // An empty button name means the card itself.
        if (button.isEmpty()) {
          if (item->tappable) Q_EMIT tapped(id);
        } else if (button == u"menu") {
          if (item->hasMenu) Q_EMIT menuRequested(id);
        } else if (button.startsWith(u"chip")) {
          bool ok = false;
          // "chip1" gives 1. The index is checked against the present chips, which may be fewer
          // than when the button was offered.
          const qsizetype k = button.mid(4).toInt(&ok);
          if (ok && k >= 0 && k < item->chips.size())
            if (const auto open = item->chips[k].onTap) open();
        }
      },
      Qt::QueuedConnection);
}

// When fitting, the list is as tall as its rows and an outer scroll area does the scrolling;
// otherwise it scrolls its own rows.
void BoardCardList::setFitsContents(bool fits) {
  if (fits == fits_) return;
  fits_ = fits;
  setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  setSizePolicy(QSizePolicy::Preferred, fits ? QSizePolicy::Fixed : QSizePolicy::Expanding);
  // Undoes the fixed height set by updateGeometries(), which would otherwise hold the list at its
  // last fitted size.
  if (!fits) {
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
  }
  scheduleDelayedItemsLayout();
}

void BoardCardList::updateGeometries() {
  RecordListView::updateGeometries();
  if (!fits_) return;
  const int height = contentsSize().height() + 2 * frameWidth();
  // Set only when it differs, because a resize leads back into this method and would otherwise
  // repeat without end.
  if (height != this->height() || minimumHeight() != height) setFixedHeight(height);
}

// Takes the vertical place from the view but spans the full viewport, so hit tests lay the card
// out at the width it was measured with.
QRect BoardCardList::rowRect(const QModelIndex& index) const {
  QRect rect = visualRect(index);
  rect.setLeft(0);
  rect.setWidth(viewport()->width());
  return rect;
}

// Also scrolls the card into view, which is why it is not const. The result is in viewport
// coordinates, and empty for an unknown id.
QRect BoardCardList::cardRect(const QString& id) {
  // After a change of the model the layout may still be pending, and the positions would be the
  // old ones.
  executeDelayedItemsLayout();
  const QModelIndex index = model_->indexOf(id);
  if (!index.isValid()) return {};
  if (fits_) {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
      if (auto* area = qobject_cast<QScrollArea*>(w)) {
        const QRect row = rowRect(index);
        const QPoint centre = viewport()->mapTo(area->widget(), row.center());
        // The margin reaches from the row's centre to 8 pixels past its edge, 58 for a row 100
        // high, so the whole card comes into sight and not just its middle.
        area->ensureVisible(centre.x(), centre.y(), 0, row.height() / 2 + 8);
        break;
      }
  } else {
    scrollTo(index);
  }
  // Read again after scrolling, since scrollTo() moves the row within the viewport.
  return rowRect(index);
}

// Brings the card into view first, through cardRect(), so the point can be pressed right away.
std::optional<QPoint> BoardCardList::tapPoint(const QString& id) {
  const QRect rect = cardRect(id);
  const BoardCardItem* item = model_->record(id);
  if (rect.isEmpty() || !item) return std::nullopt;
  return delegate_->bodyPoint(this, rect, *item);
}

std::optional<QPoint> BoardCardList::menuPoint(const QString& id) {
  const QRect rect = cardRect(id);
  const BoardCardItem* item = model_->record(id);
  if (rect.isEmpty() || !item || !item->hasMenu) return std::nullopt;
  return delegate_->menuRect(this, rect, *item).center();
}

// The index is handed back even when the point misses the card, so callers have to look at the
// kind as well.
BoardCardDelegate::Hit BoardCardList::hitAt(const QPoint& point, QModelIndex* index) const {
  const QModelIndex at = indexAt(point);
  if (index) *index = at;
  const BoardCardItem* item = at.isValid() ? model_->recordAt(at.row()) : nullptr;
  if (!item) return {};
  return delegate_->hitAt(this, rowRect(at), *item, point);
}

void BoardCardList::mousePressEvent(QMouseEvent* event) {
  // The base class may report an activation while it handles the press; the flag makes the
  // constructor's handler ignore it, so the card does not open before the release.
  inMouse_ = true;
  RecordListView::mousePressEvent(event);
  inMouse_ = false;
  // Kept as a persistent index, so it still names the same card if rows move before the release.
  pressed_ = indexAt(event->position().toPoint());
}

void BoardCardList::mouseDoubleClickEvent(QMouseEvent* event) {
  // A second quick press is one more press: the page's cool-down keeps it
  // from taking a second step.
  mousePressEvent(event);
}

void BoardCardList::mouseReleaseEvent(QMouseEvent* event) {
  inMouse_ = true;
  RecordListView::mouseReleaseEvent(event);
  inMouse_ = false;
  const QModelIndex pressed = pressed_;
  // Forgotten before anything is emitted and for any button, so an old press cannot pair with a
  // later release.
  pressed_ = QPersistentModelIndex();
  if (event->button() != Qt::LeftButton) return;
  QModelIndex index;
  const BoardCardDelegate::Hit hit = hitAt(event->position().toPoint(), &index);
  // Press and release must fall on the same card; sliding off it cancels. Which part is meant is
  // decided by the release.
  if (!index.isValid() || index != pressed) return;
  const BoardCardItem* item = model_->recordAt(index.row());
  // Copied, because a handler may change the model, and item points into it.
  const QString id = model_->idAt(index.row());
  switch (hit.kind) {
    case BoardCardDelegate::Hit::menu:
      if (item->hasMenu) Q_EMIT menuRequested(id);
      break;
    case BoardCardDelegate::Hit::chip:
      // The callback is copied before it runs, so it survives even if it replaces the items.
      if (const auto open = item->chips[hit.chipIndex].onTap) open();
      break;
    case BoardCardDelegate::Hit::body:
      if (item->tappable) Q_EMIT tapped(id);
      break;
    case BoardCardDelegate::Hit::none: break;
  }
}

void BoardCardList::mouseMoveEvent(QMouseEvent* event) {
  RecordListView::mouseMoveEvent(event);
  hover_ = event->position().toPoint();
  QModelIndex index;
  const BoardCardDelegate::Hit hit = hitAt(*hover_, &index);
  const BoardCardItem* item = index.isValid() ? model_->recordAt(index.row()) : nullptr;
  const bool opens = item && (hit.kind == BoardCardDelegate::Hit::menu || hit.kind == BoardCardDelegate::Hit::chip ||
                              (hit.kind == BoardCardDelegate::Hit::body && item->tappable));
  viewport()->setCursor(opens ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // Moving between body and menu inside one card changes the highlight, so the row is repainted as
  // the pointer moves.
  if (index.isValid()) viewport()->update(rowRect(index));
}

void BoardCardList::requestMenu(const QModelIndex& index) {
  const BoardCardItem* item = index.isValid() ? model_->recordAt(index.row()) : nullptr;
  if (item && item->hasMenu) Q_EMIT menuRequested(model_->idAt(index.row()));
}

void BoardCardList::keyPressEvent(QKeyEvent* event) {
  const QModelIndex current = currentIndex();
  const bool menuKey =
      event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && (event->modifiers() & Qt::ShiftModifier));
  if (current.isValid() && menuKey) {
    requestMenu(current);
    event->accept();
    return;
  }
  if (current.isValid() && event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
    if (const BoardCardItem* item = model_->recordAt(current.row()); item && item->tappable)
      Q_EMIT tapped(model_->idAt(current.row()));
    // Accepted even when the card takes no tap, so that Space does not reach the base class and
    // its own handling of the key. Enter does go there and comes back as recordActivated.
    event->accept();
    return;
  }
  RecordListView::keyPressEvent(event);
}

void BoardCardList::contextMenuEvent(QContextMenuEvent* event) {
  // Asked for by keyboard, the event's position says nothing about a card, so the current one is
  // used.
  requestMenu(event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex());
  event->accept();
}

bool BoardCardList::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    QModelIndex index;
    const BoardCardDelegate::Hit hit = hitAt(help->pos(), &index);
    const BoardCardItem* item = index.isValid() ? model_->recordAt(index.row()) : nullptr;
    QString tip;
    // The menu has its own tip; the rest of a tappable card, chips included, shows what a tap
    // does.
    if (item && hit.kind == BoardCardDelegate::Hit::menu) tip = item->menuTip;
    else if (item && hit.kind != BoardCardDelegate::Hit::none && item->tappable) tip = item->tapHint;
    if (tip.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), tip, viewport(), rowRect(index));
    return true;
  }
  if (event->type() == QEvent::Leave && hover_) {
    // paint() reads the hover point, so a stale one would keep the menu's disc lit after the
    // pointer has left.
    hover_.reset();
    viewport()->update();
  }
  return RecordListView::viewportEvent(event);
}

void BoardCardList::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  // The focus test below matters with several chairs on the board: a current card changing in a
  // list without focus must not scroll it.
  RecordListView::currentChanged(current, previous);
  // In the single list the board scrolls, not the chair: keep the current card in sight.
  if (fits_ && current.isValid() && hasFocus()) cardRect(model_->idAt(current.row()));
}

// ---- chair header ----

BoardChairHeader::BoardChairHeader(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 4, 4, 4);
  name_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
  name_->setAccessibleDescription(QStringLiteral("heading"));
  row->addWidget(name_, 1);
  count_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  row->addWidget(count_);
}

// Texts, digits and alignment follow the language at the time of the call, so a language change
// needs another call.
void BoardChairHeader::set(const QString& chair, int count) {
  const bool fa = AppDate::isFa(this);
  const MoneyContext digits(fa);
  name_->setText(ClinicConfig::instance().chairLabel(chair, fa));
  name_->setAlignment(Qt::AlignVCenter | Qt::AlignAbsolute |
                      (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
  count_->setText(digits.localDigits(QString::number(count)));
  const QString number = locale().toString(count);
  // The label shows a bare number; a screen reader gets it with its noun, "1 appointment" or "3
  // appointments".
  count_->setAccessibleName(
      fa ? number + QStringLiteral(" نوبت")
         : (count == 1 ? QStringLiteral("1 appointment") : number + QStringLiteral(" appointments")));
}

QString BoardChairHeader::nameText() const { return name_->text(); }
QString BoardChairHeader::countText() const { return count_->text(); }

// ---- day bar ----

BoardDayBar::BoardDayBar(std::function<void(int)> onShift, std::function<void()> onToday, QWidget* parent)
    : QWidget(parent) {
  setMaximumWidth(640);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* row = new QHBoxLayout;
  // The bar holds no day of its own: the arrows report -1 or 1, and the new date appears once
  // set() is called with it.
  previous_ = new IconButton(
      AppIconKind::chevronLeft, [onShift] { onShift(-1); }, QString());
  previous_->setObjectName(QStringLiteral("board:previousDay"));
  row->addWidget(previous_);
  date_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  date_->setAlignment(Qt::AlignCenter);
  date_->setMinimumHeight(48);
  row->addWidget(date_, 1);
  next_ = new IconButton(
      AppIconKind::chevronRight, [onShift] { onShift(1); }, QString());
  next_->setObjectName(QStringLiteral("board:nextDay"));
  row->addWidget(next_);
  column->addLayout(row);
  today_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), std::move(onToday), AppIconKind::eventAvailable);
  today_->setObjectName(QStringLiteral("board:backToToday"));
  column->addWidget(today_, 0, Qt::AlignHCenter);
}

void BoardDayBar::set(const DateTime& day, bool isToday) {
  const bool fa = AppDate::isFa(this);
  const QString date = AppDate::formatFor(day, fa, true);
  const QString shown = isToday ? MoneyContext(fa).joinParts({cardPick(fa, u"Today", u"امروز"), date}) : date;
  // The comparison keeps repeated calls for the same day from being announced again.
  if (shown != date_->text()) {
    date_->setText(shown);
    // A live region: the new day is announced.
    QAccessibleEvent event(date_, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
  previous_->setTip(cardPick(fa, u"Previous day", u"روز قبل"));
  next_->setTip(cardPick(fa, u"Next day", u"روز بعد"));
  today_->setText(cardPick(fa, u"Back to today", u"بازگشت به امروز"));
  today_->setVisible(!isToday);
}

QString BoardDayBar::dateText() const { return date_->text(); }

}  // namespace qiv
