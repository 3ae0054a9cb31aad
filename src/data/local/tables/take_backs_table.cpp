/*
 * Defines the take-backs table from its header's column list.
 */
#include "data/local/tables/take_backs_table.h"

namespace qiv {

QIV_DEFINE_TABLE(TakeBacksTable, QIV_TAKE_BACKS_COLUMNS)

}  // namespace qiv
