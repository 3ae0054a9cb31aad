#pragma once

#include "domain/support/support_repository.h"

namespace qiv {

class R2StorageDatasource;

// Support screenshots in the clinic's object storage, one after the other,
// each under the support purpose.
class StorageSupportScreenshots final : public SupportScreenshots {
 public:
  explicit StorageSupportScreenshots(R2StorageDatasource& storage) : storage_(storage) {}
  QCoro::Task<QStringList> upload(QList<SupportScreenshot> shots) override;

 private:
  R2StorageDatasource& storage_;
};

}  // namespace qiv
