#pragma once

#include "domain/entities/radiograph.h"
#include "domain/imaging/film_labels.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QWidget>
#include <optional>

namespace qiv {

class RadiographRenderer;

// How a film's picture fills its box: the whole box, cropped, or the whole
// picture, letterboxed.
enum class FilmFit { cover, contain };

// A film's picture in any box (gallery tiles, mount slots, pickers). It asks
// the renderer for the film's cached thumbnail or, when `sized` and the box
// needs more than 768 device pixels, a render at the box's size in steps of
// 256. The newest load wins; a failure keeps a picture shown earlier, and
// without one the box shows why the film cannot be shown.
class RadiographThumbnail : public QWidget {
  Q_OBJECT

 public:
  // Without a renderer every load fails, without a reason.
  RadiographThumbnail(RadiographRenderer* renderer, Radiograph film, FilmFit fit, bool sized = false,
                      QWidget* parent = nullptr);

  // Loads again only when the film's id, adjustments, path or uploaded copy changed.
  void setFilm(const Radiograph& film);
  void setFit(FilmFit fit);

  // The render edge a box of this size on a screen of this ratio asks for:
  // none up to 768 device pixels (the thumbnail serves), else the edge rounded
  // up to a multiple of 256.
  static std::optional<int> renderEdgeFor(QSizeF box, qreal devicePixelRatio);

  const Radiograph& film() const { return film_; }
  bool hasPicture() const { return !picture_.isNull(); }
  const QImage& picture() const { return picture_; }
  // The picture at the size it is drawn: scaled on a worker as it comes when
  // the box already has its size, else on the first paint.
  const QImage& shownPicture() const { return scaled_; }
  bool failed() const { return failed_; }
  std::optional<FilmGap> gap() const { return gap_; }
  int loads() const { return generation_; }
  std::optional<int> renderEdge() const { return edge_; }

 Q_SIGNALS:
  // A load ended and its result was applied (a picture or a failure).
  void loadEnded();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void reload();
  QCoro::Task<> load(int generation, Radiograph film, std::optional<int> edge);
  void updateAccessibleName();

  RadiographRenderer* renderer_;
  Radiograph film_;
  FilmFit fit_;
  bool sized_;
  std::optional<int> edge_;
  QImage picture_;
  QImage scaled_;  // the picture at the size last drawn
  qint64 scaledFrom_ = 0;
  bool failed_ = false;
  std::optional<FilmGap> gap_;
  int generation_ = 0;
};

}  // namespace qiv
