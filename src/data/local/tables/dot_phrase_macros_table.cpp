/*
 * Defines the dot_phrase_macros table and the factory that starts a new macro from its token.
 */
#include "data/local/tables/dot_phrase_macros_table.h"

namespace qiv {

QIV_DEFINE_TABLE(DotPhraseMacrosTable, QIV_DOT_PHRASE_MACROS_COLUMNS)

DotPhraseMacrosCompanion DotPhraseMacrosCompanion::insert(QString id, QString token, DateTime createdAt,
                                                          QString clinicId, DateTime updatedAt) {
  DotPhraseMacrosCompanion c;
  c.id = std::move(id);
  // The token is stored exactly as passed; no prefix is added and no duplicate is looked for.
  c.token = std::move(token);
  c.createdAt = std::move(createdAt);
  c.clinicId = std::move(clinicId);
  c.updatedAt = std::move(updatedAt);
  return c;
}

}  // namespace qiv
