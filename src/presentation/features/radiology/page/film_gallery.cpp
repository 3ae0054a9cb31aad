/*
 * Shows a patient's films as a scrolling grid of picture tiles that open on a click or a key and
 * can offer a menu. Painting drives the loading: the delegate asks FilmPictures for each tile it
 * paints, gets what is cached, and a missing picture is queued for after the paint. Loads run as
 * coroutines that scale on a worker thread, and pictureReady makes the view repaint that one tile,
 * which then finds the picture. Cached card parts, icons and captions keep repeated paints cheap.
 * Their keys must therefore name everything the drawing depends on.
 */
#include "presentation/features/radiology/page/film_gallery.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/imaging/radiograph_renderer.h"
#include "domain/entities/radiograph_type.h"
#include "presentation/features/radiology/film_gap_notice.h"
#include "uikit/fields/text_direction.h"
#include "uikit/icons/app_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QContextMenuEvent>
#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QtConcurrentRun>
#include <algorithm>
#include <cmath>

namespace qiv {

namespace {

const QString kGalleryTag = QStringLiteral("Radiology");
constexpr int kMargin = 16;
constexpr double kAspect = 0.82;  // tile width to height
constexpr int kLongPressMs = 500;
constexpr qreal kCardRadius = 16;
constexpr qreal kCardInset = 0.5;  // the outline runs along the middle of the card's edge pixels

// The card of a tile at the origin.
QPainterPath cardPath(QSizeF tile) {
  QPainterPath card;
  card.addRoundedRect(QRectF(QPointF(0, 0), tile).adjusted(kCardInset, kCardInset, -kCardInset, -kCardInset),
                      kCardRadius, kCardRadius);
  return card;
}

// Names all that a finished tile picture depends on, so a change of edits, file, address, size or
// pixel ratio asks for a new one. A film with only a remote address at 200 by 150 and scale 2
// gives two bars, the address, a bar and "200x150r2".
QString versionOf(const Radiograph& film, QSize box, qreal scale) {
  return film.imageEdits.value_or(QString()) + u'|' + film.localPath.value_or(QString()) + u'|' +
         film.remoteUrl.value_or(QString()) + u'|' + QString::number(box.width()) + u'x' +
         QString::number(box.height()) + u'r' + QString::number(scale);
}

bool fileHere(const std::optional<QString>& path) {
  // A blank path, a folder and a file that has gone all count as not here.
  return path && !path->trimmed().isEmpty() && QFileInfo(*path).isFile();
}

// The picture scaled to fill the box and cropped to it, opaque, with its top
// rows cut round as the card's corners (`scale` device pixels to a pixel of
// the card). Runs on a worker.
TilePicture tilePicture(const QImage& picture, QSize box, qreal scale) {
  if (picture.isNull() || box.isEmpty()) return {};
  // Expanding keeps the proportions and covers the whole box, and the surplus is cut evenly. A 400
  // by 200 picture for a 100 by 100 box becomes 200 by 100, and the crop starts at x = 50.
  const QImage scaled = picture.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  const QRect crop((scaled.width() - box.width()) / 2, (scaled.height() - box.height()) / 2, box.width(), box.height());
  TilePicture out;
  // RGB32 has no alpha, so the body can be drawn without blending. Only the few rows in `top` need
  // transparency for the round corners.
  out.body = scaled.copy(crop).convertToFormat(QImage::Format_RGB32);
  // The cap is given in card pixels and the image in device pixels, hence the scale. A box lower
  // than the cap limits it, so that no rows are made beyond the picture.
  const int rows = std::min(box.height(), int(std::ceil(TilePicture::kCapRows * scale)));
  out.top = QImage(box.width(), rows, QImage::Format_ARGB32_Premultiplied);
  out.top.fill(Qt::transparent);
  QPainter p(&out.top);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(scale, scale);
  // The card reaches below the picture: only its top corners cut.
  p.setClipPath(cardPath(QSizeF(box.width() / scale, box.height() / scale + 2 * kCardRadius)));
  // The clip was set in card units and stays in force after the reset, while the body is in device
  // pixels and must be drawn unscaled.
  p.resetTransform();
  p.drawImage(QPoint(0, 0), out.body);
  return out;
}

}  // namespace

// ------------------------------------------------------------------ pictures

FilmPictures::FilmPictures(RadiographRenderer* renderer, QObject* parent) : QObject(parent), renderer_(renderer) {}

// Called from paint, so it never waits: it returns what is there and at most queues a load. An
// entry that is loading, has failed or has a picture for this same version isn't asked for again,
// so a failed film isn't retried at each repaint. A changed version raises the generation, which
// makes results of older loads worthless.
std::optional<TilePicture> FilmPictures::pictureFor(const Radiograph& film, QSize box, qreal scale) {
  Entry& entry = entries_[film.id];
  entry.used = ++clock_;
  const QString version = versionOf(film, box, scale);
  if (entry.version == version && (entry.loading || entry.failed || !entry.picture.body.isNull()))
    return entry.picture.body.isNull() ? std::nullopt : std::optional<TilePicture>(entry.picture);
  entry.version = version;
  entry.loading = true;
  entry.failed = false;
  const int generation = ++entry.generation;
  // Loads start after the paint, the tiles painted last first.
  asked_.push_back({film.id, film, box, scale, generation});
  // One posted pump() serves all the tiles of a paint, however many are queued.
  if (!pumpPosted_) {
    pumpPosted_ = true;
    QMetaObject::invokeMethod(this, &FilmPictures::pump, Qt::QueuedConnection);
  }
  // A picture of an earlier version stands in until the new one comes.
  return entry.picture.body.isNull() ? std::nullopt : std::optional<TilePicture>(entry.picture);
}

void FilmPictures::setShown(std::function<bool(const QString& id)> shown) { shown_ = std::move(shown); }

// Starts queued loads until kLoadsAtOnce are running. It is called once after a paint and again by
// each load that ends, so the queue keeps draining without further paints.
void FilmPictures::pump() {
  pumpPosted_ = false;
  while (running_ < kLoadsAtOnce && !asked_.empty()) {
    Asked next = std::move(asked_.back());
    asked_.pop_back();
    const auto it = entries_.find(next.id);
    // Skips a request whose entry was trimmed, or which a newer request for the same film has
    // replaced.
    if (it == entries_.end() || it->generation != next.generation || !it->loading) continue;
    // Scrolled past before its turn: asked again when painted again.
    if (shown_ && !shown_(next.id)) {
      // Both resets are needed: with the old version still in place and loading set, pictureFor()
      // would take the picture as on its way and never queue it again.
      it->loading = false;
      it->version.clear();
      continue;
    }
    ++loadsStarted_;
    // Counted before the load starts, because a load without a renderer ends without suspending
    // and lowers the count at once.
    ++running_;
    startDetached(load(next.id, next.film, next.box, next.scale, next.generation), kGalleryTag,
                  QStringLiteral("gallery picture"));
  }
}

// The outer optional says whether the last load failed, the inner one whether the reason is known.
// A failure without a renderer, for example, gives an outer value with nothing inside.
std::optional<std::optional<FilmGap>> FilmPictures::failureOf(const QString& id) const {
  const auto it = entries_.constFind(id);
  if (it == entries_.cend() || !it->failed) return std::nullopt;
  return it->gap;
}

// Also true while an older version's picture stands in for one still loading.
bool FilmPictures::has(const QString& id) const {
  const auto it = entries_.constFind(id);
  return it != entries_.cend() && !it->picture.body.isNull();
}

// The parameters are taken by value because the coroutine outlives the call that started it.
// Failures end up in the entry and not with the caller: no raster gives the gap that fits the
// film, an undecodable file gives `unreadable`, and other exceptions give a failure without a gap.
QCoro::Task<> FilmPictures::load(QString id, Radiograph film, QSize box, qreal scale, int generation) {
  QPointer<FilmPictures> self(this);
  RadiographRenderer* renderer = renderer_;
  TilePicture picture;
  bool failed = false;
  std::optional<FilmGap> gap;
  if (!renderer) {
    failed = true;
  } else {
    try {
      const RasterPtr raster = co_await renderer->thumbnail(film);
      if (raster) {
        // Scaling runs off the interface thread. The lambda holds its own copies and doesn't touch
        // this object, which may be gone before the work ends.
        picture = co_await QtConcurrent::run(
            [raster, box, scale] { return tilePicture(RadiographRenderer::toUiImage(raster), box, scale); });
      } else {
        failed = true;
        gap = filmGapFor(film, fileHere(film.localPath));
      }
    } catch (const RadiographUndecodable&) {
      failed = true;
      gap = FilmGap::unreadable;
    } catch (const std::exception&) {
      failed = true;
    }
  }
  if (!self) co_return;
  // The slot is released before the result is judged, so that a result which is dropped below
  // still lets the next load start.
  --running_;
  pump();
  const auto it = entries_.find(id);
  // Trimmed away or a newer load started: this result goes.
  if (it == entries_.end() || it->generation != generation) co_return;
  it->loading = false;
  if (failed) {
    it->failed = true;
    it->gap = gap;
  } else {
    it->picture = picture;
  }
  trim();
  // Sent after a failure too, because the tile has to be repainted with the icon for its gap.
  Q_EMIT pictureReady(id);
}

// Drops the entries painted longest ago until kKept remain. Loading entries are passed over, since
// their result would have nowhere to go, so the count can stay above kKept for a while.
void FilmPictures::trim() {
  if (entries_.size() <= kKept) return;
  // Ids are gathered first, as removing entries would disturb the loop over them. The pair sorts
  // by `used`, so the oldest come first.
  QList<std::pair<quint64, QString>> order;
  for (auto it = entries_.cbegin(); it != entries_.cend(); ++it)
    if (!it->loading) order << std::pair{it->used, it.key()};
  std::sort(order.begin(), order.end());
  for (const auto& [used, id] : order) {
    if (entries_.size() <= kKept) break;
    entries_.remove(id);
  }
}

// ------------------------------------------------------------------ model and delegate

FilmGalleryModel::FilmGalleryModel(QObject* parent)
    : RecordListModel<Radiograph>([](const Radiograph& film) { return film.id; },
                                  [](const Radiograph& film) {
                                    // This row text uses the non-Persian label whatever the
                                    // locale. The caption seen on the tile is made by the delegate
                                    // in the view's language.
                                    return RecordRow{radiographTypeLabel(film.type, false), false, {}, {}, {}};
                                  },
                                  parent) {}

FilmTileDelegate::FilmTileDelegate(FilmGalleryModel* model, FilmPictures* pictures, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), pictures_(pictures) {}

// Each cell gives up half the spacing on every side, so two neighbouring tiles end up one full
// spacing apart.
QRect FilmTileDelegate::tileRect(const QRect& cell) {
  return cell.adjusted(kSpacing / 2, kSpacing / 2, -kSpacing / 2, -kSpacing / 2);
}

// Shared by painting and the click test, so the button reacts where it is drawn. QRect::right() is
// the last pixel inside, hence the + 1: for a tile from 0 to 199 read left to right, x is 199 - 6
// - 32 + 1 = 162, the button ends at 193 and six pixels stay free.
QRect FilmTileDelegate::moreButtonRect(const QRect& cell, Qt::LayoutDirection direction) {
  const QRect tile = tileRect(cell);
  const QRect caption(tile.left(), tile.bottom() - kCaption + 1, tile.width(), kCaption);
  const int size = 32;
  const int x = direction == Qt::RightToLeft ? caption.left() + 6 : caption.right() - 6 - size + 1;
  return QRect(x, caption.center().y() - size / 2, size, size);
}

QString FilmTileDelegate::captionOf(const Radiograph& film, bool persian) const {
  // Falls back to FDI numbers when no numbering callback is set. captionFor() does the same, and
  // the two must agree, since its key stands for the text made here.
  const ToothNumberingSystem numbering = numbering_ ? numbering_() : ToothNumberingSystem::fdi;
  const QString teeth = radiographTeethText(film.toothNumbers, persian, numbering);
  return joinParts(
      {teeth.isEmpty() ? std::nullopt : std::optional<QString>(teeth), AppDate::formatAtFor(film.captureDate, persian)},
      persian);
}

QSize FilmTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // Follows the grid that FilmGallery::fitGrid() has set. The fixed size below serves a view
  // without one.
  if (const auto* view = qobject_cast<const QListView*>(option.widget))
    if (view->gridSize().isValid()) return view->gridSize();
  return {kTileWidth + kSpacing, int(std::lround(kTileWidth / kAspect)) + kSpacing};
}

