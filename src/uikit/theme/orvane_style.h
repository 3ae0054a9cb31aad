#pragma once

#include "uikit/theme/orvane_colors.h"

#include <QFontMetricsF>
#include <QProxyStyle>

class QPainter;
class QStyleOptionButton;

namespace qiv {

// A check box's box in the theme's inks: the muted ink of a control's outline
// around the surface when empty, the brand with a tick when ticked (a bar when
// partly ticked); faint when the control is disabled.
void paintThemeCheckBox(QPainter& p, const QRectF& box, Qt::CheckState state, const OrvaneColors& colors,
                        bool enabled = true);

// A text editor's or a label's text starts at the edge its screen reads from
// (the right in a Persian screen), whatever the direction of the text's first
// letter or the one the editor lays its text out in: a line edit or a label
// whose alignment is leading or trailing has it made absolute for that
// direction, an editable plain or
// rich text box has its document laid out in the widget's direction from that
// edge (a document
// takes the application's direction when it is made and keeps it, so a
// Persian box under an English frame, the kiosk, would start at the left).
// An alignment a caller set absolute or centred is left as it is. The style
// does this for every editor it polishes and again on each change of its
// direction.
void startAtReadingEdge(QWidget* editor);

// A paragraph wrapped to `width` whose last line never holds one word alone:
// its last two words are kept together where they fit on one line.
QString keptFromLoneLastWord(const QString& text, const QFontMetricsF& metrics, qreal width);

// The application's style: the platform's, with the controls it draws in its
// own greys drawn in the theme of the widget they stand in, read when they are
// painted: check boxes (the platform's all but vanished on a dark surface);
// thin rounded scroll handles on a clear track, without arrow buttons; menus
// on the theme's surface with its ink, a rounded hover wash and a soft
// separator; push buttons, drop-downs and spin boxes (time and date fields
// among them) on the surface with the theme's rounded line, the default
// button in the brand colour, a drop-down's list on the surface. A theme
// change is then a repaint: an application style sheet doing the same
// re-polished every widget the process holds on each change. AppTheme sets
// the style on the application with the first theme it applies.
//
// Every text editor and label starts at its reading edge (startAtReadingEdge).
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
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget = nullptr) const override;
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                       const QWidget* widget = nullptr) const override;

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                         const QWidget* widget = nullptr) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                QStyleHintReturn* returnData = nullptr) const override;
  void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                    const QString& text, QPalette::ColorRole textRole = QPalette::NoRole) const override;
  void polish(QWidget* widget) override;
  void unpolish(QWidget* widget) override;
  using QProxyStyle::polish;
  using QProxyStyle::unpolish;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void drawIconAndWords(const QStyleOptionButton& button, QPainter* painter, const QWidget* widget) const;
  // Set while a right-to-left button's label is drawn (drawControl).
  mutable bool keepTextSide_ = false;
};

}  // namespace qiv
