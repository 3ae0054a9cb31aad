#pragma once

// The controls above the 3D chart: the six views, the layer switches, the jaw
// opening, "Reset view" and "Present the plan". Works only through its
// controller and follows every change of it. From 600 logical pixels the
// full row of chips; narrower, a view menu and a layers menu.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>

class QMenu;
class QSlider;
class QToolButton;

// Declared, not included: the camera's header brings in Eigen, which the
// toolbar's includers need not parse.
namespace qiv::dental3d {
enum class ChartViewPreset;  // domain/dental3d/render/orbit_camera.h
}

namespace qiv {

class ChartChip;
class ChipWrap;
class Chart3DController;
class OrvaneButton;

enum class Chart3DLayer { gums, numbers, xray, perio, ai };

class Chart3DToolbar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kFullFormWidth = 600;

  Chart3DToolbar(Chart3DController* controller, std::function<void()> onPresent, bool aiLayer,
                 QWidget* parent = nullptr);

  static QString presetLabel(bool fa, dental3d::ChartViewPreset preset);
  static QString layerLabel(bool fa, Chart3DLayer layer);
  static bool layerOn(const Chart3DController& controller, Chart3DLayer layer);
  static void setLayer(Chart3DController& controller, Chart3DLayer layer, bool on);

  void setAiLayer(bool offered);
  bool fullForm() const { return full_; }
  ChartChip* presetChip(dental3d::ChartViewPreset preset) const { return presetChips_.at(preset); }
  // None while the layer is not offered.
  ChartChip* layerChip(Chart3DLayer layer) const;
  QToolButton* viewMenuButton() const { return viewButton_; }
  QMenu* viewMenu() const { return viewMenu_; }
  QMenu* layersMenu() const { return layersMenu_; }
  QSlider* jawSlider() const { return full_ ? jawFull_ : jawCompact_; }
  OrvaneButton* resetButton() const { return full_ ? resetFull_ : resetCompact_; }
  OrvaneButton* presentButton() const { return full_ ? presentFull_ : presentCompact_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void sync();
  void retranslate();
  void rebuildMenus();
  QWidget* jawControl(QSlider*& slider, QWidget* parent);

  QPointer<Chart3DController> controller_;
  std::function<void()> onPresent_;
  bool ai_ = false;
  bool full_ = true;

  QWidget* fullBox_ = nullptr;
  ChipWrap* wrap_ = nullptr;
  std::map<dental3d::ChartViewPreset, ChartChip*> presetChips_;
  std::map<Chart3DLayer, ChartChip*> layerChips_;
  QSlider* jawFull_ = nullptr;
  OrvaneButton* resetFull_ = nullptr;
  OrvaneButton* presentFull_ = nullptr;

  QWidget* compactBox_ = nullptr;
  QToolButton* viewButton_ = nullptr;
  QMenu* viewMenu_ = nullptr;
  QToolButton* layersButton_ = nullptr;
  QMenu* layersMenu_ = nullptr;
  QSlider* jawCompact_ = nullptr;
  OrvaneButton* resetCompact_ = nullptr;
  OrvaneButton* presentCompact_ = nullptr;
};

}  // namespace qiv
