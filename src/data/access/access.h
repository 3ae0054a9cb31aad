#pragma once

// Which screens the signed-in member may reach. Menus, buttons and tiles ask
// `canSee("patients.chart")` or `allowsLocation(path)`: a screen is offered
// when the member's rights open it and its page is in this build, so no
// control leads to the not-found page. The router's guard asks `permitsLocation`,
// the rights alone: an old link to a page not in this build still says it is
// out of date. All read the session at call time; `revisionChanged` says when
// to ask again.

#include "data/access/permissions.h"
#include "domain/access/app_surface.h"

#include <QObject>
#include <functional>

namespace qiv {

class Access : public QObject {
  Q_OBJECT

 public:
  using CapabilityTest = std::function<bool(Capability)>;

  // Whether the page of a route pattern or location ("/patients/:id/perio")
  // is in this build.
  using PageBuilt = std::function<bool(const QString& location)>;

  explicit Access(Permissions& permissions, QObject* parent = nullptr);

  // Until set, every page counts as built.
  void setPageBuilt(PageBuilt built) { pageBuilt_ = std::move(built); }

  // The one surface rule: public, or every required capability passes the
  // test, with `clinicAccess` too for a surface on the clinic floor.
  static bool allowsSurface(const AppSurface& surface, const CapabilityTest& test);

  // The doctor scope applied with no particular provider; false for an
  // unknown id and for a surface whose page is not in this build.
  bool canSee(QStringView surfaceId) const;
  // The doctor scope ignored: usable for at least some patients; false for an
  // unknown id and for a surface whose page is not in this build.
  bool canSeeAnyScope(QStringView surfaceId) const;
  // The best-matching surface, tested as `canSeeAnyScope`, and the
  // location's page in this build. A location that matches no surface is refused.
  bool allowsLocation(QStringView location) const;
  // The rights alone for a location, built or not (the router's guard).
  bool permitsLocation(QStringView location) const;
  // The rights alone for a surface, as `canSee` without its page: for what
  // the rights show besides a way to the screen (the home's money figures
  // stand on the reports' right).
  bool permits(QStringView surfaceId) const;

  int revision() const { return permissions_.revision(); }
  Permissions& permissions() const { return permissions_; }

 Q_SIGNALS:
  void revisionChanged(int revision);

 private:
  bool allows(const AppSurface* surface, bool ignoreScope) const;
  bool built(const QString& location) const { return !pageBuilt_ || pageBuilt_(location); }

  Permissions& permissions_;
  PageBuilt pageBuilt_;
};

}  // namespace qiv
