#include "presentation/features/radiology/radiograph_thumbnail.h"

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
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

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

// One axis of an area average: for each target pixel, the first of the
// `span` source pixels it reads and the share of each, in 1/2^kShareBits,
// summing to exactly 1 (a pixel it does not cover has a share of 0). A
// fixed span lets the sums run without a branch per pixel.
constexpr int kShareBits = 14;
struct AreaShares {
  int span = 1;
  std::vector<int> first;
  std::vector<std::uint16_t> shares;  // `span` per target pixel
};

AreaShares areaShares(int source, int target) {
  AreaShares out;
  out.span = int(std::min<qint64>((qint64(source) + target - 1) / target + 1, source));
  out.first.resize(std::size_t(target));
  out.shares.assign(std::size_t(target) * out.span, 0);
  // In units of 1/target of a source pixel, so every edge is a whole number.
  for (qint64 i = 0; i < target; ++i) {
    const qint64 from = i * source;
    const qint64 to = from + source;
    const qint64 x0 = from / target;
    const qint64 x1 = std::min<qint64>(source, (to + target - 1) / target);
    const qint64 start = std::min<qint64>(x0, source - out.span);
    out.first[std::size_t(i)] = int(start);
    std::uint16_t* share = out.shares.data() + std::size_t(i) * out.span;
    qint64 left = qint64(1) << kShareBits;
    for (qint64 x = x0; x < x1; ++x) {
      const qint64 covered = std::min(to, (x + 1) * target) - std::max(from, x * target);
      const qint64 part =
          x + 1 == x1 ? left : std::min(left, (covered * (qint64(1) << kShareBits) + source / 2) / source);
      share[x - start] = std::uint16_t(part);
      left -= part;
    }
  }
  return out;
}

// One row of target pixels from the sums down the columns (6 bits of fraction).
template <int Span>
void acrossRowOf(const std::uint16_t* row, const AreaShares& across, QRgb* line, int width) {
  constexpr int kBits = kShareBits + 6;
  const int span = Span > 0 ? Span : across.span;
  for (int i = 0; i < width; ++i) {
    const std::uint16_t* share = across.shares.data() + std::size_t(i) * span;
    const std::uint16_t* from = row + across.first[std::size_t(i)];
    std::uint32_t sum = 0;
    for (int k = 0; k < span; ++k) sum += std::uint32_t(share[k]) * from[k];
    const std::uint32_t v = std::min<std::uint32_t>(255, (sum + (1u << (kBits - 1))) >> kBits);
    line[i] = 0xff000000u | (v * 0x010101u);
  }
}

void acrossRow(const std::uint16_t* row, const AreaShares& across, QRgb* line, int width) {
  switch (across.span) {
    case 2: return acrossRowOf<2>(row, across, line, width);
    case 3: return acrossRowOf<3>(row, across, line, width);
    case 4: return acrossRowOf<4>(row, across, line, width);
    default: return acrossRowOf<0>(row, across, line, width);
  }
}

// A grey film (R = G = B, opaque, as nearly every radiograph is) averaged
// over the area each screen pixel covers, on its one plane: what Qt's smooth
// scale gives, at a fraction of its cost over four channels. None for a
// picture in colour or with any transparency, or one that would grow.
std::optional<QImage> greyAreaScaled(const QImage& picture, QSize pixels) {
  const int w = picture.width();
  const int h = picture.height();
  const int tw = pixels.width();
  const int th = pixels.height();
  if (picture.format() != QImage::Format_RGBA8888 || tw <= 0 || th <= 0 || tw > w || th > h) return std::nullopt;
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const auto* p = reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y));
    std::uint8_t* g = grey.data() + std::size_t(y) * w;
    // A pixel's four bytes read as one word: grey and opaque when the green
    // and blue bytes repeat the red one and alpha's is 255.
    std::uint32_t odd = 0;
    for (int x = 0; x < w; ++x) {
      const std::uint32_t v = qFromLittleEndian(p[x]);
      const std::uint32_t r = v & 0xffu;
      odd |= v ^ (r | r << 8 | r << 16 | 0xff000000u);
      g[x] = std::uint8_t(r);
    }
    if (odd) return std::nullopt;
  }
  const AreaShares down = areaShares(h, th);
  const AreaShares across = areaShares(w, tw);
  QImage out(pixels, QImage::Format_RGB32);
  if (out.isNull()) return std::nullopt;
  // Down the columns first, then kept with 6 bits of fraction: the sums
  // across then stay within 32 bits.
  std::vector<std::uint32_t> column(static_cast<std::size_t>(w));
  std::vector<std::uint16_t> row(static_cast<std::size_t>(w));
  for (int j = 0; j < th; ++j) {
    std::fill(column.begin(), column.end(), 0);
    const std::uint16_t* shares = down.shares.data() + std::size_t(j) * down.span;
    const std::uint8_t* from = grey.data() + std::size_t(down.first[std::size_t(j)]) * w;
    for (int k = 0; k < down.span; ++k) {
      const std::uint32_t share = shares[k];
      if (share == 0) continue;
      const std::uint8_t* g = from + std::size_t(k) * w;
      for (int x = 0; x < w; ++x) column[std::size_t(x)] += share * g[x];
    }
    for (int x = 0; x < w; ++x)
      row[std::size_t(x)] = std::uint16_t((column[std::size_t(x)] + (1u << (kShareBits - 7))) >> (kShareBits - 6));
    acrossRow(row.data(), across, reinterpret_cast<QRgb*>(out.scanLine(j)), tw);
  }
  return out;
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
