/*
 * Defines the signing side rows table from its header's column list.
 */
#include "data/local/tables/signing_side_rows_table.h"

namespace qiv {

QIV_DEFINE_TABLE(SigningSideRowsTable, QIV_SIGNING_SIDE_ROWS_COLUMNS)

}  // namespace qiv
