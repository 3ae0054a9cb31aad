/*
 * Holds the viewer state of one film, renders its pictures and writes the user's changes back to
 * the store. Changes are built on a copy of state_ and published through emitState, apart from the
 * constructor and close(). After load() has fetched the raster, a change yields a full frame and,
 * where possible, a smaller screen frame first, both stamped with one order number. Edits and
 * annotations are saved after a delay through a queue per column, and incoming rows are compared
 * with the stored copies so that this device's own saves are not taken for news. Coroutines can
 * outlive the holder, so they check a QPointer after waiting before they touch members.
 */
#include "presentation/features/radiology/viewer/radiograph_viewer_cubit.h"

#include "core/errors/app_exception.h"
#include "core/imaging/gray16_raster.h"
#include "core/imaging/grey_frame.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/serial_tasks.h"
#include "core/utils/signal_or_gone.h"
#include "core/utils/worker_run.h"
#include "data/imaging/radiograph_renderer.h"
#include "data/settings/radiology_prefs.h"
#include "data/sync/sync_timers.h"
#include "domain/access/access_refused.h"
#include "domain/imaging/film_edits.h"
#include "domain/imaging/radiograph_repository.h"

#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace qiv {

namespace {

// A missing, empty or all-space column counts as the same absent value, so a row that differs only
// in that way is not seen as changed. Other text comes back untrimmed.
std::optional<QString> blankAsNone(const std::optional<QString>& text) {
  if (!text || text->trimmed().isEmpty()) return std::nullopt;
  return text;
}

ImageAdjustments decodedEdits(const std::optional<QString>& text) {
  return ImageAdjustments::decode(text.value_or(QString())).normalized();
}

// Untouched adjustments are stored as an absent column, not as encoded defaults.
std::optional<QString> encodedEdits(const ImageAdjustments& a) {
  if (a.isIdentity()) return std::nullopt;
  return a.encode();
}

bool fileAtPath(const std::optional<QString>& path) {
  return path && !path->trimmed().isEmpty() && QFileInfo(*path).isFile();
}

// Steps once round the circle of quarter turns. From r270, one step on gives (3 + 1 + 4) % 4 = 0,
// r0; from r0, one step back gives (0 - 1 + 4) % 4 = 3, r270. The added 4 keeps the left side of %
// from going negative for a step of -1.
ImageRotation turned(ImageRotation r, int steps) {
  static const ImageRotation order[] = {ImageRotation::r0, ImageRotation::r90, ImageRotation::r180,
                                        ImageRotation::r270};
  const auto at = std::find(std::begin(order), std::end(order), r) - std::begin(order);
  return order[(at + steps + 4) % 4];
}

// The film's record fields that the viewer shows besides its columns of edits.
bool recordDiffers(const Radiograph& a, const Radiograph& b) {
  // onRow replaces the whole record when one of these fields differs and otherwise copies just the
  // edit, annotation, calibration and findings columns. A further field that the viewer is to
  // follow must be compared here, or its change alone would not reach the state.
  return a.type != b.type || a.toothNumbers != b.toothNumbers || a.note != b.note || a.noteBy != b.noteBy ||
         a.noteAt != b.noteAt || a.captureDate != b.captureDate || a.remoteUrl != b.remoteUrl ||
         a.localPath != b.localPath;
}

using FilmWatch = ValueWatch<Watched<Radiograph>>;

}  // namespace

// The pointer goes into this state's own list and is good only while that list is unchanged. Null
// also when the selected id is no longer in the list, as can happen after a merge with another
// device's row.
const ImageAnnotation* RadiographViewerState::selected() const {
  if (!selectedId) return nullptr;
  for (const ImageAnnotation& a : annotations)
    if (a.id == *selectedId) return &a;
  return nullptr;
}

// False as well before the film is loaded, since the cast of a null source gives null.
bool RadiographViewerState::isSixteenBit() const { return dynamic_cast<const Gray16Raster*>(source.get()) != nullptr; }

// Takes over the edits, annotations, calibration and findings from the given record without
// reading the store or rendering; load() does that later.
RadiographViewerCubit::RadiographViewerCubit(bool writeAllowed, Radiograph film, RadiographViewerDeps deps,
                                             QObject* parent)
    : QObject(parent),
      renderer_(deps.renderer),
      films_(deps.films),
      prefs_(deps.prefs),
      timers_(deps.timers ? deps.timers : std::make_shared<QtSyncTimers>()),
      followRow_(deps.followRow),
      writeAllowed_(writeAllowed),
      editsWrites_(std::make_unique<SerialTasks>()),
      annotationsWrites_(std::make_unique<SerialTasks>()) {
  state_.radiograph = film;
  state_.adjustments = decodedEdits(film.imageEdits);
  state_.annotations = decodeAnnotations(film.annotations);
  state_.calibration = PixelCalibration::stored(film.pixelSpacingMm, film.calibrationSource);
  state_.findings = decodeAiFindings(blankAsNone(film.aiFindings));
  state_.canWrite = writeAllowed;
  // The stored copies are the columns as last known in the row. onRow compares new rows with them
  // and the annotation merge uses them as its base, so they keep the same blank-as-none form.
  storedFindings_ = blankAsNone(film.aiFindings);
  storedAnnotations_ = blankAsNone(film.annotations);
  storedEdits_ = blankAsNone(film.imageEdits);
  storedCalibration_ = {film.pixelSpacingMm, film.calibrationSource};
  // Comes last because follow() may handle a row at once, which needs the state and the stored
  // copies filled in.
  if (followRow_) follow();
}

RadiographViewerCubit::~RadiographViewerCubit() = default;

