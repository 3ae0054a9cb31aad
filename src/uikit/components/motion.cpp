#include "uikit/components/motion.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QWidget>

namespace qiv {

namespace {

const char* const kFadeName = "qivFadeIn";

}  // namespace

bool motionEnabled() { return QApplication::isEffectEnabled(Qt::UI_General); }

void fadeIn(QWidget* widget, int delayMs, int durationMs) {
  if (!widget || !motionEnabled()) return;
  auto* existing = widget->graphicsEffect();
  if (existing && existing->objectName() != QLatin1String(kFadeName)) return;
  // A fade already under way starts over. Stopping deletes it
  // (DeleteWhenStopped) without its finished signal.
  for (auto* old : widget->findChildren<QAbstractAnimation*>(QLatin1String(kFadeName), Qt::FindDirectChildrenOnly))
    old->stop();
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(existing);
  if (!effect) {
    effect = new QGraphicsOpacityEffect(widget);
    effect->setObjectName(QLatin1String(kFadeName));
    widget->setGraphicsEffect(effect);
  }
  effect->setOpacity(0);
  // The animation belongs to the widget, not to the effect it removes at its end.
  auto* sequence = new QSequentialAnimationGroup(widget);
  sequence->setObjectName(QLatin1String(kFadeName));
  if (delayMs > 0) sequence->addPause(delayMs);
  auto* fade = new QPropertyAnimation(effect, "opacity");
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  fade->setDuration(durationMs);
  fade->setEasingCurve(QEasingCurve::OutCubic);
  sequence->addAnimation(fade);
  // An opacity effect paints its widget through an offscreen pixmap: once
  // the widget is fully shown it goes, and the widget paints directly again.
  QObject::connect(sequence, &QAbstractAnimation::finished, widget, [widget, effect] {
    if (widget->graphicsEffect() == effect) widget->setGraphicsEffect(nullptr);
  });
  sequence->start(QAbstractAnimation::DeleteWhenStopped);
}

bool fadingIn(const QWidget* widget) {
  const auto* effect = widget ? widget->graphicsEffect() : nullptr;
  return effect && effect->objectName() == QLatin1String(kFadeName);
}

}  // namespace qiv
