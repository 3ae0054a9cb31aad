/*
 * Records a signature as strokes of points, paints it on screen and exports it as PNG. Presses and
 * moves on the pad go to the controller, whose `changed` signal comes back to the pad's `refresh`
 * and leads to a repaint. `paintSignatureStrokes` draws both the screen and the export, so the two
 * share one look. The export takes its size from the controller's `padSize_`, which each paint of
 * the pad updates.
 */
#include "uikit/signature/signature_pad.h"

#include "l10n/app_localizations.h"
#include "uikit/icons/app_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QBuffer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolButton>
#include <cmath>

namespace qiv {

SignatureController::SignatureController(QObject* parent) : QObject(parent) {}

void SignatureController::startStroke(QPointF point) {
  strokes_.append(SignatureStroke{point});
  Q_EMIT changed();
}

void SignatureController::appendPoint(QPointF point) {
  if (strokes_.isEmpty()) return;
  strokes_.last().append(point);
  Q_EMIT changed();
}

void SignatureController::undo() {
  if (strokes_.isEmpty()) return;
  strokes_.removeLast();
  Q_EMIT changed();
}

void SignatureController::clear() {
  strokes_.clear();
  Q_EMIT changed();
}

bool SignatureController::isEmpty() const {
  // Points count here, not strokes: a list holding just strokes without points is still empty.
  for (const auto& s : strokes_)
    if (!s.isEmpty()) return false;
  return true;
}

std::optional<QByteArray> SignatureController::exportPng() const {
  if (isEmpty()) return std::nullopt;
  const double w = padSize_.width();
  const double h = padSize_.height();
  // With the default 600 × 180 pad the image is 1200 × 360, and the painter's scale of 2 lets the
  // strokes stay in pad coordinates.
  QImage image(int(std::lround(2 * w)), int(std::lround(2 * h)), QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.scale(2 * w / w, 2 * h / h);
  p.setClipRect(QRectF(0, 0, w, h));
  paintSignatureStrokes(p, strokes_);
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG") || bytes.isEmpty()) return std::nullopt;
  return bytes;
}

void paintSignatureStrokes(QPainter& p, const QList<SignatureStroke>& strokes) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  for (const SignatureStroke& s : strokes) {
    if (s.isEmpty()) continue;
    if (s.size() == 1) {
      p.drawPoint(s.first());
      continue;
    }
    QPainterPath path(s[0]);
    // Each recorded point bends a curve that ends halfway to the next one. Points (0,0), (10,0),
    // (10,10) give a straight piece to (5,0), a curve around (10,0) to (10,5), and the closing
    // line then reaches (10,10).
    for (qsizetype i = 1; i < s.size(); ++i) path.quadTo(s[i - 1], (s[i - 1] + s[i]) / 2);
    path.lineTo(s.last());
    p.drawPath(path);
  }
  p.restore();
}

SignaturePad::SignaturePad(SignatureController* controller, int height, QWidget* parent)
    : QWidget(parent), controller_(controller), undo_(new QToolButton(this)) {
  setFixedHeight(height);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::CrossCursor);
  undo_->setAutoRaise(true);
  undo_->setIconSize(QSize(18, 18));
  undo_->setFocusPolicy(Qt::NoFocus);
  connect(undo_, &QToolButton::clicked, controller_, &SignatureController::undo);
  connect(controller_, &SignatureController::changed, this, &SignaturePad::refresh);
  watchTheme(this, [this] { refresh(); });
}

QString SignaturePad::prompt() const {
  return isSupportedLocale(locale()) ? AppLocalizations::of(this).signHere() : QStringLiteral("Sign here");
}

void SignaturePad::refresh() {
  const auto theme = OrvaneThemeX::of(this);
  undo_->setIcon(appIcon(AppIconKind::undo, theme->scheme().outline));
  if (isSupportedLocale(locale())) undo_->setToolTip(AppLocalizations::of(this).undo());
  undo_->setVisible(!controller_->isEmpty());
  setAccessibleName(prompt());
  update();
}

void SignaturePad::resizeEvent(QResizeEvent*) {
  // In a pad 600 wide the button's left edge is at 566; a right-to-left layout mirrors it to 4.
  const QRect corner(width() - 4 - 30, 4, 30, 30);
  undo_->setGeometry(QStyle::visualRect(layoutDirection(), rect(), corner));
}

void SignaturePad::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  drawing_ = true;
  controller_->startStroke(event->position());
  event->accept();
}

void SignaturePad::mouseMoveEvent(QMouseEvent* event) {
  // The held button is tested on each move, so moves after the release add no points even with
  // mouse tracking on.
  if (!drawing_ || !(event->buttons() & Qt::LeftButton)) return;
  controller_->appendPoint(event->position());
  event->accept();
}

void SignaturePad::paintEvent(QPaintEvent*) {
  const auto theme = OrvaneThemeX::of(this);
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.fillPath(shape, Qt::white);
  p.setClipPath(shape);
  if (controller_->isEmpty()) {
    const QFont font = theme->font(theme->textTheme().bodySmall.style);
    const QFontMetricsF fm(font);
    const double textBottom = height() - 20;
    // In a pad 180 high with a font 16 high, the line lies at 140 and the prompt starts at 145.
    const double lineY = textBottom - fm.height() - 4;
    p.fillRect(QRectF(24, lineY, width() - 48, 1), withAlphaF(Qt::black, 0.18));
    p.setFont(font);
    p.setPen(withAlphaF(Qt::black, 0.35));
    const QRectF textRect(24, lineY + 1 + 4, width() - 48, fm.height());
    p.drawText(textRect, Qt::AlignTop | Qt::AlignLeading, prompt());
  }
  // The painter tells the controller the size it paints at.
  controller_->setPadSize(QSizeF(size()));
  paintSignatureStrokes(p, controller_->strokes());
  // The border comes last and unclipped, so ink near the edge does not cover it.
  p.setClipping(false);
  p.setPen(QPen(theme->scheme().outline, 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(shape);
}

}  // namespace qiv
