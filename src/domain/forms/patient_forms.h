#pragma once

// A patient's forms: which recommended forms are still to sign (older signed
// paperwork counts), the draft a template resumes, and a filled form's
// one-line summary. Pure functions.

#include "core/utils/json.h"
#include "domain/entities/consent.h"
#include "domain/entities/form_template.h"

#include <QSet>
#include <functional>
#include <optional>

namespace qiv {

// The form codes older paperwork stands for: a signed financial consent,
// a signed privacy consent, any completed intake form.
QSet<QString> formCodesCoveredByOlderPaperwork(const QList<Consent>& consents, const QList<IntakeForm>& intakes);
// The recommended templates, in their order, whose code no completed
// submission and no covered code has; a draft does not count.
QList<FormTemplate> outstandingRecommended(const QList<FormTemplate>& templates,
                                           const QList<FormSubmission>& submissions, const QSet<QString>& coveredCodes);
// The draft of that template code created last; the first in list order on a tie.
std::optional<FormSubmission> latestDraftFor(const QString& code, const QList<FormSubmission>& submissions);
// Up to three "label: answer" parts of the answered fields in order,
// sections, statements and agreements left out, joined with " · " ("، " in
// Persian); `render` gives an answer's text, empty for none.
QString summarizeAnswers(const QList<FormFieldDef>& fields, const Json& answers, bool persian,
                         const std::function<QString(const FormFieldDef&, const Json&)>& render);

}  // namespace qiv
