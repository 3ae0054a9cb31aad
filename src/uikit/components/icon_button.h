#pragma once

#include "uikit/icons/app_icon.h"
#include "uikit/theme/orvane_colors.h"

#include <QAbstractButton>
#include <functional>

namespace qiv {

class Spinner;

// A plain icon button: a line icon in the soft ink centred on a 40 px square,
// its tooltip doubling as its accessible name. Hover and press wash a circle
// behind the icon; a disabled button fades its icon but keeps its tooltip, so
// a page can say there why the action is not open. While busy a spinner
// takes the icon's place and taps are ignored.
class IconButton : public QAbstractButton {
  Q_OBJECT
 public:
  IconButton(AppIconKind icon, std::function<void()> action, const QString& tooltip, QWidget* parent = nullptr);

  AppIconKind iconKind() const { return icon_; }
  void setIconKind(AppIconKind icon);
  // The accessible name and the tooltip; a page that explains a disabled
  // button sets the tooltip alone afterwards.
  void setTip(const QString& tip);
  // Busy: disabled with a spinner in the icon's place. Not busy: enabled.
  void setBusy(bool busy);
  bool busy() const { return busy_; }
  // 24 unless set: the compact buttons inside rows use 18.
  void setIconPixelSize(int size);
  // The icon in another colour role of the theme (a delete in `danger`).
  void setIconColorRole(QColor OrvaneColors::*role);
  QColor iconColor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void placeSpinner();

  AppIconKind icon_;
  std::function<void()> action_;
  int iconPixelSize_ = 24;
  QColor OrvaneColors::*colorRole_ = &OrvaneColors::inkSoft;
  bool busy_ = false;
  bool hovered_ = false;
  Spinner* spinner_;
};

}  // namespace qiv
