/*
 * Keeps the state of one 3D view and emits changed() when a setter or gesture alters it. A scene
 * must be attached first: attach() seeds the camera, and while there is none orbit, pan, zoom and
 * frameTooth do nothing and settings() throws. Gestures write the camera at once, whereas
 * frameTooth, frameSurface and applyPreset only leave a destination in pending_, which a listener
 * collects with takeFlight().
 */
#include "presentation/features/chart/three_d/chart_3d_controller.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qiv {

using dental3d::ChartView;
using dental3d::ChartViews;
using dental3d::OrbitCamera;

Chart3DController::Chart3DController(QObject* parent) : QObject(parent) {}

void Chart3DController::setCamera(const OrbitCamera& camera) {
  camera_ = camera;
  Q_EMIT changed();
}

void Chart3DController::setArches(dental3d::ArchVisibility arches) {
  if (arches == arches_) return;
  arches_ = arches;
  Q_EMIT changed();
}

void Chart3DController::setJawOpeningDeg(double degrees) {
  // Clamped before the comparison, so asking for 50 while the jaw stands at 40 notifies nobody.
  const double clamped = std::clamp(degrees, 0.0, kMaxJawOpening);
  if (clamped == jawOpeningDeg_) return;
  jawOpeningDeg_ = clamped;
  Q_EMIT changed();
}

void Chart3DController::setFlag(bool& flag, bool on) {
  if (flag == on) return;
  flag = on;
  Q_EMIT changed();
}

void Chart3DController::setShowGums(bool on) { setFlag(showGums_, on); }
void Chart3DController::setShowLabels(bool on) { setFlag(showLabels_, on); }
void Chart3DController::setXray(bool on) { setFlag(xray_, on); }
void Chart3DController::setShowPerio(bool on) { setFlag(showPerio_, on); }
void Chart3DController::setShowAi(bool on) { setFlag(showAi_, on); }

void Chart3DController::setHovered(std::optional<int> tooth) {
  if (tooth == hovered_) return;
  hovered_ = tooth;
  Q_EMIT changed();
}

void Chart3DController::attach(std::shared_ptr<const dental3d::DentalScene> scene, QSizeF size) {
  const bool sameScene = scene_ && scene_ == scene;  // cached scenes: the same inputs give the same object
  scene_ = std::move(scene);
  size_ = size;
  // A resize with the same scene stops here. A null scene is stored, but the old camera and arches
  // stay.
  if ((camera_ && sameScene) || !scene_) return;
  // Once a gesture has cleared the preset, a new scene opens in the facial view.
  const ChartView view = ChartViews(*scene_).preset(preset_.value_or(dental3d::ChartViewPreset::facial), aspect());
  camera_ = view.camera;
  arches_ = view.arches;
}

dental3d::RenderSettings Chart3DController::settings() const {
  if (!camera_) throw std::logic_error("the 3D chart has no camera before its first layout");
  dental3d::RenderSettings s;
  s.width = size_.width();
  s.height = size_.height();
  s.camera = *camera_;
  s.jawOpeningDeg = jawOpeningDeg_;
  s.arches = arches_;
  s.showGums = showGums_;
  s.xray = xray_;
  return s;
}

void Chart3DController::orbit(double dx, double dy) {
  if (!camera_) return;
  preset_.reset();
  camera_ = camera_->orbited(-0.4 * dx, 0.4 * dy);
  Q_EMIT changed();
}

void Chart3DController::pan(double dx, double dy) {
  if (!camera_) return;
  preset_.reset();
  camera_ = camera_->panned(dx, dy, size_.height());
  Q_EMIT changed();
}

void Chart3DController::zoom(double factor) {
  // The negated test also rejects NaN, which factor <= 0 would let through.
  if (!camera_ || !(factor > 0) || factor == 1) return;
  setCamera(camera_->zoomed(factor));
}

void Chart3DController::frameTooth(int tooth, double fit) {
  if (!scene_ || !camera_) return;
  preset_.reset();
  requestFlight(ChartViews(*scene_).tooth(tooth, *camera_, arches_, aspect(), fit));
}

void Chart3DController::frameSurface(int tooth, const QString& surfaceId) {
  if (!scene_) return;
  preset_.reset();
  requestFlight(ChartViews(*scene_).surface(tooth, dental3d::meshRegionFromSurfaceId(surfaceId), aspect()));
}

void Chart3DController::applyPreset(dental3d::ChartViewPreset preset) {
  if (!scene_) return;
  preset_ = preset;
  requestFlight(ChartViews(*scene_).preset(preset, aspect()));
}

void Chart3DController::requestFlight(std::optional<ChartView> destination) {
  // A newer request replaces one not yet taken, so only the last destination is flown.
  pending_ = std::move(destination);
  Q_EMIT changed();
}

std::optional<ChartView> Chart3DController::takeFlight() {
  std::optional<ChartView> out = std::move(pending_);
  // Moving from an optional leaves it engaged; without the reset the same flight could be taken
  // twice.
  pending_.reset();
  return out;
}

OrbitCamera Chart3DController::lerp(const OrbitCamera& a, const OrbitCamera& b, double t) {
  const Eigen::Vector3d target = a.target() + (b.target() - a.target()) * t;
  // Interpolating the logarithm gives equal zoom ratios for equal steps: from 100 to 400, t = 0.5
  // gives 200, not 250.
  const double distance = std::exp(std::log(a.distance()) + (std::log(b.distance()) - std::log(a.distance())) * t);
  // fmod keeps the sign of its dividend, so the turn is brought into (-180, 180]: from 350 to 10
  // degrees, -340 becomes 20 and the heading runs on to 370.
  double turn = std::fmod(b.yawDeg() - a.yawDeg(), 360.0);
  if (turn < 0) turn += 360;
  if (turn > 180) turn -= 360;
  return OrbitCamera(target, distance, a.yawDeg() + turn * t, a.pitchDeg() + (b.pitchDeg() - a.pitchDeg()) * t,
                     a.fovDeg() + (b.fovDeg() - a.fovDeg()) * t);
}

}  // namespace qiv