// Publishes a state if it differs from the present one. The revision is levelled before the
// comparison so that it can't make two equal states differ; a real change at revision 7 goes out
// as 8. state_ is replaced before the signal, so a listener that asks the holder sees the new
// values.
void RadiographViewerCubit::emitState(RadiographViewerState next) {
  next.revision = state_.revision;
  if (next == state_) return;
  next.revision = state_.revision + 1;
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

// ---- loading and rendering

QCoro::Task<> RadiographViewerCubit::load() {
  QPointer<RadiographViewerCubit> self(this);
  // A second caller waits for the running load instead of fetching the film twice.
  if (loadRunning_) {
    co_await signalOrGone(this, &RadiographViewerCubit::loadEnded);
    co_return;
  }
  loadRunning_ = true;
  try {
    co_await runLoad();
  } catch (...) {
    // A failed load must lower the flag and wake the waiters too, or they would wait on and later
    // calls would join a load that is no longer running.
    if (self) {
      loadRunning_ = false;
      Q_EMIT loadEnded();
    }
    throw;
  }
  if (!self) co_return;
  loadRunning_ = false;
  Q_EMIT loadEnded();
}

QCoro::Task<> RadiographViewerCubit::runLoad() {
  QPointer<RadiographViewerCubit> self(this);
  if (!state_.loading) {
    RadiographViewerState next = state_;
    next.loading = true;
    emitState(next);
  }
  // A copy, because onRow may replace the state's record while the raster is being fetched.
  const Radiograph film = state_.radiograph;
  RasterPtr source;
  try {
    source = co_await renderer_.sourceRaster(film);
  } catch (const RadiographUndecodable& e) {
    AppLogger::info(kTag, QStringLiteral("film not decodable: ") + errorLogText(e));
    // Reached when the holder was destroyed or closed during the fetch; the result is then
    // dropped.
    if (!self || closed_) co_return;
    RadiographViewerState next = state_;
    next.loading = false;
    next.unavailable = true;
    next.gap = FilmGap::unreadable;
    emitState(next);
    co_return;
  } catch (const std::exception& e) {
    // The error goes through the logger's scrubber: no signed address reaches the log.
    AppLogger::failure(kTag, QStringLiteral("load failed"), e);
  }
  if (!self || closed_) co_return;
  // Copied after the wait, not before, so that edits or rows that arrived during the fetch are
  // kept.
  RadiographViewerState next = state_;
  next.loading = false;
  // No source means either that the renderer returned none or that a failure other than an
  // undecodable film was logged above. The gap then depends on the record and on whether its local
  // file exists.
  if (!source) {
    next.unavailable = true;
    next.gap = filmGapFor(film, fileAtPath(film.localPath));
    emitState(next);
    co_return;
  }
  next.source = source;
  next.unavailable = false;
  next.gap.reset();
  // Published before rendering starts, since render, renderScreen and rendersForScreen take the
  // raster from state_.source.
  emitState(next);
  // The small copy was averaged from the previous raster and could match the new one in size and
  // geometry, so it would be reused by mistake.
  screenSource_.reset();
  // The quick screen frame and the full frame show the same adjustments and share one order
  // number. The screen frame is started first, then the full one is awaited as part of the load.
  const int order = ++order_;
  if (rendersForScreen(state_.adjustments))
    startDetached(renderScreen(state_.adjustments, order), kTag, QStringLiteral("screen render"));
  co_await render(state_.adjustments, order);
}

// Shrinks the view to fit the space with its proportions kept, and does not enlarge it. A 3000 x
// 2000 view in 900 x 900 gets min(0.3, 0.45, 1) = 0.3, so 900 x 600; a 400 x 300 view stays as it
// is. A very narrow side that rounds to 0 becomes 1.
QSize fittedFrameSize(QSizeF view, QSizeF space) {
  if (view.isEmpty() || space.isEmpty()) return {};
  const double fit = std::min({space.width() / view.width(), space.height() / view.height(), 1.0});
  return (view * fit).toSize().expandedTo({1, 1});
}

void RadiographViewerCubit::setScreenSpace(QSize space) {
  // Qt counts a 0 x 0 size as valid, so empty sizes are turned into the invalid QSize(). From here
  // on isValid() alone tells whether there is a screen to fit.
  if (space.isEmpty()) space = QSize();
  if (space == screenSpace_) return;
  screenSpace_ = space;
  // Before the film is loaded the size is just remembered; runLoad uses it once the raster is
  // there.
  if (!state_.source || closed_) return;
  if (!space.isValid()) {
    // Zoomed in, the full frame shows: one held back is rendered now.
    startFullRender();
    return;
  }
  if (rendersForScreen(state_.adjustments))
    startDetached(renderScreen(state_.adjustments, ++order_), kTag, QStringLiteral("screen render"));
}

// Needs a known screen size and a sixteen-bit raster; other films go straight to the full render.
bool RadiographViewerCubit::rendersForScreen(const ImageAdjustments& adjustments) const {
  // Sharpening reads neighbours at the film's own scale: a sharpened film renders whole.
  return screenSpace_.isValid() && !closed_ && std::dynamic_pointer_cast<const Gray16Raster>(state_.source) &&
         adjustments.normalized().sharpen == 0;
}

// Starts the pictures for a change of adjustments. The growing order number is carried into the
// state with the frame, so that frames of different changes can be told apart by age.
void RadiographViewerCubit::startRender(const ImageAdjustments& adjustments) {
  const int order = ++order_;
  if (!rendersForScreen(adjustments)) {
    // A full render held for an earlier change would otherwise start later and follow this newer
    // one.
    heldFull_.reset();
    startDetached(render(adjustments, order), kTag, QStringLiteral("render"));
    return;
  }
  startDetached(renderScreen(adjustments, order), kTag, QStringLiteral("screen render"));
  // The screen shows the whole film from its own frame; the full frame, for
  // zooming in and for what waits on it, follows once the changes pause.
  heldFull_ = std::pair{adjustments, order};
  // Created once and then restarted by each further change. While a slider is being dragged the
  // full render keeps moving back, and it runs once with the last values.
  if (!fullTimer_) {
    fullTimer_ = std::make_unique<QTimer>();
    fullTimer_->setSingleShot(true);
    connect(fullTimer_.get(), &QTimer::timeout, this, &RadiographViewerCubit::startFullRender);
  }
  fullTimer_->start(kFullFrameDelay);
}

// Called by the timer and by zooming in, whichever comes first. Stopping the timer and emptying
// heldFull_ keep the same request from being rendered twice.
void RadiographViewerCubit::startFullRender() {
  if (fullTimer_) fullTimer_->stop();
  if (!heldFull_ || closed_) return;
  // The pair is copied out before the reset destroys it. Its order number is kept, so the full
  // frame bears the same number as the screen frame of that change.
  const auto [adjustments, order] = *heldFull_;
  heldFull_.reset();
  startDetached(render(adjustments, order), kTag, QStringLiteral("render"));
}

QCoro::Task<> RadiographViewerCubit::render(ImageAdjustments adjustments, int order) {
  QPointer<RadiographViewerCubit> self(this);
  if (!state_.source) co_return;
  // One full render runs at a time, with at most one waiting. If 6 and 7 arrive while 5 is
  // rendering, 7 replaces 6 and is rendered next. The waiting caller returns at once, so its
  // co_await ending does not mean that its frame is there.
  if (rendering_) {
    pendingRender_ = std::pair{adjustments, order};  // the newest request waits; earlier waiting ones are dropped
    co_return;
  }
  rendering_ = true;
  ++renders_;
  try {
    QImage image = co_await renderer_.renderFrame(state_.source, adjustments);
    if (self && !closed_) {
      RadiographViewerState next = state_;
      next.frame = std::move(image);
      // The adjustments this frame was made with, which may already lag behind state_.adjustments.
      next.frameAdjustments = adjustments;
      next.frameOrder = order;
      emitState(next);
    }
  } catch (const std::exception& e) {
    // A failed render leaves the last frame in place. The lines below still lower the flag and
    // start the waiting request.
    if (self) AppLogger::error(kTag, QStringLiteral("render failed: ") + errorLogText(e));
  }
  if (!self) co_return;
  rendering_ = false;
  if (pendingRender_ && !closed_) {
    const auto [waiting, waitingOrder] = *pendingRender_;
    pendingRender_.reset();
    startDetached(render(waiting, waitingOrder), kTag, QStringLiteral("render"));
  }
}

QCoro::Task<> RadiographViewerCubit::renderScreen(ImageAdjustments adjustments, int order) {
  QPointer<RadiographViewerCubit> self(this);
  // The shared pointer keeps the raster alive on the worker even if the state lets go of it
  // meanwhile.
  auto film = std::dynamic_pointer_cast<const Gray16Raster>(state_.source);
  if (!film) co_return;
  if (screenRendering_) {
    pendingScreen_ = std::pair{adjustments, order};  // the newest waits
    co_return;
  }
  const ViewGeometry geometry{adjustments.rotation, adjustments.flipH, adjustments.flipV};
  // viewSize gives the film's size after turning. For a 3000 x 2000 film turned a quarter the view
  // is 2000 x 3000, which fits 900 x 900 as 600 x 900; the averaged film is then laid out as 900 x
  // 600.
  const auto [vw, vh] = geometry.viewSize(film->width(), film->height());
  const QSize target = fittedFrameSize(QSizeF(vw, vh), QSizeF(screenSpace_));
  // Leaves before screenRendering_ is raised, so the flag can't stay up with nothing running.
  if (target.isEmpty()) co_return;
  // The averaged film is laid out unturned: a quarter turn swaps its sides.
  const QSize unturned = vw == film->width() ? target : target.transposed();
  std::shared_ptr<const Gray16Raster> small = screenSource_;
  // The averaged film is reused while its size and geometry still match. A change of tone alone
  // then skips the scaling and works on the small raster straight away.
  if (small && (QSize(small->width(), small->height()) != unturned || screenSourceGeometry_ != geometry)) small.reset();
  screenRendering_ = true;
  try {
    // The worker gets copies and shared pointers and does not touch the holder, which may change
    // or be destroyed while it runs.
    auto [image, used] = co_await runOnWorker([film, small, unturned, geometry, adjustments] {
      std::shared_ptr<const Gray16Raster> from = small;
      if (!from) from = boxScaledFilm(*film, unturned.width(), unturned.height(), geometry);
      // A film that could not be scaled gives a null image, which the check below drops, so the
      // earlier screen frame stays.
      if (!from) return std::pair{QImage(), from};
      return std::pair{greyFrame(*from, adjustments, film.get()).convertToFormat(QImage::Format_RGB32), from};
    });
    // After a reload the source is another raster, and a picture of the old one must not be shown
    // as the new.
    if (self && !closed_ && state_.source == film && !image.isNull()) {
      // Kept together with its geometry, as the pair decides whether the next render may reuse the
      // small film.
      screenSource_ = used;
      screenSourceGeometry_ = geometry;
      RadiographViewerState next = state_;
      next.screenFrame = std::move(image);
      next.screenFrameAdjustments = adjustments;
      next.screenFrameOrder = order;
      emitState(next);
    }
  } catch (const std::exception& e) {
    if (self) AppLogger::error(kTag, QStringLiteral("screen render failed: ") + errorLogText(e));
  }
  if (!self) co_return;
  screenRendering_ = false;
  if (pendingScreen_ && !closed_) {
    const auto [waiting, waitingOrder] = *pendingScreen_;
    pendingScreen_.reset();
    // Checked again because the screen size may have been taken away by zooming in while this
    // request waited.
    if (rendersForScreen(waiting))
      startDetached(renderScreen(waiting, waitingOrder), kTag, QStringLiteral("screen render"));
  }
}

// ---- following the row

void RadiographViewerCubit::follow() {
  // watch_ is held by its base type, so the typed pointer is kept here for reading the value
  // below.
  auto watch = films_.watchRadiographsForPatient(state_.radiograph.patientId);
  FilmWatch* films = watch.get();
  connect(films, &ValueWatchBase::updated, this, [this] { onRows(); });
  connect(films, &ValueWatchBase::failed, this, [](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      AppLogger::info(kTag, QStringLiteral("watching the film failed: ") + errorLogText(e));
    }
  });
  // Must be set before onRows, which does nothing while watch_ is null. A list already present is
  // handled now instead of waiting for the next update.
  watch_ = std::move(watch);
  if (films->value()) onRows();
}

