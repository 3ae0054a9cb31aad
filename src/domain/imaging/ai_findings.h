#pragma once

// Reading back the AI findings a film row keeps, and their boxes between the
// film and the view; the findings themselves are those of the reading service.

#include "core/imaging/image_geometry.h"
#include "domain/imaging/radiograph_ai.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// The findings of a row's text; never fails: unreadable text gives none, and
// an item without a tooth or a condition code is left out. Numbers may come
// as numeric text.
QList<AiFinding> decodeAiFindings(const std::optional<QString>& text);
// The boxes mapped from the film to the view, and back; the same list for no turn and no mirror.
QList<AiFinding> findingsToView(const QList<AiFinding>& findings, const ViewGeometry& geometry);
QList<AiFinding> findingsToSource(const QList<AiFinding>& findings, const ViewGeometry& geometry);
bool anyAiBox(const QList<AiFinding>& findings);
// "mild", "moderate", "severe" in any letter case as a label; any other text unchanged.
QString severityLabel(bool fa, const QString& severity);

}  // namespace qiv
