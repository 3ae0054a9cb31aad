/*
 * Defines the form_templates table and the factory that starts a new template from its code.
 */
#include "data/local/tables/form_templates_table.h"

namespace qiv {

QIV_DEFINE_TABLE(FormTemplatesTable, QIV_FORM_TEMPLATES_COLUMNS)

FormTemplatesCompanion FormTemplatesCompanion::insert(QString id, QString code, DateTime createdAt, QString clinicId,
                                                      DateTime updatedAt) {
  FormTemplatesCompanion c;
  c.id = std::move(id);
  // code is distinct from id; form submissions carry both, as templateCode and templateId.
  c.code = std::move(code);
  c.createdAt = std::move(createdAt);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
