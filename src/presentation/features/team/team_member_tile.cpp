/*
 * Turns a team roster into cards painted in an item view. A member, the roster state and the
 * viewer are first worked into a TeamMemberTile of finished texts and flags, and TeamMemberTiles
 * keeps those tiles between states so that unchanged rows are reused. TeamMemberDelegate reads the
 * tiles from its model by row, lays out their text in left-to-right coordinates, caches that
 * placing by member id and mirrors it while painting. Size hints and painting repeat the same
 * width arithmetic, and painting and tooltips share one trailing box, so each pair must change
 * together.
 */
#include "presentation/features/team/team_member_tile.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "presentation/features/navigation/shell_navigation.h"
#include "uikit/components/initials_avatar.h"
#include "uikit/fields/text_direction.h"
#include "uikit/icons/app_icon.h"
#include "uikit/lists/card_paint.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QTextOption>
#include <QToolTip>

namespace qiv {

namespace {

constexpr int kPadX = 14;
constexpr int kPadY = 12;
constexpr int kAvatar = 40;
constexpr int kRadius = 16;

// The assistant's tag: all providers, or the linked doctors by name.
QString assistantTag(const ClinicMember& m, const AdminTeamState& s, bool fa) {
  // An empty list means no restriction, so it gets its own wording instead of a prefix with no
  // names after it.
  if (m.assignedDoctorMemberIds.isEmpty())
    return fa ? QStringLiteral("همهٔ درمانگران") : QStringLiteral("All providers");
  QStringList names;
  for (const QString& id : m.assignedDoctorMemberIds) {
    // An id that matches no member still yields an entry, worded by doctorLinkProblemLabel, so a
    // lost link stays visible in the tag.
    const auto doctor = s.memberById(id);
    const QString name =
        withoutBidiControls(doctor ? s.labelFor(*doctor, fa) : doctorLinkProblemLabel(std::nullopt, fa));
    // U+2068 and U+2069 isolate each name, so a Persian name in an English list, or the reverse,
    // does not reorder the commas and names around it.
    if (!name.isEmpty()) names.append(QChar(0x2068) + name + QChar(0x2069));
  }
  return (fa ? QStringLiteral("دستیارِ ") : QStringLiteral("Assists ")) +
         names.join(fa ? QStringLiteral("، ") : QStringLiteral(", "));
}

// Rounds up, so a fractional height such as 15.2 becomes 16 and the box is not shorter than the
// text.
int lineHeight(const QFont& font) { return int(std::ceil(QFontMetricsF(font).height())); }
int advance(const QFont& font, const QString& text) {
  return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

// A badge is padded 7 px each side, a tag 6 px inside its 1 px border.
int chipWidth(const TeamTileChip& chip, const QFont& font) { return advance(font, chip.text) + 14; }

// A text already fitted to its box.
void drawFitted(QPainter* p, const QRect& box, const QString& text, const QFont& font, const QColor& color,
                Qt::Alignment alignment, Qt::LayoutDirection direction) {
  // Callers pass a side already chosen for the row's direction. Without AlignAbsolute, Qt would
  // swap left and right for right-to-left text and undo that choice.
  QTextOption option(alignment | Qt::AlignAbsolute | Qt::AlignVCenter);
  option.setTextDirection(direction);
  option.setWrapMode(QTextOption::NoWrap);
  p->setFont(font);
  p->setPen(color);
  p->drawText(box, text, option);
}

void drawText(QPainter* p, const QRect& box, const QString& text, const QFont& font, const QColor& color,
              Qt::Alignment alignment, Qt::LayoutDirection direction) {
  // Elides on each call, for text that place() has not cut beforehand; the check-in line is drawn
  // this way.
  drawFitted(p, box, elidedAtItsEnd(QFontMetricsF(font), text, box.width()), font, color, alignment, direction);
}

// `text` the chip's text as fitted to its box.
void paintChip(QPainter* p, const QRect& box, const TeamTileChip& chip, const QString& text, const QFont& font,
               const OrvaneColors& c, Qt::LayoutDirection direction) {
  // The chip's own colour counts for tags alone: both badge looks replace the ink below, which is
  // why badges are built without naming a colour.
  QColor fill = Qt::transparent, ink = c.*chip.color, border = Qt::transparent;
  switch (chip.look) {
    case TeamTileChip::Look::highlightedBadge:
      fill = c.brand;
      ink = c.onBrand;
      break;
    case TeamTileChip::Look::badge:
      fill = c.surfaceSunken;
      ink = c.inkMuted;
      break;
    case TeamTileChip::Look::tag: border = withAlphaF(ink, 0.5); break;
  }
  paintCard(*p, box, 6, fill, border);
  // The 6 px inset on each side is the 12 px that place() subtracts when it fits the text; change
  // both together or chips get cut off or elided too early.
  drawFitted(p, box.adjusted(6, 0, -6, 0), text, font, ink, Qt::AlignHCenter, direction);
}

// The text as drawn in a box `width` wide, whose natural width is `natural`.
QString fitted(const QString& text, const QFont& font, int natural, int width) {
  // Text that fits is returned as it is, which skips the shaping that eliding would cost.
  return natural <= width ? text : elidedAtItsEnd(QFontMetricsF(font), text, width);
}

}  // namespace

QStringList TeamMemberTile::tagTexts() const {
  QStringList out;
  for (const TeamTileChip& t : tags) out.append(t.text);
  return out;
}

// Builds the whole row from its inputs without touching any cache. Whatever this reads from the
// state must also be compared in TeamMemberTiles::tilesFor, or a kept tile will go on showing the
// old value.
TeamMemberTile teamMemberTile(const ClinicMember& m, const AdminTeamState& s, const TeamViewer& v, bool fa) {
  TeamMemberTile t;
  t.member = m;
  t.label = s.labelFor(m, fa);
  t.initials = ShellNavigation::avatarInitials(t.label);
  t.disabled = m.status == MemberStatus::disabled;
  using Look = TeamTileChip::Look;
  t.badges.append({userRoleLabel(m.role, fa), m.isOwner ? Look::highlightedBadge : Look::badge});
  // The owner's mark beside a role of another name (an owner who works as a dentist); never "Owner" twice.
  if (m.isOwner && m.role != UserRole::owner)
    t.badges.append({fa ? QStringLiteral("مالک") : QStringLiteral("Owner"), Look::highlightedBadge});
  if (v.isSelf(m)) t.badges.append({fa ? QStringLiteral("شما") : QStringLiteral("You"), Look::tag});

  const auto tag = [&](const QString& text, QColor OrvaneColors::*color) { t.tags.append({text, Look::tag, color}); };
  // A missing id and one of blanks alone are treated alike, as no schedule link.
  const QString providerId = m.providerId.value_or(QString()).trimmed();
  const QString providerName = providerId.isEmpty() ? QString() : s.providerNames.value(providerId);
  if (m.isProvider) tag(fa ? QStringLiteral("درمانگر") : QStringLiteral("Provider"), &OrvaneColors::brand);
  // A known provider name wins. An id without a name in providerNames falls through to the
  // warning, which needs an active provider: a paused or disabled one gets neither tag.
  if (!providerName.isEmpty())
    tag((fa ? QStringLiteral("نوبت\u200cدهی: ") : QStringLiteral("Schedule: ")) + isolatedText(providerName),
        &OrvaneColors::inkMuted);
  else if (m.isProvider && m.status == MemberStatus::active)
    tag(fa ? QStringLiteral("به نوبت\u200cدهی متصل نیست") : QStringLiteral("Not linked to the schedule"),
        &OrvaneColors::warnDeep);
  if (m.role == UserRole::assistant) {
    tag(assistantTag(m, s, fa), &OrvaneColors::inkMuted);
    bool problem = false;
    // Folds all links into one flag, so an assistant with three links, two of them broken, still
    // gets a single warning tag.
    for (const QString& id : m.assignedDoctorMemberIds) problem = problem || doctorLinkProblem(id, s.members);
    if (problem)
      tag(fa ? QStringLiteral("یکی از درمانگرانِ متصل رفته یا به نوبت\u200cدهی متصل نیست")
             : QStringLiteral("A linked provider has left or isn't on the schedule"),
          &OrvaneColors::danger);
  }
  if (t.disabled) tag(fa ? QStringLiteral("غیرفعال") : QStringLiteral("Disabled"), &OrvaneColors::danger);
  if (m.status == MemberStatus::paused)
    tag(fa ? QStringLiteral("متوقف") : QStringLiteral("Paused"), &OrvaneColors::warnDeep);

  // The test for an empty userId keeps a member without an account id from picking up an entry
  // stored under an empty key.
  if (const auto seen = s.lastSeen.constFind(m.userId); !m.userId.isEmpty() && seen != s.lastSeen.constEnd())
    t.lastCheckIn =
        (fa ? QStringLiteral("آخرین اتصال ") : QStringLiteral("Last check-in ")) + AppDate::formatAtFor(*seen, fa);
  // The actions depend on the member and the viewer, both of which tilesFor compares, so they need
  // no check of their own there.
  t.actions = teamActionsFor(m, v);
  t.busy = s.busyMembers.contains(m.id);
  t.menuTip = (fa ? QStringLiteral("گزینه\u200cهای ") : QStringLiteral("Actions for ")) + isolatedText(t.label);
  // The tip is filled even while the member is busy; showsShield() and the delegate put the busy
  // state first.
  if (t.actions.isEmpty())
    t.shieldTip = m.isOwner ? (fa ? QStringLiteral("نقش و دسترسی\u200cهای مالک را از اینجا نمی\u200cتوان تغییر داد.")
                                  : QStringLiteral("The owner's role and permissions can't be changed here."))
                            : teamErrorMessage(QStringLiteral("manager_ceiling"), fa);
  return t;
}

QString teamMemberTileDetails(const TeamMemberTile& t) {
  QStringList parts;
  for (const TeamTileChip& b : t.badges) parts.append(b.text);
  parts.append(t.tagTexts());
  if (!t.lastCheckIn.isEmpty()) parts.append(t.lastCheckIn);
  if (t.showsShield()) parts.append(t.shieldTip);
  return parts.join(QStringLiteral(", "));
}

// Returns one tile per member in roster order, reusing a kept tile when everything it was built
// from still compares equal.
QList<TeamMemberTile> TeamMemberTiles::tilesFor(const AdminTeamState& s, const TeamViewer& v, bool fa) {
  // These inputs can affect every row, so a change in one of them drops all kept tiles. any_
  // forces the same on the first call, when the stored values are mere defaults.
  if (!any_ || fa != fa_ || v != viewer_ || s.providerNames != providerNames_) {
    kept_.clear();
    any_ = true;
    fa_ = fa;
    viewer_ = v;
    providerNames_ = s.providerNames;
  }
  // The first of an id is the one a row reads, as memberById finds it.
  QHash<QString, const ClinicMember*> byId;
  byId.reserve(s.members.size());
  for (const ClinicMember& m : s.members)
    if (!byId.contains(m.id)) byId.insert(m.id, &m);
  QHash<QString, Kept> next;
  next.reserve(s.members.size());
  QList<TeamMemberTile> out;
  out.reserve(s.members.size());
  for (const ClinicMember& m : s.members) {
    std::optional<DateTime> seen;
    if (const auto at = s.lastSeen.constFind(m.userId); !m.userId.isEmpty() && at != s.lastSeen.constEnd()) seen = *at;
    QList<std::optional<ClinicMember>> doctors;
    // Other roles keep this list empty, so a change to a doctor rebuilds the assistants linked to
    // that doctor and leaves unrelated rows alone.
    if (m.role == UserRole::assistant) {
      doctors.reserve(m.assignedDoctorMemberIds.size());
      for (const QString& id : m.assignedDoctorMemberIds) {
        const ClinicMember* doctor = byId.value(id);
        // An absent doctor is stored as nullopt, so the row is rebuilt when that doctor joins or
        // leaves as well as when the record changes.
        doctors.append(doctor ? std::optional<ClinicMember>(*doctor) : std::nullopt);
      }
    }
    const bool busy = s.busyMembers.contains(m.id);
    const auto kept = kept_.constFind(m.id);
    // The whole member is compared, not just its id. If two members share an id, the later one's
    // entry stays in the cache and the earlier one simply fails this test and is built again.
    if (kept != kept_.constEnd() && kept->tile.member == m && kept->tile.busy == busy && kept->seen == seen &&
        kept->doctors == doctors) {
      out.append(kept->tile);
      next.insert(m.id, *kept);
      continue;
    }
    TeamMemberTile tile = teamMemberTile(m, s, v, fa);
    out.append(tile);
    next.insert(m.id, Kept{std::move(tile), seen, std::move(doctors)});
  }
  // Replacing the map, instead of adding to it, drops the entries of members who have left the
  // roster.
  kept_ = std::move(next);
  return out;
}

TeamMemberDelegate::TeamMemberDelegate(RecordListModel<TeamMemberTile>* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

// Compares theme pointers. Holding the shared_ptr keeps the old theme alive, so a new theme cannot
// turn up at the same address and pass for the old one.
const TeamMemberDelegate::Fonts& TeamMemberDelegate::fontsOf(const QWidget* view) const {
  std::shared_ptr<const OrvaneTheme> theme = OrvaneThemeX::of(view);
  if (theme != fontsTheme_) {
    const OrvaneText text = theme->text();
    fonts_.title = theme->font(text.bodyStrong);
    fonts_.small = theme->font(text.small);
    // One string stands for both fonts, so placed() can detect a font change with a single
    // comparison.
    fonts_.key = fonts_.title.key() + u'|' + fonts_.small.key();
    fontsTheme_ = std::move(theme);
  }
  return fonts_;
}

// Works in coordinates that start at 0,0 and run left to right; paint() shifts and mirrors them,
// so one cached result serves both directions.
TeamMemberDelegate::Placed TeamMemberDelegate::place(const TeamMemberTile& tile, const Fonts& fonts, int width) {
  Placed out;
  const int titleHeight = lineHeight(fonts.title);
  const int chipHeight = lineHeight(fonts.small) + 2;
  // The title line wraps its badges under the label when they do not fit.
  int x = 0, y = 0, line = std::max(titleHeight, chipHeight);
  // The spare pixel is part of the natural width, so a title given its full width is not elided.
  const int titleWidth = advance(fonts.title, tile.label) + 1;
  out.title = QRect(0, (line - titleHeight) / 2, std::min(titleWidth, width), titleHeight);
  out.titleText = fitted(tile.label, fonts.title, titleWidth, out.title.width());
  x = out.title.width() + 6;
  // A chip's text has its box less the 6 px padding each side.
  const auto chipText = [&](const TeamTileChip& chip, int natural, int w) {
    return fitted(chip.text, fonts.small, natural - 12, w - 12);
  };
  for (const TeamTileChip& b : tile.badges) {
    const int natural = chipWidth(b, fonts.small);
    const int w = std::min(natural, width);
    out.badgeTexts.append(chipText(b, natural, w));
    // With width 272 and x at 171, a 110 px badge would end at 281 and so moves to a new line. The
    // x > 0 test keeps a badge cut to the full width from leaving an empty line before it.
    if (x + w > width && x > 0) {
      x = 0;
      y += line + 4;
      line = chipHeight;
    }
    out.badges.append(QRect(x, y + (line - chipHeight) / 2, w, chipHeight));
    x += w + 4;
  }
  y += line;
  if (!tile.tags.isEmpty()) {
    y += 4;
    x = 0;
    for (const TeamTileChip& t : tile.tags) {
      const int natural = chipWidth(t, fonts.small);
      const int w = std::min(natural, width);
      out.tagTexts.append(chipText(t, natural, w));
      if (x + w > width && x > 0) {
        x = 0;
        y += chipHeight + 4;
      }
      out.tags.append(QRect(x, y, w, chipHeight));
      x += w + 4;
    }
    y += chipHeight;
  }
  if (!tile.lastCheckIn.isEmpty()) {
    y += 4;
    // The line takes the full width whatever its text, which is why placed() compares just whether
    // a check-in exists.
    out.seen = QRect(0, y, width, lineHeight(fonts.small));
    y += out.seen.height();
  }
  out.textHeight = y;
  return out;
}

// The returned reference points into kept_, so use it before the next call, which may insert an
// entry and move the others.
const TeamMemberDelegate::Placed& TeamMemberDelegate::placed(const TeamMemberTile& tile, const Fonts& fonts,
                                                             int width) const {
  const QString& fontKey = fonts.key;
  Kept& kept = kept_[tile.member.id];
  // Lists each input that place() depends on. A new input there needs a test here, or rows keep a
  // stale layout.
  if (kept.width != width || kept.fontKey != fontKey || kept.tile.label != tile.label ||
      kept.tile.badges != tile.badges || kept.tile.tags != tile.tags ||
      kept.tile.lastCheckIn.isEmpty() != tile.lastCheckIn.isEmpty()) {
    kept.tile = tile;
    kept.width = width;
    kept.fontKey = fontKey;
    kept.placed = place(tile, fonts, width);
  }
  return kept.placed;
}

QSize TeamMemberDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  const int width = view ? view->viewport()->width() : option.rect.width();
  const TeamMemberTile* tile = model_->recordAt(index.row());
  // The row may have no record; it then takes no height, and paint() draws nothing for it.
  if (!tile) return {width, 0};
  // Leaves out the side padding, the avatar, two 12 px gaps and the trailing box: a 400 px row has
  // 400 - 28 - 40 - 24 - 36 = 272 px for text.
  const int text = width - 2 * kPadX - kAvatar - 12 - 12 - kTrailing;
  const Placed& p = placed(*tile, fontsOf(option.widget), std::max(40, text));
  // Text shorter than the avatar gives 40 + 24 + 8 = 72 px; the last 8 are the gap below the card.
  return {width, std::max(kAvatar, p.textHeight) + 2 * kPadY + kGap};
}

QRect TeamMemberDelegate::trailingRect(const QRect& row, Qt::LayoutDirection direction) {
  const QRect card = row.adjusted(0, 0, 0, -kGap);
  // QRect::right() is one less than the true edge, hence the + 1. In a 400 px row the box spans
  // 354 to 390, and mirrored it spans 10 to 46.
  const QRect logical(card.right() + 1 - 10 - kTrailing, card.center().y() + 1 - kTrailing / 2, kTrailing, kTrailing);
  return QStyle::visualRect(direction, card, logical);
}

void TeamMemberDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  p->setLayoutDirection(option.direction);
  const TeamMemberTile* tile = model_->recordAt(index.row());
  if (!tile) return;
  const QWidget* view = option.widget;
  const OrvaneColors c = OrvaneThemeX::mc(view);
  const Fonts& fonts = fontsOf(view);
  const Qt::LayoutDirection dir = option.direction;
  const QRect card = option.rect.adjusted(0, 0, 0, -kGap);
  const auto mirrored = [&](const QRect& logical) { return QStyle::visualRect(dir, card, logical); };
  const Qt::Alignment leading = dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;

  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const bool focused = (option.state & QStyle::State_HasFocus) && view && view->hasFocus();
  paintCard(*p, card, kRadius, c.surface, focused ? c.brand : c.line, focused ? 2 : 1);

