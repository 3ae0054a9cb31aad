#include "presentation/features/radiology/radiograph_thumbnail.h"

#include "core/imaging/grey_area_scale.h"
#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "data/imaging/radiograph_renderer.h"
#include "presentation/features/radiology/film_gap_notice.h"
#include "uikit/icons/app_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QtConcurrentRun>
#include <cmath>
#include <optional>

namespace qiv {

namespace {

const QString kThumbTag = QStringLiteral("Radiology");
constexpr int kIconSize = 40;

// Whether a file is at the film's path; any trouble looking counts as none.
bool fileAt(const std::optional<QString>& path) {
  return path && !path->trimmed().isEmpty() && QFileInfo(*path).isFile();
}

bool picturesDiffer(const Radiograph& a, const Radiograph& b) {
  return a.id != b.id || a.imageEdits != b.imageEdits || a.localPath != b.localPath || a.remoteUrl != b.remoteUrl;
}

// Where a picture of this size is drawn in the box.
QRectF shownRect(QSizeF picture, QRectF box, FilmFit fit) {
  picture.scale(box.size(), fit == FilmFit::cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
  QRectF target(QPointF(0, 0), picture);
  target.moveCenter(box.center());
  return target;
}

QSize shownPixels(QSizeF picture, QRectF box, FilmFit fit, qreal ratio) {
  return (shownRect(picture, box, fit).size() * ratio).toSize();
}

// The picture at the size it is drawn, ready for the screen: an opaque grey
// film as an opaque picture (drawn as a plain copy), any other premultiplied.
QImage scaledForScreen(const QImage& picture, QSize pixels, qreal ratio) {
  std::optional<QImage> grey = greyAreaScaled(picture, pixels);
  QImage out = grey ? std::move(*grey)
                    : picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  out.setDevicePixelRatio(ratio);
  return out;
}

struct ThumbPicture {
  QImage picture;
  QImage scaled;  // null when the box had no size yet
};

}  // namespace

RadiographThumbnail::RadiographThumbnail(RadiographRenderer* renderer, Radiograph film, FilmFit fit, bool sized,
                                         QWidget* parent)
    : QWidget(parent), renderer_(renderer), film_(std::move(film)), fit_(fit), sized_(sized) {
  setObjectName(QStringLiteral("radiographThumbnail"));
  reload();
}

std::optional<int> RadiographThumbnail::renderEdgeFor(QSizeF box, qreal devicePixelRatio) {
  const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
  const qreal edge = std::max(box.width(), box.height()) * ratio;
  if (!std::isfinite(edge) || edge <= 768) return std::nullopt;
  const auto whole = qint64(std::ceil(edge));
  return int((whole + 255) / 256 * 256);
}

void RadiographThumbnail::setFilm(const Radiograph& film) {
  const bool reloads = picturesDiffer(film_, film);
  film_ = film;
  if (reloads) reload();
  else updateAccessibleName();
}

void RadiographThumbnail::setFit(FilmFit fit) {
  if (fit_ == fit) return;
  fit_ = fit;
  update();
}

void RadiographThumbnail::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!sized_ || !renderer_) return;
  const auto edge = renderEdgeFor(size(), devicePixelRatioF());
  if (edge == edge_) return;
  // A new size of render is a fresh picture.
  edge_ = edge;
  picture_ = QImage();
  failed_ = false;
  gap_.reset();
  reload();
}

void RadiographThumbnail::reload() {
  const int generation = ++generation_;
  startDetached(load(generation, film_, edge_), kThumbTag, QStringLiteral("film picture"));
}

QCoro::Task<> RadiographThumbnail::load(int generation, Radiograph film, std::optional<int> edge) {
  QPointer<RadiographThumbnail> self(this);
  RadiographRenderer* renderer = renderer_;
  std::optional<FilmGap> gap;
  bool failed = false;
  ThumbPicture made;
  if (!renderer) {
    failed = true;
  } else {
    try {
      RasterPtr raster;
      if (edge) raster = co_await renderer->renderSized(film, *edge);
      else raster = co_await renderer->thumbnail(film);
      if (!raster) {
        failed = true;
        gap = filmGapFor(film, fileAt(film.localPath));
      } else if (self && generation == generation_) {
        // The picture comes out of the raster and is scaled to the box on a
        // worker: the first paint of a board of films only draws them.
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = shownPixels(QSizeF(raster->width(), raster->height()), rect(), fit_, ratio);
        made = co_await QtConcurrent::run([raster, pixels, ratio] {
          ThumbPicture out{.picture = RadiographRenderer::toUiImage(raster), .scaled = {}};
          if (!pixels.isEmpty()) out.scaled = scaledForScreen(out.picture, pixels, ratio);
          return out;
        });
      }
    } catch (const RadiographUndecodable&) {
      failed = true;
      gap = FilmGap::unreadable;
    } catch (const std::exception&) {
      failed = true;
    }
  }
  // Left the screen, or a newer load started: the result goes.
  if (!self || generation != generation_) co_return;
  if (failed) {
    failed_ = true;
    gap_ = gap;  // a picture shown earlier stays
  } else {
    picture_ = std::move(made.picture);
    scaled_ = std::move(made.scaled);
    scaledFrom_ = picture_.cacheKey();
    failed_ = false;
    gap_.reset();
  }
  updateAccessibleName();
  update();
  Q_EMIT loadEnded();
}

void RadiographThumbnail::updateAccessibleName() {
  if (failed_ && picture_.isNull())
    setAccessibleName(filmGapNotice(AppDate::isFa(this), gap_, film_.source == u"dicom").sentence);
  else setAccessibleName(QString());
}

void RadiographThumbnail::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box = rect();
  if (!picture_.isNull()) {
    const QRectF target = shownRect(QSizeF(picture_.size()), box, fit_);
    p.setClipRect(box);
    // Scaled once per picture and size (on the worker when the box's size was
    // known as the picture came): a board of films repaints often, and a
    // smooth scale of every picture on every paint costs frames.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (target.size() * ratio).toSize();
    if (scaled_.isNull() || scaled_.size() != pixels || scaledFrom_ != picture_.cacheKey()) {
      scaled_ = scaledForScreen(picture_, pixels, ratio);
      scaledFrom_ = picture_.cacheKey();
    }
    p.drawImage(target.topLeft(), scaled_);
    return;
  }
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  const AppIconKind icon =
      failed_ ? filmGapNotice(AppDate::isFa(this), gap_, film_.source == u"dicom").icon : AppIconKind::image;
  const QRectF iconBox(box.center().x() - kIconSize / 2.0, box.center().y() - kIconSize / 2.0, kIconSize, kIconSize);
  paintAppIcon(p, icon, iconBox, colors.inkMuted);
}

}  // namespace qiv