// Returns the pixmap stored under `key` and calls `draw` only when there is none, so the key has
// to hold each size, colour and ratio that `draw` uses. The reference points into the cache, which
// a later call may clear, so use it before asking for another. `draw` works in logical pixels
// because the device pixel ratio is set before painting.
const QPixmap& FilmTileDelegate::cardPixmap(const QString& key, QSize size, qreal dpr,
                                            const std::function<void(QPainter&)>& draw) const {
  auto it = pixmaps_.find(key);
  if (it != pixmaps_.end()) return *it;
  // A few looks and sizes at a time; a change of look or size starts afresh.
  if (pixmaps_.size() > 32) pixmaps_.clear();
  QPixmap pixmap(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))));
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  p.end();
  return *pixmaps_.insert(key, pixmap);
}

const QPixmap& FilmTileDelegate::iconPixmap(AppIconKind kind, int size, const QColor& color, qreal dpr) const {
  const QString key = QStringLiteral("icon|%1|%2|%3|%4").arg(int(kind)).arg(size).arg(color.rgba()).arg(dpr);
  return cardPixmap(key, QSize(size, size), dpr,
                    [&](QPainter& p) { paintAppIcon(p, kind, QRectF(0, 0, size, size), color); });
}

const FilmTileDelegate::Caption& FilmTileDelegate::captionFor(const Radiograph& film, bool persian,
                                                              Qt::LayoutDirection direction, const QRect& text,
                                                              const QFont& title, const QFont& small) const {
  const ToothNumberingSystem numbering = numbering_ ? numbering_() : ToothNumberingSystem::fdi;
  // Holds the size of the text box but not its position, so scrolling reuses the caption while a
  // resize, a new font or another language makes it again.
  Caption::Key key{film.type, film.toothNumbers, film.captureDate, persian, numbering, direction, text.size(), title,
                   small};
  auto it = captions_.find(film.id);
  // There is one entry per film. If its key no longer fits, the insert at the end replaces it.
  if (it != captions_.end() && it->key == key) return *it;
  if (captions_.size() > 1000) captions_.clear();
  const auto prepared = [&](const QString& line, const QFont& font, int width) {
    QStaticText out(elidedAtItsEnd(QFontMetrics(font), line, width));
    out.setTextFormat(Qt::PlainText);
    QTextOption option((direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    out.setTextOption(option);
    out.setTextWidth(width);
    // The layout is prepared for this font, so paint() must set the same one before drawing the
    // text.
    out.prepare(QTransform(), font);
    return out;
  };
  Caption caption{std::move(key), prepared(radiographTypeLabel(film.type, persian), title, text.width()),
                  prepared(captionOf(film, persian), small, text.width())};
  return *captions_.insert(film.id, std::move(caption));
}

void FilmTileDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const Radiograph* film = model_->recordAt(index.row());
  if (!film) return;
  const QWidget* widget = option.widget;
  const OrvaneColors c = OrvaneThemeX::mc(widget);
  const bool persian = AppDate::isFa(widget);
  const Qt::LayoutDirection direction = widget ? widget->layoutDirection() : Qt::LeftToRight;
  const qreal dpr = widget ? widget->devicePixelRatioF() : 1.0;
  p->save();
  p->setLayoutDirection(direction);
  const QRect tile = tileRect(option.rect);
  const QSize size = tile.size();
  const QString sizeKey = QStringLiteral("%1x%2@%3").arg(size.width()).arg(size.height()).arg(dpr);
  const QRect pictureBox(tile.left(), tile.top(), tile.width(), tile.height() - kCaption);

  // The card, drawn so that only its thin rounded caps are blended: the
  // picture (or its sunken place and stand-in), the caption's ground, the
  // outline's sides as lines, the caps last.
  const int w = size.width();
  const int h = size.height();
  const int cap = TilePicture::kCapRows;
  const bool hovered = option.state & QStyle::State_MouseOver;
  const bool focused = option.state & QStyle::State_HasFocus;
  // Focus wins over hover when a tile has both.
  const QColor outline = focused ? c.brand : hovered ? c.lineStrong : c.line;
  const auto capPixmap = [&](const char* kind, const QColor& fill, const QColor& stroke,
                             bool bottom) -> const QPixmap& {
    return cardPixmap(
        QStringLiteral("%1|%2|%3|%4").arg(QLatin1String(kind), sizeKey).arg(fill.rgba()).arg(stroke.rgba()),
        QSize(w, cap), dpr, [&](QPainter& card) {
          // Shifts the full card up so that its last `cap` rows land in the small pixmap. With h =
          // 240 and cap = 16 the shift is -224, and row 224 of the card becomes row 0.
          if (bottom) card.translate(0, cap - h);
          const QPainterPath path = cardPath(size);
          if (fill.alpha() > 0) card.fillPath(path, fill);
          if (stroke.alpha() > 0) {
            card.setPen(QPen(stroke, 1));
            card.setBrush(Qt::NoBrush);
            card.drawPath(path);
          }
        });
  };
  // Rounded up to whole device pixels: a width of 201 at a ratio of 1.5 is 301.5, so 302 are asked
  // for. `whole` divides that by the ratio again, so the picture is drawn one image pixel to one
  // device pixel.
  const QSize want(int(std::ceil(pictureBox.width() * dpr)), int(std::ceil(pictureBox.height() * dpr)));
  const std::optional<TilePicture> picture = pictures_ ? pictures_->pictureFor(*film, want, dpr) : std::nullopt;
  if (picture) {
    const QRectF whole(pictureBox.topLeft(), QSizeF(want) / dpr);
    const int topRows = picture->top.height();
    // The rows covered by `top` are left out of the body. Drawn as well, they would fill in the
    // corners that `top` leaves transparent.
    const QRect below(0, topRows, want.width(), want.height() - topRows);
    p->drawImage(QRectF(whole.left(), whole.top() + topRows / dpr, whole.width(), below.height() / dpr), picture->body,
                 below);
    p->drawImage(QRectF(whole.left(), whole.top(), whole.width(), topRows / dpr), picture->top);
  } else {
    p->drawPixmap(pictureBox.topLeft(), capPixmap("sunken", c.surfaceSunken, Qt::transparent, false));
    // Starts below the cap for the same reason: a plain rectangle from the top would square off
    // the corners.
    p->fillRect(QRect(pictureBox.left(), pictureBox.top() + cap, w, pictureBox.height() - cap), c.surfaceSunken);
    const auto failure = pictures_ ? pictures_->failureOf(film->id) : std::nullopt;
    const AppIconKind icon =
        failure ? filmGapNotice(persian, *failure, film->source == u"dicom").icon : AppIconKind::image;
    p->drawPixmap(QPoint(pictureBox.center().x() - 18, pictureBox.center().y() - 18),
                  iconPixmap(icon, 36, c.inkMuted, dpr));
  }
  // A film filed over the name of another person its file gives keeps a
  // mark at the picture's leading top corner.
  if (film->namedInFile) {
    const int badge = 26;
    const QRect mark(direction == Qt::RightToLeft ? pictureBox.right() - 8 - badge : pictureBox.left() + 8,
                     pictureBox.top() + 8, badge, badge);
    // Opaque over any picture: the surface first, the tint and its ring on it.
    p->setPen(Qt::NoPen);
    p->setBrush(c.surface);
    p->drawEllipse(mark);
    p->setPen(QPen(c.warn, 1.5));
    p->setBrush(c.warnTint);
    p->drawEllipse(mark);
    p->drawPixmap(mark.topLeft() + QPoint(4, 4), iconPixmap(AppIconKind::warningAmber, 18, c.warnOnTint, dpr));
  }
  // Ends where the bottom cap begins, because that cap brings its own surface fill along with the
  // round corners.
  p->fillRect(QRect(tile.left(), pictureBox.bottom() + 1, w, kCaption - cap), c.surface);
  p->fillRect(QRect(tile.left(), tile.top() + cap, 1, h - 2 * cap), outline);
  p->fillRect(QRect(tile.right(), tile.top() + cap, 1, h - 2 * cap), outline);
  // No fill here, since the picture or the sunken place is already drawn beneath and must show
  // through.
  p->drawPixmap(tile.topLeft(), capPixmap("top", Qt::transparent, outline, false));
  p->drawPixmap(QPoint(tile.left(), tile.bottom() + 1 - cap), capPixmap("bottom", c.surface, outline, true));

  // Caption: the type, then teeth and date; the "More" button closes the row.
  const QRect more = moreButtonRect(option.rect, direction);
  // Leaves 12 pixels at the sides and 6 above and below within the caption. With a menu, the side
  // next to the button is drawn in to 4 pixels from it.
  QRect text(tile.left() + 12, tile.bottom() - kCaption + 7, tile.width() - 24, kCaption - 12);
  if (hasMenu_) {
    if (direction == Qt::RightToLeft) text.setLeft(more.right() + 4);
    else text.setRight(more.left() - 4);
  }
  const QFont title = OrvaneThemeX::font(widget, &OrvaneText::bodyStrong);
  const QFont small = OrvaneThemeX::font(widget, &OrvaneText::small);
  const Caption& caption = captionFor(*film, persian, direction, text, title, small);
  // An odd height gives its spare pixel to the second line: 45 splits into 22 and 23.
  const int half = text.height() / 2;
  const auto draw = [p](const QStaticText& line, const QFont& font, const QColor& ink, const QRect& box) {
    p->setFont(font);
    p->setPen(ink);
    p->drawStaticText(QPointF(box.left(), box.top() + (box.height() - line.size().height()) / 2), line);
  };
  draw(caption.title, title, c.ink, QRect(text.left(), text.top(), text.width(), half));
  draw(caption.detail, small, c.inkMuted, QRect(text.left(), text.top() + half, text.width(), text.height() - half));
  // An 18 pixel icon in the 32 pixel button leaves (32 - 18) / 2 = 7 on each side.
  if (hasMenu_) p->drawPixmap(more.topLeft() + QPoint(7, 7), iconPixmap(AppIconKind::moreVert, 18, c.inkSoft, dpr));
  p->restore();
}

// ------------------------------------------------------------------ the grid

FilmGallery::FilmGallery(RadiographRenderer* renderer, QWidget* parent)
    : QListView(parent),
      model_(new FilmGalleryModel(this)),
      pictures_(new FilmPictures(renderer, this)),
      delegate_(new FilmTileDelegate(model_, pictures_, this)) {
  setObjectName(QStringLiteral("radiology-gallery"));
  setViewMode(QListView::IconMode);
  setFlow(QListView::LeftToRight);
  setWrapping(true);
  setResizeMode(QListView::Adjust);
  setMovement(QListView::Static);
  setUniformItemSizes(true);
  // No tile is ever selected, but the view still has a current index, which the focus outline and
  // the keyboard handlers work from.
  setSelectionMode(QAbstractItemView::NoSelection);
  setFrameShape(QFrame::NoFrame);
  setMouseTracking(true);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalScrollBar()->setSingleStep(24);
  viewport()->setAutoFillBackground(false);
  setAttribute(Qt::WA_TranslucentBackground);
  // The tiles bring half a spacing of their own, so together with these margins the outer gap is
  // kMargin.
  setViewportMargins(kMargin - FilmTileDelegate::kSpacing / 2, kMargin - FilmTileDelegate::kSpacing / 2,
                     kMargin - FilmTileDelegate::kSpacing / 2, kMargin - FilmTileDelegate::kSpacing / 2);
  setModel(model_);
  setItemDelegate(delegate_);
  // pump() asks this just before a load starts, so the answer reflects the scroll position of that
  // moment and not of the paint that queued it.
  pictures_->setShown([this](const QString& id) {
    const QModelIndex index = model_->indexOf(id);
    return index.isValid() && visualRect(index).intersects(viewport()->rect());
  });
  connect(pictures_, &FilmPictures::pictureReady, this, [this](const QString& id) {
    // The film may have left the list while its picture was loading. Then there is no tile to
    // repaint.
    const QModelIndex index = model_->indexOf(id);
    if (index.isValid()) update(index);
  });
  fitGrid();
}

void FilmGallery::setFilms(const QList<Radiograph>& films) { model_->setRecords(films); }

void FilmGallery::setHasMenu(bool on) {
  if (delegate_->hasMenu() == on) return;
  delegate_->setHasMenu(on);
  viewport()->update();
}

QRect FilmGallery::cellOf(const QString& id) const {
  const QModelIndex index = model_->indexOf(id);
  return index.isValid() ? visualRect(index) : QRect();
}

// A tile counts as visible when any part of it lies in the viewport, and the ids come in row
// order.
QStringList FilmGallery::visibleIds() const {
  QStringList out;
  const QRect shown = viewport()->rect();
  for (int row = 0; row < model_->rowCount(); ++row) {
    const QModelIndex index = model_->index(row);
    if (visualRect(index).intersects(shown)) out << model_->idAt(row);
  }
  return out;
}

// Rounds the number of columns up and narrows the cells to fit, so a cell never gets wider than
// the standard one. If that were 200, a room of 500 would give 3 columns of 166, and a room of 150
// one column of 150.
void FilmGallery::fitGrid() {
  const int room = std::max(1, viewport()->width());
  const int cell = FilmTileDelegate::kTileWidth + FilmTileDelegate::kSpacing;
  const int columns = std::max(1, (room + cell - 1) / cell);
  const int width = std::min(cell, room / columns);
  const int tile = width - FilmTileDelegate::kSpacing;
  const QSize grid(width, int(std::lround(tile / kAspect)) + FilmTileDelegate::kSpacing);
  // Setting the grid size makes the view lay out its items again, so an unchanged size is left
  // alone.
  if (grid != gridSize()) setGridSize(grid);
}

void FilmGallery::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  fitGrid();
}

