// The day grid's painting: the blocks, their start bars, chips and lines.

#include "data/session/clinic_config.h"
#include "domain/appointments/visit_rules.h"
#include "presentation/features/schedule/day_grid_parts.h"
#include "presentation/features/schedule/operatory_day_grid.h"

#include "core/utils/app_date.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "domain/entities/status_codes.h"
#include "presentation/shared/visits/visit_status_visuals.h"
#include "uikit/components/shaped_text_cache.h"
#include "uikit/fields/text_direction.h"
#include "uikit/icons/app_icon.h"
#include "uikit/theme/orvane_theme.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>

namespace qiv {

namespace {

// Replaces the colour's opacity rather than multiplying it, so a colour that was already
// translucent comes out at `a`.
QColor alpha(QColor c, double a) {
  c.setAlphaF(float(a));
  return c;
}

// A colour laid over another at an opacity, as one opaque colour.
QColor over(const QColor& top, const QColor& under, double a) {
  // Each channel is mixed on its own: at 0.18, a channel of 0.5 over one of 1.0 gives 0.5 × 0.18 +
  // 1.0 × 0.82 = 0.91. The alpha of both inputs is ignored.
  return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)),
                          float(top.greenF() * a + under.greenF() * (1 - a)),
                          float(top.blueF() * a + under.blueF() * (1 - a)));
}

// The id stands in when the visit carries no patient, and also when both names trim to nothing, so
// a blank record can still be told apart on the grid.
QString patientName(const Appointment& a) {
  if (a.patient) {
    const QString name = (a.patient->firstName + u' ' + a.patient->lastName).trimmed();
    if (!name.isEmpty()) return name;
  }
  return a.patientId;
}

// Icons drawn on every block are rendered once per look.
const QPixmap& cachedIcon(AppIconKind kind, int size, const QColor& colour, qreal dpr) {
  static QHash<quint64, QPixmap> cache;
  // The key packs the look into 64 bits: kind in the top 8, size in the next 12, the pixel ratio
  // in eighths in the next 12, and the colour in the low 32. A ratio of 1.25 is stored as 10. A
  // new input that changes the picture needs bits of its own here, or two looks would share one
  // pixmap.
  const quint64 key = quint64(int(kind) & 0xff) << 56 | quint64(size & 0xfff) << 44 |
                      quint64(qRound(dpr * 8) & 0xfff) << 32 | colour.rgba();
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.insert(key, appIconPixmap(kind, size, colour, dpr));
  // The reference points into the hash, and a later insert may move its entries, so draw with it
  // at once rather than keeping it.
  return *it;
}

}  // namespace

// What every block of one paint shares, worked out once for the paint.
struct DayGridCanvas::BlockPaint {
  // `readable` is worked out against the tint that `fill` uses; `off` is worked out against the
  // 0.06 tint whatever the block, for the tab on a ghost.
  struct StatusLook {
    QColor status, fill, readable, off;
  };
  std::shared_ptr<const OrvaneTheme> theme;
  bool fa = false;
  bool rtl = false;
  bool movable = false;
  qreal dpr = 1;
  QColor canvas;
  QFont nameFont, struckFont, line;
  double headH = 16, lineH = 0;
  QHash<QString, StatusLook> looks[2];  // live, ghosts
  QHash<qint64, QString> times;
  QHash<QString, QColor> confirmations;

  // Looks are filled in as blocks ask for them, with `ghost` as the index: false is 0, true is 1.
  // The returned reference holds until another look is inserted, which is why paintBlock asks once
  // per block.
  const StatusLook& look(const QString& code, bool ghost) {
    auto it = looks[ghost].find(code);
    if (it != looks[ghost].end()) return *it;
    // These two tints are repeated in paintBlock for blocks that are not dragged; change them
    // together, or text colours would be picked for a different background than the one drawn.
    const double tint = ghost ? 0.06 : 0.18;
    StatusLook l;
    l.status = VisitStatusVisuals::color(*theme, code);
    l.fill = over(l.status, canvas, tint);
    l.readable = VisitStatusVisuals::readableOn(l.status, canvas, tint);
    l.off = VisitStatusVisuals::readableOn(l.status, canvas, 0.06);
    return *looks[ghost].insert(code, l);
  }
  const QColor& confirmation(const std::optional<QString>& status) {
    // A missing status gets a key starting with a control character, so it does not share an entry
    // with an empty status or one spelled "none".
    const QString key = status ? *status : QStringLiteral("\u0001none");
    auto it = confirmations.find(key);
    if (it == confirmations.end())
      it = confirmations.insert(key, VisitStatusVisuals::confirmationColor(*theme, status));
    return *it;
  }
  const QString& time(qint64 minute) {
    auto it = times.find(minute);
    if (it == times.end())
      it = times.insert(minute, day_grid::timeText(QTime(int(minute / 60) % 24, int(minute % 60)), fa));
    return *it;
  }
};