void RadiographViewerCubit::onRows() {
  if (closed_ || !watch_) return;
  const auto& value = static_cast<FilmWatch*>(watch_.get())->value();
  if (!value) return;
  // A list that carries an error is not searched: the film's absence from it would look like a
  // deletion.
  if (!value->error.isEmpty()) {
    AppLogger::info(kTag, QStringLiteral("watching the film failed: ") + value->error);
    return;
  }
  const auto it = std::find_if(value->rows.begin(), value->rows.end(),
                               [this](const Radiograph& f) { return f.id == state_.radiograph.id; });
  if (it == value->rows.end()) {
    // An absence before the film was ever seen in the list means nothing.
    if (!rowSeen_) return;
    // Cleared so that one disappearance is handled once, and so that onVanished can tell whether
    // the film came back while it was reading.
    rowSeen_ = false;
    startDetached(onVanished(), kTag, QStringLiteral("vanished film"));
    return;
  }
  rowSeen_ = true;
  // The film is back after being marked gone. The mark is lifted before onRow, because onRow saves
  // merged annotations only if canWrite is true.
  if (state_.gone) applyWriteAccess(std::optional<FilmGone>());
  onRow(*it);
}

// Brings a row of the store into the state, column by column. A column equal to its stored copy is
// left alone, so this device's own writes, whose copies are set before writing, cause no change
// when they come back.
void RadiographViewerCubit::onRow(const Radiograph& film) {
  if (closed_) return;
  RadiographViewerState next = state_;
  bool renderAfter = false;
  bool saveAnnotationsAfter = false;
  const auto annotations = blankAsNone(film.annotations);
  // A row read before this device's own save landed (the watch's read and the
  // write run on connections of their own) would take away, as if deleted
  // elsewhere, what the save just wrote; the save's echo follows it.
  const bool readBeforeOwnSave = beforeOwnSave_ && annotations == *beforeOwnSave_;
  // The guard ends when the row shows the saved value or when it holds something else altogether.
  // Say [A] was stored and [A, B] was just saved: a late row with [A] is passed over and the guard
  // stays, while the row with [A, B] ends it.
  if (annotations == storedAnnotations_ || !readBeforeOwnSave) beforeOwnSave_.reset();
  if (annotations != storedAnnotations_ && !readBeforeOwnSave) {
    const QList<ImageAnnotation> merged =
        mergeAnnotations(decodeAnnotations(storedAnnotations_), state_.annotations, decodeAnnotations(annotations));
    // The incoming value becomes the base of the next merge; the merged list differs from it until
    // the save below has run.
    storedAnnotations_ = annotations;
    next.annotations = merged;
    // What the merge kept of this device's goes to the row too.
    saveAnnotationsAfter = blankAsNone(encodeAnnotations(merged)) != annotations && state_.canWrite;
  }
  const auto edits = blankAsNone(film.imageEdits);
  if (edits != storedEdits_) {
    // Recorded even if the change is held back, since adoptHeldEdits takes the value from here.
    storedEdits_ = edits;
    // A local change not written yet, or being written, is not overwritten on screen.
    if ((editsTimer_ && editsTimer_->isActive()) || editsInFlight_ > 0) {
      heldEdits_ = true;
    } else {
      const ImageAdjustments stored = decodedEdits(edits);
      // Nothing needs rendering if the row decodes to what is already on screen.
      if (stored != state_.adjustments) {
        next.adjustments = stored;
        renderAfter = true;
      }
    }
  }
  const std::pair calibration{film.pixelSpacingMm, film.calibrationSource};
  if (calibration != storedCalibration_) {
    storedCalibration_ = calibration;
    next.calibration = PixelCalibration::stored(film.pixelSpacingMm, film.calibrationSource);
  }
  const auto findings = blankAsNone(film.aiFindings);
  if (findings != storedFindings_) {
    storedFindings_ = findings;
    next.findings = decodeAiFindings(findings);
  }
  // Copied before emitState replaces the record; the path and upload checks at the end need the
  // old values.
  const Radiograph before = state_.radiograph;
  if (recordDiffers(before, film)) next.radiograph = film;
  next.radiograph.imageEdits = film.imageEdits;
  next.radiograph.annotations = film.annotations;
  next.radiograph.pixelSpacingMm = film.pixelSpacingMm;
  next.radiograph.calibrationSource = film.calibrationSource;
  next.radiograph.aiFindings = film.aiFindings;
  emitState(next);
  // The render and the save start after the new state is in place, as both work from state_.
  if (renderAfter) startRender(state_.adjustments);
  if (saveAnnotationsAfter) scheduleAnnotationsSave();
  // The picture may be obtainable now.
  const bool newPath = before.localPath != film.localPath;
  // True when the address goes from absent to present. A change from one address to another does
  // not trigger a reload.
  const bool firstUpload = !blankAsNone(before.remoteUrl) && blankAsNone(film.remoteUrl);
  if ((newPath || firstUpload) && state_.unavailable) startDetached(load(), kTag, QStringLiteral("reload"));
}

