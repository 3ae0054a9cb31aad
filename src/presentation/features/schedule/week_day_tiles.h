#pragma once

#include "domain/entities/appointment.h"
#include "uikit/components/shaped_text_cache.h"

#include <QColor>
#include <QList>
#include <QWidget>
#include <functional>

namespace qiv {

// One day's visits of the week agenda as painted tiles, one under another: a
// bar in the provider's or the status colour, the start time, the patient,
// the confirmation dot with chair and provider, a recurring mark and the
// status chip. A busy week holds over a thousand visits; painting them
// costs what the eye sees, not a widget each.
class WeekDayTiles : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTileHeight = 56;

  struct Tile {
    Appointment visit;
    QString time;
    QString name;
    QString subtitle;
    QString status;
    QColor bar;
    QColor statusColour;
    QColor confirmation;
    bool recurring = false;
  };

  explicit WeekDayTiles(QWidget* parent = nullptr);

  void setTiles(QList<Tile> tiles);
  const QList<Tile>& tiles() const { return tiles_; }
  // Where a visit's tile stands; empty when it is not listed.
  QRect tileRect(const QString& appointmentId) const;
  int currentRow() const { return current_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 Q_SIGNALS:
  void opened(const qiv::Appointment& visit);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int rowAt(const QPoint& p) const;
  void setCurrent(int row);

  QList<Tile> tiles_;
  ShapedTextCache names_;
  ShapedTextCache lines_;
  int pressed_ = -1;
  int current_ = -1;
};

}  // namespace qiv
