#include "support/painted_text.h"

#include <QFont>
#include <QGraphicsEffect>
#include <QGuiApplication>
#include <QLineF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRegularExpression>
#include <QWidget>
#include <cmath>

namespace qiv::test {
namespace {

// A paint engine that keeps the text it is asked to draw and draws nothing.
class TextKeepingEngine : public QPaintEngine {
 public:
  TextKeepingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawPath(const QPainterPath&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
  void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
  void drawTextItem(const QPointF& at, const QTextItem& item) override {
    const QString text = item.text().trimmed();
    if (text.isEmpty()) return;
    texts << text;
    const QTransform& t = state->transform();
    const qreal scale = std::sqrt(std::abs(t.determinant()));
    const QFont font = item.font();
    runs.append({t.map(at), text, QLineF(t.map(at), t.map(at + QPointF(item.width(), 0))).length(),
                 state->pen().color(), item.ascent() * scale, item.descent() * scale,
                 font.families().isEmpty() ? QStringList{font.family()} : font.families()});
  }
  Type type() const override { return QPaintEngine::User; }
  QStringList texts;
  QList<PaintedRun> runs;
};

class TextKeepingDevice : public QPaintDevice {
 public:
  explicit TextKeepingDevice(QSize size) : size_(size) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  QStringList texts() const { return engine_.texts; }
  QList<PaintedRun> runs() const { return engine_.runs; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmWidthMM: return size_.width() * 254 / 960;
      case PdmHeightMM: return size_.height() * 254 / 960;
      case PdmNumColors: return INT_MAX;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  QSize size_;
  mutable TextKeepingEngine engine_;
};

// Renders `widget` on `device`. A widget under a graphics effect (a card's
// shadow, a fade) is painted into a pixmap first and its words would reach
// the device as a picture: the effects stand aside while the text is read.
// The widgets paint through one painter in the direction a painter begun on
// a widget of the screen takes, the application's (not the widget's own, nor
// the text's, as a painter on a bare device would): what a widget draws in
// another direction than the screen's reads here as it reads there.
void renderWithoutEffects(QWidget* widget, TextKeepingDevice& device, QWidget::RenderFlags flags) {
  QList<QGraphicsEffect*> effects;
  QList<QWidget*> painted = widget->findChildren<QWidget*>();
  painted.prepend(widget);
  for (QWidget* w : painted)
    if (QGraphicsEffect* effect = w->graphicsEffect(); effect && effect->isEnabled()) {
      effect->setEnabled(false);
      effects << effect;
    }
  {
    QPainter painter(&device);
    painter.setLayoutDirection(QGuiApplication::layoutDirection());
    widget->render(&painter, QPoint(), QRegion(), flags);
  }
  for (QGraphicsEffect* effect : effects) effect->setEnabled(true);
}

}  // namespace

QStringList paintedTexts(QWidget* widget) {
  TextKeepingDevice device(widget->size());
  renderWithoutEffects(widget, device, QWidget::DrawChildren);
  return device.texts();
}

QList<PaintedRun> paintedRuns(QWidget* widget, bool children) {
  TextKeepingDevice device(widget->size());
  renderWithoutEffects(widget, device, children ? QWidget::DrawChildren : QWidget::RenderFlags());
  return device.runs();
}

QList<PaintedRun> paintedRuns(const std::function<void(QPainter&)>& paint, QSize size) {
  TextKeepingDevice device(size);
  {
    QPainter painter(&device);
    paint(painter);
  }
  return device.runs();
}

QStringList withLatinOrAsciiDigits(const QStringList& texts) {
  static const QRegularExpression latin(QStringLiteral("[A-Za-z0-9]"));
  QStringList out;
  for (const QString& text : texts)
    if (text.contains(latin)) out << text;
  return out;
}

}  // namespace qiv::test
