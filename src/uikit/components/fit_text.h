#pragma once

#include "uikit/theme/orvane_colors.h"
#include "uikit/theme/orvane_text.h"

#include <QWidget>

namespace qiv {

// One line in a text role and a colour of the theme, scaled down (never up)
// to the width it is given instead of being cut: a figure or a label whose
// whole text matters more than its size. It stands at the start edge of the
// reading direction.
class FitText : public QWidget {
  Q_OBJECT
 public:
  FitText(const QString& text, OrvaneTextStyle OrvaneText::*role, QColor OrvaneColors::*color,
          QWidget* parent = nullptr);

  void setText(const QString& text);
  const QString& text() const { return text_; }
  // The width the text takes at its own size.
  double naturalWidth() const;
  // The factor it is drawn at now: 1 when it fits.
  double shownScale() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyTheme();
  QString text_;
  OrvaneTextStyle OrvaneText::*role_;
  QColor OrvaneColors::*color_;
};

}  // namespace qiv