// A film missing from the patient's list may be deleted, moved to another patient or just absent
// for a moment. Reading it by id tells these apart.
QCoro::Task<> RadiographViewerCubit::onVanished() {
  QPointer<RadiographViewerCubit> self(this);
  if (deleting_) co_return;
  // Copied before the wait, since the state's record may be replaced during it.
  const QString id = state_.radiograph.id;
  const QString patientId = state_.radiograph.patientId;
  std::optional<Radiograph> live;
  try {
    live = co_await films_.getRadiograph(id);
  } catch (const std::exception& e) {
    if (self) AppLogger::info(kTag, QStringLiteral("reading the vanished film failed: ") + errorLogText(e));
  }
  // rowSeen_ is true again if the film returned to the list during the read.
  if (!self || closed_ || rowSeen_ || deleting_) co_return;
  if (live && live->patientId == patientId) co_return;
  applyWriteAccess(std::optional<FilmGone>(live ? FilmGone::moved : FilmGone::deleted));
}

// ---- write access

void RadiographViewerCubit::setWriteAccess(bool allowed) {
  // The granted right is kept apart from the film being gone, so when the film reappears writing
  // comes back without a new grant.
  writeAllowed_ = allowed;
  applyWriteAccess();
}

// The outer optional says whether the gone mark is to change at all, the inner one what it
// becomes. No argument keeps the mark, an empty inner value lifts it, and deleted or moved sets
// it.
void RadiographViewerCubit::applyWriteAccess(std::optional<std::optional<FilmGone>> gone) {
  if (closed_) return;
  const std::optional<FilmGone> nextGone = gone ? *gone : state_.gone;
  const bool canWrite = writeAllowed_ && !nextGone;
  if (canWrite == state_.canWrite && nextGone == state_.gone) return;
  RadiographViewerState next = state_;
  next.canWrite = canWrite;
  next.gone = nextGone;
  if (!canWrite) {
    // An unfinished drawing and the selection go with the right to change the film.
    next.tool = ViewerTool::pan;
    next.draft.clear();
    next.selectedId.reset();
  }
  emitState(next);
}

