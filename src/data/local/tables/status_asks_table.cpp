/*
 * Defines the status asks table from its header's column list.
 */
#include "data/local/tables/status_asks_table.h"

namespace qiv {

QIV_DEFINE_TABLE(StatusAsksTable, QIV_STATUS_ASKS_COLUMNS)

}  // namespace qiv
