#include "domain/appointments/booking_link.h"
#include "domain/clinic_setup/clinic_settings_write.h"
#include "local_backend/standin_impl.h"
#include "local_backend/standin_write_order.h"

namespace qiv::local_backend {

namespace {

StandInRefusal settingsRefusal(const QString& detail) {
  return StandInRefusal{403, restError(QStringLiteral("42501"), detail)};
}

}  // namespace

Json BackendStandIn::Impl::mergeSettingsWrite(const StandInCaller& caller, const std::optional<Json>& stored,
                                              const Json& write) {
  const std::optional<Json> member = caller.anon ? std::nullopt : membershipOf(caller.userId);
  if (!member || !memberHoldsRight(*member, Capability::clinicSettingsWrite))
    throw settingsRefusal(QStringLiteral("permission denied: clinic settings may not be changed by this member"));
  if (const auto it = write.find("public_booking_slug"); it != write.end() && !it->is_null()) {
    // A booking link name belongs to one clinic, whatever its case.
    if (it->is_string() && slugHolder(it->get<QString>(), jsonText(write.value("id", Json()))))
      throw StandInRefusal{
          409, restError(QStringLiteral("23505"), QStringLiteral("duplicate key value violates unique constraint "
                                                                 "\"clinic_settings_public_booking_slug_key\""))};
    if (!it->is_string() || !BookingLink::matchesSlugPattern(it->get<QString>()))
      throw settingsRefusal(QStringLiteral("malformed booking link name"));
  }
  // The write merges as every device merges it, so that devices that edited
  // different parts of the row offline all keep their edits.
  Json row = applySettingsPatch(stored.value_or(Json::object()), write);
  row["id"] = write["id"];
  // The row of a clinic is keyed by the clinic itself.
  row["clinic_id"] = write["id"];
  // The row every device of the clinic reads is never taken away by a write.
  row["deleted"] = false;
  // Stamped by the server's clock, as every stamped table is, and later than
  // the stored stamp: whatever stamp a write carries orders nothing.
  row["updated_at"] = serverStampText(nextServerStamp(stored));
  return row;
}

}  // namespace qiv::local_backend