// A refusal by the store takes the right to write away here as well, so later saves are not
// attempted until setWriteAccess(true).
void RadiographViewerCubit::refusedByStore(const std::exception& error, const QString& what) {
  AppLogger::warning(kTag, what + QStringLiteral(" refused: ") + errorLogText(error));
  setWriteAccess(false);
}

// ---- edits

void RadiographViewerCubit::setAdjustments(const ImageAdjustments& adjustments) {
  // Edits also stop while closing: close() has already collected the waiting timers, and a new one
  // would not be among the writes it waits for.
  if (closing_ || closed_) return;
  // Normalized before comparing, so a value that normalizes to the present one causes no render
  // and no save.
  const ImageAdjustments a = adjustments.normalized();
  if (a == state_.adjustments) return;
  RadiographViewerState next = state_;
  next.adjustments = a;
  emitState(next);
  startRender(a);
  // Without the right to write the picture still changes on screen; just the save is left out.
  if (state_.canWrite) scheduleEditsSave();
}

void RadiographViewerCubit::setWindow(int low, int high) {
  if (!isSixteenBit()) return;
  ImageAdjustments a = state_.adjustments;
  // Kept within the sixteen-bit range: a request for -20 to 70000 becomes 0 to 65535.
  a.windowLow = std::clamp(low, 0, 65535);
  a.windowHigh = std::clamp(high, 0, 65535);
  setAdjustments(a);
}

// Lets the setters below alter one field of a copy. Limits on the values are left to normalized()
// in setAdjustments.
void RadiographViewerCubit::changeAdjustments(const std::function<void(ImageAdjustments&)>& change) {
  ImageAdjustments a = state_.adjustments;
  change(a);
  setAdjustments(a);
}

void RadiographViewerCubit::rotateClockwise() {
  changeAdjustments([](ImageAdjustments& a) { a.rotation = turned(a.rotation, 1); });
}

void RadiographViewerCubit::rotateCounterClockwise() {
  changeAdjustments([](ImageAdjustments& a) { a.rotation = turned(a.rotation, -1); });
}

void RadiographViewerCubit::setBrightness(double value) {
  changeAdjustments([value](ImageAdjustments& a) { a.brightness = value; });
}

void RadiographViewerCubit::setContrast(double value) {
  changeAdjustments([value](ImageAdjustments& a) { a.contrast = value; });
}

void RadiographViewerCubit::setGamma(double value) {
  changeAdjustments([value](ImageAdjustments& a) { a.gamma = value; });
}

void RadiographViewerCubit::setSharpen(double value) {
  changeAdjustments([value](ImageAdjustments& a) { a.sharpen = value; });
}

void RadiographViewerCubit::toggleEqualize() {
  changeAdjustments([](ImageAdjustments& a) { a.equalize = !a.equalize; });
}

void RadiographViewerCubit::toggleInvert() {
  changeAdjustments([](ImageAdjustments& a) { a.invert = !a.invert; });
}

void RadiographViewerCubit::flipHorizontal() {
  changeAdjustments([](ImageAdjustments& a) { a.flipH = !a.flipH; });
}

void RadiographViewerCubit::flipVertical() {
  changeAdjustments([](ImageAdjustments& a) { a.flipV = !a.flipV; });
}

void RadiographViewerCubit::applyPreset(ImageAdjustmentPreset preset) {
  setAdjustments(state_.adjustments.withPreset(preset));
}

void RadiographViewerCubit::resetWindow() { setAdjustments(state_.adjustments.withAutoWindow()); }

// Returns the adjustments from before the reset, for undoResetTone, or none if nothing changed, be
// it because the tone was already original or because the holder is closing.
std::optional<ImageAdjustments> RadiographViewerCubit::resetTone() {
  const ImageAdjustments previous = state_.adjustments;
  setAdjustments(previous.withPreset(ImageAdjustmentPreset::original));
  if (state_.adjustments == previous) return std::nullopt;
  return previous;
}

