#pragma once

#include "core/utils/value_watch.h"
#include "domain/entities/clinic_member.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <memory>

namespace qiv {

// The clinic's providers (the clinicians the schedule, the ledger and the
// reports name), always in name order. Every screen that offers a choice of
// clinician reads them here.
class ProviderRepository {
 public:
  static inline const QString kRemoteTable = QStringLiteral("providers");

  virtual ~ProviderRepository() = default;
  // Inactive providers are listed; deleted ones only with `includeDeleted`.
  virtual std::unique_ptr<ValueWatch<QList<Provider>>> watchProviders(bool includeDeleted = false) = 0;
  virtual QCoro::Task<QList<Provider>> getProviders(bool activeOnly = false) = 0;
  // Adds the provider or changes the stored one, and queues it for sync;
  // throws the write guard's refusal, the member's missing right to manage
  // the team (AccessRefused) or the store's error, with nothing written.
  virtual QCoro::Task<> saveProvider(Provider provider) = 0;
  // The same from an editor that showed `opened`: only what the member
  // changed goes over the provider as stored now, and a value another device
  // also changed is refused (ChangedElsewhereRefused).
  virtual QCoro::Task<> saveProviderEdit(Provider edited, Provider opened) {
    (void)opened;
    co_await saveProvider(std::move(edited));
  }
  // Marks the stored provider deleted; an unknown id changes nothing.
  virtual QCoro::Task<> deleteProvider(QString id) = 0;
  // The undo of a deletion: the provider as it stands now comes back, with
  // what another device changed of it meanwhile. False, with nothing
  // written, when it is not deleted now (brought back already) or is gone.
  virtual QCoro::Task<bool> restoreProvider(QString id) = 0;
};

}  // namespace qiv
