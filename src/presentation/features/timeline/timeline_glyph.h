#pragma once

#include "presentation/features/timeline/timeline_events.h"

#include <QColor>
#include <QRectF>

class QPainter;

namespace qiv {

// Paints a row's glyph in line strokes into a square box.
void paintTimelineGlyph(QPainter& p, TimelineGlyph glyph, const QRectF& box, const QColor& color);

}  // namespace qiv