// Works before and after closing. While the holder is open it goes through the normal edit path;
// afterwards it writes to the store itself, as setAdjustments no longer does anything.
QCoro::Task<> RadiographViewerCubit::undoResetTone(ImageAdjustments previous) {
  // Works out again what the reset left behind, so both branches can tell whether the tone is
  // still in that state.
  const ImageAdjustments reset = previous.withPreset(ImageAdjustmentPreset::original).normalized();
  if (!closed_ && !closing_) {
    // A tone changed since the reset is the user's newer choice.
    if (state_.adjustments == reset) setAdjustments(previous);
    co_return;
  }
  if (!state_.canWrite) co_return;
  // The task gets its own copies and does not reach into the holder's members.
  RadiographRepository* films = &films_;
  const QString id = state_.radiograph.id;
  // Queued behind the edit saves already waiting. Run ahead of them, it could read the row before
  // the reset was written and find nothing to undo.
  co_await editsWrites_->run<void>([films, id, previous, reset]() -> QCoro::Task<> {
    try {
      const auto film = co_await films->getRadiograph(id);
      // Edits changed since the reset, here or elsewhere, are left as they are.
      if (!film || decodedEdits(film->imageEdits) != reset) co_return;
      co_await films->saveImageEdits(id, encodedEdits(previous.normalized()));
    } catch (const std::exception& e) {
      AppLogger::failure(kTag, QStringLiteral("undoing the reset failed"), e);
    }
  });
}

// ---- calibration

void RadiographViewerCubit::setCalibration(const PixelCalibration& calibration) {
  if (!state_.canWrite || closed_) return;
  RadiographViewerState next = state_;
  next.calibration = calibration;
  emitState(next);
  const std::optional<double> spacing = calibration.pixelSpacingMm;
  // The source is stored only along with a spacing; clearing the calibration empties both columns.
  const std::optional<QString> source = spacing ? std::optional(code(calibration.source)) : std::nullopt;
  // Set before the write, so the row coming back with these values is not taken for a change from
  // elsewhere.
  storedCalibration_ = {spacing, source};
  QPointer<RadiographViewerCubit> self(this);
  RadiographRepository* films = &films_;
  const QString id = state_.radiograph.id;
  // The values are passed as parameters, not captured. The lambda object is gone once this
  // statement ends, while a coroutine keeps copies of its parameters across its waits.
  startDetached(
      [](QPointer<RadiographViewerCubit> self, RadiographRepository* films, QString id, std::optional<double> spacing,
         std::optional<QString> source) -> QCoro::Task<> {
        try {
          co_await films->saveCalibration(id, spacing, source);
          if (!self || self->closed_) co_return;
          RadiographViewerState next = self->state_;
          next.radiograph.pixelSpacingMm = spacing;
          next.radiograph.calibrationSource = source;
          self->emitState(next);
        } catch (const AccessRefused& e) {
          if (self) self->refusedByStore(e, QStringLiteral("saving calibration"));
        } catch (const std::exception& e) {
          AppLogger::failure(kTag, QStringLiteral("saving calibration failed"), e);
        }
      }(self, films, id, spacing, source),
      kTag, QStringLiteral("calibration save"));
}

void RadiographViewerCubit::calibrate(double millimetres, bool remember, double pixels) {
  if (!state_.canWrite) return;
  const PixelCalibration calibration = PixelCalibration::fromReference(millimetres, pixels);
  // A reference that gives no spacing leaves the present calibration and the remembered pitch
  // untouched.
  if (!calibration.pixelSpacingMm) return;
  setCalibration(calibration);
  // The preference is in micrometres: a spacing of 0.025 mm is remembered as 25.
  if (remember && prefs_) prefs_->setSensorPixelPitchMicrons(*calibration.pixelSpacingMm * 1000);
}

// The result says whether a sensor pitch was on record. The calibration itself still needs the
// right to write.
bool RadiographViewerCubit::applySensorCalibration() {
  const std::optional<double> pitch = prefs_ ? prefs_->sensorPixelPitchMicrons() : std::nullopt;
  if (!pitch) return false;
  setCalibration(PixelCalibration::fromPixelPitchMicrons(*pitch));
  return true;
}

void RadiographViewerCubit::setSensorPixelPitch(double micrometres, bool remember) {
  if (remember && prefs_) prefs_->setSensorPixelPitchMicrons(micrometres);
  // A pitch of zero or less does not touch the film's calibration.
  if (micrometres > 0) setCalibration(PixelCalibration::fromPixelPitchMicrons(micrometres));
}

void RadiographViewerCubit::clearCalibration() { setCalibration(PixelCalibration::none()); }

// ---- the film's record

QCoro::Task<std::optional<ViewerSaveProblem>> RadiographViewerCubit::saveCaptureDate(DateTime date) {
  QPointer<RadiographViewerCubit> self(this);
  // None means success, but also that writing wasn't allowed and nothing was tried.
  if (!state_.canWrite) co_return std::nullopt;
  if (!isPlausibleCaptureDate(date, timers_->now())) co_return ViewerSaveProblem(CaptureDateRefused{});
  try {
    // The store answers false when it changed nothing, which is reported as the film having been
    // deleted meanwhile.
    if (!co_await films_.saveCaptureDate(state_.radiograph.id, date))
      co_return ViewerSaveProblem(FilmDeletedMeanwhile{});
    // Unlike edits, the date enters the state only after the store has taken it, so a failed save
    // leaves the old one showing.
    if (self && !closed_) {
      RadiographViewerState next = state_;
      next.radiograph.captureDate = date;
      emitState(next);
    }
    co_return std::nullopt;
  } catch (const std::exception& e) {
    AppLogger::failure(kTag, QStringLiteral("saving the date failed"), e);
    co_return ViewerSaveProblem(std::current_exception());
  }
}

