#pragma once

#include "domain/appointments/grid_geometry.h"
#include "domain/entities/appointment.h"
#include "domain/entities/clinic_member.h"
#include "presentation/shared/visits/day_interviews.h"
#include "presentation/shared/visits/day_wrapups.h"
#include "uikit/components/shaped_text_cache.h"

#include <QDate>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QRect>
#include <QStaticText>
#include <QTime>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QScrollArea;
class QTimer;

namespace qiv {

class ClinicConfig;

// What the day grid draws; the owner hands a new one whenever the day's data changes.
struct DayGridData {
  DateTime day;  // the clinic day (its year, month and day)
  QList<Appointment> appointments;
  QHash<QString, Provider> providers;
  QHash<QString, AppointmentType> types;
  // The interview badge of live visits, by appointment id; none without the interview feature.
  QHash<QString, InterviewBadge> interviews;
  // The wrap-up chip of live visits, by appointment id; none without the wrap-up feature.
  QHash<QString, WrapupChipLook> wrapups;
};

// Where the grid's changes go; the owner gives booking, status and move only
// to members who may change the schedule.
struct DayGridCallbacks {
  std::function<void(const Appointment&)> onOpen;
  // The clinic's date and time of day of the tapped quarter hour, and the
  // chair: a time of day, as a date-time of the device cannot hold an hour
  // its own clocks skip.
  std::function<void(const QDate& day, const QTime& time, const QString& chair)> onSlotTap;
  std::function<void(const Appointment&, const QString& status)> onStatus;
  // New start and end as instants, and the chair it was dropped in (its own
  // when it moved only in time).
  std::function<void(const Appointment&, const DateTime& start, const DateTime& end, const QString& chair)> onMove;
  // The visit's wrap-up chip was tapped.
  std::function<void(const Appointment&)> onWrapup;
  // The visit's interview line was tapped, where its badge opens something.
  std::function<void(const Appointment&)> onInterview;
};

class DayGridCanvas;

// One clinic day as one column per chair: a time axis of whole hours on the
// start side, every visit a painted block at its time in its chair's column,
// overlapping visits side by side, cancelled and missed ones as faint ghosts
// beneath, and the time outside opening hours and the break shaded. The grid
// writes nothing: every change leaves through a callback.
class OperatoryDayGrid : public QWidget {
  Q_OBJECT
 public:
  OperatoryDayGrid(ClinicConfig& config, QWidget* parent = nullptr);

  void setData(DayGridData data);
  void setCallbacks(DayGridCallbacks callbacks);
  const DayGridData& data() const { return data_; }

  // The parts, for the screens' tests: a block by its key
  // ("day-grid-visit-<id>", "day-grid-ghost-tab-<id>", "day-grid-wrapup-<id>"), in the canvas's
  // coordinates; empty when not drawn.
  DayGridCanvas* canvas() const { return canvas_; }
  QWidget* timeAxis() const { return axis_; }
  QRect partRect(const QString& key) const;
  QPoint partCentre(const QString& key) const { return partRect(key).center(); }
  QStringList chairs() const;
  // The chairs as their headers write them: in the screen's digits.
  QStringList chairTitles() const;
  GridSlot window() const;
  bool closedDayNoticeShown() const;
  bool dragging() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  friend class DayGridCanvas;
  void rebuild();

  ClinicConfig& config_;
  DayGridData data_;
  DayGridCallbacks callbacks_;
  QLabel* closedNotice_;
  QScrollArea* vertical_;
  QScrollArea* horizontal_;
  QWidget* axis_;
  DayGridCanvas* canvas_;
};

// The chair columns, painted; exposed for the grid's tests.
class DayGridCanvas : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kPx = DayGridGeometry::pxPerMinute;

  struct Chair {
    bool listed = true;
    QString name;
  };
  struct Block {
    Appointment appointment;
    GridSlot span;  // the visit's own minutes
    PlacedBlock placed;
    bool ghost = false;
    bool inert = false;  // a ghost under a live visit
    QRectF rect;         // from the column's start edge, left to right
    QString status;      // the status it is drawn with
  };
  struct Column {
    Chair chair;
    double x = 0;  // from the start edge, left to right
    double width = 150;
    QList<Block> ghosts;
    QList<Block> live;
  };

