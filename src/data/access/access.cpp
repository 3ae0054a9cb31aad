/*
 * Answers whether the signed-in member may open a screen, by resolving an id or a location to its
 * surface and testing that surface's capabilities against the member's rights. Some questions go
 * on to ask whether the page is built, the others stop at the rights. No answer is cached, so a
 * changed session shows at the next call.
 */
#include "data/access/access.h"

namespace qiv {

Access::Access(Permissions& permissions, QObject* parent) : QObject(parent), permissions_(permissions) {
  connect(&permissions_, &Permissions::revisionChanged, this, &Access::revisionChanged);
}

bool Access::allowsSurface(const AppSurface& surface, const CapabilityTest& test) {
  if (surface.isPublic) return true;
  if (surface.capability && !test(*surface.capability)) return false;
  if (surface.secondCapability && !test(*surface.secondCapability)) return false;
  if (surface.onClinicFloor() && !test(Capability::clinicAccess)) return false;
  return true;
}

bool Access::allows(const AppSurface* surface, bool ignoreScope) const {
  if (!surface) return false;
  // One reading of the session for the whole decision.
  const MemberRights rights = permissions_.rights();
  return allowsSurface(*surface, [&](Capability c) { return rights.can(c, {.ignoreScope = ignoreScope}); });
}

bool Access::canSee(QStringView surfaceId) const {
  const AppSurface* surface = SurfaceRegistry::byId(surfaceId);
  // The order matters: `allows` is false for a null surface, so `surface->path` is read only once
  // the id is known to exist.
  return allows(surface, false) && built(QString(surface->path));
}

bool Access::canSeeAnyScope(QStringView surfaceId) const {
  const AppSurface* surface = SurfaceRegistry::byId(surfaceId);
  return allows(surface, true) && built(QString(surface->path));
}

bool Access::allowsLocation(QStringView location) const {
  return permitsLocation(location) && built(location.toString());
}

bool Access::permits(QStringView surfaceId) const { return allows(SurfaceRegistry::byId(surfaceId), false); }

bool Access::permitsLocation(QStringView location) const { return allows(SurfaceRegistry::match(location), true); }

}  // namespace qiv
