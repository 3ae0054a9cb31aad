#pragma once

#include "domain/charting/tooth_numbering.h"
#include "domain/entities/radiograph.h"
#include "domain/imaging/film_labels.h"
#include "uikit/icons/app_icon.h"
#include "uikit/lists/record_list_model.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QListView>
#include <QObject>
#include <QPixmap>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>
#include <vector>

namespace qiv {

class RadiographRenderer;

// A tile's picture as a paint copies it: the whole box opaque, and its top
// rows again with the card's round corners cut out, so only that thin strip
// is blended.
struct TilePicture {
  static constexpr int kCapRows = 17;  // the rows the card's top corners reach, in pixels of the tile
  QImage body;
  QImage top;
};

// The pictures of the gallery's tiles: each film's cached thumbnail from the
// renderer, asked for only when its tile is painted, the newest load of a
// film winning; the most recent ones kept, made to the tile's size on a
// worker, so a paint only copies them and scrolling back shows them at once.
class FilmPictures : public QObject {
  Q_OBJECT
 public:
  static constexpr int kKept = 120;
  explicit FilmPictures(RadiographRenderer* renderer, QObject* parent = nullptr);

  // The picture when it is here; otherwise a load starts (once per film
  // version) and none is answered. `box` is in device pixels, `scale` the
  // device pixels to a pixel of the tile.
  std::optional<TilePicture> pictureFor(const Radiograph& film, QSize box, qreal scale = 1);
  // Why the film has no picture, once its load failed.
  std::optional<std::optional<FilmGap>> failureOf(const QString& id) const;
  // Whether the film's picture is here (of any version).
  bool has(const QString& id) const;
  // Whether a film's tile is on screen: a load waiting for its turn is
  // dropped once its tile is not (none: every tile is).
  void setShown(std::function<bool(const QString& id)> shown);
  int loadsStarted() const { return loadsStarted_; }
  // Loads asked for and not ended: running, or waiting for their turn.
  int loadsRunning() const { return running_ + int(asked_.size()); }

 Q_SIGNALS:
  void pictureReady(const QString& id);

 private:
  struct Entry {
    QString version;
    TilePicture picture;
    bool loading = false;
    bool failed = false;
    std::optional<FilmGap> gap;
    int generation = 0;
    quint64 used = 0;
  };
  struct Asked {
    QString id;
    Radiograph film;
    QSize box;
    qreal scale;
    int generation;
  };
  // A few loads at a time, so the renderer's workers serve the tiles on
  // screen first and the event loop keeps its share of the processor.
  static constexpr int kLoadsAtOnce = 4;
  QCoro::Task<> load(QString id, Radiograph film, QSize box, qreal scale, int generation);
  // Starts waiting loads, the newest first, while fewer than kLoadsAtOnce run.
  void pump();
  void trim();

  RadiographRenderer* renderer_;
  QHash<QString, Entry> entries_;
  std::vector<Asked> asked_;
  std::function<bool(const QString&)> shown_;
  bool pumpPosted_ = false;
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
// type, teeth and date, and the "More" button when a menu exists. What every
// tile shares (the card, its border, the icons) is drawn once per look and
// size, and each film's caption is laid out once, so a paint copies pixels
// and draws prepared text.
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
  struct Caption {
    // What the caption is laid out from.
    struct Key {
      RadiographType type;
      std::optional<QString> teeth;
      DateTime taken;
      bool persian;
      ToothNumberingSystem numbering;
      Qt::LayoutDirection direction;
      QSize room;
      QFont title;
      QFont small;
      bool operator==(const Key&) const = default;
    };
    Key key;
    QStaticText title;
    QStaticText detail;
  };
  const QPixmap& cardPixmap(const QString& key, QSize size, qreal dpr,
                            const std::function<void(QPainter&)>& draw) const;
  const QPixmap& iconPixmap(AppIconKind kind, int size, const QColor& color, qreal dpr) const;
  const Caption& captionFor(const Radiograph& film, bool persian, Qt::LayoutDirection direction, const QRect& text,
                            const QFont& title, const QFont& small) const;

  FilmGalleryModel* model_;
  FilmPictures* pictures_;
  bool hasMenu_ = false;
  std::function<ToothNumberingSystem()> numbering_;
  mutable QHash<QString, QPixmap> pixmaps_;
  mutable QHash<QString, Caption> captions_;
};

// The grid of the patient's films: one model and one delegate however many
// films there are. A click, Return or Enter opens the film; the "More"
// button, a right click, a long press or the Menu key asks for its menu.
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
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fitGrid();
  // The film that has the keyboard's focus: the current one, else the first.
  QModelIndex keyboardFilm();
  FilmGalleryModel* model_;
  FilmPictures* pictures_;
  FilmTileDelegate* delegate_;
  QPersistentModelIndex pressed_;
  qint64 pressedAt_ = 0;
};

}  // namespace qiv
