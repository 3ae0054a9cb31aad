#pragma once

#include "uikit/icons/app_icon.h"

#include <QAbstractButton>
#include <QColor>
#include <QMargins>
#include <functional>
#include <optional>

namespace qiv {

class Spinner;
struct OrvaneColors;

// The four button looks of the theme: filled (brand fill), tonal (brand
// wash), outlined (brand border) and text; all stadium-shaped with the
// `button` text role. A button without an action is disabled.
class OrvaneButton : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Variant { filled, tonal, outlined, text };

  OrvaneButton(Variant variant, const QString& label, std::function<void()> action = {},
               std::optional<AppIconKind> icon = std::nullopt, QWidget* parent = nullptr);

  Variant variant() const { return variant_; }
  // A segment of a choice changes look as it is chosen.
  void setVariant(Variant variant);
  void setAction(std::function<void()> action);
  // While busy the button is disabled and a spinner stands in the icon's place
  // (with an icon, the label is then left empty) or the label's place.
  void setBusy(bool busy);
  bool busy() const { return busy_; }
  void setIconKind(std::optional<AppIconKind> icon);
  void setIconPixelSize(int size);
  // A label colour other than the variant's (the error colour of a delete button).
  void setLabelColor(std::optional<QColor> color);
  Spinner* spinner() const { return spinner_; }
  // What the button shows now.
  QString shownLabel() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QMargins insets() const;
  void placeSpinner();
  void refreshEnabled();

  Variant variant_;
  std::function<void()> action_;
  std::optional<AppIconKind> iconKind_;
  int iconPixelSize_ = 18;
  std::optional<QColor> labelColor_;
  bool busy_ = false;
  bool hovered_ = false;
  Spinner* spinner_;
};

// The filled button of the design, with a busy state.
class PrimaryButton : public OrvaneButton {
  Q_OBJECT
 public:
  PrimaryButton(const QString& label, std::function<void()> action = {}, std::optional<AppIconKind> icon = std::nullopt,
                bool busy = false, QWidget* parent = nullptr)
      : OrvaneButton(Variant::filled, label, std::move(action), icon, parent) {
    setBusy(busy);
  }
};

// The outlined button of the design.
class SecondaryButton : public OrvaneButton {
  Q_OBJECT
 public:
  SecondaryButton(const QString& label, std::function<void()> action = {},
                  std::optional<AppIconKind> icon = std::nullopt, QWidget* parent = nullptr)
      : OrvaneButton(Variant::outlined, label, std::move(action), icon, parent) {}
};

// A button's face drawn where no widget stands (a list's painted card), as
// OrvaneButton draws itself: its size for the label and icon in `font`
// (the theme's button role), and its paint into `box`.
struct ButtonFace {
  OrvaneButton::Variant variant = OrvaneButton::Variant::text;
  QString label;
  std::optional<AppIconKind> icon;
  int iconPixelSize = 18;
  bool enabled = true;
  bool busy = false;
  bool hovered = false;
  bool down = false;
  std::optional<QColor> labelColor;
  // A painted button turns the spinner's arc itself, at `turn` degrees, while busy.
  bool paintsSpinner = false;
  double turn = 0;
};
QMargins buttonFaceInsets(OrvaneButton::Variant variant);
QSize buttonFaceSize(const ButtonFace& face, const QFont& font);
void paintButtonFace(QPainter& p, const QRect& box, const ButtonFace& face, const QFont& font, const OrvaneColors& c,
                     Qt::LayoutDirection direction);

}  // namespace qiv
