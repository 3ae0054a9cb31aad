/*
 * Keeps a clinic's form templates in the local store and queues each local change for sync. Saves,
 * with or without the copy the editor opened, meet in one coroutine, and removals by id or by code
 * meet in another. Both check write access first and prepare the row and its upload outside the
 * storing unit. Inside that unit they check the right and that the row is still as read before
 * they write. Rows pulled from the server take a separate path that queues nothing.
 */
#include "data/forms/offline_form_template_repository.h"

#include "core/utils/app_logger.h"
#include "data/access/permissions.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/form_templates_table.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_session.h"
#include "data/sync/changed_columns.h"
#include "data/sync/edit_over_fresh.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"

namespace qiv {
namespace {

// One name serves the pull handler, the watch, the write checks and the outbox entries, so they
// all speak of the same table.
const QString kTemplateTable = QString::fromLatin1(FormTemplateRepository::kRemoteTable);
const QString kTemplateTag = QStringLiteral("FormFill");

// A row read for a removal that changed before the removal's unit ran.
struct TemplateChangedMeanwhile : std::runtime_error {
  TemplateChangedMeanwhile() : std::runtime_error("the form template changed meanwhile; try again") {}
};

}  // namespace

OfflineFormTemplateRepository::OfflineFormTemplateRepository(Database& db, SyncContract& sync, ClinicSession& session,
                                                             Permissions& permissions)
    : db_(db), sync_(sync), session_(session), permissions_(permissions) {
  // The handler is a static function working on the connection it is handed, so it holds no
  // pointer to this repository.
  sync_.registerHandler(
      std::make_shared<FunctionSyncHandler>(kTemplateTable, &OfflineFormTemplateRepository::applyRemote));
}

// The deleted flag and the clinic id do not reach the entity, so deleted rows must be filtered out
// before converting, as liveTemplates does.
FormTemplate OfflineFormTemplateRepository::toEntity(const FormTemplateRow& row) {
  FormTemplate t;
  t.id = row.id;
  t.code = row.code;
  t.category = fromCode<FormCategory>(QStringView(row.category));
  t.titleEn = row.titleEn;
  t.titleFa = row.titleFa;
  t.descriptionEn = row.descriptionEn;
  t.descriptionFa = row.descriptionFa;
  t.fields = decodeFormFields(row.fieldsJson);
  t.recommended = row.recommended;
  t.requiresSignature = row.requiresSignature;
  t.builtIn = row.builtIn;
  t.active = row.active;
  t.sortOrder = int(row.sortOrder);
  t.createdAt = row.createdAt;
  t.updatedAt = row.updatedAt;
  return t;
}

Json OfflineFormTemplateRepository::payloadOf(const FormTemplateRow& row) { return row.toWire(); }

// Inactive templates are included, since only the deleted flag filters. Equal sort orders fall
// back to the English title: (2, A), (1, C), (1, B) come out as B, C, A.
QList<FormTemplate> OfflineFormTemplateRepository::liveTemplates(Connection& c) {
  QList<FormTemplate> out;
  for (const auto& row :
       c.selectRows<FormTemplatesTable>(QStringLiteral("WHERE deleted = 0 ORDER BY sort_order ASC, title_en ASC")))
    out.append(toEntity(row));
  return out;
}

std::unique_ptr<ValueWatch<QList<FormTemplate>>> OfflineFormTemplateRepository::watchOverrides() {
  return std::make_unique<WatchedQuery<QList<FormTemplate>>>(db_, QSet<QString>{kTemplateTable}, &liveTemplates);
}

QCoro::Task<> OfflineFormTemplateRepository::saveTemplate(FormTemplate tpl) {
  co_await write(std::move(tpl), std::nullopt);
}

QCoro::Task<> OfflineFormTemplateRepository::saveTemplateEdit(FormTemplate edited, FormTemplate opened) {
  co_await write(std::move(edited), std::move(opened));
}

// Without an opened copy there is nothing to compare the save with, and the refusal for a template
// removed elsewhere cannot apply.
QCoro::Task<> OfflineFormTemplateRepository::write(FormTemplate tpl, std::optional<FormTemplate> opened) {
  sync_.assertCanWrite(kTemplateTable);
  const WriteCheck check = permissions_.writeCheck();
  // Taken once, so a template without a creation time gets the same created and updated stamp;
  // 10:15:30.742 is stored as 10:15:30.
  const DateTime now = SyncClock::now().truncatedToSeconds();
  const QString clinicId = session_.clinicId;
  // The id and the built-in flag come from the saved template even when the opened copy is
  // converted, and the clinic and update time are shared. The two rows can therefore differ only
  // in what the editor holds.
  const auto rowOf = [&](const FormTemplate& t) {
    return FormTemplateRow{.id = tpl.id,
                           .code = t.code,
                           .category = code(t.category),
                           .titleEn = t.titleEn,
                           .titleFa = t.titleFa,
                           .descriptionEn = t.descriptionEn,
                           .descriptionFa = t.descriptionFa,
                           .fieldsJson = encodeFormFields(t.fields),
                           .recommended = t.recommended,
                           .requiresSignature = t.requiresSignature,
                           .builtIn = tpl.builtIn,
                           .active = t.active,
                           .sortOrder = t.sortOrder,
                           .createdAt = t.createdAt ? t.createdAt->truncatedToSeconds() : now,
                           .clinicId = clinicId,
                           .updatedAt = now,
                           .deleted = false};
  };
  const FormTemplateRow row = rowOf(tpl);
  // The editor's copy as it opened, under the id the save writes (a library
  // form is saved as the clinic's own copy of it).
  std::optional<FormTemplateRow> before = opened ? std::optional(rowOf(*opened)) : std::nullopt;
  // Otherwise the opened row would carry the current time, and a creation time set only on the
  // saved template would look like an edit.
  if (before && !opened->createdAt) before->createdAt = row.createdAt;
  // A library form shown as the library has it showed no row a removal could take.
  const bool shownFromLibrary = opened && opened->isUnmodifiedBuiltIn();
  SyncContract* sync = &sync_;
  co_await overFreshRow<FormTemplatesTable>(
      db_, row.id,
      [sync, check, row, before, shownFromLibrary](const FreshRow<FormTemplatesTable>& fresh) -> QCoro::Task<> {
        // A template the editor opened that this desk no longer holds at all
        // was removed elsewhere: the save never brings it back.
        if (before && !shownFromLibrary && !fresh.row) refuseAsRemovedElsewhere();
        // Over the clinic's copy of a library form reset since, the library
        // form the editor showed is the clinic's copy anew.
        const bool overReset = shownFromLibrary && fresh.row && fresh.row->deleted;
        const auto written = fresh.written(row, overReset ? std::nullopt : before);
        // The upload goes to the outbox and the matching row goes into the store, both derived
        // from the same fresh read.
        co_await sync->enqueueUpsert(kTemplateTable, row.id, written.upload,
                                     [check, fresh, after = written.row](Connection& c) {
                                       check.require(c, Capability::clinicSettingsWrite);
                                       // Must come before the write: the row was read outside this
                                       // unit and may have changed since.
                                       fresh.requireUnmoved(c);
                                       c.insertOrUpdate(after);
                                     });
      });
}

QCoro::Task<> OfflineFormTemplateRepository::deleteTemplate(QString id) {
  co_await markDeleted(QStringLiteral("id"), std::move(id));
}

QCoro::Task<> OfflineFormTemplateRepository::resetToLibrary(QString code) {
  co_await markDeleted(QStringLiteral("code"), std::move(code));
}

// The column name is joined into the SQL text, so it must be a fixed name from the callers here;
// the value is bound. By code, each live row with that code is marked.
QCoro::Task<> OfflineFormTemplateRepository::markDeleted(QString where, QString value) {
  sync_.assertCanWrite(kTemplateTable);
  const WriteCheck check = permissions_.writeCheck();
  const QString tail = QStringLiteral("WHERE ") + where + QStringLiteral(" = ? AND deleted = 0");
  const std::vector<FormTemplateRow> read =
      co_await db_.run([tail, value](Connection& c) { return c.selectRows<FormTemplatesTable>(tail, {value}); });
  // Removing what is already deleted or was never stored ends quietly, with nothing queued.
  if (read.empty()) co_return;
  const DateTime now = SyncClock::now().truncatedToSeconds();
  // The rows as read stay untouched, because both the change list and the check inside the unit
  // compare against them.
  std::vector<FormTemplateRow> marked = read;
  std::vector<QueuedUpsert> queued;
  for (std::size_t i = 0; i < marked.size(); ++i) {
    FormTemplateRow& row = marked[i];
    row.deleted = true;
    row.updatedAt = now;
    // The removal alone: what another desk renamed meanwhile stays as it is.
    queued.push_back(QueuedUpsert{.json = withChangedColumns(payloadOf(row), payloadOf(read[i])), .rowId = row.id});
  }
  // All rows share one unit: if the third of three has changed, the throw gives up the first two
  // as well.
  co_await sync_.enqueueUpserts(kTemplateTable, std::move(queued), [check, read, marked](Connection& c) {
    check.require(c, Capability::clinicSettingsWrite);
    for (std::size_t i = 0; i < read.size(); ++i) {
      // What was read is what gets marked: a row pulled or saved meanwhile
      // would otherwise be sent back with the older texts.
      if (c.selectOne<FormTemplatesTable>(QStringLiteral("WHERE id = ?"), {read[i].id}) != read[i])
        throw TemplateChangedMeanwhile();
      c.insertOrUpdate(marked[i]);
    }
  });
}

void OfflineFormTemplateRepository::applyRemote(Connection& c, const Json& row) {
  // A missing and an empty id both throw, unlike the incomplete row further down, which is logged
  // and skipped.
  if (const auto id = jsonOptString(row, "id"); !id || id->isEmpty())
    throw std::runtime_error("pulled form template without a text id");
  const auto pulled =
      startPulledRow<FormTemplatesTable>(c, row, {kTemplateTag, QStringLiteral("form template"), {"created_at"}});
  if (!pulled) return;
  std::optional<FormTemplatesCompanion> change = FormTemplatesCompanion::fromPulled(row);
  // A row too partial to stand alone is still usable over a stored one: a removal without the code
  // marks the stored template, while the same row for an unknown id is skipped.
  if (!change && pulled->stored) change = FormTemplatesCompanion::fromWire(row);
  if (!change) {
    AppLogger::warning(kTemplateTag, QStringLiteral("pulled form template ") + pulled->id +
                                         QStringLiteral(" without its code or clinic skipped"));
    return;
  }
  // The update time settled when the pull started replaces the one parsed from the row.
  change->updatedAt = pulled->updatedAt;
  pulled->write(c, *change);
}

}  // namespace qiv
