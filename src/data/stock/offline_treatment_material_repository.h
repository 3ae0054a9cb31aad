#pragma once

#include "core/utils/json.h"
#include "domain/stock/treatment_material_repository.h"

#include <QStringList>
#include <functional>
#include <optional>

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class InventoryRepository;
class SyncContract;
struct TreatmentMaterialRow;

// The materials planned on plan lines (`treatment_materials`), replicated
// through sync column-wise: a change is queued with the row's key columns
// and only the columns it wrote (the planned columns again while an earlier
// upsert that carries them is still queued), so a consumption mark never
// overwrites another device's planned quantity. Building it registers the
// table's pull handler.
class OfflineTreatmentMaterialRepository : public TreatmentMaterialRepository {
 public:
  struct Sources {
    // The text stored under "procedure_last_materials_v1"; none when unset.
    std::function<std::optional<QString>()> rememberedText;
    InventoryRepository* inventory = nullptr;
  };

  OfflineTreatmentMaterialRepository(Database& db, SyncContract& sync, ClinicSession& session, Sources sources);

  QCoro::Task<std::vector<MaterialPick>> rememberedPicksFor(QString procedureCode) override;
  QCoro::Task<> save(TreatmentMaterial material) override;
  QCoro::Task<> markConsumed(QString id, DateTime at, qint64 qty) override;
  QCoro::Task<> clearConsumed(QString id) override;
  QCoro::Task<> deleteMaterial(QString id) override;
  QCoro::Task<std::vector<TreatmentMaterial>> getForPlanItem(QString planItemId) override;
  QCoro::Task<std::vector<std::pair<QString, std::vector<TreatmentMaterial>>>> getForPlanItems(
      QStringList planItemIds) override;

  static void applyRemote(Connection& c, const Json& row);
  static TreatmentMaterial toEntity(const TreatmentMaterialRow& row);

  // The column groups a change sends besides the key columns.
  static const QStringList& plannedColumns();
  static const QStringList& consumptionColumns();
  // The key columns and the named ones of the row, as queued; over `stored`
  // (the row as this device holds it) naming those columns, with their bases.
  static Json columnWise(const TreatmentMaterialRow& row, const QStringList& columns,
                         const TreatmentMaterialRow* stored = nullptr);
  // An upsert that carries the planned columns is still queued (so a later
  // change of the row must carry them too); on the database thread.
  static bool plannedQueued(Connection& c, const QString& id);

 private:
  // Writes the change in one transaction with its column-wise outbox entry.
  QCoro::Task<> write(QString id, QStringList columns, std::function<void(TreatmentMaterialRow&)> change);

  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Sources sources_;
};

}  // namespace qiv
