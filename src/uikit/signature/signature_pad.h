#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QWidget>
#include <optional>

class QPainter;
class QToolButton;

namespace qiv {

using SignatureStroke = QList<QPointF>;

// The strokes of a signature in pad coordinates, and the size the pad was
// last painted at (600 × 180 until then). Listeners hear every change.
class SignatureController : public QObject {
  Q_OBJECT
 public:
  explicit SignatureController(QObject* parent = nullptr);

  const QList<SignatureStroke>& strokes() const { return strokes_; }
  QSizeF padSize() const { return padSize_; }
  void setPadSize(QSizeF size) { padSize_ = size; }

  void startStroke(QPointF point);
  // Nothing happens before the first stroke.
  void appendPoint(QPointF point);
  // Removes the last stroke; with none, does nothing and tells nobody.
  void undo();
  // Removes everything and always tells the listeners.
  void clear();
  bool isEmpty() const;
  // The whole pad at twice its size on white, as PNG; nothing when empty.
  std::optional<QByteArray> exportPng() const;

 Q_SIGNALS:
  void changed();

 private:
  QList<SignatureStroke> strokes_;
  QSizeF padSize_{600, 180};
};

// Opaque black, 2.5 wide, round caps and joins; a one-point stroke is a dot,
// longer ones a smoothed path through the midpoints.
void paintSignatureStrokes(QPainter& p, const QList<SignatureStroke>& strokes);

// The white signing area bound to a controller: a guide line and "Sign here"
// while empty, an undo button in the top end corner once something is drawn.
class SignaturePad : public QWidget {
  Q_OBJECT
 public:
  explicit SignaturePad(SignatureController* controller, int height = 180, QWidget* parent = nullptr);
  QToolButton* undoButton() const { return undo_; }
  bool showsGuide() const { return controller_->isEmpty(); }
  QString prompt() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  SignatureController* controller_;
  QToolButton* undo_;
  bool drawing_ = false;
};

}  // namespace qiv
