#pragma once

// A stored answer as display text, wherever a filled form is shown read-only
// (the form PDF, the form view): number answers in the output language's
// digits, the money question through the caller's money format.

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "domain/entities/form_template.h"

#include <functional>
#include <optional>

namespace qiv {

QString formatFormAnswer(const FormFieldDef& field, const Json& value, bool fa,
                         const std::function<QString(const DateTime&)>& formatDate,
                         const std::function<QString(double)>& formatMoney);
// Digits of any script (Latin, Persian, Arabic-Indic) in Persian or Latin; a
// decimal or group separator between two digits in the language's form.
QString localizeDigits(const QString& text, bool fa);
// A typed amount: digits of any script, group separators dropped, at most one
// decimal point with digits on both sides; none otherwise.
std::optional<double> parseTypedAmount(const QString& text);
// The library's one money question.
bool isMoneyField(const FormFieldDef& field);

}  // namespace qiv
