/*
 * Defines the both_changed_values table from its column list, without an insert factory.
 */
#include "data/local/tables/both_changed_values_table.h"

namespace qiv {

QIV_DEFINE_TABLE(BothChangedValuesTable, QIV_BOTH_CHANGED_VALUES_COLUMNS)

}  // namespace qiv
