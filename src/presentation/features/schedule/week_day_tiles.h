#pragma once

#include "domain/entities/appointment.h"
#include "uikit/components/shaped_text_cache.h"

#include <QColor>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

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

  // What a visit's tile shows.
  struct Tile {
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

  // Each tile is described when it is first drawn: a week of a thousand
  // visits describes the few dozen in sight.
  using Describe = std::function<Tile(const Appointment&)>;
  void setVisits(QList<Appointment> visits, Describe describe);
  const QList<Appointment>& visits() const { return visits_; }
  const Tile& tileAt(int row) const;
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

  QList<Appointment> visits_;
  Describe describe_;
  mutable QList<std::optional<Tile>> tiles_;  // beside visits_, described when drawn
  ShapedTextCache names_;
  ShapedTextCache lines_;
  int pressed_ = -1;
  int current_ = -1;
};

}  // namespace qiv