  // The + 1 makes up for center() rounding down: in a card 64 px high from 0, center is 31, and
  // the avatar starts at 12 with 12 px left below.
  const QRect avatar(card.left() + kPadX, card.center().y() + 1 - kAvatar / 2, kAvatar, kAvatar);
  InitialsAvatar::paint(*p, mirrored(avatar), tile->initials, fonts.title,
                        tile->disabled ? c.surfaceSunken : c.brandTint, tile->disabled ? c.inkMuted : c.brandOnTint);

  const int textLeft = avatar.right() + 1 + 12;
  const int textWidth = std::max(40, card.width() - 2 * kPadX - kAvatar - 12 - 12 - kTrailing);
  const Placed& placed = this->placed(*tile, fonts, textWidth);
  // Centres the text block in the card, but keeps it at least kPadY from the top.
  const QPoint origin(textLeft, card.top() + std::max(kPadY, (card.height() - placed.textHeight) / 2));
  const auto at = [&](const QRect& r) { return mirrored(r.translated(origin)); };

  QFont title = fonts.title;
  // Set on a copy, because the cached font is shared by the other rows.
  title.setStrikeOut(tile->disabled);
  // The label runs in its own script's direction but stays on the row's leading side.
  drawFitted(p, at(placed.title), placed.titleText, title, tile->disabled ? c.inkMuted : c.ink, leading,
             ownTextDirection(tile->label).value_or(dir));
  for (qsizetype i = 0; i < tile->badges.size() && i < placed.badges.size(); ++i)
    paintChip(p, at(placed.badges[i]), tile->badges[i], placed.badgeTexts[i], fonts.small, c, dir);
  for (qsizetype i = 0; i < tile->tags.size() && i < placed.tags.size(); ++i)
    paintChip(p, at(placed.tags[i]), tile->tags[i], placed.tagTexts[i], fonts.small, c, dir);
  if (!tile->lastCheckIn.isEmpty())
    drawText(p, at(placed.seen), tile->lastCheckIn, fonts.small, c.inkMuted, leading, dir);

