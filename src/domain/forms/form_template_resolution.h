#pragma once

#include "domain/entities/form_template.h"

#include <QList>

namespace qiv {

// The clinic's one list of form templates out of its live rows (as the
// template store lists them): the nineteen library forms in library order,
// each replaced by the clinic's row of its code where there is one (its
// position as its sort order), then the clinic's own forms by sort order and
// English title. Of several rows of one code the newest counts: by update
// time, then creation time (a missing time older than any), then the greater
// id. A hidden row hides its library form too; hidden ones are listed only
// with `includeInactive`.
QList<FormTemplate> resolveTemplates(const QList<FormTemplate>& rows, bool includeInactive = false);

}  // namespace qiv