// Paints in layers: each column's background first, then all ghosts, then the live blocks, and the
// dragged block last so that it lies over its neighbours in other columns too. Colours, fonts and
// texts the blocks share are gathered in one BlockPaint between the background and the blocks, and
// dropped with it at the end, so a new theme or language needs no clearing there.
void DayGridCanvas::paintEvent(QPaintEvent* event) {
  // Only what the scroll areas show is painted: a wide day's other chairs
  // and the hours out of view are left alone.
  const QRectF exposed = event->rect();
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  const auto theme = OrvaneThemeX::of(this);
  const OrvaneColors& c = theme->colors();
  const ColorScheme& s = theme->scheme();
  const bool fa = AppDate::isFa(this);
  ClinicConfig& config = owner_->config_;
  const auto brk = dayBreakSpan(config.dayStartHour, config.dayEndHour, config.breakStartHour, config.breakEndHour);
  const QFont large = OrvaneThemeX::font(this, &OrvaneText::bodyStrong);
  const QFont small = OrvaneThemeX::font(this, &OrvaneText::small);
  for (const Column& col : columns_) {
    const QRectF colRect = mirrored(QRectF(col.x, 0, col.width, headerHeight_ + gridH_));
    if (!colRect.intersects(exposed)) continue;
    // The start edge line. The grid's lines are one pixel wide on the pixel
    // grid: filled as such, not stroked, which is many times dearer.
    const double edge = layoutDirection() == Qt::RightToLeft ? colRect.right() - 0.5 : colRect.left() + 0.5;
    p.fillRect(QRectF(edge - 0.5, 0, 1, colRect.bottom()), alpha(s.outline, 0.3));
    // Header.
    const QRectF header = mirrored(QRectF(col.x + 4, 0, col.width - 8, headerHeight_));
    if (col.chair.listed) {
      p.setFont(large);
      p.setPen(c.ink);
      p.drawText(header, Qt::AlignCenter,
                 elidedAtItsEnd(QFontMetricsF(large), shownChair(col.chair.name), header.width()));
    } else {
      p.setFont(small);
      p.setPen(c.inkMuted);
      p.drawText(header, Qt::AlignCenter | Qt::TextWordWrap,
                 shownChair(col.chair.name) + pick(fa, u" (no longer in the chair list)",
                                                   u" (دیگر در فهرست یونیت‌ها نیست)"));
    }
    // Shading: outside hours and the break, or the whole day of a chair no longer listed.
    const auto shade = [&](qint64 from, qint64 to) {
      // Spans are cut to the visible window before they become pixels. With a window starting at
      // 480, a span from 420 to 540 shades 480 to 540, and one that ends before 480 is dropped by
      // the test below.
      from = std::max(from, window_.start);
      to = std::min(to, window_.end);
      if (to <= from) return;
      const QRectF r(col.x, headerHeight_ + double(from - window_.start) * kPx, col.width, double(to - from) * kPx);
      p.fillRect(mirrored(r), alpha(s.onSurface, 0.06));
    };
    if (col.chair.listed) {
      if (brk) shade(brk->startMin, brk->endMin);
      for (const GridSlot& out :
           outsideHoursSpans(config.dayStartHour * 60, config.dayEndHour * 60, window_.start, window_.end))
        shade(out.start, out.end);
    } else {
      shade(window_.start, window_.end);
    }
    // Hour lines.
    const QColor hourLine = alpha(s.outline, 0.2);
    // Adding 59 rounds the window's start up to a whole hour: 450 gives 509 / 60 = 8, so the first
    // line is at minute 480, and a start of 480 also gives 8. A line falling on the window's end
    // is drawn too.
    for (qint64 h = (window_.start + 59) / 60; h * 60 <= window_.end; ++h) {
      // Rounded down to a whole pixel so that the one-pixel fill is not smeared over two rows by
      // antialiasing.
      const double y = std::floor(headerHeight_ + double(h * 60 - window_.start) * kPx);
      p.fillRect(mirrored(QRectF(col.x, y, col.width, 1)), hourLine);
    }
  }
  BlockPaint kit;
  kit.theme = theme;
  kit.fa = fa;
  kit.rtl = layoutDirection() == Qt::RightToLeft;
  kit.movable = bool(owner_->callbacks_.onMove);
  kit.dpr = devicePixelRatioF();
  // Tints are mixed against this colour and text is checked for legibility on it, so it has to be
  // a valid one even when the theme gives no canvas.
  kit.canvas = c.canvas.isValid() ? c.canvas : s.surface;
  kit.nameFont = day_grid::blockNameFont(this);
  kit.struckFont = kit.nameFont;
  kit.struckFont.setStrikeOut(true);
  kit.line = small;
  kit.headH = day_grid::headRowHeight(kit.nameFont);
  kit.lineH = QFontMetricsF(small).height();
  const Block* dragged = nullptr;
  const Column* draggedCol = nullptr;
  const auto shown = [&](const Block& b, const Column& col) { return blockRect(b, col).intersects(exposed); };
  // Ghosts of all columns go down before the first live block, so a live block is not covered by a
  // ghost.
  for (const Column& col : columns_)
    for (const Block& b : col.ghosts)
      if (shown(b, col)) paintBlock(p, b, col, false, kit);
  for (const Column& col : columns_)
    for (const Block& b : col.live) {
      // The dragged block is set aside, not painted here; painting it in its turn would let later
      // blocks cover it. The pointers stay good because `columns_` is not changed during the
      // paint.
      if (dragId_ && *dragId_ == b.appointment.id) {
        dragged = &b;
        draggedCol = &col;
        continue;
      }
      if (shown(b, col)) paintBlock(p, b, col, false, kit);
    }
  if (dragged) paintBlock(p, *dragged, *draggedCol, true, kit);
}

