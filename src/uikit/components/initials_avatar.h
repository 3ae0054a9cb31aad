#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;

namespace qiv {

struct OrvaneColors;

// The round avatar of a person's initials: a circle in the brand tint with the
// initials centred in the brand-on-tint ink, in the title style, scaled down
// until they fit inside the circle; empty initials leave the circle empty.
// The one avatar of the shell, the home lists, the board and the team page;
// painted lists draw the same with `paint`.
class InitialsAvatar : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString initials READ initials WRITE setInitials)
 public:
  static constexpr int kDefaultSize = 34;

  explicit InitialsAvatar(QString initials = {}, int size = kDefaultSize, QWidget* parent = nullptr);

  QString initials() const { return initials_; }
  void setInitials(QString initials);
  // The theme's fill and ink it draws in (the brand tint and brand-on-tint by
  // default); an avatar on the rail, dark in either theme, takes the rail's.
  void setColorRoles(QColor OrvaneColors::*fill, QColor OrvaneColors::*ink);
  QColor fillColor() const;
  QColor inkColor() const;

  // Draws the avatar into `box` (a square) with `font` as the largest size,
  // in the given colours (a member whose access ended is drawn muted).
  static void paint(QPainter& p, const QRect& box, const QString& initials, QFont font, const QColor& fill,
                    const QColor& ink);
  static void paint(QPainter& p, const QRect& box, const QString& initials, const QFont& font,
                    const OrvaneColors& colors);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString initials_;
  QColor OrvaneColors::*fill_;
  QColor OrvaneColors::*ink_;
};

}  // namespace qiv