void FilmGallery::mousePressEvent(QMouseEvent* event) {
  // A persistent index, so it keeps pointing at the same film if rows move between press and
  // release.
  pressed_ = indexAt(event->position().toPoint());
  pressedAt_ = QDateTime::currentMSecsSinceEpoch();
  QListView::mousePressEvent(event);
}

void FilmGallery::mouseReleaseEvent(QMouseEvent* event) {
  QListView::mouseReleaseEvent(event);
  const QPoint at = event->position().toPoint();
  const QModelIndex index = indexAt(at);
  // Press and release must hit the same film, so dragging from one tile to another opens neither.
  const bool same = index.isValid() && index == pressed_;
  const qint64 held = QDateTime::currentMSecsSinceEpoch() - pressedAt_;
  pressed_ = QPersistentModelIndex();
  if (!same || event->button() != Qt::LeftButton) return;
  const Radiograph* film = model_->recordAt(index.row());
  if (!film) return;
  // Copied, since a slot may change the model and with it the record `film` points to.
  const Radiograph chosen = *film;
  const bool onMore =
      delegate_->hasMenu() && FilmTileDelegate::moreButtonRect(visualRect(index), layoutDirection()).contains(at);
  // The hold is judged on release: 499 ms opens the film, 500 ms asks for the menu. Without a menu
  // a long press does nothing, and it doesn't open the film either.
  if (onMore || held >= kLongPressMs) {
    if (delegate_->hasMenu()) Q_EMIT menuRequested(chosen, viewport()->mapToGlobal(at));
    return;
  }
  Q_EMIT filmOpened(chosen);
}

