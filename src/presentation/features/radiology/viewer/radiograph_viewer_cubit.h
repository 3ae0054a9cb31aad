#pragma once

#include "core/imaging/image_adjustments.h"
#include "core/imaging/image_annotations.h"
#include "core/imaging/pixel_calibration.h"
#include "core/imaging/rgba_raster.h"
#include "domain/entities/radiograph.h"
#include "domain/imaging/ai_findings.h"
#include "domain/imaging/film_labels.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace qiv {

class Gray16Raster;
class RadiographRenderer;
class RadiographRepository;
class RadiologyPrefs;
class SerialTasks;
class SyncTimer;
class SyncTimers;
class ValueWatchBase;

enum class ViewerTool { pan, length, angle, arrow, text, calibrate };

// Dialogs the viewer asks its screen to open: the real length of a drawn
// calibration line (its length in source pixels), and the text of a note at a point.
struct CalibrationRequest {
  double lengthPx = 0;
  bool operator==(const CalibrationRequest&) const = default;
};
struct TextRequest {
  NPoint at;
  bool operator==(const TextRequest&) const = default;
};
using ViewerRequest = std::variant<CalibrationRequest, TextRequest>;

// Why a metadata save did not happen: the date is not one a film can have,
// or the film was deleted before it could be written; any other failure is
// the error itself (already logged). None: saved, or nothing to do without
// write access.
struct CaptureDateRefused {};
struct FilmDeletedMeanwhile {};
using ViewerSaveProblem = std::variant<CaptureDateRefused, FilmDeletedMeanwhile, std::exception_ptr>;

// What the viewer of one film shows.
struct RadiographViewerState {
  Radiograph radiograph;
  ImageAdjustments adjustments;
  QList<ImageAnnotation> annotations;
  PixelCalibration calibration;
  // The film's AI findings, boxes in fractions of the unturned film.
  QList<AiFinding> findings;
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
  // The same picture at the size the screen shows the whole film (32-bit),
  // while a screen gives its room: a 16-bit film's change shows from it first.
  QImage screenFrame;
  std::optional<ImageAdjustments> screenFrameAdjustments;
  // Which request each picture answers: the larger is the newer.
  int frameOrder = 0;
  int screenFrameOrder = 0;
  bool loading = true;
  bool unavailable = false;
  std::optional<FilmGap> gap;
  std::optional<FilmGone> gone;
  std::optional<ViewerRequest> request;
  bool canWrite = false;
  int revision = 0;  // one more on every change

  bool isSixteenBit() const;
  // The screen frame is what a screen showing the whole film draws.
  bool screenFrameIsNewest() const { return !screenFrame.isNull() && screenFrameOrder >= frameOrder; }
  const ImageAnnotation* selected() const;
  bool hasAiBoxes() const { return anyAiBox(findings); }
  ViewGeometry geometry() const { return {adjustments.rotation, adjustments.flipH, adjustments.flipV}; }
  QList<AiFinding> findingsInView() const { return findingsToView(findings, geometry()); }
  bool operator==(const RadiographViewerState&) const = default;
};

// The size a picture of `view` pixels is shown at to fit whole into `space`,
// never enlarged; none for an empty view or space.
QSize fittedFrameSize(QSizeF view, QSizeF space);

struct RadiographViewerDeps {
  RadiographRenderer& renderer;
  RadiographRepository& films;
  // The save delays' timers; none: Qt's.
  std::shared_ptr<SyncTimers> timers;
  // Follow the film's row, so other devices' changes show (the compare page does not).
  bool followRow = false;
  // The device's sensor pitch; none: not remembered.
  RadiologyPrefs* prefs = nullptr;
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
  // How long the full frame waits behind the screen's frames for the changes to pause.
  static constexpr std::chrono::milliseconds kFullFrameDelay{120};

  RadiographViewerCubit(bool writeAllowed, Radiograph film, RadiographViewerDeps deps, QObject* parent = nullptr);
  ~RadiographViewerCubit() override;

  const RadiographViewerState& state() const { return state_; }
  bool isSixteenBit() const { return state_.isSixteenBit(); }

  // Decodes and renders the film; a call while a load runs ends with that load.
  QCoro::Task<> load();
  // The room a screen shows the whole film in; none while it shows a part of
  // it, zoomed in. With room, each change of a 16-bit film's adjustments that
  // sharpens nothing is rendered first at the size the film shows there, from
  // the film's samples averaged down to it (a few per screen pixel), and the
  // full frame follows once the changes pause.
  void setScreenSpace(QSize space);
  // The screen's write permission, asked again whenever the member's rights change.
  void setWriteAccess(bool allowed);

  // Adjustments show at once; with write access they are saved after the delay.
  void setAdjustments(const ImageAdjustments& adjustments);
  // A 16-bit film only; each bound clamped to 0..65535.
  void setWindow(int low, int high);
  void rotateClockwise();
  void rotateCounterClockwise();
  void setBrightness(double value);
  void setContrast(double value);
  void setGamma(double value);
  void setSharpen(double value);
  void toggleEqualize();
  void toggleInvert();
  void flipHorizontal();
  void flipVertical();
  void applyPreset(ImageAdjustmentPreset preset);
  void resetWindow();
  // The adjustments before the reset when it changed anything, for an undo.
  std::optional<ImageAdjustments> resetTone();
  // Back to `previous` unless the tone changed since; after closing, in the row.
  QCoro::Task<> undoResetTone(ImageAdjustments previous);