  const QRect trailing = trailingRect(option.rect, dir);
  // Busy comes before the actions, and helpEvent() follows the same order, so icon and tip agree.
  if (tile->busy) {
    p->setPen(QPen(c.brand, 2, Qt::SolidLine, Qt::RoundCap));
    p->setBrush(Qt::NoBrush);
    const QRectF arc = QRectF(trailing).adjusted(10, 10, -10, -10);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise. The minus sign turns the
    // three-quarter arc clockwise as angle_ grows.
    p->drawArc(arc, int(-angle_ * 16), 270 * 16);
  } else if (tile->actions.isEmpty()) {
    paintAppIcon(*p, AppIconKind::lockOutline, QRectF(trailing).adjusted(8, 8, -8, -8), c.inkMuted);
  } else {
    paintAppIcon(*p, AppIconKind::moreVert, QRectF(trailing).adjusted(6, 6, -6, -6), c.inkSoft);
  }
  p->restore();
}

bool TeamMemberDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
  const TeamMemberTile* tile = model_->recordAt(index.row());
  if (event->type() != QEvent::ToolTip || !tile) return QStyledItemDelegate::helpEvent(event, view, option, index);
  const QString tip = tile->busy ? QString() : tile->actions.isEmpty() ? tile->shieldTip : tile->menuTip;
  // Returning true marks the event as handled, so the base class shows no tip of its own elsewhere
  // on the card.
  if (tip.isEmpty() || !trailingRect(option.rect, option.direction).contains(event->pos())) {
    QToolTip::hideText();
    return true;
  }
  // Passing the box makes Qt hide the tip once the pointer leaves the button.
  QToolTip::showText(event->globalPos(), tip, view->viewport(), trailingRect(option.rect, option.direction));
  return true;
}

}  // namespace qiv
