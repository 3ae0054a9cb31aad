/*
 * Answers what the member may do, letting a supplied function decide before the rights objects are
 * asked.
 */
#include "presentation/features/settings/settings_services.h"

#include "data/access/access.h"
#include "data/access/permissions.h"
#include "data/session/clinic_session.h"

namespace qiv {

bool SettingsServices::canChangeClinicSettings() const {
  if (mayChangeClinicSettings) return mayChangeClinicSettings();
  // With neither a function nor a permissions object the answer is false, so a missing service
  // denies.
  return permissions && permissions->can(Capability::clinicSettingsWrite);
}

bool SettingsServices::canSee(const QString& surface) const {
  if (canSeeSurface) return canSeeSurface(surface);
  return access && access->canSee(surface);
}

bool SettingsServices::isAdmin() const { return session && session->isAdmin(); }

}  // namespace qiv
