/*
 * Collects picture paths of deleted cases under a mutex and removes the files later, in a detached
 * sweep that a change of the watched table starts. The sweep takes the whole list in one swap, so
 * two sweeps never handle the same entry. Each case is looked up again before its files go, and a
 * live row spares them.
 */
#include "data/consults/gone_case_images.h"

#include "core/utils/detached_task.h"
#include "data/consults/consult_image_store.h"
#include "data/local/connection.h"
#include "data/local/database.h"

namespace qiv {

GoneCaseImages::GoneCaseImages(Database& db, QString table, QString tag)
    : db_(db), table_(std::move(table)), tag_(std::move(tag)) {
  connect(&db_, &Database::tablesChanged, this, [this](const QSet<QString>& tables) {
    if (tables.contains(table_)) startDetached(sweep(), tag_, QStringLiteral("removing pictures of gone cases"));
  });
}

void GoneCaseImages::note(const QString& caseId, const std::optional<QString>& imagesJson) {
  QStringList paths = ConsultImageStore::keptImagesOf(imagesJson);
  if (paths.isEmpty()) return;
  const std::lock_guard lock(mutex_);
  noted_.push_back({caseId, std::move(paths)});
}

QCoro::Task<> GoneCaseImages::sweep() {
  std::vector<Noted> noted;
  {
    const std::lock_guard lock(mutex_);
    noted.swap(noted_);
  }
  // A change of the table with nothing noted ends here and costs no query.
  if (noted.empty()) co_return;
  // Copied because the object may be gone when the query returns; nothing after the await uses a
  // member.
  const QString table = table_;
  const QString tag = tag_;
  // A case still live here (the pull rolled back, or a later row brought it
  // back) keeps its pictures; the next deletion notes them again.
  const QStringList gone = co_await db_.run([table, noted](Connection& c) {
    QStringList out;
    for (const Noted& n : noted)
      if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id = ? AND deleted = 0").arg(table), {n.caseId})
              .toInteger() == 0)
        out += n.paths;
    return out;
  });
  ConsultImageStore::removeKept(gone, tag);
}

}  // namespace qiv
