/*
 * Keeps prescription templates in the local store and queues each change for the remote table. A
 * write passes the permission check first, then reads the held row, then hands the sync contract
 * both the payload and the local change to apply. Pulled rows travel the other way, through the
 * handler registered at construction into applyRemote. Removal only sets a flag on the row, and
 * the listing leaves flagged rows out.
 */
#include "data/prescriptions/offline_rx_template_repository.h"

#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/rx_templates_table.h"
#include "data/session/clinic_session.h"
#include "data/sync/changed_columns.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "domain/entities/entity_json.h"

namespace qiv {
namespace {

const QString kTemplatesTable = QString::fromLatin1(RxTemplateRepository::kRemoteTable);
const QString kOfflineRxTemplateRepositoryTag = QStringLiteral("prescription");

}  // namespace

// The handler is a static function, so it holds no pointer to this repository.
OfflineRxTemplateRepository::OfflineRxTemplateRepository(Database& db, SyncContract& sync, ClinicSession& session)
    : db_(db), sync_(sync), session_(session) {
  sync_.registerHandler(
      std::make_shared<FunctionSyncHandler>(kTemplatesTable, &OfflineRxTemplateRepository::applyRemote));
}

// The deleted flag is lost here, so a caller has to filter removed rows in its query.
RxTemplate OfflineRxTemplateRepository::toEntity(const RxTemplateRow& row) {
  return RxTemplate{row.id, row.name, row.medicationsJson, row.notes, row.createdAt};
}

QCoro::Task<QList<RxTemplate>> OfflineRxTemplateRepository::getTemplates() {
  co_return co_await db_.run([](Connection& c) {
    QList<RxTemplate> out;
    // The id settles the order of templates that share a name.
    for (const auto& row : c.selectRows<RxTemplatesTable>(QStringLiteral("WHERE deleted = 0 ORDER BY name, id")))
      out.append(toEntity(row));
    return out;
  });
}

QCoro::Task<> OfflineRxTemplateRepository::saveTemplate(RxTemplate t) {
  sync_.assertCanWrite(kTemplatesTable);
  // The row is written with deleted as false, so saving over a removed template brings it back.
  const RxTemplateRow row{.id = t.id,
                          .name = t.name,
                          .medicationsJson = t.medicationsJson,
                          .notes = t.notes,
                          .createdAt = t.createdAt.truncatedToSeconds(),
                          .clinicId = session_.clinicId,
                          .updatedAt = SyncClock::now().truncatedToSeconds(),
                          .deleted = false};
  // Whole for a new template; over one this device holds, naming what changes.
  const auto held = co_await db_.run(
      [id = row.id](Connection& c) { return c.selectOne<RxTemplatesTable>(QStringLiteral("WHERE id = ?"), {id}); });
  co_await sync_.enqueueUpsert(kTemplatesTable, row.id,
                               withChangedColumns(row.toWire(), held ? std::optional(held->toWire()) : std::nullopt),
                               [row](Connection& c) { c.insertOrUpdate(row); });
}

QCoro::Task<> OfflineRxTemplateRepository::deleteTemplate(QString id) {
  sync_.assertCanWrite(kTemplatesTable);
  auto stored = co_await db_.run(
      [id](Connection& c) { return c.selectOne<RxTemplatesTable>(QStringLiteral("WHERE id = ?"), {id}); });
  if (!stored) co_return;
  const DateTime stamp = SyncClock::now().truncatedToSeconds();
  // The copy differs from the stored row in the flag and the stamp alone, which leaves the
  // comparison just those two to name.
  RxTemplateRow removed = *stored;
  removed.deleted = true;
  removed.updatedAt = stamp;
  // The removal alone, over the template as this device holds it.
  co_await sync_.enqueueUpsert(kTemplatesTable, id, withChangedColumns(removed.toWire(), stored->toWire()),
                               [id, stamp](Connection& c) {
                                 // Only these two columns are set, so a name or notes changed
                                 // since the read above stay as they are.
                                 RxTemplatesCompanion change;
                                 change.deleted = true;
                                 change.updatedAt = stamp;
                                 c.updateWhere(change, QStringLiteral("id = ?"), {id});
                               });
}

void OfflineRxTemplateRepository::applyRemote(Connection& c, const Json& row) {
  const auto pulled = startPulledRow<RxTemplatesTable>(
      c, row, {kOfflineRxTemplateRepositoryTag, QStringLiteral("template"), {"created_at"}});
  if (!pulled) return;
  const auto& stored = pulled->stored;
  // A row without clinic_id keeps the clinic already stored, or gets an empty one when this device
  // holds no such template.
  RxTemplatesCompanion change = RxTemplatesCompanion::insert(
      pulled->id, jsonString(row, "name"), pulledTime(row, "created_at", stored, &RxTemplateRow::createdAt),
      jsonOptString(row, "clinic_id").value_or(stored ? stored->clinicId : QString()), pulled->updatedAt);
  // Unlike clinic_id, a missing list or missing notes do not fall back on the stored row: they
  // become an empty JSON array and an empty text.
  change.medicationsJson = jsonOptString(row, "medications_json").value_or(QStringLiteral("[]"));
  change.notes = jsonOptString(row, "notes").value_or(QString());
  change.deleted = jsonFlag(row, "deleted");
  pulled->write(c, change);
}

}  // namespace qiv
