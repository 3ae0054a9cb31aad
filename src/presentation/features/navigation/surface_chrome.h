#pragma once

// The shell's fixed catalogues of places a member can go: the commands of the
// command palette, the destinations of the navigation rail and the tiles of
// the patient profile page. Each item names a screen by its surface id and is
// offered only when `Access` lets the member see that surface, so the lists
// follow role, exceptions and doctor scope without lists of their own. The
// builders are plain functions that rebuild their result on every call.

#include "domain/access/permission_catalog.h"
#include "uikit/icons/app_icon.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace qiv {

class Access;

// A command as the palette receives it.
struct PaletteCommandData {
  QString id;
  AppIconKind icon = AppIconKind::chevronRight;
  QString title;
  QString route;
  QStringList keywords;
  // Opens one of the rail's top-level screens: the palette then replaces the
  // navigation stack instead of pushing onto it.
  bool isRailDestination = false;
};

// One destination of the navigation rail.
struct NavDestination {
  AppIconKind icon = AppIconKind::home;
  QString label;
  QString route;
};

enum class ProfileSection { primary, clinical, ai, administrative };
enum class ProfileAction { book, takePayment, aiSummary, messageChoices };

// One tile of the patient profile page.
struct ProfileTile {
  ProfileSection section = ProfileSection::primary;
  QString surfaceId;
  QString title;
  std::optional<ProfileAction> action;
  bool aiTool = false;
  std::optional<Capability> capability;
  QString query;

  // The tile's route for one patient.
  QString routeFor(const QString& patientId) const;
};

class SurfaceChrome {
 public:
  // The commands the member may use, in catalogue order. The keywords end
  // with the title in the other language, so a command is found by either.
  static QList<PaletteCommandData> paletteFor(const Access& access, bool persian, bool isAdmin);
  // The rail destinations the member may see, in rail order.
  static QList<NavDestination> railFor(const Access& access, bool persian);
  // The tiles of one section that pass the visibility rule (the doctor scope
  // ignored); `allows` decides each tile's own extra capability.
  static QList<ProfileTile> profileTilesFor(const Access& access, ProfileSection section, bool persian,
                                            const std::function<bool(Capability)>& allows);
  // The surface's route pattern ("/home" for an unknown id), with the first
  // ":id" replaced by the patient when one is given.
  static QString surfaceRoute(QStringView surfaceId, const std::optional<QString>& patientId = std::nullopt);
};

}  // namespace qiv
