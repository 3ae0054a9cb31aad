/*
 * Sets up a synced device whose session carries the prescribing rights of its role, with the
 * prescription and template repositories on top, and lets a test feed it rows as if they came from
 * the server.
 */
#include "support/rx_device_fixture.h"

#include "data/local/connection.h"

namespace qiv::test {

RxDevice::RxDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member,
                   UserRole role)
    : SyncedDevice(storePath, standIn, member, role) {
  // The owner of these tests treats patients too: she writes and signs scripts.
  session.isOwner = role == UserRole::owner;
  session.isProvider = role == UserRole::owner || role == UserRole::dentist;
  // A dentist counts as a provider too, but is given neither capability here.
  if (role == UserRole::owner) {
    session.capabilities.insert(QStringLiteral("clinicalChartWrite"), true);
    session.capabilities.insert(QStringLiteral("rxSign"), true);
  }
  prescriptions = std::make_unique<OfflinePrescriptionRepository>(*db, *engine, session);
  templates = std::make_unique<OfflineRxTemplateRepository>(*db, *engine, session);
}

RxDevice::~RxDevice() {
  stop();
  templates.reset();
  prescriptions.reset();
}

void RxDevice::pull(const Json& row) {
  run([row](Connection& c) {
    c.transaction([&row](Connection& tx) {
      // Any table name other than rx_templates is applied as a prescription.
      if (jsonString(row, "__table") == u"rx_templates") OfflineRxTemplateRepository::applyRemote(tx, row);
      else OfflinePrescriptionRepository::applyRemote(tx, row);
    });
  });
}

}  // namespace qiv::test
