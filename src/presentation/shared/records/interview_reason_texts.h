#pragma once

#include "domain/interview/urgency_reason.h"

#include <QString>
#include <optional>

namespace qiv {

class AppLocalizations;

// The danger an urgency rule stands for, in lower case; "a danger word" for
// a rule this build does not name.
QString trapRuleLabel(const AppLocalizations& localizations, const QString& ruleId);
// One sentence on why an interview was flagged urgent: what the answers
// mention and, when the assistant raised it, what the assistant judged.
QString urgencyReasonText(const AppLocalizations& localizations, const UrgencyReason& reason);
// A patient's report of a problem with the pre-visit form, in words.
QString problemCategoryLabel(const AppLocalizations& localizations, std::optional<ProblemCategory> category);

}  // namespace qiv
