#pragma once

// The rules every screen that fills, checks, prints or lists forms shares:
// when an answer counts, which questions keep a form from completion, how far
// a form is filled, whether the signer is named, an answer as plain text, a
// stored date read back, templates by category, and a draft brought onto the
// current version of its template. Pure functions; an answer is a JSON value,
// null (or a missing key) for none.

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "domain/entities/form_template.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace qiv {

bool isAnswered(const FormFieldDef& def, const Json& value);
// The answer under the field's key, null when there is none.
const Json& answerOf(const Json& answers, const FormFieldDef& def);
// The fields that gate completion and are not answered, in their order.
QList<FormFieldDef> missingRequired(const QList<FormFieldDef>& fields, const Json& answers);
// Answered answerable fields over answerable fields (optional ones count); 1 when there are none.
double completionRatio(const QList<FormFieldDef>& fields, const Json& answers);
// A named signer (not blank) with a relation.
bool hasSigner(const FormSubmission& submission);
// The answer as plain text ("" for none); digits are left as typed.
QString renderAnswer(const FormFieldDef& def, const Json& value, bool persian,
                     const std::function<QString(const DateTime&)>& formatDate);
// A stored date answer: ISO day or date-time text; none otherwise.
std::optional<DateTime> parseIsoDate(const Json& value);
// The templates by category, categories in the order first met.
std::vector<std::pair<FormCategory, QList<FormTemplate>>> groupByCategory(const QList<FormTemplate>& templates);

// The picker's search: an empty (trimmed) query matches all; otherwise the
// English title or description contain it ignoring case, or the Persian ones
// contain it as typed.
bool templateMatchesQuery(const FormTemplate& tpl, const QString& query);

// The answers a member gave (`mine`) over the form as she was shown it
// (`was`), laid over the form as it stands now (`fresh`): an answer she
// changed that `fresh` still holds as she was shown it is hers (one she
// cleared is gone); every other answer is as `fresh` holds it. Answers are
// objects of answers by question key; anything else reads as none.
// `changedThere`, when given, receives the keys `fresh` changed since `was`.
Json answersOver(const Json& was, const Json& mine, const Json& fresh, QStringList* changedThere = nullptr);

struct DraftRefresh {
  FormSubmission submission;
  bool fieldsChanged = false;
  // False when the submission came back as it was.
  bool rebased = false;
};
// A draft brought onto the template's current version: a completed form, or
// no template, stays as it is; changed questions carry the answers that still
// fit (never an agreement); a changed heading alone keeps every answer.
DraftRefresh refreshDraft(const FormSubmission& submission, const std::optional<FormTemplate>& tpl);

}  // namespace qiv
