#pragma once

// Pure rules of the viewer's edits: the three-way merge that keeps
// measurements added or changed on another device, and the capture dates a
// user may give a film.

#include "core/imaging/image_annotations.h"
#include "core/utils/date_time.h"

#include <QList>

namespace qiv {

// Merges by annotation id, comparing annotations by their JSON text: a change
// made here wins over one made elsewhere; an annotation deleted on one side and
// unchanged on the other goes; one changed on one side and deleted on the
// other comes back changed. This device's annotations come first, in their
// order, then the ones only the other side has, in its order.
QList<ImageAnnotation> mergeAnnotations(const QList<ImageAnnotation>& base, const QList<ImageAnnotation>& local,
                                        const QList<ImageAnnotation>& remote);

// Not more than 300 seconds after `now`, and in the year 1900 or later.
bool isPlausibleCaptureDate(const DateTime& date, const DateTime& now);

// The capture instant for a calendar `day` picked for a film captured at
// `current`: that day at the capture's time of day on the clinic's wall clock,
// but never later than `now` when the day is the clinic's today.
DateTime captureDateOnDay(const DateTime& day, const DateTime& now, const DateTime& current);

}  // namespace qiv
