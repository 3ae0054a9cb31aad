/*
 * Gives lab case tests a clinic device whose repository runs on that device's own database, sync
 * engine, session and permissions, and a fixture that can add a lab technician's device to the
 * same clinic. Tests write through the repository, then compare the stored row with the payloads
 * queued for the server.
 */
#pragma once

// Devices of one clinic with the real lab case store (see
// support/synced_device.h).

#include "data/lab_cases/offline_lab_case_repository.h"
#include "data/local/connection.h"
#include "data/local/tables/lab_cases_table.h"
#include "support/qstring_printer.h"
#include "support/synced_device.h"

namespace qiv::test {

class LabDevice : public SyncedDevice {
 public:
  LabDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : SyncedDevice(storePath, standIn, member, role) {
    repo = std::make_unique<OfflineLabCaseRepository>(*db, *engine, session, *permissions);
  }
  // The device stops while the repository still exists, and the repository goes before the base
  // class and the database and engine it was built on.
  ~LabDevice() override {
    stop();
    repo.reset();
  }
  // Filters on id alone, so a soft-deleted case still comes back with its flag set.
  std::optional<LabCaseRow> row(const QString& id) {
    return run([id](Connection& c) { return c.selectOne<LabCasesTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  using SyncedDevice::queued;
  std::vector<Json> queued() { return queued(QStringLiteral("lab_cases")); }

  std::unique_ptr<OfflineLabCaseRepository> repo;
};

class LabCaseStoreTest : public SyncedDeviceFixture<LabDevice> {
 protected:
  void TearDown() override {
    other_.reset();
    SyncedDeviceFixture::TearDown();
  }
  // The lab technician's device of the same clinic.
  LabDevice& labSeat() {
    // Built on first use; later calls return the same device, so the member is added once per
    // test.
    if (!other_) {
      const auto tech = standIn_->addMember(owner_.clinicId, QStringLiteral("tech@lab.test"),
                                            QStringLiteral("tech-pass-1"), QStringLiteral("lab"));
      other_ = newDevice(QStringLiteral("tech"), tech, UserRole::lab);
    }
    return *other_;
  }

  static LabCase labCase(const QString& id, const QString& status = QStringLiteral("Sent")) {
    LabCase c;
    c.id = id;
    c.patientId = QStringLiteral("p1");
    c.labName = QStringLiteral("Apex Lab");
    c.sentDate = DateTime::local(2026, 1, 20);
    c.expectedReturnDate = DateTime::local(2026, 2, 3);
    c.status = status;
    // Drops the milliseconds: 5678 ms becomes 5000 ms.
    c.createdAt = DateTime::fromMillisecondsSinceEpoch(DateTime::now().secondsSinceEpoch() * 1000);
    return c;
  }
  // Keeps the payload's key order, so comparing the lists checks order too.
  static QStringList keys(const Json& payload) {
    QStringList out;
    for (const auto& item : payload.items()) out.append(QString::fromStdString(item.key()));
    return out;
  }

  std::unique_ptr<LabDevice> other_;
};

}  // namespace qiv::test
