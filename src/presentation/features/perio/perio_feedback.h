#pragma once

#include "domain/perio/perio_exam_repository.h"
#include "domain/perio/perio_summary.h"

#include <QString>
#include <exception>

class QWidget;

namespace qiv {

class AppLocalizations;

// The sentence of a refused perio write, in the interface language.
QString perioRefusalMessage(const AppLocalizations& texts, PerioWriteRefusal refusal);
// The sentence of any failed perio write: the perio refusals, the dentist
// scope's view-only sentence, the chart's no-permission sentence, else the
// shared error text.
QString perioWriteMessage(const AppLocalizations& texts, const std::exception_ptr& error);
// Refusals as a plain notice; anything else as the shared error notice.
void showPerioWriteError(QWidget* context, const std::exception_ptr& error);

// "BOP 25% · 4 sites ≥ 4 mm · 1 site ≥ 6 mm" (detailed: with the mean depth
// and the largest attachment loss); empty when no site was probed.
QString perioSummaryLine(const AppLocalizations& texts, const PerioSummary& summary, bool detailed = false);

}  // namespace qiv
