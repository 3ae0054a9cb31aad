#pragma once

#include "domain/charting/tooth_numbering.h"
#include "domain/entities/radiograph.h"
#include "domain/imaging/film_labels.h"
#include "uikit/lists/record_list_model.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QListView>
#include <QObject>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

namespace qiv {

class RadiographRenderer;

// The pictures of the gallery's tiles: each film's cached thumbnail from the
// renderer, asked for only when its tile is painted, the newest load of a
// film winning; the most recent ones kept, scaled to the tile, so scrolling
// back shows them at once.
class FilmPictures : public QObject {
  Q_OBJECT
 public:
  static constexpr int kKept = 120;
  explicit FilmPictures(RadiographRenderer* renderer, QObject* parent = nullptr);

  // The picture when it is here; otherwise a load starts (once per film version) and none is answered.
  std::optional<QImage> pictureFor(const Radiograph& film, QSize box);
  // Why the film has no picture, once its load failed.
  std::optional<std::optional<FilmGap>> failureOf(const QString& id) const;
  // Whether the film's picture is here (of any version).
  bool has(const QString& id) const;
  int loadsStarted() const { return loadsStarted_; }
  int loadsRunning() const { return running_; }

 Q_SIGNALS:
  void pictureReady(const QString& id);

 private:
  struct Entry {
    QString version;
    QImage picture;
    bool loading = false;
    bool failed = false;
    std::optional<FilmGap> gap;
    int generation = 0;
    quint64 used = 0;
  };
  QCoro::Task<> load(QString id, Radiograph film, QSize box, int generation);
  void trim();

  RadiographRenderer* renderer_;
  QHash<QString, Entry> entries_;
  quint64 clock_ = 0;
  int loadsStarted_ = 0;
  int running_ = 0;
};

// The rows of the gallery: the shown films, keyed by id.
class FilmGalleryModel : public RecordListModel<Radiograph> {
 public:
  explicit FilmGalleryModel(QObject* parent = nullptr);
};

// How the gallery paints one tile: a card with the film's picture above its
// type, teeth and date, and the "More" button when a menu exists.
class FilmTileDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int kTileWidth = 200;
  static constexpr int kSpacing = 12;
  static constexpr int kCaption = 52;
  FilmTileDelegate(FilmGalleryModel* model, FilmPictures* pictures, QObject* parent = nullptr);

  void setHasMenu(bool on) { hasMenu_ = on; }
  bool hasMenu() const { return hasMenu_; }
  void setNumbering(std::function<ToothNumberingSystem()> numbering) { numbering_ = std::move(numbering); }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The tile's "More" button within its cell.
  static QRect moreButtonRect(const QRect& cell, Qt::LayoutDirection direction);
  static QRect tileRect(const QRect& cell);

  QString captionOf(const Radiograph& film, bool persian) const;

 private:
  FilmGalleryModel* model_;
  FilmPictures* pictures_;
  bool hasMenu_ = false;
  std::function<ToothNumberingSystem()> numbering_;
};

// The grid of the patient's films: one model and one delegate however many
// films there are. A click opens the film; the "More" button, a right click
// or a long press asks for its menu.
class FilmGallery : public QListView {
  Q_OBJECT
 public:
  FilmGallery(RadiographRenderer* renderer, QWidget* parent = nullptr);

  FilmGalleryModel* films() const { return model_; }
  FilmTileDelegate* tiles() const { return delegate_; }
  FilmPictures* pictures() const { return pictures_; }
  void setFilms(const QList<Radiograph>& films);
  void setHasMenu(bool on);
  // The cell of a film on screen; an empty rectangle when it is not listed.
  QRect cellOf(const QString& id) const;
  // The films whose tiles lie (partly) on screen now.
  QStringList visibleIds() const;

 Q_SIGNALS:
  void filmOpened(const qiv::Radiograph& film);
  void menuRequested(const qiv::Radiograph& film, const QPoint& globalPos);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fitGrid();
  FilmGalleryModel* model_;
  FilmPictures* pictures_;
  FilmTileDelegate* delegate_;
  QPersistentModelIndex pressed_;
  qint64 pressedAt_ = 0;
};

}  // namespace qiv
