#pragma once

#include "core/utils/app_logger.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <exception>
#include <functional>

namespace qiv {

class Preferences;

// What the command palette loads when it opens: the member's recent picks
// and, in the background, the help library whose guides it also searches.
class PaletteStart {
 public:
  static inline const QString kRecentKey = QStringLiteral("command_palette_recent");
  static constexpr int kRecentLimit = 12;

  // Newest first; none stored, no store or an unreadable one give none.
  static QStringList recentPicks(const Preferences* prefs);
  // Stores the pick first, then the earlier navigation picks ("nav:") that
  // differ from it, at most 12; a failing store is ignored.
  static void recordPick(Preferences* prefs, const QString& pick);

  // Starts loading without waiting; `keep` runs with the library only while
  // the palette is still there. A failed load leaves the palette without it.
  template <typename Library>
  static void loadHelp(QObject* palette, std::function<QCoro::Task<Library>()> load,
                       std::function<void(Library)> keep) {
    [](QPointer<QObject> owner, std::function<QCoro::Task<Library>()> load,
       std::function<void(Library)> keep) -> QCoro::Task<> {
      try {
        Library library = co_await load();
        if (owner) keep(std::move(library));
      } catch (const std::exception& e) {
        AppLogger::info(QStringLiteral("CommandPalette"),
                        QStringLiteral("help library not loaded: ") + QString::fromUtf8(e.what()));
      }
    }(palette, std::move(load), std::move(keep));
  }
};

}  // namespace qiv
