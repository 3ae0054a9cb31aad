#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/inventory_item.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <memory>
#include <optional>

namespace qiv {

class PdfDocument;

// The printable list of every low item: name, on hand, reorder level,
// suggested order and unit. In Persian the columns are laid out mirrored, once,
// so that the name stands at the right of a right-to-left table.
class ReorderListPdf {
 public:
  // The low items, in collated name order.
  static QList<InventoryItem> itemsToReorder(const QList<InventoryItem>& items);
  // In reading order.
  static QStringList columnHeaders(bool fa);
  static QList<QStringList> rows(const QList<InventoryItem>& items, bool fa);
  static QString title(bool fa);
  static std::shared_ptr<PdfDocument> buildDocument(bool fa, const QList<InventoryItem>& items,
                                                    const std::optional<QByteArray>& logo,
                                                    const std::optional<QString>& clinicName, const DateTime& now);
};

}  // namespace qiv
