#pragma once

#include "uikit/theme/orvane_colors.h"

#include <QProxyStyle>

class QPainter;

namespace qiv {

// A check box's box in the theme's inks: the muted ink of a control's outline
// around the surface when empty, the brand with a tick when ticked (a bar when
// partly ticked); faint when the control is disabled.
void paintThemeCheckBox(QPainter& p, const QRectF& box, Qt::CheckState state, const OrvaneColors& colors,
                        bool enabled = true);

// The application's style: the platform's, with the controls it draws in its
// own greys drawn in the theme of the widget they stand in. The platform's
// check box all but vanished on a dark surface. AppTheme sets it on the
// application with the first theme it applies; the style sheet of the app's
// controls (nativeControlsSheet) leaves check boxes to it.
//
// A combo box or spin box changes with the wheel only once it has the focus
// (a click or Tab gives it, the wheel never does): a wheel turned to scroll a
// form passes over them to the form, instead of rewriting whichever one is
// under the pointer.
class OrvaneStyle : public QProxyStyle {
  Q_OBJECT
 public:
  OrvaneStyle();
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void polish(QWidget* widget) override;
  void unpolish(QWidget* widget) override;
  using QProxyStyle::polish;
  using QProxyStyle::unpolish;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace qiv
