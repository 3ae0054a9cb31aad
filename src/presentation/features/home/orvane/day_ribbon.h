#pragma once

#include "domain/home/home_metrics.h"

#include <QList>
#include <QRectF>
#include <QStringList>
#include <QWidget>
#include <optional>

namespace qiv {

// Helpers of the ribbon that the home layouts share.
struct RibbonLabels {
  // "8:00"; Persian digits in Persian.
  static QString hourLabel(int hour, bool fa);
  // Where `now` lies in the window, 0..1.
  static double fraction(const DateTime& now, const RibbonWindow& window);
  static bool nowVisible(const DateTime& now, const RibbonWindow& window);
  // "9:05" on the clinic's wall clock.
  static QString clockLabel(const DateTime& now, bool fa);
  // "Chair 1", "Chair 2" -> "1", "2"; "Op 3", "Surgery" -> "O3", "Su"; the
  // labels themselves when the short ones would not tell the chairs apart.
  static QStringList compactChairLabels(const QStringList& labels);
  // The whole hours the axis labels: at most ten, the end hour always.
  static QList<int> hourTicks(const RibbonWindow& window);
  // "+2" for a visit two others overlap; none below 1.
  static std::optional<QString> doubleBookedLabel(int count, bool fa);
};

// Today's chairs as lanes over the clinic's day: bookings, open (bookable)
// stretches with their free time, closed time, a line at the current time,
// an hour axis (full form) and a legend. Lanes and window come ready-made;
// the ribbon only draws and hands a tapped block to the page.
class OrvaneDayRibbon : public QWidget {
  Q_OBJECT
 public:
  explicit OrvaneDayRibbon(bool compact, QWidget* parent = nullptr);

  void setDay(const QList<ChairLane>& lanes, const QStringList& laneLabels, const DateTime& now,
              const RibbonWindow& window);
  void setLegend(const QString& inChair, const QString& booked, const QString& open);
  bool compact() const { return compact_; }
  const QList<ChairLane>& lanes() const { return lanes_; }

  // Where each drawn block lies, lane by lane, in widget coordinates.
  struct DrawnBlock {
    int lane = 0;
    int index = 0;
    QRectF rect;
  };
  QList<DrawnBlock> drawnBlocks() const;
  // The x of the now line's centre; none when it is not drawn.
  std::optional<double> nowX() const;
  QRectF trackRect(int lane) const;
  // The tooltip of a lane's label in the compact form: the chair's full
  // name when the lane shows a shorter one; none otherwise.
  std::optional<QString> labelTip(int lane) const;
  QRectF labelRect(int lane) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  void blockTapped(const qiv::LaneBlock& block);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int labelWidth() const { return compact_ ? 24 : 64; }
  int gutter() const { return compact_ ? 6 : 10; }
  int laneSpacing() const { return compact_ ? 5 : 6; }
  int axisHeight() const { return compact_ ? 0 : 16; }
  int legendHeight() const;
  double laneHeight() const;
  bool rtl() const { return layoutDirection() == Qt::RightToLeft; }
  bool fa() const;
  QStringList shownLabels() const;

  bool compact_;
  QList<ChairLane> lanes_;
  QStringList labels_;
  DateTime now_;
  RibbonWindow window_;
  QString inChairLabel_, bookedLabel_, openLabel_;
};

}  // namespace qiv