QCoro::Task<std::optional<std::exception_ptr>> RadiographViewerCubit::saveNote(QString text) {
  QPointer<RadiographViewerCubit> self(this);
  if (!state_.canWrite) co_return std::nullopt;
  const QString t = text.trimmed();
  try {
    co_await films_.saveNote(state_.radiograph.id, t);
    if (self && !closed_) {
      RadiographViewerState next = state_;
      // A note of nothing but spaces is trimmed to empty and shown as no note.
      next.radiograph.note = t.isEmpty() ? std::nullopt : std::optional(t);
      emitState(next);
    }
    co_return std::nullopt;
  } catch (const std::exception& e) {
    // The error is logged and also handed to the caller; the state keeps the old note.
    AppLogger::failure(kTag, QStringLiteral("saving the note failed"), e);
    co_return std::current_exception();
  }
}

QCoro::Task<std::optional<std::exception_ptr>> RadiographViewerCubit::saveTags(std::optional<QString> toothNumbers,
                                                                               std::optional<RadiographType> type) {
  QPointer<RadiographViewerCubit> self(this);
  if (!state_.canWrite) co_return std::nullopt;
  try {
    co_await films_.saveTags(state_.radiograph.id, toothNumbers, type);
    if (self && !closed_) {
      RadiographViewerState next = state_;
      if (type) next.radiograph.type = *type;
      // No value leaves the teeth as they are, an empty string removes them and other text
      // replaces them.
      if (toothNumbers) next.radiograph.toothNumbers = toothNumbers->isEmpty() ? std::nullopt : toothNumbers;
      emitState(next);
    }
    co_return std::nullopt;
  } catch (const std::exception& e) {
    AppLogger::failure(kTag, QStringLiteral("saving tags failed"), e);
    co_return std::current_exception();
  }
}

void RadiographViewerCubit::toggleAi() {
  RadiographViewerState next = state_;
  next.showAi = !next.showAi;
  emitState(next);
}

QCoro::Task<bool> RadiographViewerCubit::setFindingsFromView(QList<AiFinding> findings, ViewGeometry geometry) {
  QPointer<RadiographViewerCubit> self(this);
  // The boxes go back to the unturned film; the votes stay with their findings.
  const QList<AiFinding> source = findingsToSource(findings, geometry);
  // The findings are shown even if they can't be saved; the result then is false.
  if (!closed_) {
    RadiographViewerState next = state_;
    next.findings = source;
    next.showAi = true;
    emitState(next);
  }
  if (!state_.canWrite) co_return false;
  const QString text = encodeAiFindings(source);
  // Set ahead of the write so that the row's return does not count as new findings.
  storedFindings_ = blankAsNone(text);
  try {
    co_return co_await films_.saveAiFindings(state_.radiograph.id, text);
  } catch (const AccessRefused& e) {
    if (self) refusedByStore(e, QStringLiteral("saving findings"));
  } catch (const std::exception& e) {
    AppLogger::failure(kTag, QStringLiteral("saving findings failed"), e);
  }
  co_return false;
}

QCoro::Task<std::optional<Radiograph>> RadiographViewerCubit::deleteFilm() {
  QPointer<RadiographViewerCubit> self(this);
  // The film's leaving the watched list is this viewer's own doing, not news from elsewhere.
  deleting_ = true;
  try {
    // Read before deleting, so the caller gets the record as it stood.
    std::optional<Radiograph> film = co_await films_.getRadiograph(state_.radiograph.id);
    co_await films_.deleteRadiograph(state_.radiograph.id);
    co_return film;
  } catch (...) {
    // After a failure the film's disappearance counts as news again. After a success the flag
    // stays up, and onVanished keeps quiet about it.
    if (self) deleting_ = false;
    throw;
  }
}

void RadiographViewerCubit::scheduleEditsSave() {
  QPointer<RadiographViewerCubit> self(this);
  // A new change replaces the waiting timer, so a run of quick changes ends in one save. The
  // callback carries no values: saveEdits reads the state when its turn comes.
  editsTimer_ = timers_->start(kSaveDelay, false, [self] {
    if (!self) return;
    self->editsTimer_.reset();
    startDetached(self->queueEditsSave(), kTag, QStringLiteral("edits save"));
  });
}

void RadiographViewerCubit::scheduleAnnotationsSave() {
  QPointer<RadiographViewerCubit> self(this);
  annotationsTimer_ = timers_->start(kSaveDelay, false, [self] {
    if (!self) return;
    self->annotationsTimer_.reset();
    startDetached(self->queueAnnotationsSave(), kTag, QStringLiteral("annotations save"));
  });
}

QCoro::Task<> RadiographViewerCubit::queueEditsSave() {
  QPointer<RadiographViewerCubit> self(this);
  // Counted from queueing to completion, so that onRow holds back foreign edits for the whole time
  // a save is waiting or running.
  ++editsInFlight_;
  co_await editsWrites_->run<void>([self]() -> QCoro::Task<> {
    if (self) co_await self->saveEdits();
  });
  if (!self) co_return;
  --editsInFlight_;
  // Does nothing until the last queued save is done.
  adoptHeldEdits();
}

QCoro::Task<> RadiographViewerCubit::queueAnnotationsSave() {
  QPointer<RadiographViewerCubit> self(this);
  // No count is kept here as for edits, because incoming annotations are merged instead of being
  // held back.
  co_await annotationsWrites_->run<void>([self]() -> QCoro::Task<> {
    if (self) co_await self->saveAnnotations();
  });
}

