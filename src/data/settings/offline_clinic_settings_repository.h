#pragma once

#include "data/settings/clinic_settings_repository.h"

#include <chrono>

namespace qiv {

class BackendClient;
class ClinicConfig;
class Connection;
class Database;
class Permissions;
class SerialTasks;
class SyncContract;
struct ClinicSettingsRow;

// The clinic's settings row on this device (`clinic_settings`, keyed by the
// clinic id), replicated as "clinic_settings". It reads and watches the row,
// follows the booking settings through the outbox, asks the server about
// link names, saves edits as merged writes, and takes pulled rows with this
// device's unsent writes replayed over them.
class OfflineClinicSettingsRepository : public ClinicSettingsRepository {
 public:
  static inline const QString kRemoteTable = QStringLiteral("clinic_settings");

  // Saves are checked against `permissions` (none: every save is refused);
  // `config` records whether the clinic is known to have no row (none: the
  // app's one ClinicConfig).
  OfflineClinicSettingsRepository(Database& db, SyncContract& sync, BackendClient& backend,
                                  Permissions* permissions = nullptr, ClinicConfig* config = nullptr);
  ~OfflineClinicSettingsRepository() override;

  QCoro::Task<std::optional<ClinicSettings>> get(QString clinicId) override;
  std::unique_ptr<ValueWatch<std::optional<ClinicSettings>>> watch(QString clinicId) override;
  std::unique_ptr<ValueWatch<BookingLinkSync>> watchBookingLinkSync(QString clinicId) override;
  QCoro::Task<std::optional<bool>> bookingSlugAvailable(QString slug) override;
  QCoro::Task<ClinicSettings> baseForWrite(QString clinicId) override;
  QCoro::Task<ClinicSettings> save(ClinicSettings next, std::optional<ClinicSettings> base) override;

  // How long a link-name question may take (tests shorten it).
  void setSlugQuestionLimit(std::chrono::milliseconds limit) { slugLimit_ = limit; }

  static ClinicSettings toEntity(const ClinicSettingsRow& row);
  // The row's 38 data columns as stored, under their wire names.
  static Json wireOfRow(const ClinicSettingsRow& row);
  // The pulled row's merge, on the database thread (the sync handler). While
  // writes of this device wait, the row is stored with them replayed over it.
  static void applyRemote(Connection& c, const Json& row);

 private:
  QCoro::Task<ClinicSettings> saveNow(ClinicSettings next, std::optional<ClinicSettings> base);

  Database& db_;
  SyncContract& sync_;
  BackendClient& backend_;
  Permissions* permissions_;
  ClinicConfig& config_;
  std::unique_ptr<SerialTasks> saves_;
  std::chrono::milliseconds slugLimit_;
};

}  // namespace qiv