  // ---- calibration, with write access
  void calibrate(double millimetres, bool remember, double pixels);
  // False when the device remembers no sensor pitch.
  bool applySensorCalibration();
  void setSensorPixelPitch(double micrometres, bool remember = true);
  void clearCalibration();

  // ---- the film's record
  QCoro::Task<std::optional<ViewerSaveProblem>> saveCaptureDate(DateTime date);
  QCoro::Task<std::optional<std::exception_ptr>> saveNote(QString text);
  QCoro::Task<std::optional<std::exception_ptr>> saveTags(std::optional<QString> toothNumbers,
                                                          std::optional<RadiographType> type);
  void toggleAi();
  // Findings read on the film as shown with `geometry`: shown with the
  // overlay on, and stored when writing is allowed (true when stored).
  QCoro::Task<bool> setFindingsFromView(QList<AiFinding> findings, ViewGeometry geometry);
  // Soft-deletes the film; answers it as it was (none when it was gone already).
  QCoro::Task<std::optional<Radiograph>> deleteFilm();
  // ---- drawing tools. Points are in 0..1 of the unturned film, clamped.
  // Only pan without write access.
  void setTool(ViewerTool tool);
  void dragStart(NPoint point);
  void dragUpdate(NPoint point);
  // A drag shorter than `minPixels` source pixels counts as a click.
  void dragEnd(double minPixels);
  void tapAt(NPoint point);
  void cancelDraft();
  void clearRequest();
  void addText(NPoint point, const QString& text);
  // A note's text (an empty one deletes the note) or an arrow's caption.
  void updateText(const QString& id, const QString& text);
  void movePoint(const QString& id, int index, NPoint point);
  void selectAnnotation(const std::optional<QString>& id);
  // The removed annotation and its place, for an undo; none without one or without write access.
  std::optional<std::pair<ImageAnnotation, int>> deleteAnnotation(const QString& id);
  std::optional<std::pair<ImageAnnotation, int>> deleteSelected();
  // The list as it was, for an undo; empty without write access.
  QList<ImageAnnotation> clearAnnotations();
  // Undo of a delete or a clear; after closing they go to the row through its queue.
  QCoro::Task<> restoreAnnotation(ImageAnnotation annotation, int index);
  QCoro::Task<> restoreAnnotations(QList<ImageAnnotation> list);
  void toggleAnnotations();
  void toggleInfo();

  // Saves what waits on a timer, waits for both columns' writes, stops
  // following the row and lets the frame go.
  QCoro::Task<> close();
  bool closed() const { return closed_; }

  // Renders started so far (tests, diagnostics).
  int rendersStarted() const { return renders_; }
  // The film's row as the watched list hands it over.
  void takeRowForTesting(const Radiograph& film) { onRow(film); }

 Q_SIGNALS:
  void stateChanged(const RadiographViewerState& state);
  void loadEnded();

 private:
  void emitState(RadiographViewerState next);
  QCoro::Task<> runLoad();
  QCoro::Task<> render(ImageAdjustments adjustments, int order);
  QCoro::Task<> renderScreen(ImageAdjustments adjustments, int order);
  void startRender(const ImageAdjustments& adjustments);
  bool rendersForScreen(const ImageAdjustments& adjustments) const;
  void startFullRender();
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
  // Every change of the measurements: only with write access; the drawing ends, the save follows.
  void setAnnotations(const QList<ImageAnnotation>& list, const std::optional<QString>& select = std::nullopt);
  void add(const ImageAnnotation& annotation);
  void setCalibration(const PixelCalibration& calibration);
  void changeAdjustments(const std::function<void(ImageAdjustments&)>& change);
  QCoro::Task<> restoreIntoRow(std::function<std::optional<QList<ImageAnnotation>>(QList<ImageAnnotation>)> put);

  RadiographRenderer& renderer_;
  RadiographRepository& films_;
  RadiologyPrefs* prefs_;
  std::shared_ptr<SyncTimers> timers_;
  bool followRow_;
  RadiographViewerState state_;
  bool writeAllowed_;
  bool rowSeen_ = false;
  bool deleting_ = false;
  bool loadRunning_ = false;
  bool rendering_ = false;
  std::optional<std::pair<ImageAdjustments, int>> pendingRender_;
  // The screen's frames: the room, one render at a time (the newest waiting),
  // the film averaged down to the last size, and the full frame held back.
  QSize screenSpace_;
  bool screenRendering_ = false;
  std::optional<std::pair<ImageAdjustments, int>> pendingScreen_;
  std::shared_ptr<const Gray16Raster> screenSource_;
  ViewGeometry screenSourceGeometry_;
  std::optional<std::pair<ImageAdjustments, int>> heldFull_;
  std::unique_ptr<QTimer> fullTimer_;
  int order_ = 0;
  int renders_ = 0;
  std::unique_ptr<ValueWatchBase> watch_;
  std::unique_ptr<SyncTimer> editsTimer_;
  std::unique_ptr<SyncTimer> annotationsTimer_;
  std::unique_ptr<SerialTasks> editsWrites_;
  std::unique_ptr<SerialTasks> annotationsWrites_;
  int editsInFlight_ = 0;
  bool heldEdits_ = false;
  std::optional<QString> storedAnnotations_;
  // What the row held before this device's own save of its annotations, until
  // the save's echo arrives: a row read before the save landed still holds it.
  std::optional<std::optional<QString>> beforeOwnSave_;
  std::optional<QString> storedEdits_;
  std::optional<QString> storedFindings_;
  std::pair<std::optional<double>, std::optional<QString>> storedCalibration_;
  bool closing_ = false;
  bool closed_ = false;
};

}  // namespace qiv