QPainterPath DayGridCanvas::startBar(const QSizeF& block, bool rtl) {
  // The block's rounded outline cut to its start edge's four pixels, made
  // once for each size of block: a clip to the outline costs a mask each time.
  static QHash<QPair<QPair<int, int>, bool>, QPainterPath> made;
  // Sizes are compared in eighths of a pixel, so blocks that differ by less than that share a
  // path. The side is part of the key because the bar is cut from the right edge in a
  // right-to-left layout.
  const auto key = qMakePair(qMakePair(qRound(block.width() * 8), qRound(block.height() * 8)), rtl);
  auto it = made.find(key);
  if (it != made.end()) return *it;
  // Resizing can bring many sizes, so the store is emptied once it passes 256 entries. The path is
  // returned by value, so a caller's copy outlives the clearing.
  if (made.size() > 256) made.clear();
  QPainterPath outline;
  outline.addRoundedRect(QRectF(QPointF(0, 0), block), 8, 8);
  QPainterPath strip;
  strip.addRect(rtl ? QRectF(block.width() - 4, 0, 4, block.height()) : QRectF(0, 0, 4, block.height()));
  return *made.insert(key, outline.intersected(strip));
}

// Draws a small shape through a cached picture. The caller's key has to tell apart whatever
// `paint` draws differently, such as kind, flags and colours, since `paint` runs only when the key
// is new; size, position within a pixel and pixel ratio are filled in here.
void DayGridCanvas::drawPiece(QPainter& p, const QRectF& area, PieceKey key,
                              const std::function<void(QPainter&, const QRectF&)>& paint) {
  const qreal dpr = devicePixelRatioF();
  // The picture is placed on a whole pixel and the remainder is drawn into it. A left edge of
  // 100.25 gives an origin of 100 and a fraction of 2 eighths, so equal shapes at different whole
  // offsets reuse one picture.
  const QPointF origin(std::floor(area.left()), std::floor(area.top()));
  key.width = qRound(area.width() * 8);
  key.height = qRound(area.height() * 8);
  key.fractionX = qRound((area.left() - origin.x()) * 8);
  key.fractionY = qRound((area.top() - origin.y()) * 8);
  key.ratio = qRound(dpr * 8);
  auto it = pieces_.find(key);
  if (it == pieces_.end()) {
    if (pieces_.size() > 512) pieces_.clear();
    // Rebuilt from the rounded key rather than taken from `area`, so the picture does not depend
    // on which of the areas sharing the key came first.
    const QRectF local(key.fractionX / 8.0, key.fractionY / 8.0, key.width / 8.0, key.height / 8.0);
    // Room for a raised block's shadow below it.
    QImage picture(int(std::ceil((local.right() + 1) * dpr)), int(std::ceil((local.bottom() + 4) * dpr)),
                   QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    {
      // The inner scope ends this painter before the image is moved into the store.
      QPainter ip(&picture);
      ip.setRenderHint(QPainter::Antialiasing);
      paint(ip, local);
    }
    it = pieces_.insert(key, std::move(picture));
  }
  p.drawImage(origin, *it);
}

void DayGridCanvas::paintWrapupChip(QPainter& p, const QRectF& area, const WrapupChipLook& look, BlockPaint& kit) {
  const OrvaneColors& c = kit.theme->colors();
  const QColor ink = look.colour.value_or(c.inkMuted);
  const QColor fill = over(ink, kit.canvas, 0.16);
  // Only the pill behind the chip goes through the cache; the icon and label are drawn over it, as
  // they have caches of their own. The leading number keeps kinds of piece apart: 0 block, 1 dot,
  // 2 grip, 3 ghost tab, 4 chip.
  drawPiece(p, area, {4, 0, 0, 0, 0, 0, fill.rgba(), ink.rgba(), 0}, [&](QPainter& ip, const QRectF& at) {
    ip.setPen(Qt::NoPen);
    ip.setBrush(fill);
    ip.drawRoundedRect(at, at.height() / 2, at.height() / 2);
  });
  const QRectF inner = area.adjusted(5, 0, -7, 0);
  const double iconX = kit.rtl ? inner.right() - day_grid::kChipIcon : inner.left();
  p.drawPixmap(QPointF(iconX, area.center().y() - day_grid::kChipIcon / 2.0),
               cachedIcon(look.icon, day_grid::kChipIcon, ink, kit.dpr));
  const QRectF text =
      kit.rtl ? inner.adjusted(0, 0, -day_grid::kChipIcon - 3, 0) : inner.adjusted(day_grid::kChipIcon + 3, 0, 0, 0);
  p.setFont(kit.line);
  p.setPen(ink);
  // A chip too narrow for its icon leaves a negative text width, which is raised to 0 before
  // shaping.
  ShapedTextCache::draw(p, text, kit.rtl, textCache_[2].shaped(kit.line, look.label, std::max(0.0, text.width())));
}

// Draws the background and start bar, then the name row and as many detail lines as fit, clipped
// to the block, and last the grip or the ghost's tab. An inert block stops after the background.
void DayGridCanvas::paintBlock(QPainter& p, const Block& b, const Column& col, bool dragged, BlockPaint& kit) {
  const OrvaneColors& c = kit.theme->colors();
  const bool fa = kit.fa;
  const bool rtl = kit.rtl;
  const DayGridData& data = owner_->data_;
  const Appointment& a = b.appointment;
  const QRectF r = blockRect(b, col);
  const QString& statusCode = b.status;
  const BlockPaint::StatusLook& look = kit.look(statusCode, b.ghost);
  const QColor& status = look.status;
  const QColor& canvas = kit.canvas;
  const double tint = b.ghost ? 0.06 : (dragged ? 0.34 : 0.18);
  // A visit without a provider and one whose provider is not in the data both end with a null
  // `provider`: the bar then takes the status colour and the provider line is left out.
  const auto providerAt = a.providerId ? data.providers.constFind(*a.providerId) : data.providers.cend();
  const Provider* provider = providerAt != data.providers.cend() ? &*providerAt : nullptr;
  const QColor bar = b.ghost ? alpha(status, 0.5)
                             : (provider && provider->colorValue ? QColor::fromRgba(*provider->colorValue) : status);
  const QColor fill = dragged ? over(status, canvas, tint) : look.fill;
  const QColor shadow =
      alpha(kit.theme->scheme().shadow.isValid() ? kit.theme->scheme().shadow : QColor(Qt::black), 0.18);
  // The second number holds two flags, dragged in bit 0 and right-to-left in bit 1, so a dragged
  // block in a right-to-left layout has 3. Both change the picture: one adds the shadow, the other
  // moves the bar.
  drawPiece(p, r, {0, int(dragged) | int(rtl) << 1, 0, 0, 0, 0, fill.rgba(), bar.rgba(), 0},
            [&](QPainter& ip, const QRectF& at) {
              QPainterPath path;
              path.addRoundedRect(at, 8, 8);
              // Raised while dragged.
              if (dragged) ip.fillPath(path.translated(0, 3), shadow);
              ip.fillPath(path, fill);
              ip.fillPath(startBar(at.size(), rtl).translated(at.topLeft()), bar);
            });
  if (b.inert) return;

  // The body: the name line, then as many lines as fit.
  const QRectF body = day_grid::blockBody(r, rtl);
  const QColor readableStatus = dragged ? VisitStatusVisuals::readableOn(status, canvas, tint) : look.readable;
  const QFont& nameFont = b.ghost ? kit.struckFont : kit.nameFont;
  const QFont& line = kit.line;
  // Text caches are split by font: 0 for names, 1 for struck-out names, 2 for the small lines and
  // the chip's label.
  ShapedTextCache& nameTexts = textCache_[b.ghost ? 1 : 0];
  ShapedTextCache& lineTexts = textCache_[2];
  struct Line {
    QString text;
    QColor colour;
  };
  // Five places cover the longest case: status, interview badge, time, type and provider. The
  // order is also the priority, since lines that do not fit are dropped from the end.
  QVarLengthArray<Line, 5> lines;
  lines.append({VisitStatusVisuals::label(fa, statusCode), readableStatus});
  if (!b.ghost)
    if (const auto badge = data.interviews.constFind(a.id); badge != data.interviews.cend())
      lines.append({badge->label, badge->colour.value_or(c.inkMuted)});
  lines.append({kit.time(b.span.start), c.inkMuted});
  if (a.typeCode)
    if (const auto t = data.types.constFind(*a.typeCode); t != data.types.cend())
      lines.append({t->name(fa), VisitStatusVisuals::readableOn(QColor::fromRgba(t->color), canvas, tint)});
  if (provider)
    lines.append({provider->name, provider->colorValue ? QColor::fromRgba(*provider->colorValue) : c.inkMuted});
  const double headH = kit.headH;
  const double lineH = kit.lineH;
  std::vector<double> heights{headH};
  for (int i = 0; i < lines.size(); ++i) heights.push_back(lineH);
  double pad = 4;
  int n = linesThatFit(heights, r.height() - 8);
  // Tries tighter padding when it lets more rows in, or when the name row does not fit yet. A
  // 16-pixel name row in an 18-pixel block fails at 4 (10 left) and at 2 (14 left), and ends at 1,
  // where 16 just fits. The 0.01 absorbs rounding in that comparison.
  for (double q : {2.0, 1.0}) {
    const int m = linesThatFit(heights, r.height() - 2 * q);
    if (n >= m && headH <= r.height() - 2 * pad + 0.01) continue;
    pad = q;
    n = m;
  }
  p.save();
  p.setClipRect(r);
  double y = r.top() + pad;
  // Head row: name, confirmation dot, then the move handle's room.
  const double trailing = b.ghost ? 24 : (kit.movable ? day_grid::kHandle + 2 : 0);
  const double nameWidth = std::max(0.0, body.width() - 10 - trailing);
  p.setFont(nameFont);
  p.setPen(b.ghost ? c.inkMuted : c.ink);
  const ShapedText& name = nameTexts.shaped(nameFont, patientName(a), nameWidth);
  const QRectF nameBox =
      rtl ? QRectF(body.right() - nameWidth, y, nameWidth, headH) : QRectF(body.left(), y, nameWidth, headH);
  ShapedTextCache::draw(p, nameBox, rtl, name);
  // The dot follows the end of the name, or the end of its box when the name is wider. With the
  // body at 12 and a name 60 wide, it starts at 12 + 60 + 4 = 76; right to left, its own 8 pixels
  // come off as well.
  const double nameAdvance = std::min(nameWidth, name.advance);
  const double dotX = rtl ? body.right() - nameAdvance - 4 - 8 : body.left() + nameAdvance + 4;
  const QColor& dot = kit.confirmation(a.confirmationStatus);
  drawPiece(p, QRectF(dotX, y + headH / 2 - 4, 8, 8), {1, 0, 0, 0, 0, 0, dot.rgba(), 0, 0},
            [&](QPainter& ip, const QRectF& at) {
              ip.setPen(Qt::NoPen);
              ip.setBrush(dot);
              ip.drawEllipse(at);
            });
  if (!b.ghost && kit.movable) {
    const QRectF handle = moveHandleRect(r);
    p.drawPixmap(QPointF(handle.center().x() - day_grid::kHandle / 2, handle.center().y() - day_grid::kHandle / 2),
                 cachedIcon(AppIconKind::moreVert, int(day_grid::kHandle), c.inkMuted, kit.dpr));
  }
  y += headH;
  p.setFont(line);
  // The wrap-up chip leads the status line.
  const QRectF chip = n >= 2 ? wrapupChipRect(b, r) : QRectF();
  // `n` counts the name row too, so n - 1 lines are left; the chip needs n of at least 2 because
  // it sits on the first of them.
  for (int i = 0; i < n - 1 && i < lines.size(); ++i) {
    QRectF row(body.left(), y, body.width(), lineH);
    if (i == 0 && !chip.isEmpty()) {
      paintWrapupChip(p, QRectF(chip.left(), y, chip.width(), lineH), data.wrapups.value(a.id), kit);
      const double used = chip.width() + 4;
      // The status text gives up room on its starting side: a chip 70 wide moves it in by 74.
      row = rtl ? row.adjusted(0, 0, -used, 0) : row.adjusted(used, 0, 0, 0);
    }
    p.setPen(lines[i].colour);
    if (row.width() > 0) ShapedTextCache::draw(p, row, rtl, lineTexts.shaped(line, lines[i].text, row.width()));
    y += lineH;
  }
  p.restore();

  // Drawn after the clip is lifted, and left out on blocks under 32 pixels high.
  if (!b.ghost && kit.movable && r.height() >= 32) {
    // The resize grip.
    const double gx = rtl ? r.left() + 8 : r.right() - 8 - 18;
    const QColor grip = alpha(c.inkMuted, 0.5);
    drawPiece(p, QRectF(gx, r.bottom() - 3 - 3, 18, 3), {2, 0, 0, 0, 0, 0, grip.rgba(), 0, 0},
              [&](QPainter& ip, const QRectF& at) {
                ip.setPen(Qt::NoPen);
                ip.setBrush(grip);
                ip.drawRoundedRect(at, 2, 2);
              });
  }
  if (b.ghost) {
    // The tab that still opens the visit.
    const QRectF tab = ghostTabRect(r).adjusted(3, 3, -3, -3);
    const QColor& off = look.off;
    const AppIconKind kind = VisitStatusVisuals::icon(statusCode);
    // The icon is part of this picture, unlike the chip's, so its kind has to be in the key.
    drawPiece(p, tab, {3, int(kind), 0, 0, 0, 0, off.rgba(), canvas.rgba(), 0}, [&](QPainter& ip, const QRectF& at) {
      ip.setPen(QPen(alpha(off, 0.45), 1));
      ip.setBrush(alpha(canvas, 0.7));
      ip.drawRoundedRect(at, 6, 6);
      const int icon = 14;
      ip.drawPixmap(QPointF(at.center().x() - icon / 2.0, at.center().y() - icon / 2.0),
                    cachedIcon(kind, icon, off, kit.dpr));
    });
  }
}

}  // namespace qiv
