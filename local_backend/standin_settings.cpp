#include "core/utils/sync_date.h"
#include "domain/access/capability_map.h"
#include "domain/appointments/booking_link.h"
#include "domain/clinic_setup/clinic_settings_write.h"
#include "domain/entities/clinic_member.h"
#include "local_backend/standin_impl.h"

namespace qiv::local_backend {

namespace {

StandInRefusal settingsRefusal(const QString& detail) {
  return StandInRefusal{403, restError(QStringLiteral("42501"), detail)};
}

}  // namespace

bool BackendStandIn::Impl::callerHolds(const StandInCaller& caller, Capability capability) {
  if (caller.anon || caller.clinicId.isEmpty()) return false;
  const auto member = membershipOf(caller.userId);
  if (!member || jsonString(*member, "status") != u"active") return false;
  const QString roleCode = jsonString(*member, "role");
  std::optional<CapabilityMap> matrix;
  if (const auto role = storedRow(QStringLiteral("clinic_roles"), caller.clinicId + u':' + roleCode);
      role && !jsonBool(*role, "deleted"))
    matrix = parseCapabilities(role->value("permissions_json", Json()));
  return resolvePermission(capability, jsonBool(*member, "is_owner"), jsonBool(*member, "is_provider"),
                           parseCapabilities(member->value("capabilities", Json())), userRoleFromString(roleCode), true,
                           matrix);
}

Json BackendStandIn::Impl::mergeSettingsWrite(const StandInCaller& caller, const std::optional<Json>& stored,
                                              const Json& write) {
  if (!callerHolds(caller, Capability::clinicSettingsWrite))
    throw settingsRefusal(QStringLiteral("permission denied: clinic settings may not be changed by this member"));
  if (const auto it = write.find("public_booking_slug"); it != write.end() && !it->is_null()) {
    if (!it->is_string() || !BookingLink::matchesSlugPattern(it->get<QString>()))
      throw settingsRefusal(QStringLiteral("malformed booking link name"));
  }
  // The write merges as every device merges it, so that devices that edited
  // different parts of the row offline all keep their edits.
  Json row = applySettingsPatch(stored.value_or(Json::object()), write);
  row["id"] = write["id"];
  row["clinic_id"] = write.contains("clinic_id") ? write["clinic_id"] : write["id"];
  if (!row.contains("deleted")) row["deleted"] = false;
  // Later than the stored stamp and than the write's own: a device whose
  // clock runs behind still moves the row forward, and every device takes it.
  DateTime stamp = SyncDate::parse(nowIso()).value_or(DateTime::now()).toUtc();
  const Micros step(1000);
  auto after = [&](const Json& value) {
    if (const auto at = SyncDate::parse(value); at && !stamp.isAfter(*at)) stamp = at->toUtc().add(step);
  };
  if (stored && stored->contains("updated_at")) after(stored->at("updated_at"));
  if (write.contains("updated_at")) after(write.at("updated_at"));
  row["updated_at"] = SyncDate::toIso(stamp);
  return row;
}

}  // namespace qiv::local_backend
