#include "data/local/app_database.h"

namespace qiv {

// Tables join the registry here, one line each, at their place in the order of
// creation (which is also the order of the local wipe and of the export);
// their indexes and upgrade steps join the lists below it.
const Schema& AppDatabase::appSchema() {
  static const Schema schema{
      .version = schemaVersion,
      .tables = {},
      .indexes = {},
      .steps = {},
  };
  return schema;
}

}  // namespace qiv
