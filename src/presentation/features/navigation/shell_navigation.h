#pragma once

// Which rail destination and which tab count as current for a location,
// which tabs a member gets, and the small texts the shell's bars share
// (initials of a name, the alert badge).

#include "presentation/features/navigation/surface_chrome.h"

#include <QList>
#include <QString>
#include <functional>

namespace qiv {

class ShellNavigation {
 public:
  // Slot numbers of the phone tab bar; 2 is the Book button's place.
  static constexpr int kTabSlots[] = {0, 1, 3, 4, 5};
  static constexpr int kMaxTabs = 4;

  // The destination whose route equals the location or is a prefix of it
  // followed by "/", the longest winning (the earlier on a tie); -1 for none.
  static int railSelectedIndex(const QList<NavDestination>& destinations, QStringView location);
  // "/home" exactly gives 0; otherwise the first of "/schedule" (1),
  // "/patients" (3), "/ai" (4), "/lab-cases" (5) that begins the location.
  static int tabSelectedIndex(QStringView location);
  static QString tabRoute(int slot);
  // The slots whose route `allowed` accepts, in order, at most four.
  static QList<int> tabSlots(const std::function<bool(const QString& route)>& allowed);
  // Every route is allowed before a real clinic exists; then the access rules decide.
  static bool tabRouteAllowed(const QString& clinicId, const std::function<bool(const QString&)>& allowsLocation,
                              const QString& route);
  static bool tabShowsBook(const std::function<bool(const QString& route)>& allowed) {
    return allowed(QStringLiteral("/schedule"));
  }

  // The initials of a person's name: credential tails (", DDS") and leading
  // titles ("Dr.", "دکتر") dropped, then the first letters of the first and
  // last words, kept apart by a zero-width non-joiner in Arabic script.
  static QString initials(const QString& name);
  // The same, "?" when empty.
  static QString avatarInitials(const QString& name);
  // "99+" from 100; Persian digits when asked.
  static QString bellBadgeText(int count, bool persian);
};

}  // namespace qiv