  DayGridCanvas(OperatoryDayGrid* owner);
  void layoutFrom(const DayGridData& data);
  const QList<Column>& columns() const { return columns_; }
  const GridSlot& window() const { return window_; }
  double headerHeight() const { return headerHeight_; }
  double gridHeight() const { return gridH_; }
  // In widget coordinates (mirrored in a right-to-left interface).
  QRectF blockRect(const Block& b, const Column& c) const;
  QRect partRect(const QString& key) const;
  bool dragging() const { return dragId_.has_value(); }
  // A chair's name in the screen's digits, as every screen writes a chair.
  QString shownChair(const QString& name) const;
  QSize sizeHint() const override;

  // The minutes of the day (from its start, `dayStart`) the visit holds its chair.
  static GridSlot slotOf(const Appointment& a, const DateTime& dayStart);
  static bool isGhost(const Appointment& a);
  static QString offStatus(const Appointment& a);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  struct Hit {
    enum class Kind { none, slot, block, ghostTab, moveHandle, resizeStrip, wrapupChip, interviewLine };
    Kind kind = Kind::none;
    int column = -1;
    std::optional<Appointment> appointment;
    double y = 0;  // from the top of the column's body
  };
  Hit hitAt(const QPointF& p) const;
  QRectF mirrored(const QRectF& r) const;
  QRectF moveHandleRect(const QRectF& block) const;
  QRectF resizeStripRect(const QRectF& block) const;
  QRectF ghostTabRect(const QRectF& block) const;
  // Where a live block's wrap-up chip takes taps: at the start of its status
  // line; empty when it has none or the line does not fit.
  QRectF wrapupChipRect(const Block& b, const QRectF& block) const;
  // The interview's line under the status line, when it is drawn and its badge opens something.
  QRectF interviewLineRect(const Block& b, const QRectF& block) const;
  static QPainterPath startBar(const QSizeF& block, bool rtl);
  struct BlockPaint;
  void paintBlock(QPainter& p, const Block& b, const Column& c, bool dragged, BlockPaint& kit);
  void paintWrapupChip(QPainter& p, const QRectF& area, const WrapupChipLook& look, BlockPaint& kit);
  // The parts of a block that many blocks share (the body with its start
  // bar, a ghost's tab, the resize grip) are painted once into a picture by
  // their size, colours and place within a pixel, then copied: filling their
  // rounded outlines smoothed, block by block, was most of a day's paint.
  struct PieceKey {
    int kind = 0;
    int flags = 0;
    int width = 0, height = 0;         // eighths of a pixel
    int fractionX = 0, fractionY = 0;  // the place within a pixel, eighths
    QRgb first = 0, second = 0;
    int ratio = 0;  // the device pixel ratio, eighths
    bool operator==(const PieceKey&) const = default;
    friend size_t qHash(const PieceKey& k, size_t seed = 0) {
      return qHashMulti(seed, k.kind, k.flags, k.width, k.height, k.fractionX, k.fractionY, k.first, k.second, k.ratio);
    }
  };
  void drawPiece(QPainter& p, const QRectF& area, PieceKey key,
                 const std::function<void(QPainter&, const QRectF&)>& paint);
  void pickStatus(const Appointment& a, const QPoint& globalPos);
  DateTime instantAtMinute(qint64 minute) const;
  // Starts dragging the pressed visit: its end, or the whole block.
  void startDrag(bool resizing);
  // The column of a listed chair under x, else `own`.
  int chairColumnAt(double x, int own) const;
  // The clinic's date and time of day of a minute counted from the shown day's midnight.
  std::pair<QDate, QTime> clinicTimeAtMinute(qint64 minute) const;

  OperatoryDayGrid* owner_;
  ShapedTextCache textCache_[3];  // names, struck-out names, lines
  QHash<PieceKey, QImage> pieces_;
  QList<Column> columns_;
  GridSlot window_{480, 1140};
  double headerHeight_ = 36;
  double gridH_ = 0;
  DateTime day_;
  std::optional<QString> dragId_;
  bool resizing_ = false;
  double dragDy_ = 0;
  // The column a moved block is over: a listed chair, else its own; -1 outside a move.
  int dragColumn_ = -1;
  // A press on a movable block's body: a move once the pointer goes past the drag distance.
  bool bodyDragPending_ = false;
  double pressX_ = 0;
  double pressY_ = 0;
  Hit pressed_;
  bool movedSincePress_ = false;
  // A press held still on a block or a ghost's tab asks for the visit's status.
  QTimer* hold_ = nullptr;
  bool heldSincePress_ = false;
};

}  // namespace qiv
