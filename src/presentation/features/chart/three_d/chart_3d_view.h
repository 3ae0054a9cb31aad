#pragma once

// The interactive 3D tooth chart: draws the dentition with the patient's
// findings and turns mouse, wheel, trackpad and keys into camera moves, tooth
// picks and camera flights. It keeps no chart data: picks go out through the
// callbacks, camera changes to the controller. The frame is rendered into an
// image only when something it shows changed, and blitted on every paint.

#include "domain/charting/tooth_numbering.h"
#include "domain/dental3d/render/scene_picker.h"
#include "domain/entities/clinical_record.h"
#include "presentation/features/chart/three_d/chart_3d_controller.h"
#include "presentation/features/chart/three_d/chart_3d_painter.h"
#include "presentation/features/chart/three_d/chart_layer_data.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;

namespace qiv {

class Chart3DController;

struct Chart3DViewInputs {
  // Compared by identity: a new list re-keys the appearance and spoken labels.
  std::shared_ptr<const std::vector<ClinicalRecord>> records;
  bool primary = false;
  ToothNumberingSystem numbering = ToothNumberingSystem::fdi;
  bool quick = false;  // a click on a surface charts it
  std::optional<int> selectedTooth;
  double aspectRatio = 1.5;                             // height = width ÷ this
  bool lowDetail = false;                               // the coarse teeth
  std::shared_ptr<const PerioByTooth> perio;            // shown while the perio layer is on
  std::shared_ptr<const AiFindingsByTooth> aiFindings;  // shown while the AI layer is on
  bool keyboard = false;                                // arrow keys and view keys
};

class Chart3DView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLongPressMs = 500;
  static constexpr double kDragSlop = 7.2;  // logical pixels before a press becomes a drag
  static constexpr int kFlightMs = 380;

  explicit Chart3DView(Chart3DController* controller, QWidget* parent = nullptr);
  ~Chart3DView() override;

  void setController(Chart3DController* controller);
  Chart3DController* controller() const { return controller_; }
  void setInputs(Chart3DViewInputs inputs);
  const Chart3DViewInputs& inputs() const { return in_; }
  // A tooth was chosen (click, long press, arrow key).
  std::function<void(int tooth)> onTooth;
  // A surface was clicked in quick charting; without it such clicks choose the tooth.
  std::function<void(int tooth, const QString& surface)> onSurface;

  // What lies under a point of the canvas; none before the first frame.
  std::optional<dental3d::PickHit> pickAt(QPointF point) const;
  bool flying() const;
  // The last rendered frame (device pixels) and how many were rendered.
  const QImage& frame() const { return frame_; }
  int framesRendered() const { return framesRendered_; }
  const std::shared_ptr<const Chart3DStyle>& style() const { return style_; }
  const std::shared_ptr<const std::map<int, QString>>& spokenLabels() const { return spoken_; }
  QString hint() const;
  // The teeth a screen reader offers, one button each, in the scene's order;
  // rebuilt only with a new map of spoken labels.
  const std::vector<int>& accessTeeth() const { return accessTeeth_; }
  // Where a tooth's label sits in the view; empty when it is not in view.
  QRect toothRect(int tooth) const;
  const std::vector<unsigned>& accessIdsForReaders() const { return accessIds_; }

  // The arrow keys' walk along the rows of teeth as the front view shows them.
  static int neighbour(std::optional<int> selected, int step, bool primary);
  static int opposite(std::optional<int> selected, bool primary);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void onControllerChanged();
  void flyTo(const dental3d::ChartView& destination);
  void stopFlight();
  void attach();
  void refreshStyle();
  void refreshLabels();
  void render();
  void tap(QPointF point);
  void doubleTap(QPointF point);
  void longPress();
  void invalidate();
  void rebuildAccess();
  Chart3DPainterInputs painterInputs() const;

  QPointer<Chart3DController> controller_;
  Chart3DViewInputs in_;
  std::shared_ptr<const dental3d::DentalScene> scene_;

  // The appearance and its key; the spoken labels and theirs.
  std::shared_ptr<const Chart3DStyle> style_;
  QString styleKey_;
  std::shared_ptr<const std::map<int, QString>> labels_;
  std::shared_ptr<const std::map<int, QString>> spoken_;
  QString labelsKey_;
  std::vector<int> accessTeeth_;
  std::vector<unsigned> accessIds_;
  mutable std::vector<Chart3DAccessNode> accessRects_;
  mutable int accessRectsFrame_ = -1;
  Chart3DTextCache textCache_;
  QString textKey_;

  QImage frame_;
  bool dirty_ = true;
  int framesRendered_ = 0;

  // Gestures.
  QTimer longPress_;
  bool pressed_ = false;
  bool dragging_ = false;
  bool pressUsed_ = false;  // a long press or double click took this press
  QPointF pressPos_;
  QPointF lastPos_;

  // The flight under way.
  QVariantAnimation* flight_ = nullptr;
  std::optional<dental3d::OrbitCamera> flightStart_;
  std::optional<dental3d::OrbitCamera> flightEnd_;
};

}  // namespace qiv