// Besides finding the film it may change the view: with no current index the first film becomes
// current. The result is invalid only if there are no films.
QModelIndex FilmGallery::keyboardFilm() {
  QModelIndex index = currentIndex();
  if (!index.isValid() && model_->rowCount() > 0) {
    index = model_->index(0);
    setCurrentIndex(index);
  }
  return index;
}

void FilmGallery::keyPressEvent(QKeyEvent* event) {
  const bool open = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const bool menu =
      event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
  if (!open && !menu) {
    QListView::keyPressEvent(event);
    return;
  }
  const QModelIndex index = keyboardFilm();
  const Radiograph* film = index.isValid() ? model_->recordAt(index.row()) : nullptr;
  // Accepted even if there is no film, so these keys don't travel on to a parent widget.
  event->accept();
  if (!film) return;
  const Radiograph chosen = *film;
  if (open) {
    Q_EMIT filmOpened(chosen);
    return;
  }
  if (!delegate_->hasMenu()) return;
  // Scrolled into view first, because the menu's position is read from the tile's place in the
  // viewport on the next line.
  scrollTo(index);
  Q_EMIT menuRequested(chosen, viewport()->mapToGlobal(visualRect(index).center()));
}

void FilmGallery::contextMenuEvent(QContextMenuEvent* event) {
  // From the keyboard: the menu of the film that has the focus, at its tile.
  if (event->reason() == QContextMenuEvent::Keyboard) {
    const QModelIndex index = keyboardFilm();
    const Radiograph* film = index.isValid() ? model_->recordAt(index.row()) : nullptr;
    if (!film || !delegate_->hasMenu()) return;
    Q_EMIT menuRequested(*film, viewport()->mapToGlobal(visualRect(index).center()));
    return;
  }
  // With the mouse the film under the pointer counts, not the current one, and empty ground
  // between or below the tiles gives no menu.
  const QModelIndex index = indexAt(event->pos());
  const Radiograph* film = index.isValid() ? model_->recordAt(index.row()) : nullptr;
  if (!film || !delegate_->hasMenu()) return;
  Q_EMIT menuRequested(*film, event->globalPos());
}

}  // namespace qiv
