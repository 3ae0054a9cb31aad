#pragma once

#include "domain/stock/inventory_rules.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace qiv {

class InventoryRepository;

// The item dialog's Save of an existing item: what the member changed of the
// item as the dialog opened it, laid over the item as stored (another desk's
// change of the rest stays), then the stock count the Save states
// (InventoryEdit::countsStock). The count follows `countFollows`, the count
// the dialog opened over, so another desk's count of that stock come in
// meanwhile is told rather than replaced.
QCoro::Task<> saveInventoryEdit(InventoryRepository& items, InventoryEdit edit, std::optional<QString> countFollows);

}  // namespace qiv
