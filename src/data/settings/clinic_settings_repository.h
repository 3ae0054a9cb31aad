#pragma once

#include "core/utils/json.h"
#include "core/utils/value_watch.h"
#include "domain/entities/clinic_settings.h"

#include <QCoro/QCoroTask>
#include <QString>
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
  // Asks the server whether no other clinic holds the link name (already
  // normalised): true free, false taken, none when the question failed or
  // found no answer in time. Never throws.
  virtual QCoro::Task<std::optional<bool>> bookingSlugAvailable(QString slug) = 0;
};

}  // namespace qiv
