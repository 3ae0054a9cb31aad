#pragma once

// The rules of the review in which a dentist turns a film's AI findings into
// chart findings: which start ticked, which the chart has settled already,
// and the chart row each one becomes.

#include "core/utils/date_time.h"
#include "domain/charting/ai_charting.h"
#include "domain/entities/clinical_record.h"
#include "domain/imaging/radiograph_ai.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// A finding starts ticked unless the reading counted its votes and fewer
// than half its passes (rounded up) reported it.
QList<bool> aiFindingsPreselection(const QList<AiFinding>& findings);
// Charted, treated after the film or taken off the chart after it.
bool aiStandingSettled(const std::optional<AiChartCheck>& check);
// "WHOLE" for a whole-tooth condition of the catalogue (exact code) or a
// finding without surface; else the finding's surface.
QString aiChartSurface(const AiFinding& finding);
// "AI · film <yyyy-mm-dd> · film id <id> · <votes>/<passes> reads · <n>% · <severity>".
QString aiChartNote(const AiFinding& finding, const QString& radiographId, const DateTime& captureDate);
// The chart row of a finding, recorded `now`, established when the film was taken.
ClinicalRecord aiChartRecord(const AiFinding& finding, const QString& patientId, const QString& status,
                             const QString& radiographId, const DateTime& captureDate, const DateTime& now);
// The statuses a reviewed finding may be charted with, in menu order.
const QStringList& aiReviewStatuses();

}  // namespace qiv
