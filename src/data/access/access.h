#pragma once

// Which screens the signed-in member may reach. Menus, buttons and tiles ask
// `canSee("patients.chart")`; the router's guard asks `allowsLocation(path)`.
// Both read the session at call time; `revisionChanged` says when to ask again.

#include "data/access/permissions.h"
#include "domain/access/app_surface.h"

#include <QObject>
#include <functional>

namespace qiv {

class Access : public QObject {
  Q_OBJECT

 public:
  using CapabilityTest = std::function<bool(Capability)>;

  explicit Access(Permissions& permissions, QObject* parent = nullptr);

  // The one surface rule: public, or every required capability passes the
  // test, with `clinicAccess` too for a surface on the clinic floor.
  static bool allowsSurface(const AppSurface& surface, const CapabilityTest& test);

  // The doctor scope applied with no particular provider; false for an unknown id.
  bool canSee(QStringView surfaceId) const;
  // The doctor scope ignored: usable for at least some patients; false for an unknown id.
  bool canSeeAnyScope(QStringView surfaceId) const;
  // The best-matching surface, tested as `canSeeAnyScope`. A location that
  // matches no surface is refused.
  bool allowsLocation(QStringView location) const;

  int revision() const { return permissions_.revision(); }
  Permissions& permissions() const { return permissions_; }

 Q_SIGNALS:
  void revisionChanged(int revision);

 private:
  bool allows(const AppSurface* surface, bool ignoreScope) const;

  Permissions& permissions_;
};

}  // namespace qiv
