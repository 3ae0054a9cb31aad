#pragma once

#include "data/local/table.h"

namespace qiv {

// The clinic's form templates: its own and its versions of built-in ones (same code). fields_json holds the field
// definitions as JSON text.
#define QIV_FORM_TEMPLATES_COLUMNS(C)                             \
  C(QString, id, "id", col.key())                                 \
  C(QString, code, "code", col)                                   \
  C(QString, category, "category", col.def("custom"))             \
  C(QString, titleEn, "title_en", col.def(""))                    \
  C(QString, titleFa, "title_fa", col.def(""))                    \
  C(QString, descriptionEn, "description_en", col.def(""))        \
  C(QString, descriptionFa, "description_fa", col.def(""))        \
  C(QString, fieldsJson, "fields_json", col.def("[]"))            \
  C(bool, recommended, "recommended", col.def(false))             \
  C(bool, requiresSignature, "requires_signature", col.def(true)) \
  C(bool, builtIn, "built_in", col.def(false))                    \
  C(bool, active, "active", col.def(true))                        \
  C(qint64, sortOrder, "sort_order", col.def(0))                  \
  C(DateTime, createdAt, "created_at", col)                       \
  C(QString, clinicId, "clinic_id", col)                          \
  C(DateTime, updatedAt, "updated_at", col)                       \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(FormTemplatesTable, "form_templates", FormTemplateRow, FormTemplatesCompanion,
                  QIV_FORM_TEMPLATES_COLUMNS,
                  /* The change set of a new row: the required columns, in column order; the others stay absent. */
                  static FormTemplatesCompanion insert(QString id, QString code, DateTime createdAt, QString clinicId,
                                                       DateTime updatedAt);)

}  // namespace qiv
