#pragma once

// Every addressable screen of the app and what a member needs to open it.
// Menus, buttons and tiles ask by surface id, the router's guard by location
// (through `Access`, data/access).

#include "domain/access/permission_catalog.h"

#include <QLatin1String>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <span>

namespace qiv {

struct AppSurface {
  // Dotted, unique ("patients.chart").
  QLatin1String id;
  // The route pattern; a segment that begins with ":" is a parameter.
  QLatin1String path;
  std::optional<Capability> capability;
  std::optional<Capability> secondCapability;
  // Reachable without any capability (sign-in, recovery, gates).
  bool isPublic = false;

  // Either required capability belongs to the clinic floor (patients,
  // clinical, imaging, scheduling): then `clinicAccess` is needed too.
  bool onClinicFloor() const;

  // The path before any "?", split on "/", empty segments dropped.
  static QStringList splitRoute(QStringView location);
};

// The fixed, ordered list of surfaces; the order settles ties of `match`.
class SurfaceRegistry {
 public:
  static std::span<const AppSurface> all();
  // The first surface with exactly this id; nothing for an unknown one.
  static const AppSurface* byId(QStringView id);
  // The surface whose pattern best matches the location: the longest
  // pattern, then the one with more literal segments, then the earlier one.
  // A location may have more segments than the pattern. Nothing when no
  // pattern matches.
  static const AppSurface* match(QStringView location);
};

}  // namespace qiv
