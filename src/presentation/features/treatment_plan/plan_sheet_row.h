#pragma once

#include "uikit/icons/app_icon.h"
#include "uikit/theme/orvane_colors.h"

#include <QWidget>

class QLabel;

namespace qiv {

class DirectedText;

// A row of the plan sheets: an icon, a title and an optional second line
// (cut with an ellipsis at its line limit), in one colour role; tappable
// when asked (mouse, Enter or Space), with a hover wash.
class PlanSheetRow : public QWidget {
  Q_OBJECT
 public:
  PlanSheetRow(AppIconKind icon, const QString& title, const QString& subtitle, QWidget* parent = nullptr);

  void setTappable(bool tappable);
  bool tappable() const { return tappable_; }
  void setSubtitleLines(int lines);
  // The icon and title in this role (the subtitle stays secondary).
  void setColorRole(QColor OrvaneColors::*role);
  QString title() const { return title_; }
  QString subtitle() const { return subtitle_; }

 Q_SIGNALS:
  void tapped();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void restyle();

  AppIconKind icon_;
  QString title_;
  QString subtitle_;
  QColor OrvaneColors::*role_ = &OrvaneColors::ink;
  QLabel* iconLabel_;
  DirectedText* titleText_;
  DirectedText* subtitleText_ = nullptr;
  bool tappable_ = false;
  bool hovered_ = false;
};

}  // namespace qiv
