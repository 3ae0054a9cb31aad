#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace qiv {

class QivLogo;
class ThemedLabel;

// The brand splash: the brand mark on the brand green, with an optional name
// under it. With a bounded height the mark sits in the middle and the name
// starts 64 px below it; otherwise the two form one centred column.
class SplashScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr QRgb kBackground = 0xFF12564A;
  static constexpr QRgb kInk = 0xFFF6F4EE;
  static constexpr int kMarkSize = 88;

  explicit SplashScreen(std::optional<QString> name = std::nullopt, QWidget* parent = nullptr);
  std::optional<QString> name() const { return name_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void place();
  void applyFont();
  std::optional<QString> name_;
  QivLogo* mark_;
  QWidget* nameLabel_ = nullptr;
};

// How long the opening splash holds over the app and how long it fades. The
// tests that start the app whole ask for none of either: they drive the pages
// under it, and waiting out the brand moment in each of them adds up.
struct SplashHold {
  int minimumMs = 900;
  int fadeMs = 350;
};

// Keeps the splash over a freshly built app for a minimum time, then fades it
// out (with no fade time it goes at once). The child is built and running under the splash from the first frame;
// until the fade starts the splash swallows pointer input, from then on input
// reaches the child. When the fade ends the splash is removed for good.
class SplashGate : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool fading READ fading NOTIFY fadingChanged)
  Q_PROPERTY(bool done READ done NOTIFY doneChanged)
 public:
  SplashGate(QWidget* child, const QString& name, SplashHold hold = {}, QWidget* parent = nullptr);

  QWidget* child() const { return child_; }
  bool fading() const { return fading_; }
  bool done() const { return done_; }
  // The splash layer, null once the gate is done.
  SplashScreen* splash() const { return splash_; }

 Q_SIGNALS:
  void fadingChanged(bool fading);
  void doneChanged(bool done);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void startFade();
  void finish();
  QWidget* child_;
  SplashHold hold_;
  QPointer<SplashScreen> splash_;
  QGraphicsOpacityEffect* opacity_ = nullptr;
  QPropertyAnimation* fade_ = nullptr;
  bool fading_ = false;
  bool done_ = false;
};

}  // namespace qiv
