#pragma once

#include "presentation/features/radiology/viewer/radiograph_viewer_cubit.h"

#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace qiv {

class OrvaneButton;

// The film's measurements and notes with their values, how the film is
// calibrated, and (with write access) calibration, deletion with undo and
// label editing. A tap on a row selects its annotation.
class MeasurementsPanel : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> onCalibrate;
    // Only for films whose sensor this computer may know.
    std::function<void()> onSensorPitch;
    std::function<void(const ImageAnnotation&)> onEditLabel;
  };
  MeasurementsPanel(RadiographViewerCubit& cubit, Actions actions, QWidget* parent = nullptr);

  QLabel* calibrationLine() const { return calibration_; }
  // The rows' label texts, in order (tests).
  QStringList rowTexts() const;
  QList<QWidget*> rows() const { return rows_; }
  QWidget* chips() const { return chips_; }
  OrvaneButton* clearAll() const { return clearAll_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void onState(const RadiographViewerState& state);
  void rebuild();
  void placeCalibrationMark();
  RadiographViewerCubit& cubit_;
  Actions actions_;
  QWidget* calibrationIcon_;
  QLabel* calibration_;
  QWidget* chips_;
  OrvaneButton* calibrate_;
  OrvaneButton* sensor_ = nullptr;
  OrvaneButton* clearCalibration_;
  QLabel* empty_;
  QVBoxLayout* list_;
  QList<QWidget*> rows_;
  OrvaneButton* clearAll_;
  // What the rows were built from.
  QList<ImageAnnotation> shownAnnotations_;
  PixelCalibration shownCalibration_;
  std::optional<QString> shownSelected_;
  bool shownCanWrite_ = false;
  bool shownFa_ = false;
  const void* shownSource_ = nullptr;
  bool built_ = false;
};

// Delete with an undo that puts the annotation back at its place.
void deleteAnnotationWithUndo(QWidget* context, RadiographViewerCubit& cubit, const QString& id);
void deleteSelectedWithUndo(QWidget* context, RadiographViewerCubit& cubit);
void clearAnnotationsWithUndo(QWidget* context, RadiographViewerCubit& cubit);

}  // namespace qiv
