#pragma once

// The display names the template screens share: the form groups, and the
// facts a question may be filled in from (the question types' names are
// `formFieldTypeLabel`).

#include "domain/entities/form_template.h"

#include <QList>
#include <QString>

namespace qiv {

QString formCategoryLabel(FormCategory category, bool fa);
// The keys offered for filling a question in, in the order they are offered.
const QList<QString>& formPrefillKeys();
// A key this build does not offer reads as itself.
QString formPrefillLabel(const QString& key, bool fa);

}  // namespace qiv
