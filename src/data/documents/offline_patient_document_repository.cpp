/*
 * Reads go straight to the local table, while writes build a full row, work out which columns
 * differ from the row held here, and hand both to sync together with a callback that stores the
 * row. saveDocument takes a document from the caller, whereas the smaller changes share rewrite,
 * which starts from the stored row. Both read the row twice, once to name the changes and once
 * inside the callback, because it may change between the two. Deletion only sets a flag; clearing
 * the files is a separate pass through deletedLocalFiles and forgetLocalPath. Rows pulled from the
 * server come in through applyRemote.
 */
#include "data/documents/offline_patient_document_repository.h"

#include "core/utils/app_logger.h"
#include "core/utils/sync_date.h"
#include "data/access/permissions.h"
#include "data/documents/document_storage.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/database_errors.h"
#include "data/local/tables/patient_documents_table.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_session.h"
#include "data/sync/changed_columns.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "domain/entities/entity_json.h"

#include <stdexcept>

namespace qiv {
namespace {

const QString kDocumentsTable = QString::fromLatin1(PatientDocumentRepository::kRemoteTable);
const QString kOfflinePatientDocumentRepositoryTag = QStringLiteral("Documents");
constexpr Capability kDocumentWrite = Capability::patientRecordsWrite;
// Upper bound on the ids bound in one IN list of liveDocumentIds; longer lists are split over
// several statements.
constexpr int kIdsPerStatement = 500;

// Newest first, without deleted rows. The one-off read and the watch both use this, so they give
// the same list in the same order.
QList<PatientDocument> liveDocuments(Connection& c, const QString& patientId) {
  QList<PatientDocument> out;
  for (const auto& row : c.selectRows<PatientDocumentsTable>(
           QStringLiteral("WHERE patient_id = ? AND deleted = 0 ORDER BY created_at DESC"), {patientId}))
    out.append(OfflinePatientDocumentRepository::toEntity(row));
  return out;
}

// Finds deleted rows too, which restoreDocument depends on: with a filter on the flag, rewrite
// would take a deleted document for a missing one.
std::optional<PatientDocumentRow> storedDocument(Connection& c, const QString& id) {
  return c.selectOne<PatientDocumentsTable>(QStringLiteral("WHERE id = ?"), {id});
}

// The files of a document the server removed: the device's own copy and any
// fetched copy. A failure leaves the file behind and never stops the pull;
// the row goes all the same.
void removeDeviceCopies(const QString& id, const std::optional<QString>& localPath) {
  // An empty path counts as no path, just like null.
  if (localPath && !localPath->isEmpty()) {
    try {
      DocumentStorage::deleteFile(*localPath);
    } catch (const std::exception& e) {
      AppLogger::info(kOfflinePatientDocumentRepositoryTag,
                      QStringLiteral("file of a removed document kept: ") + QString::fromUtf8(e.what()));
    }
  }
  // A try block of its own, so a failure on the device's own file does not keep the fetched copy
  // from being removed.
  try {
    DocumentStorage::deleteSharedCopy(id);
  } catch (const std::exception& e) {
    AppLogger::info(kOfflinePatientDocumentRepositoryTag,
                    QStringLiteral("cloud copy of a removed document kept: ") + QString::fromUtf8(e.what()));
  }
}

// The stored row changed between reading it and writing it.
struct DocumentChangedMeanwhile : std::runtime_error {
  // Thrown inside the write callback, so neither the row nor its outbox entry is committed. The
  // caller may start again from a fresh read.
  DocumentChangedMeanwhile() : std::runtime_error("the document changed meanwhile; try again") {}
};

}  // namespace

OfflinePatientDocumentRepository::OfflinePatientDocumentRepository(Database& db, SyncContract& sync,
                                                                   ClinicSession& session, Permissions& permissions)
    : db_(db), sync_(sync), session_(session), permissions_(permissions) {
  // applyRemote is static and works only on the connection it is given, so the registered handler
  // holds no pointer to this repository.
  sync_.registerHandler(
      std::make_shared<FunctionSyncHandler>(kDocumentsTable, &OfflinePatientDocumentRepository::applyRemote));
}

// The clinic, the update time and the deleted flag are not carried over, so an entity alone cannot
// tell whether its row is deleted.
PatientDocument OfflinePatientDocumentRepository::toEntity(const PatientDocumentRow& row) {
  return PatientDocument{.id = row.id,
                         .patientId = row.patientId,
                         .title = row.title,
                         .category = fromCode<DocumentCategory>(row.category),
                         .fileName = row.fileName,
                         .localPath = row.localPath,
                         .remoteUrl = row.remoteUrl,
                         .createdAt = row.createdAt,
                         .createdBy = row.createdBy};
}

// Both sides of each changed-columns comparison are built here, so a column left out here can
// neither be sent nor be named as changed.
Json OfflinePatientDocumentRepository::payloadOf(const PatientDocumentRow& row) {
  Json p = row.toWire();  // the device path is local only
  p.erase("created_by");  // the author is the server's to keep
  return p;
}

QCoro::Task<QList<PatientDocument>> OfflinePatientDocumentRepository::getDocumentsForPatient(QString patientId) {
  co_return co_await db_.run([patientId](Connection& c) { return liveDocuments(c, patientId); });
}

std::unique_ptr<ValueWatch<QList<PatientDocument>>> OfflinePatientDocumentRepository::watchDocumentsForPatient(
    QString patientId) {
  return std::make_unique<WatchedQuery<QList<PatientDocument>>>(
      db_, QSet<QString>{kDocumentsTable}, [patientId](Connection& c) { return liveDocuments(c, patientId); });
}

// Adds a document or overwrites the one with the same id. The row is always built as not deleted,
// so saving over a deleted document brings it back.
QCoro::Task<> OfflinePatientDocumentRepository::saveDocument(PatientDocument document) {
  sync_.assertCanWrite(kDocumentsTable);
  // Taken before the first suspension and applied later in the callback, where the connection for
  // the actual check is at hand.
  const WriteCheck check = permissions_.writeCheck();
  // The author set here holds for a new document only. The update time is cut to whole seconds,
  // the unit in which the database stores instants: 10:00:05.7 becomes 10:00:05, so the sent and
  // the stored time agree.
  PatientDocumentRow row{.id = document.id,
                         .patientId = document.patientId,
                         .title = document.title,
                         .category = code(document.category),
                         .fileName = document.fileName,
                         .localPath = document.localPath,
                         .remoteUrl = document.remoteUrl,
                         .createdAt = document.createdAt,
                         .createdBy = session_.userId,
                         .clinicId = session_.clinicId,
                         .updatedAt = SyncClock::now().truncatedToSeconds(),
                         .deleted = false};
  // Whole for a new document; over one this device holds, naming what changes.
  const auto held = co_await db_.run([id = row.id](Connection& c) { return storedDocument(c, id); });
  // The earlier read serves only to name the changed columns. With no row held, the comparison
  // gets nothing to compare with and the document counts as new.
  co_await sync_.enqueueUpsert(
      kDocumentsTable, row.id,
      withChangedColumns(payloadOf(row), held ? std::optional(payloadOf(*held)) : std::nullopt),
      [check, row](Connection& c) mutable {
        // Read again because a pull or another write may have run since the first read; the
        // patient and author rules must hold against the row as it is now.
        const auto stored = storedDocument(c, row.id);
        if (stored && stored->patientId != row.patientId)
          throw std::invalid_argument("a stored document cannot move to another patient");
        // Asked after the patient comparison, so for an existing document the right is checked for
        // the patient it already belongs to.
        check.require(c, kDocumentWrite, row.patientId);
        if (stored) row.createdBy = stored->createdBy;  // an existing document keeps its author
        c.insertOrUpdate(row);
      });
}

// Read, change a copy, then write only if the row has not moved on in between. The change function
// works on the copy and should set just the fields it means to send, since each difference from
// the stored row is named as a change.
QCoro::Task<> OfflinePatientDocumentRepository::rewrite(QString id, std::function<void(PatientDocumentRow&)> change,
                                                        bool checked) {
  sync_.assertCanWrite(kDocumentsTable);
  const WriteCheck check = permissions_.writeCheck();
  const auto stored = co_await db_.run([id](Connection& c) { return storedDocument(c, id); });
  // An unknown id ends quietly, with nothing queued for the server.
  if (!stored) co_return;
  PatientDocumentRow row = *stored;
  change(row);
  row.updatedAt = SyncClock::now().truncatedToSeconds();
  // Only what the change sets, over the document as this device holds it: a
  // rename or removal another desk made meanwhile is never written back.
  co_await sync_.enqueueUpsert(kDocumentsTable, id, withChangedColumns(payloadOf(row), payloadOf(*stored)),
                               [check, checked, row, was = *stored](Connection& c) {
                                 // If the row was read with an update time of 10:00:05 and a pull
                                 // has since stored 10:00:09, the times differ and the write is
                                 // given up. A row that is gone or belongs to another patient
                                 // stops it as well.
                                 const auto now = storedDocument(c, row.id);
                                 if (!now || now->updatedAt != was.updatedAt || now->patientId != was.patientId)
                                   throw DocumentChangedMeanwhile();
                                 if (checked) check.require(c, kDocumentWrite, row.patientId);
                                 // forgetLocalPath clears the path without touching the update
                                 // time, so the comparison above cannot notice it. Taking the path
                                 // from the fresh read keeps a forgotten path from coming back.
                                 PatientDocumentRow written = row;
                                 written.localPath =
                                     now->localPath;  // the device's own column is never taken from an earlier read
                                 c.insertOrUpdate(written);
                               });
}

// A null url puts the document back to not uploaded, which deletedLocalFiles takes into account
// before it lists the file.
QCoro::Task<> OfflinePatientDocumentRepository::saveRemoteUrl(QString id, std::optional<QString> url) {
  // The upload's bookkeeping, on behalf of whoever added the file: no right asked.
  co_await rewrite(
      id, [url](PatientDocumentRow& r) { r.remoteUrl = url; }, false);
}

// Sets the flag and a new update time; the files stay for now. That time is what deletedLocalFiles
// later compares with its cutoff.
QCoro::Task<> OfflinePatientDocumentRepository::deleteDocument(QString id) {
  co_await rewrite(
      id, [](PatientDocumentRow& r) { r.deleted = true; }, true);
}

// The path may already have been forgotten while the document was deleted; the row then comes back
// without a local file.
QCoro::Task<> OfflinePatientDocumentRepository::restoreDocument(QString id) {
  co_await rewrite(
      id, [](PatientDocumentRow& r) { r.deleted = false; }, true);
}

QCoro::Task<QSet<QString>> OfflinePatientDocumentRepository::liveDocumentIds(QList<QString> ids) {
  QStringList unique;
  QSet<QString> seen;
  for (const auto& id : ids)
    if (!seen.contains(id)) {
      seen.insert(id);
      unique << id;
    }
  // An empty list would give "IN ()", so it is answered without asking the database.
  if (unique.isEmpty()) co_return QSet<QString>{};
  co_return co_await db_.run([unique](Connection& c) {
    QSet<QString> live;
    // With 1200 different ids the loop starts at 0, 500 and 1000 and takes 500, 500 and 200; mid
    // stops at the end of the list.
    for (qsizetype at = 0; at < unique.size(); at += kIdsPerStatement) {
      const QStringList chunk = unique.mid(at, kIdsPerStatement);
      QStringList marks;
      SqlParams params;
      for (const auto& id : chunk) {
        marks << QStringLiteral("?");
        params.push_back(id);
      }
      // Only question marks are put into the SQL text; the ids themselves are bound. Unknown and
      // deleted ids are simply missing from the answer.
      c.query(QStringLiteral("SELECT id FROM patient_documents WHERE deleted = 0 AND id IN (%1)")
                  .arg(marks.join(QLatin1Char(','))),
              params, [&live](const ResultRow& r) { live.insert(r.text(0)); });
    }
    return live;
  });
}

// Lists the files that may go but removes none. A row updated exactly at the cutoff is not listed
// yet, and each later rewrite of it starts the wait anew.
QCoro::Task<std::vector<DeletedDocumentFile>> OfflinePatientDocumentRepository::deletedLocalFiles(DateTime cutoff) {
  try {
    sync_.assertCanWrite(kDocumentsTable);
  } catch (const LocalDataChangedException&) {
    co_return std::vector<DeletedDocumentFile>{};  // the data changed hands: nothing of it goes
  }
  struct Candidate {
    PatientDocumentRow row;
    bool inOutbox = false;
  };
  const auto candidates = co_await db_.run([cutoff](Connection& c) {
    std::vector<Candidate> out;
    for (auto& row : c.selectRows<PatientDocumentsTable>(
             QStringLiteral("WHERE deleted = 1 AND local_path IS NOT NULL AND local_path <> '' AND updated_at < ?"),
             {ColumnTraits<DateTime>::toSql(cutoff)})) {
      // Counts every outbox entry of the row, whatever its state, so that a parked change is seen
      // as well.
      const bool inOutbox =
          c.scalar(QStringLiteral("SELECT COUNT(*) FROM outbox_entries WHERE remote_table = ? AND row_id = ?"),
                   {kDocumentsTable, row.id})
              .toInteger() > 0;
      out.push_back({std::move(row), inOutbox});
    }
    return out;
  });
  std::vector<DeletedDocumentFile> out;
  for (const auto& candidate : candidates) {
    // Asked for each candidate after the database read, so a change still waiting to be sent keeps
    // the file.
    if (co_await sync_.hasPending(kDocumentsTable, candidate.row.id)) continue;
    // A file never uploaded whose deletion the server has not taken (a parked
    // change) is the only copy: it stays.
    if (!candidate.row.remoteUrl && candidate.inOutbox) continue;
    // The query has already left out null and empty paths, so there is always a path to take here.
    out.push_back({candidate.row.id, *candidate.row.localPath});
  }
  co_return out;
}

// Bypasses the outbox because the path belongs to this device alone. The condition on the flag
// leaves a document that was restored in the meantime with its path.
QCoro::Task<> OfflinePatientDocumentRepository::forgetLocalPath(QString id) {
  sync_.assertCanWrite(kDocumentsTable);
  co_await db_.run([id](Connection& c) {
    PatientDocumentsCompanion change;
    change.localPath = std::nullopt;
    c.updateWhere(change, QStringLiteral("id = ? AND deleted = 1"), {id});
  });
}

void OfflinePatientDocumentRepository::applyRemote(Connection& c, const Json& row) {
  // A removed document takes its files on this device with it.
  const auto pulled = startPulledRow<PatientDocumentsTable>(
      c, row, {kOfflinePatientDocumentRepositoryTag, QStringLiteral("document"), {"created_at"}},
      [](const QString& id, const std::optional<PatientDocumentRow>& removed) {
        removeDeviceCopies(id, removed ? removed->localPath : std::nullopt);
      });
  // Nothing is left to write for this row.
  if (!pulled) return;
  const auto& stored = pulled->stored;
  // The clinic comes from the pulled row, else from the stored one, else it is empty.
  PatientDocumentsCompanion change = PatientDocumentsCompanion::insert(
      pulled->id, jsonString(row, "patient_id"), pulledTime(row, "created_at", stored, &PatientDocumentRow::createdAt),
      jsonOptString(row, "clinic_id").value_or(stored ? stored->clinicId : QString()), pulled->updatedAt);
  change.title = jsonString(row, "title");
  change.category = jsonString(row, "category", QStringLiteral("other"));
  change.fileName = jsonString(row, "file_name");
  change.remoteUrl = jsonOptString(row, "remote_url");
  // Only a row that carries the author changes it; the device path is never pulled.
  if (row.contains("created_by")) change.createdBy = jsonOptString(row, "created_by");
  change.deleted = jsonFlag(row, "deleted");
  pulled->write(c, change);
}

}  // namespace qiv
