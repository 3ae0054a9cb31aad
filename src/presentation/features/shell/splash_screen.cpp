/*
 * Paints the brand splash and, through SplashGate, lays it over a running child until a hold time
 * and a fade are over. The gate moves one way: the timer calls startFade, which sets fading_, and
 * finish then sets done_ and drops the splash. Both steps check the flags, so a repeated call does
 * nothing. SplashScreen places its mark and name by hand, again on each resize or locale change.
 */
#include "presentation/features/shell/splash_screen.h"

#include "core/utils/app_logger.h"
#include "uikit/brand/qiv_logo.h"
#include "uikit/theme/orvane_text.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>

namespace qiv {

namespace {
constexpr int kNameGap = 20;
}

SplashScreen::SplashScreen(std::optional<QString> name, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), mark_(new QivLogo(kMarkSize, QColor::fromRgba(kInk), this)) {
  // Qt skips clearing the background, so paintEvent has to fill the whole rectangle.
  setAttribute(Qt::WA_OpaquePaintEvent);
  if (name_) {
    auto* label = new QLabel(*name_, this);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgba(kInk));
    label->setPalette(p);
    nameLabel_ = label;
  }
  // The font comes first because place reads the label's size hint.
  applyFont();
  place();
}

QSize SplashScreen::sizeHint() const {
  const int nameHeight = nameLabel_ ? kNameGap + nameLabel_->sizeHint().height() : 0;
  return {std::max(kMarkSize, nameLabel_ ? nameLabel_->sizeHint().width() : 0), kMarkSize + nameHeight};
}

void SplashScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor::fromRgba(kBackground));
}

void SplashScreen::resizeEvent(QResizeEvent*) { place(); }

void SplashScreen::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) {
    applyFont();
    place();
  }
  QWidget::changeEvent(event);
}

// The title role of the language the splash is shown in: Vazirmatn for
// Persian, the theme's sans face otherwise.
void SplashScreen::applyFont() {
  if (!nameLabel_) return;
  const bool persian = locale().language() == QLocale::Persian;
  OrvaneTextStyle style = OrvaneText::build(persian).title;
  style.size = 16;
  style.weight = 700;
  nameLabel_->setFont(style.font());
}

void SplashScreen::place() {
  const QSize mark = mark_->sizeHint();
  const int nameHeight = nameLabel_ ? nameLabel_->sizeHint().height() : 0;
  // A widget always has a bounded height; one smaller than its content lays
  // mark and name out as one centred column, like an unbounded one.
  const bool bounded = height() >= kMarkSize + 2 * (kNameGap + nameHeight);
  int markTop;
  // With a 20 px high name the limit is 88 + 2 * 40 = 168: the centred mark starts at 40 and the
  // name fills 148 to 168. At 160 the 128 px column is centred instead, with the mark at 16 and
  // the name at 124.
  if (bounded || !nameLabel_) {
    markTop = (height() - mark.height()) / 2;
  } else {
    markTop = (height() - (mark.height() + kNameGap + nameHeight)) / 2;
  }
  mark_->setGeometry((width() - mark.width()) / 2, markTop, mark.width(), mark.height());
  if (nameLabel_) {
    const int top = markTop + mark.height() + kNameGap;
    nameLabel_->setGeometry(0, top, width(), nameHeight);
  }
}

SplashGate::SplashGate(QWidget* child, const QString& name, SplashHold hold, QWidget* parent)
    : QWidget(parent), child_(child), hold_(hold), splash_(new SplashScreen(name, this)) {
  child_->setParent(this);
  child_->show();
  // setParent put the child on top of the splash, which was created earlier, so the splash is
  // raised again.
  splash_->raise();
  // Even a hold of 0 waits for the event loop, so the creator can connect to the signals first.
  QTimer::singleShot(std::max(0, hold_.minimumMs), this, [this] { startFade(); });
}

void SplashGate::resizeEvent(QResizeEvent*) {
  child_->setGeometry(rect());
  if (splash_) splash_->setGeometry(rect());
}

void SplashGate::startFade() {
  if (fading_ || !splash_) return;
  fading_ = true;
  // What the clinic waits for is timed from here: start-up is read from the log.
  AppLogger::lifecycle(QStringLiteral("Splash hold over"));
  // From the start of the fade the app below takes the pointer.
  splash_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Without a fade both signals are still sent, in the same order as with one.
  if (hold_.fadeMs <= 0) {
    Q_EMIT fadingChanged(true);
    finish();
    return;
  }
  opacity_ = new QGraphicsOpacityEffect(splash_);
  opacity_->setOpacity(1.0);
  splash_->setGraphicsEffect(opacity_);
  fade_ = new QPropertyAnimation(opacity_, "opacity", this);
  fade_->setDuration(hold_.fadeMs);
  fade_->setStartValue(1.0);
  fade_->setEndValue(0.0);
  fade_->setEasingCurve(QEasingCurve::OutCubic);
  connect(fade_, &QPropertyAnimation::finished, this, [this] { finish(); });
  Q_EMIT fadingChanged(true);
  fade_->start();
}

void SplashGate::finish() {
  if (!fading_ || done_) return;
  done_ = true;
  if (splash_) splash_->deleteLater();
  // Cleared before doneChanged, so a listener already gets null from splash(), and a later resize
  // skips it.
  splash_ = nullptr;
  Q_EMIT doneChanged(true);
}

}  // namespace qiv
