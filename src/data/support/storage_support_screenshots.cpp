/*
 * Uploads support screenshots one at a time and returns their references in the order given; an
 * upload that throws ends the whole call.
 */
#include "data/support/storage_support_screenshots.h"

#include "data/imaging/r2_storage_datasource.h"

namespace qiv {

QCoro::Task<QStringList> StorageSupportScreenshots::upload(QList<SupportScreenshot> shots) {
  QStringList references;
  for (SupportScreenshot& shot : shots)
    references.append(
        co_await storage_.uploadImageBytes(std::move(shot.bytes), shot.extension, UploadPurpose::support));
  co_return references;
}

}  // namespace qiv
