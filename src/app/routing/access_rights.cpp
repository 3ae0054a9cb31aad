#include "app/routing/access_rights.h"

#include "data/access/access.h"

namespace qiv {

SurfaceAccessRights::SurfaceAccessRights(Access& access, QObject* parent) : AccessRights(parent), access_(access) {
  connect(&access_, &Access::revisionChanged, this, &AccessRights::changed);
}

bool SurfaceAccessRights::canSee(const QString& surfaceId) const { return access_.canSee(surfaceId); }

bool SurfaceAccessRights::allowsLocation(const QString& path) const { return access_.permitsLocation(path); }

}  // namespace qiv
