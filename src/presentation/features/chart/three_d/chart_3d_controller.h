#pragma once

// Everything a user can change about one 3D view of the dentition: the
// camera, the arches shown, the jaw opening, the layer switches, the chosen
// view preset and the tooth under the pointer. It never animates: a move to a
// named view is published as a pending flight, which the view takes and flies.

#include "domain/dental3d/dental_scene.h"
#include "domain/dental3d/render/orbit_camera.h"

#include <QObject>
#include <QSizeF>
#include <memory>
#include <optional>

namespace qiv {

class Chart3DController : public QObject {
  Q_OBJECT
 public:
  static constexpr double kMaxJawOpening = 40;
  static constexpr double kToothFit = 1.9;

  explicit Chart3DController(QObject* parent = nullptr);

  const std::optional<dental3d::OrbitCamera>& camera() const { return camera_; }
  // Always notifies: flights and gestures move the camera frame by frame.
  void setCamera(const dental3d::OrbitCamera& camera);
  dental3d::ArchVisibility arches() const { return arches_; }
  void setArches(dental3d::ArchVisibility arches);
  double jawOpeningDeg() const { return jawOpeningDeg_; }
  // Kept within [0, 40].
  void setJawOpeningDeg(double degrees);
  bool showGums() const { return showGums_; }
  void setShowGums(bool on);
  bool showLabels() const { return showLabels_; }
  void setShowLabels(bool on);
  bool xray() const { return xray_; }
  void setXray(bool on);
  bool showPerio() const { return showPerio_; }
  void setShowPerio(bool on);
  bool showAi() const { return showAi_; }
  void setShowAi(bool on);
  const std::optional<int>& hovered() const { return hovered_; }
  void setHovered(std::optional<int> tooth);
  // None once the camera was moved away by hand or framed a tooth.
  const std::optional<dental3d::ChartViewPreset>& preset() const { return preset_; }
  QSizeF size() const { return size_; }
  const std::shared_ptr<const dental3d::DentalScene>& scene() const { return scene_; }
  const std::optional<dental3d::ChartView>& pendingFlight() const { return pending_; }

  // The scene the view draws and its canvas size, on every layout. A new
  // scene seeds camera and arches from the chosen preset; a resize alone
  // never moves the camera. Never notifies.
  void attach(std::shared_ptr<const dental3d::DentalScene> scene, QSizeF size);
  // The frame's settings; requires an attached camera (std::logic_error).
  dental3d::RenderSettings settings() const;
  // Width ÷ height of the canvas, 1 while the height is 0.
  double aspect() const { return size_.height() == 0 ? 1 : size_.width() / size_.height(); }

  // A drag in logical pixels: 0.4° per pixel, the horizontal one reversed.
  void orbit(double dx, double dy);
  void pan(double dx, double dy);
  // Above 1 comes closer; 1, 0 and below are ignored.
  void zoom(double factor);
  void frameTooth(int tooth, double fit = kToothFit);
  // "M", "D", "O", "B" or "L"; any other code looks from the cheek side.
  void frameSurface(int tooth, const QString& surfaceId);
  void applyPreset(dental3d::ChartViewPreset preset);
  void reset() { applyPreset(dental3d::ChartViewPreset::facial); }
  // The pending flight, taken off.
  std::optional<dental3d::ChartView> takeFlight();

  // The flight between two cameras: target linear, distance geometric, the
  // heading the shorter way round (not wrapped again), elevation and field
  // of view linear; unclamped.
  static dental3d::OrbitCamera lerp(const dental3d::OrbitCamera& a, const dental3d::OrbitCamera& b, double t);

 Q_SIGNALS:
  // Listeners may call back in (the view takes the flight and sets the arches).
  void changed();

 private:
  void requestFlight(std::optional<dental3d::ChartView> destination);
  void setFlag(bool& flag, bool on);

  std::optional<dental3d::OrbitCamera> camera_;
  dental3d::ArchVisibility arches_ = dental3d::ArchVisibility::both;
  double jawOpeningDeg_ = 8;
  bool showGums_ = true;
  bool showLabels_ = true;
  bool xray_ = false;
  bool showPerio_ = false;
  bool showAi_ = false;
  std::optional<int> hovered_;
  std::optional<dental3d::ChartViewPreset> preset_ = dental3d::ChartViewPreset::facial;
  QSizeF size_{0, 0};
  std::shared_ptr<const dental3d::DentalScene> scene_;
  std::optional<dental3d::ChartView> pending_;
};

}  // namespace qiv
