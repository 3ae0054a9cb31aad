#include "presentation/features/radiology/page/film_gallery.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/imaging/radiograph_renderer.h"
#include "domain/entities/radiograph_type.h"
#include "presentation/features/radiology/film_gap_notice.h"
#include "uikit/icons/app_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace qiv {

namespace {

const QString kGalleryTag = QStringLiteral("Radiology");
constexpr int kMargin = 16;
constexpr double kAspect = 0.82;  // tile width to height
constexpr int kLongPressMs = 500;

QString versionOf(const Radiograph& film, QSize box) {
  return film.imageEdits.value_or(QString()) + u'|' + film.localPath.value_or(QString()) + u'|' +
         film.remoteUrl.value_or(QString()) + u'|' + QString::number(box.width()) + u'x' +
         QString::number(box.height());
}

bool fileHere(const std::optional<QString>& path) {
  return path && !path->trimmed().isEmpty() && QFileInfo(*path).isFile();
}

// The picture scaled to fill the box, cropped to it.
QImage coverScaled(const QImage& picture, QSize box) {
  if (picture.isNull() || box.isEmpty()) return picture;
  const QImage scaled = picture.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  const QRect crop((scaled.width() - box.width()) / 2, (scaled.height() - box.height()) / 2, box.width(), box.height());
  return scaled.copy(crop);
}

}  // namespace

// ------------------------------------------------------------------ pictures

FilmPictures::FilmPictures(RadiographRenderer* renderer, QObject* parent) : QObject(parent), renderer_(renderer) {}

std::optional<QImage> FilmPictures::pictureFor(const Radiograph& film, QSize box) {
  Entry& entry = entries_[film.id];
  entry.used = ++clock_;
  const QString version = versionOf(film, box);
  if (entry.version == version && (entry.loading || entry.failed || !entry.picture.isNull()))
    return entry.picture.isNull() ? std::nullopt : std::optional<QImage>(entry.picture);
  entry.version = version;
  entry.loading = true;
  entry.failed = false;
  const int generation = ++entry.generation;
  ++loadsStarted_;
  startDetached(load(film.id, film, box, generation), kGalleryTag, QStringLiteral("gallery picture"));
  // A picture of an earlier version stands in until the new one comes.
  return entry.picture.isNull() ? std::nullopt : std::optional<QImage>(entry.picture);
}

std::optional<std::optional<FilmGap>> FilmPictures::failureOf(const QString& id) const {
  const auto it = entries_.constFind(id);
  if (it == entries_.cend() || !it->failed) return std::nullopt;
  return it->gap;
}

bool FilmPictures::has(const QString& id) const {
  const auto it = entries_.constFind(id);
  return it != entries_.cend() && !it->picture.isNull();
}

