/*
 * Defines the sync checkpoints table from its header's column list.
 */
#include "data/local/tables/sync_checkpoints_table.h"

namespace qiv {

QIV_DEFINE_TABLE(SyncCheckpointsTable, QIV_SYNC_CHECKPOINTS_COLUMNS)

}  // namespace qiv
