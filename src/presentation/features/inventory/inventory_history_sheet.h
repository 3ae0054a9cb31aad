#pragma once

#include "domain/access/audit_vocabulary.h"
#include "domain/entities/inventory_item.h"
#include "domain/procedures/procedure_catalog.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>

class QStackedWidget;

namespace qiv {

class InventoryTransactionRepository;
class RecordListView;
class ThemedLabel;
template <typename T>
class ValueWatch;
template <typename Record>
class RecordListModel;

// What the history sheet reads besides the ledger.
struct InventoryHistoryContext {
  InventoryTransactionRepository* ledger = nullptr;  // none: the history cannot be loaded
  QString readerId;
  std::function<ProcedureCatalog()> catalog;
  std::function<QString(int fdi, bool fa)> toothLabel;
};

// One line of the sheet.
struct InventoryHistoryLine {
  QString id;
  QString title;
  QString subtitle;
  friend bool operator==(const InventoryHistoryLine&, const InventoryHistoryLine&) = default;
};

// The item's moves, newest first, with the balance after each (when the item
// has its opening row), the reason, who made it, when, and the procedure of a
// material move; kept current while it is open.
class InventoryHistorySheet : public QWidget {
  Q_OBJECT
 public:
  InventoryHistorySheet(InventoryItem item, InventoryHistoryContext context, QWidget* parent = nullptr);
  ~InventoryHistorySheet() override;

  const QList<InventoryHistoryLine>& lines() const;
  // The message in place of the list ("No history yet."), empty while the list shows.
  QString message() const;
  RecordListView* list() const { return list_; }

 private:
  void render();
  void askAuthors(const std::vector<InventoryTransaction>& moves);
  QCoro::Task<> fetchAuthors(QSet<QString> ids);

  InventoryItem item_;
  InventoryHistoryContext context_;
  std::unique_ptr<ValueWatch<std::vector<InventoryTransaction>>> watch_;
  QHash<QString, AuditActor> authors_;
  QSet<QString> asked_;
  bool failed_ = false;
  QStackedWidget* stack_;
  ThemedLabel* message_;
  RecordListView* list_;
  RecordListModel<InventoryHistoryLine>* model_;
};

QCoro::Task<> showInventoryHistorySheet(QWidget* context, InventoryItem item, InventoryHistoryContext history);

}  // namespace qiv
