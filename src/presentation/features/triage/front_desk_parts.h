#pragma once

// Pieces the waitlist, the worklist and the confirmations page share: the
// round icon at the start of a card and their questions.

#include "uikit/icons/app_icon.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

class QLabel;

namespace qiv {

class DateTime;
struct OrvaneColors;

// A filled circle with an icon in it; the colours follow the theme.
class IconDisc : public QWidget {
  Q_OBJECT
 public:
  using Colors = std::function<std::pair<QColor, QColor>(const OrvaneColors&)>;  // fill, icon
  IconDisc(AppIconKind icon, Colors colors, int size = 40, QWidget* parent = nullptr);
  void setIcon(AppIconKind icon);
  void setColors(Colors colors);
  AppIconKind icon() const { return icon_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AppIconKind icon_;
  Colors colors_;
};

// A question over the context's window with a text "Cancel" and a confirming
// button (filled, or in the danger colour); true only when confirmed.
QCoro::Task<bool> askFrontDesk(QWidget* context, QString objectName, QString title, QString text, QString yes,
                               bool danger = false);

// "The patient said they can't come": asked before a declined visit is confirmed.
QCoro::Task<bool> confirmDeclinedVisit(QWidget* context, QString isolatedName);

// Sets the label's text at the start edge of the widget's direction, whatever
// the direction of the text itself (a Latin name on a Persian screen).
void alignToStart(QLabel* label, Qt::LayoutDirection direction);

// The wall-clock time of an instant on the clinic's clock, in the language's digits.
QString frontDeskTime(const DateTime& instant, bool fa);

}  // namespace qiv
