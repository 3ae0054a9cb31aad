/*
 * Defines the consents table and the factory for a new consent, which carries its own title and
 * body text.
 */
#include "data/local/tables/consents_table.h"

namespace qiv {

QIV_DEFINE_TABLE(ConsentsTable, QIV_CONSENTS_COLUMNS)

ConsentsCompanion ConsentsCompanion::insert(QString id, QString patientId, QString title, QString body,
                                            DateTime createdAt, QString clinicId, DateTime updatedAt) {
  ConsentsCompanion c;
  c.id = std::move(id);
  c.patientId = std::move(patientId);
  c.title = std::move(title);
  // The text itself is stored in the row, not a reference to a template.
  c.body = std::move(body);
  c.createdAt = std::move(createdAt);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