QCoro::Task<> FilmPictures::load(QString id, Radiograph film, QSize box, int generation) {
  QPointer<FilmPictures> self(this);
  RadiographRenderer* renderer = renderer_;
  ++running_;
  QImage picture;
  bool failed = false;
  std::optional<FilmGap> gap;
  if (!renderer) {
    failed = true;
  } else {
    try {
      const RasterPtr raster = co_await renderer->thumbnail(film);
      if (raster) picture = coverScaled(RadiographRenderer::toUiImage(raster), box);
      else {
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
  --running_;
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
  Q_EMIT pictureReady(id);
}

void FilmPictures::trim() {
  if (entries_.size() <= kKept) return;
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
                                    return RecordRow{radiographTypeLabel(film.type, false), false, {}, {}, {}};
                                  },
                                  parent) {}

FilmTileDelegate::FilmTileDelegate(FilmGalleryModel* model, FilmPictures* pictures, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), pictures_(pictures) {}

QRect FilmTileDelegate::tileRect(const QRect& cell) {
  return cell.adjusted(kSpacing / 2, kSpacing / 2, -kSpacing / 2, -kSpacing / 2);
}

QRect FilmTileDelegate::moreButtonRect(const QRect& cell, Qt::LayoutDirection direction) {
  const QRect tile = tileRect(cell);
  const QRect caption(tile.left(), tile.bottom() - kCaption + 1, tile.width(), kCaption);
  const int size = 32;
  const int x = direction == Qt::RightToLeft ? caption.left() + 6 : caption.right() - 6 - size + 1;
  return QRect(x, caption.center().y() - size / 2, size, size);
}

QString FilmTileDelegate::captionOf(const Radiograph& film, bool persian) const {
  const ToothNumberingSystem numbering = numbering_ ? numbering_() : ToothNumberingSystem::fdi;
  const QString teeth = radiographTeethText(film.toothNumbers, persian, numbering);
  return joinParts(
      {teeth.isEmpty() ? std::nullopt : std::optional<QString>(teeth), AppDate::formatAtFor(film.captureDate, persian)},
      persian);
}

QSize FilmTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  if (const auto* view = qobject_cast<const QListView*>(option.widget))
    if (view->gridSize().isValid()) return view->gridSize();
  return {kTileWidth + kSpacing, int(std::lround(kTileWidth / kAspect)) + kSpacing};
}

void FilmTileDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const Radiograph* film = model_->recordAt(index.row());
  if (!film) return;
  const QWidget* widget = option.widget;
  const OrvaneColors c = OrvaneThemeX::mc(widget);
  const bool persian = AppDate::isFa(widget);
  const Qt::LayoutDirection direction = widget ? widget->layoutDirection() : Qt::LeftToRight;
  p->save();
  p->setLayoutDirection(direction);
  p->setRenderHint(QPainter::Antialiasing);
  const QRect tile = tileRect(option.rect);
  QPainterPath card;
  card.addRoundedRect(QRectF(tile).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
  p->fillPath(card, c.surface);
  const QRect pictureBox(tile.left(), tile.top(), tile.width(), tile.height() - kCaption);
  p->save();
  p->setClipPath(card);
  p->fillRect(pictureBox, c.surfaceSunken);
  const qreal dpr = widget ? widget->devicePixelRatioF() : 1.0;
  const QSize want(int(std::ceil(pictureBox.width() * dpr)), int(std::ceil(pictureBox.height() * dpr)));
  const std::optional<QImage> picture = pictures_ ? pictures_->pictureFor(*film, want) : std::nullopt;
  if (picture) {
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    p->drawImage(QRectF(pictureBox), *picture);
  } else {
    const auto failure = pictures_ ? pictures_->failureOf(film->id) : std::nullopt;
    const AppIconKind icon =
        failure ? filmGapNotice(persian, *failure, film->source == u"dicom").icon : AppIconKind::image;
    const QRectF iconBox(pictureBox.center().x() - 18, pictureBox.center().y() - 18, 36, 36);
    paintAppIcon(*p, icon, iconBox, c.inkFaint);
  }
  p->restore();
  const bool hovered = option.state & QStyle::State_MouseOver;
  const bool focused = option.state & QStyle::State_HasFocus;
  p->setPen(QPen(focused ? c.brand : hovered ? c.lineStrong : c.line, 1));
  p->setBrush(Qt::NoBrush);
  p->drawPath(card);

  // Caption: the type, then teeth and date; the "More" button closes the row.
  const QRect more = moreButtonRect(option.rect, direction);
  QRect text(tile.left() + 12, tile.bottom() - kCaption + 7, tile.width() - 24, kCaption - 12);
  if (hasMenu_) {
    if (direction == Qt::RightToLeft) text.setLeft(more.right() + 4);
    else text.setRight(more.left() - 4);
  }
  const Qt::Alignment align = (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
  QFont title = OrvaneThemeX::font(widget, &OrvaneText::bodyStrong);
  QFont small = OrvaneThemeX::font(widget, &OrvaneText::small);
  const int half = text.height() / 2;
  p->setFont(title);
  p->setPen(c.ink);
  const QRect first(text.left(), text.top(), text.width(), half);
  p->drawText(first, align,
              QFontMetrics(title).elidedText(radiographTypeLabel(film->type, persian), Qt::ElideRight, first.width()));
  p->setFont(small);
  p->setPen(c.inkMuted);
  const QRect second(text.left(), text.top() + half, text.width(), text.height() - half);
  p->drawText(second, align, QFontMetrics(small).elidedText(captionOf(*film, persian), Qt::ElideRight, second.width()));
  if (hasMenu_) paintAppIcon(*p, AppIconKind::moreVert, QRectF(more).adjusted(7, 7, -7, -7), c.inkSoft);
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
  setSelectionMode(QAbstractItemView::NoSelection);
  setFrameShape(QFrame::NoFrame);
  setMouseTracking(true);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalScrollBar()->setSingleStep(24);
  viewport()->setAutoFillBackground(false);
  setAttribute(Qt::WA_TranslucentBackground);
  setViewportMargins(kMargin - FilmTileDelegate::kSpacing / 2, kMargin - FilmTileDelegate::kSpacing / 2,
                     kMargin - FilmTileDelegate::kSpacing / 2, kMargin - FilmTileDelegate::kSpacing / 2);
  setModel(model_);
  setItemDelegate(delegate_);
  connect(pictures_, &FilmPictures::pictureReady, this, [this](const QString& id) {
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

QStringList FilmGallery::visibleIds() const {
  QStringList out;
  const QRect shown = viewport()->rect();
  for (int row = 0; row < model_->rowCount(); ++row) {
    const QModelIndex index = model_->index(row);
    if (visualRect(index).intersects(shown)) out << model_->idAt(row);
  }
  return out;
}

void FilmGallery::fitGrid() {
  const int room = std::max(1, viewport()->width());
  const int cell = FilmTileDelegate::kTileWidth + FilmTileDelegate::kSpacing;
  const int columns = std::max(1, (room + cell - 1) / cell);
  const int width = std::min(cell, room / columns);
  const int tile = width - FilmTileDelegate::kSpacing;
  const QSize grid(width, int(std::lround(tile / kAspect)) + FilmTileDelegate::kSpacing);
  if (grid != gridSize()) setGridSize(grid);
}

void FilmGallery::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  fitGrid();
}

void FilmGallery::mousePressEvent(QMouseEvent* event) {
  pressed_ = indexAt(event->position().toPoint());
  pressedAt_ = QDateTime::currentMSecsSinceEpoch();
  QListView::mousePressEvent(event);
}

void FilmGallery::mouseReleaseEvent(QMouseEvent* event) {
  QListView::mouseReleaseEvent(event);
  const QPoint at = event->position().toPoint();
  const QModelIndex index = indexAt(at);
  const bool same = index.isValid() && index == pressed_;
  const qint64 held = QDateTime::currentMSecsSinceEpoch() - pressedAt_;
  pressed_ = QPersistentModelIndex();
  if (!same || event->button() != Qt::LeftButton) return;
  const Radiograph* film = model_->recordAt(index.row());
  if (!film) return;
  const Radiograph chosen = *film;
  const bool onMore =
      delegate_->hasMenu() && FilmTileDelegate::moreButtonRect(visualRect(index), layoutDirection()).contains(at);
  if (onMore || held >= kLongPressMs) {
    if (delegate_->hasMenu()) Q_EMIT menuRequested(chosen, viewport()->mapToGlobal(at));
    return;
  }
  Q_EMIT filmOpened(chosen);
}

void FilmGallery::contextMenuEvent(QContextMenuEvent* event) {
  const QModelIndex index = indexAt(event->pos());
  const Radiograph* film = index.isValid() ? model_->recordAt(index.row()) : nullptr;
  if (!film || !delegate_->hasMenu()) return;
  Q_EMIT menuRequested(*film, event->globalPos());
}

}  // namespace qiv
