#pragma once

#include "core/utils/json.h"
#include "core/utils/value_watch.h"
#include "domain/entities/clinic_settings.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qiv {

// Where the booking settings stand on their way to the server: what the
// device shows is what the server accepted when all three are false.
struct BookingLinkSync {
  // A queued write of the settings row sets the booking switch to its current value.
  bool enabled = false;
  // A queued write sets the current link name, and none of those writes was refused.
  bool slug = false;
  // The server refused a queued write of the current link name: another clinic holds it.
  bool refused = false;

  // One queued upsert of the settings row: its attempt count (below 0 once
  // refused) and its payload (an empty object when it did not decode).
  struct Queued {
    qint64 attempts = 0;
    Json payload;
  };
  // The state of the row's current switch and link name against its queued
  // upserts, in queue order. A none name matches a null member.
  static BookingLinkSync of(bool enabled, const std::optional<QString>& slug, const std::vector<Queued>& queued);

  friend bool operator==(const BookingLinkSync&, const BookingLinkSync&) = default;
};

// The clinic's settings row, as the screens read it.
class ClinicSettingsRepository {
 public:
  virtual ~ClinicSettingsRepository() = default;

  // The clinic's live row, or none while it has none.
  virtual QCoro::Task<std::optional<ClinicSettings>> get(QString clinicId) = 0;
  // The live row, read again after every change of the settings table.
  virtual std::unique_ptr<ValueWatch<std::optional<ClinicSettings>>> watch(QString clinicId) = 0;
  // The booking settings' way to the server, read again after every change
  // of the settings row or the outbox (pushes and refusals included); a
  // value equal to the one before is not announced. All false without a row.
  virtual std::unique_ptr<ValueWatch<BookingLinkSync>> watchBookingLinkSync(QString clinicId) = 0;
  // What an edit of the clinic's settings starts from: the live row, or the
  // default settings once the first pull found that the clinic has none.
  // Throws SettingsNotReadyException while the row has not reached the device.
  virtual QCoro::Task<ClinicSettings> baseForWrite(QString clinicId) = 0;
  // Saves `next`, edited from `base`, as the changes between the two merged
  // over the row as it is now; saves run one at a time in call order. `base`
  // may be none only while the clinic has no row. Answers the settings as
  // stored. Throws SettingsNotReadyException before the row has reached the
  // device (or without a base when it has), AccessRefused when the signed-in
  // member may not change the clinic's settings or the settings are another
  // clinic's; nothing is written then.
  virtual QCoro::Task<ClinicSettings> save(ClinicSettings next, std::optional<ClinicSettings> base) = 0;
  // Asks the server whether no other clinic holds the link name (already
  // normalised): true free, false taken, none when the question failed or
  // found no answer in time. Never throws.
  virtual QCoro::Task<std::optional<bool>> bookingSlugAvailable(QString slug) = 0;
};

// Read, change, save: `change` runs once on the base (from baseForWrite)
// before anything is written; what it throws passes out unchanged and
// nothing is written. Only what `change` altered is written, merged over the
// row as it stands when the save's turn comes. Answers the settings as stored.
QCoro::Task<ClinicSettings> patchClinicSettings(ClinicSettingsRepository& repository, QString clinicId,
                                                std::function<ClinicSettings(ClinicSettings)> change);

// Gives a clinic without a time zone this device's zone, once `ready` has
// completed (the first completed pull of the settings), while `stillAllowed`
// holds before and after the zone is resolved. Answers the saved settings, or
// none when nothing was written (a zone is set, no row, no zone known, no
// longer allowed). `resolveZone` answers the device's zone, empty when unknown.
QCoro::Task<std::optional<ClinicSettings>> fillClinicTimezone(QString clinicId, QCoro::Task<> ready,
                                                              ClinicSettingsRepository& repository,
                                                              std::function<bool()> stillAllowed,
                                                              std::function<QString()> resolveZone = {});

}  // namespace qiv