QCoro::Task<> RadiographViewerCubit::saveEdits() {
  QPointer<RadiographViewerCubit> self(this);
  const std::optional<QString> text = encodedEdits(state_.adjustments);
  // Set before the write so that the row's echo matches. It also replaces a foreign value held
  // earlier, so this device's later save wins; a foreign row that arrives after this point is
  // adopted once the write is done.
  storedEdits_ = text;
  try {
    co_await films_.saveImageEdits(state_.radiograph.id, text);
    if (self && !closed_) {
      RadiographViewerState next = state_;
      // An empty string stands for absent edits; blankAsNone treats the two alike.
      next.radiograph.imageEdits = text.value_or(QString());
      emitState(next);
    }
  } catch (const AccessRefused& e) {
    if (self) refusedByStore(e, QStringLiteral("saving edits"));
  } catch (const std::exception& e) {
    AppLogger::failure(kTag, QStringLiteral("saving edits failed"), e);
  }
}

void RadiographViewerCubit::adoptHeldEdits() {
  // A change of the row held off while this device wrote: the row's value once the writes are done.
  if (!heldEdits_ || editsInFlight_ > 0 || (editsTimer_ && editsTimer_->isActive()) || closed_) return;
  heldEdits_ = false;
  const ImageAdjustments stored = decodedEdits(storedEdits_);
  if (stored == state_.adjustments) return;
  RadiographViewerState next = state_;
  next.adjustments = stored;
  emitState(next);
  startRender(stored);
}

// Reads the row just before a save and merges in what others changed. With [A] as the base, [A, B]
// here and [A, C] in the row, writing [A, B] directly would lose C.
QCoro::Task<QList<ImageAnnotation>> RadiographViewerCubit::rebasedAnnotations() {
  QPointer<RadiographViewerCubit> self(this);
  // QCoro's co_return moves from what it is given: the state's list is handed over as a copy.
  const auto shown = [this] { return QList<ImageAnnotation>(state_.annotations); };
  if (!followRow_) co_return shown();
  std::optional<Radiograph> film;
  try {
    film = co_await films_.getRadiograph(state_.radiograph.id);
  } catch (const std::exception& e) {
    if (self) AppLogger::info(kTag, QStringLiteral("reading the film back failed: ") + errorLogText(e));
    // If the row can't be read, the list on screen is saved without a merge. The holder is checked
    // first because shown() reads its state.
    co_return self ? shown() : QList<ImageAnnotation>{};
  }
  if (!self) co_return {};
  if (!film) co_return shown();
  const auto stored = blankAsNone(film->annotations);
  // This fresh read replaces the comparison the guard was kept for.
  beforeOwnSave_.reset();
  if (stored == storedAnnotations_) co_return shown();
  const QList<ImageAnnotation> merged =
      mergeAnnotations(decodeAnnotations(storedAnnotations_), state_.annotations, decodeAnnotations(stored));
  // The row just read is now the base, which lets saveAnnotations see whether its write changes
  // anything.
  storedAnnotations_ = stored;
  if (!closed_) {
    RadiographViewerState next = state_;
    next.annotations = merged;
    emitState(next);
  }
  co_return merged;
}

QCoro::Task<> RadiographViewerCubit::saveAnnotations() {
  QPointer<RadiographViewerCubit> self(this);
  const QList<ImageAnnotation> list = co_await rebasedAnnotations();
  if (!self) co_return;
  const std::optional<QString> text = encodeAnnotations(list);
  // Remembers what the row held before this write, so onRow can recognise a late read of it. Not
  // needed if the text is unchanged, and it has to run before the next line overwrites the value.
  if (blankAsNone(text) != storedAnnotations_) beforeOwnSave_ = storedAnnotations_;
  storedAnnotations_ = blankAsNone(text);
  try {
    co_await films_.saveAnnotations(state_.radiograph.id, text);
    if (self && !closed_) {
      RadiographViewerState next = state_;
      next.radiograph.annotations = text.value_or(QString());
      emitState(next);
    }
  } catch (const AccessRefused& e) {
    if (self) refusedByStore(e, QStringLiteral("saving annotations"));
  } catch (const std::exception& e) {
    AppLogger::failure(kTag, QStringLiteral("saving annotations failed"), e);
  }
}

// ---- closing

QCoro::Task<> RadiographViewerCubit::close() {
  QPointer<RadiographViewerCubit> self(this);
  // A second call returns at once, even if the first is still waiting for the queues.
  if (closing_ || closed_) co_return;
  // closing_ stops new edits, while closed_ stays false until the writes are through, so that they
  // can still update the state.
  closing_ = true;
  // Asked before the timers are reset, as afterwards there is no telling whether a save was
  // waiting.
  const bool editsWaiting = editsTimer_ && editsTimer_->isActive();
  const bool annotationsWaiting = annotationsTimer_ && annotationsTimer_->isActive();
  editsTimer_.reset();
  annotationsTimer_.reset();
  // What waited on a timer is written now; then both columns' queues drain.
  if (editsWaiting) startDetached(queueEditsSave(), kTag, QStringLiteral("edits save"));
  if (annotationsWaiting) startDetached(queueAnnotationsSave(), kTag, QStringLiteral("annotations save"));
  // An empty task at the end of the queue: once it has run, the saves queued before it are done.
  co_await editsWrites_->run<void>([]() -> QCoro::Task<> { co_return; });
  if (!self) co_return;
  co_await annotationsWrites_->run<void>([]() -> QCoro::Task<> { co_return; });
  if (!self) co_return;
  // Following the row ends only after both queues have drained.
  watch_.reset();
  closed_ = true;
  RadiographViewerState next = state_;
  // Lets go of the rendered pictures and of the small film, so a closed holder that is kept for a
  // while does not hold their memory.
  next.frame = QImage();
  next.frameAdjustments.reset();
  next.screenFrame = QImage();
  next.screenFrameAdjustments.reset();
  heldFull_.reset();
  fullTimer_.reset();
  screenSource_.reset();
  state_ = std::move(next);  // nothing listens to a closed holder
}

}  // namespace qiv
