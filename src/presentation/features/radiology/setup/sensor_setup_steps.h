#pragma once

// The step views of the sensor setup wizard: each built once and brought up
// to date in place with every new state of the holder.

#include "presentation/features/radiology/setup/sensor_setup_state.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

namespace qiv {

class SensorSetupCubit;

// What the step views do beyond the holder's operations.
struct SetupStepActions {
  SensorSetupCubit* cubit = nullptr;
  std::function<void()> leave;
  // The folder the user picked, or none.
  std::function<std::optional<QString>(QWidget*)> pickFolder;
  // Opens a web address; false when nothing opened it.
  std::function<bool(const QUrl&)> openUrl;
  // The driver download page this installation names for a brand; none
  // when it names none (staff then ask their dealer).
  std::function<std::optional<QUrl>(const QString& brand)> driverPage;
};

class SensorSetupStepView : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  virtual void render(const SensorSetupState& state, bool fa) = 0;
};

// Persian lines read right to left even when they begin with a Latin name
// ("Qiv …", a path): each label of `view` then starts with a right-to-left
// mark, which an English look takes off again.
void keepSetupReadingOrder(QWidget* view, bool fa);

// One view per step, in the order of SensorSetupStep.
QList<SensorSetupStepView*> makeSetupStepViews(const SetupStepActions& actions);

// The test film: the preview scaled to fit its box, or a sunken box with an
// image mark while there is none. The picture for the box is scaled from the
// raster's own pixels off the event loop (a full-size film is tens of
// megabytes, never copied whole); the newest raster given wins.
class SetupTestFilm : public QWidget {
  Q_OBJECT
 public:
  explicit SetupTestFilm(QWidget* parent = nullptr);
  void setRaster(const RasterPtr& raster);
  // The raster's picture scaled smoothly to fit `box` (its aspect kept), as
  // the box shows it. Pure; runs on a worker.
  static QImage fit(const RgbaRaster& raster, QSize box);
  // The film as drawn in the box; null while there is none.
  const QImage& fitted() const { return fitted_; }
  int loads() const { return loads_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<> load(RasterPtr raster, int serial, QSize box);
  QSize boxPixels() const;
  QSize wantedFor(const RasterPtr& raster) const;

  RasterPtr raster_;
  QImage fitted_;
  int loads_ = 0;
};

}  // namespace qiv
