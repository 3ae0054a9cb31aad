#pragma once

#include "core/imaging/image_adjustments.h"
#include "core/imaging/image_annotations.h"
#include "core/imaging/pixel_calibration.h"
#include "core/imaging/rgba_raster.h"
#include "domain/entities/radiograph.h"
#include "domain/imaging/film_labels.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <memory>
#include <optional>

namespace qiv {

class RadiographRenderer;
class RadiographRepository;
class SerialTasks;
class SyncTimer;
class SyncTimers;
class ValueWatchBase;

enum class ViewerTool { pan, length, angle, arrow, text, calibrate };

// What the viewer of one film shows.
struct RadiographViewerState {
  Radiograph radiograph;
  ImageAdjustments adjustments;
  QList<ImageAnnotation> annotations;
  PixelCalibration calibration;
  ViewerTool tool = ViewerTool::pan;
  std::optional<QString> selectedId;
  QList<NPoint> draft;
  bool showAi = true;
  bool showAnnotations = true;
  bool showInfo = false;
  // The decoded full-size film (a Gray16Raster for a 16-bit film).
  RasterPtr source;
  // The picture the canvas draws, and the adjustments it was rendered with.
  QImage frame;
  std::optional<ImageAdjustments> frameAdjustments;
  bool loading = true;
  bool unavailable = false;
  std::optional<FilmGap> gap;
  std::optional<FilmGone> gone;
  bool canWrite = false;
  int revision = 0;  // one more on every change

  bool isSixteenBit() const;
  bool operator==(const RadiographViewerState&) const = default;
};

struct RadiographViewerDeps {
  RadiographRenderer& renderer;
  RadiographRepository& films;
  // The save delays' timers; none: Qt's.
  std::shared_ptr<SyncTimers> timers;
  // Follow the film's row, so other devices' changes show (the compare page does not).
  bool followRow = false;
};

// The state holder of the viewer of one film: it decodes and renders the film
// (one render at a time, the newest request winning), follows the film's row
// while it is open, merges measurements made elsewhere with those made here,
// and saves adjustments and annotations 600 ms after their last change, one
// write at a time per column. A film deleted or moved away elsewhere, or a
// write the store refuses, turns it view-only. Closing still saves the last
// change; the holder must live until close() has ended.
class RadiographViewerCubit : public QObject {
  Q_OBJECT

 public:
  static inline const QString kTag = QStringLiteral("RadiographViewer");
  static constexpr std::chrono::milliseconds kSaveDelay{600};

  RadiographViewerCubit(bool writeAllowed, Radiograph film, RadiographViewerDeps deps, QObject* parent = nullptr);
  ~RadiographViewerCubit() override;

  const RadiographViewerState& state() const { return state_; }
  bool isSixteenBit() const { return state_.isSixteenBit(); }

  // Decodes and renders the film; a call while a load runs ends with that load.
  QCoro::Task<> load();
  // The screen's write permission, asked again whenever the member's rights change.
  void setWriteAccess(bool allowed);

  // Adjustments show at once; with write access they are saved after the delay.
  void setAdjustments(const ImageAdjustments& adjustments);
  // A 16-bit film only; each bound clamped to 0..65535.
  void setWindow(int low, int high);
  void rotateClockwise();
  void rotateCounterClockwise();
  // The measurements as the drawing tools leave them; saved after the delay,
  // merged first with what the row holds by then.
  void setAnnotations(const QList<ImageAnnotation>& annotations);

  // Saves what waits on a timer, waits for both columns' writes, stops
  // following the row and lets the frame go.
  QCoro::Task<> close();
  bool closed() const { return closed_; }

  // Renders started so far (tests, diagnostics).
  int rendersStarted() const { return renders_; }

 Q_SIGNALS:
  void stateChanged(const RadiographViewerState& state);
  void loadEnded();

 private:
  void emitState(RadiographViewerState next);
  QCoro::Task<> runLoad();
  QCoro::Task<> render(ImageAdjustments adjustments);
  void startRender(const ImageAdjustments& adjustments);
  void follow();
  void onRows();
  void onRow(const Radiograph& film);
  QCoro::Task<> onVanished();
  void applyWriteAccess(std::optional<std::optional<FilmGone>> gone = std::nullopt);
  void scheduleEditsSave();
  void scheduleAnnotationsSave();
  QCoro::Task<> queueEditsSave();
  QCoro::Task<> queueAnnotationsSave();
  QCoro::Task<> saveEdits();
  QCoro::Task<> saveAnnotations();
  QCoro::Task<QList<ImageAnnotation>> rebasedAnnotations();
  // A write the store refused: view-only until the screen grants writing again.
  void refusedByStore(const std::exception& error, const QString& what);
  void adoptHeldEdits();

  RadiographRenderer& renderer_;
  RadiographRepository& films_;
  std::shared_ptr<SyncTimers> timers_;
  bool followRow_;
  RadiographViewerState state_;
  bool writeAllowed_;
  bool rowSeen_ = false;
  bool deleting_ = false;
  bool loadRunning_ = false;
  bool rendering_ = false;
  std::optional<ImageAdjustments> pendingRender_;
  int renders_ = 0;
  std::unique_ptr<ValueWatchBase> watch_;
  std::unique_ptr<SyncTimer> editsTimer_;
  std::unique_ptr<SyncTimer> annotationsTimer_;
  std::unique_ptr<SerialTasks> editsWrites_;
  std::unique_ptr<SerialTasks> annotationsWrites_;
  int editsInFlight_ = 0;
  bool heldEdits_ = false;
  std::optional<QString> storedAnnotations_;
  std::optional<QString> storedEdits_;
  std::pair<std::optional<double>, std::optional<QString>> storedCalibration_;
  bool closing_ = false;
  bool closed_ = false;
};

}  // namespace qiv
