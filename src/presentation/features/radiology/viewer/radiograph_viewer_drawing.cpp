// The viewer's drawing: measurements and notes made on the film, selected,
// moved, deleted and given back, and the layers shown over it. Their saving
// and the rest of the viewer's state live in radiograph_viewer_cubit.cpp.

#include "core/utils/app_logger.h"
#include "core/utils/new_uuid.h"
#include "core/utils/serial_tasks.h"
#include "domain/imaging/radiograph_repository.h"
#include "presentation/features/radiology/viewer/radiograph_viewer_cubit.h"

#include <QPointer>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <cmath>

namespace qiv {
namespace {

// The deleted annotation back at its place (clamped), unless one with its id is there.
std::optional<QList<ImageAnnotation>> withRestored(QList<ImageAnnotation> list, const ImageAnnotation& annotation,
                                                   int index) {
  // With its id already in the list, the undo has nothing to give back: the empty answer tells the
  // caller to leave the list alone and save nothing.
  for (const ImageAnnotation& a : list)
    if (a.id == annotation.id) return std::nullopt;
  // The list may have shrunk since the delete: index 5 in a list of two goes in at 2, the end.
  list.insert(std::clamp<qsizetype>(index, 0, list.size()), annotation);
  return list;
}

// The cleared annotations that are missing, in their order, before the current ones.
std::optional<QList<ImageAnnotation>> withRestored(const QList<ImageAnnotation>& list,
                                                   const QList<ImageAnnotation>& cleared) {
  // Matching is by id alone, so an annotation still in the list keeps its current form. Cleared A,
  // B, C put back into B, D gives A, C, B, D.
  QSet<QString> present;
  for (const ImageAnnotation& a : list) present.insert(a.id);
  QList<ImageAnnotation> out;
  for (const ImageAnnotation& a : cleared)
    if (!present.contains(a.id)) out.append(a);
  if (out.isEmpty()) return std::nullopt;
  return out + list;
}

}  // namespace

// Takes the whole new list, not a difference, and silently does nothing once closing has begun.
// Leaving out `select` drops the selection.
void RadiographViewerCubit::setAnnotations(const QList<ImageAnnotation>& list, const std::optional<QString>& select) {
  if (closing_ || closed_ || !state_.canWrite) return;
  RadiographViewerState next = state_;
  next.annotations = list;
  next.selectedId = select;
  next.draft.clear();
  emitState(next);
  scheduleAnnotationsSave();
}

// The new annotation goes last and becomes the selected one.
void RadiographViewerCubit::add(const ImageAnnotation& annotation) {
  setAnnotations(state_.annotations + QList<ImageAnnotation>{annotation}, annotation.id);
}

// ---- drawing tools

void RadiographViewerCubit::setTool(ViewerTool tool) {
  if (tool == state_.tool || (!state_.canWrite && tool != ViewerTool::pan)) return;
  RadiographViewerState next = state_;
  next.tool = tool;
  // Points belong to the tool that placed them: two taps of an unfinished angle left here would
  // pass the two-point test in dragEnd and could end as a length.
  next.draft.clear();
  next.selectedId.reset();
  emitState(next);
}

void RadiographViewerCubit::dragStart(NPoint point) {
  const ViewerTool t = state_.tool;
  if (t != ViewerTool::length && t != ViewerTool::arrow && t != ViewerTool::calibrate) return;
  RadiographViewerState next = state_;
  // Both ends start at the pressed point, because dragUpdate and dragEnd go on only with a draft
  // of exactly two points.
  next.draft = {point.clamped(), point.clamped()};
  next.selectedId.reset();
  emitState(next);
}

void RadiographViewerCubit::dragUpdate(NPoint point) {
  if (state_.draft.size() != 2) return;
  RadiographViewerState next = state_;
  next.draft = {state_.draft.first(), point.clamped()};
  emitState(next);
}

void RadiographViewerCubit::dragEnd(double minPixels) {
  if (state_.draft.size() != 2) return;
  // Copied by value, as the draft is cleared before the figure is made from them.
  const NPoint a = state_.draft.at(0);
  const NPoint b = state_.draft.at(1);
  const double w = state_.source ? state_.source->width() : 0;
  const double h = state_.source ? state_.source->height() : 0;
  RadiographViewerState next = state_;
  next.draft.clear();
  emitState(next);
  // Fractions are scaled by width and height separately, or a film that is not square would give
  // wrong lengths. On 2000 x 1000 pixels, (0.1, 0.1) to (0.4, 0.9) is 600 across and 800 down, so
  // 1000 pixels. Without a decoded film the length is 0, a click for any positive minimum.
  const double length = std::hypot((a.x - b.x) * w, (a.y - b.y) * h);
  if (length < minPixels) return;  // a click, not a figure
  switch (state_.tool) {
    case ViewerTool::length: add(ImageAnnotation::length(newUuid(), a, b)); break;
    case ViewerTool::arrow: add(ImageAnnotation::arrow(newUuid(), a, b)); break;
    case ViewerTool::calibrate: {
      // A calibration line is not kept as an annotation: only its length in source pixels goes on,
      // in the request.
      RadiographViewerState asking = state_;
      asking.request = CalibrationRequest{length};
      emitState(asking);
      break;
    }
    default: break;
  }
}

// The text tool asks for a note's text at the point; the angle tool gathers points over three
// taps, the first two waiting in the draft. Other tools ignore a tap.
void RadiographViewerCubit::tapAt(NPoint point) {
  const NPoint p = point.clamped();
  if (state_.tool == ViewerTool::text) {
    RadiographViewerState next = state_;
    next.request = TextRequest{p};
    emitState(next);
    return;
  }
  if (state_.tool != ViewerTool::angle) return;
  QList<NPoint> points = state_.draft;
  points.append(p);
  RadiographViewerState next = state_;
  if (points.size() < 3) {
    next.draft = points;
    emitState(next);
    return;
  }
  next.draft.clear();
  emitState(next);
  add(ImageAnnotation::angle(newUuid(), points.at(0), points.at(1), points.at(2)));
}

void RadiographViewerCubit::cancelDraft() {
  // With no draft and no selection, no change is emitted.
  if (state_.draft.isEmpty() && !state_.selectedId) return;
  RadiographViewerState next = state_;
  next.draft.clear();
  next.selectedId.reset();
  emitState(next);
}

void RadiographViewerCubit::clearRequest() {
  RadiographViewerState next = state_;
  next.request.reset();
  emitState(next);
}

void RadiographViewerCubit::addText(NPoint point, const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return;
  add(ImageAnnotation::note(newUuid(), point.clamped(), t));
}

void RadiographViewerCubit::updateText(const QString& id, const QString& text) {
  const QString t = text.trimmed();
  QList<ImageAnnotation> list;
  // Each annotation is a copy, so the current state stays untouched until setAnnotations takes the
  // rebuilt list.
  for (ImageAnnotation a : state_.annotations) {
    if (a.id == id && a.kind == AnnotationKind::text) {
      if (t.isEmpty()) continue;  // an emptied note goes
      a.text = t;
    } else if (a.id == id && a.kind == AnnotationKind::arrow) {
      // An arrow outlives its caption: blank text removes only the caption, where a note would go
      // altogether.
      a.text = t.isEmpty() ? std::nullopt : std::optional(t);
    }
    list.append(a);
  }
  setAnnotations(list, state_.selectedId);
}

// The moved annotation ends up selected, and each call schedules the save again.
void RadiographViewerCubit::movePoint(const QString& id, int index, NPoint point) {
  if (!state_.canWrite) return;
  QList<ImageAnnotation> list = state_.annotations;
  for (ImageAnnotation& a : list)
    if (a.id == id) a = a.movePoint(index, point.clamped());
  setAnnotations(list, id);
}

void RadiographViewerCubit::selectAnnotation(const std::optional<QString>& id) {
  if (id == state_.selectedId) return;
  RadiographViewerState next = state_;
  next.selectedId = id;
  emitState(next);
}

std::optional<std::pair<ImageAnnotation, int>> RadiographViewerCubit::deleteAnnotation(const QString& id) {
  // setAnnotations refuses without telling, so the right is checked here first; otherwise an undo
  // would be offered for a delete that never happened.
  if (!state_.canWrite) return std::nullopt;
  QList<ImageAnnotation> list = state_.annotations;
  for (int i = 0; i < list.size(); ++i) {
    if (list.at(i).id != id) continue;
    const ImageAnnotation removed = list.takeAt(i);
    setAnnotations(list);
    // The index is the place before the removal. Deleting B from A, B, C answers B and 1, and
    // restoreAnnotation puts it back between A and C.
    return std::pair(removed, i);
  }
  return std::nullopt;
}

std::optional<std::pair<ImageAnnotation, int>> RadiographViewerCubit::deleteSelected() {
  if (!state_.selectedId) return std::nullopt;
  return deleteAnnotation(*state_.selectedId);
}

QList<ImageAnnotation> RadiographViewerCubit::clearAnnotations() {
  if (!state_.canWrite) return {};
  const QList<ImageAnnotation> was = state_.annotations;
  setAnnotations({});
  return was;
}

// The parameters are taken by value because the coroutine can suspend, and a reference might not
// last until it resumes.
QCoro::Task<> RadiographViewerCubit::restoreAnnotation(ImageAnnotation annotation, int index) {
  if (closed_) {
    co_await restoreIntoRow(
        [annotation, index](QList<ImageAnnotation> list) { return withRestored(std::move(list), annotation, index); });
    co_return;
  }
  if (const auto list = withRestored(state_.annotations, annotation, index)) setAnnotations(*list, annotation.id);
}

QCoro::Task<> RadiographViewerCubit::restoreAnnotations(QList<ImageAnnotation> cleared) {
  if (closed_) {
    co_await restoreIntoRow([cleared](QList<ImageAnnotation> list) { return withRestored(list, cleared); });
    co_return;
  }
  if (const auto list = withRestored(state_.annotations, cleared)) setAnnotations(*list);
}

// Reads the row, lets `put` change its current list and writes the result, all as one task of the
// annotations queue, so no other write in that queue comes between the read and the save.
QCoro::Task<> RadiographViewerCubit::restoreIntoRow(
    std::function<std::optional<QList<ImageAnnotation>>(QList<ImageAnnotation>)> put) {
  if (!state_.canWrite) co_return;
  // The task captures the repository and the id instead of `this`, so its body uses no member of
  // the viewer; the repository must outlive it.
  RadiographRepository* films = &films_;
  const QString id = state_.radiograph.id;
  // The screen's undo can outlive the viewer: the row itself takes the annotation back.
  co_await annotationsWrites_->run<void>([films, id, put]() -> QCoro::Task<> {
    try {
      const auto film = co_await films->getRadiograph(id);
      if (!film) co_return;
      const auto list = put(decodeAnnotations(film->annotations));
      // Everything is back in the row already, so nothing is written.
      if (!list) co_return;
      co_await films->saveAnnotations(id, encodeAnnotations(*list));
    } catch (const std::exception& e) {
      // A failure ends in the log: whoever awaits the undo is not told of it.
      AppLogger::failure(kTag, QStringLiteral("restoring measurements failed"), e);
    }
  });
}

// Changes only what is shown: it needs no write access and schedules no save.
void RadiographViewerCubit::toggleAnnotations() {
  RadiographViewerState next = state_;
  next.showAnnotations = !next.showAnnotations;
  emitState(next);
}

void RadiographViewerCubit::toggleInfo() {
  RadiographViewerState next = state_;
  next.showInfo = !next.showInfo;
  emitState(next);
}

}  // namespace qiv
