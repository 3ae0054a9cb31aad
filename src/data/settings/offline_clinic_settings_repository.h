#pragma once

#include "data/settings/clinic_settings_repository.h"

#include <chrono>

namespace qiv {

class BackendClient;
class Connection;
class Database;
class SyncContract;
struct ClinicSettingsRow;

// The clinic's settings row on this device (`clinic_settings`, keyed by the
// clinic id), replicated as "clinic_settings". It reads and watches the row,
// follows the booking settings through the outbox, asks the server about
// link names and merges pulled rows.
class OfflineClinicSettingsRepository : public ClinicSettingsRepository {
 public:
  static inline const QString kRemoteTable = QStringLiteral("clinic_settings");

  OfflineClinicSettingsRepository(Database& db, SyncContract& sync, BackendClient& backend);

  QCoro::Task<std::optional<ClinicSettings>> get(QString clinicId) override;
  std::unique_ptr<ValueWatch<std::optional<ClinicSettings>>> watch(QString clinicId) override;
  std::unique_ptr<ValueWatch<BookingLinkSync>> watchBookingLinkSync(QString clinicId) override;
  QCoro::Task<std::optional<bool>> bookingSlugAvailable(QString slug) override;

  // How long a link-name question may take (tests shorten it).
  void setSlugQuestionLimit(std::chrono::milliseconds limit) { slugLimit_ = limit; }

  static ClinicSettings toEntity(const ClinicSettingsRow& row);
  // The pulled row's merge, on the database thread (the sync handler).
  static void applyRemote(Connection& c, const Json& row);

 private:
  Database& db_;
  SyncContract& sync_;
  BackendClient& backend_;
  std::chrono::milliseconds slugLimit_;
};

}  // namespace qiv
