// The help library the app ships, read when a screen first asks for it, and
// its screens: the help centre, a guide's page, the guide sheet that a
// screen's help button opens, and the palette's help rows.

#include "app/injection/setup_injection.h"
#include "app/injection/support_reach_of.h"
#include "app/routing/page_registry.h"
#include "core/di/service_registry.h"
#include "core/utils/detached_task.h"
#include "data/help/help_library_loader.h"
#include "presentation/features/help/help_center_page.h"
#include "presentation/features/help/help_guide_page.h"
#include "presentation/features/help/help_guide_view.h"
#include "presentation/features/help/still_stuck_card.h"
#include "presentation/features/help/support_reach.h"
#include "presentation/features/navigation/shell_seams.h"

namespace qiv {
namespace {

// Adapts the help library to the palette's search interface. It keeps a reference to the loader,
// which therefore has to outlive it.
class LoadedHelpArticles final : public HelpArticleLibrary {
 public:
  explicit LoadedHelpArticles(HelpLibraryLoader& loader) : loader_(loader) {}
  // Waits for the library, then hands back a search function that runs without waiting. The
  // function shares ownership of the library, so it stays usable after this coroutine has ended.
  QCoro::Task<PaletteHelpSearch> load() override {
    std::shared_ptr<const HelpLibrary> library = co_await loader_.load();
    co_return [library](const QString& text, bool persian, int limit) {
      QList<PaletteHelpArticle> out;
      // The search yields pointers to guides, so the slug and the title in the wanted language are
      // taken out here and no guide pointer leaves the function.
      for (const HelpGuide* guide : library->search(text, persian, limit))
        out.append({helpGuideSlug(guide->id), guide->title.in(persian)});
      return out;
    };
  }

 private:
  HelpLibraryLoader& loader_;
};

// Holds a function that makes the services, not the services themselves, so each opened sheet gets
// a fresh set.
class HelpGuideSheets final : public HelpGuides {
 public:
  explicit HelpGuideSheets(std::function<HelpScreenServices()> services) : services_(std::move(services)) {}
  void open(QWidget* from, const QString& guideId) override {
    // Started detached because open is a plain call that cannot wait for the sheet; the two texts
    // label the task.
    startDetached(showHelpGuideSheet(from, helpGuideNamed(guideId), services_()), QStringLiteral("Help"),
                  QStringLiteral("show a guide"));
  }

 private:
  std::function<HelpScreenServices()> services_;
};

// Shared by the help centre, the guide page and the guide sheets, so the three load guides and
// offer support in the same way.
HelpScreenServices helpScreenServices(ServiceRegistry& registry) {
  HelpScreenServices s;
  // The loader is looked up when a screen loads, so making the services does not yet build it.
  s.load = [&registry] { return registry.get<HelpLibraryLoader>().load(); };
  s.stillStuck = [&registry](bool showSupportLink, QWidget* parent) -> QWidget* {
    return new StillStuckCard(supportReachOf(registry), showSupportLink, parent);
  };
  return s;
}

}  // namespace

// The factories refer to each other through the registry and resolve on use, so the order of the
// three registrations does not matter. The page registry must already exist.
void registerHelp(ServiceRegistry& registry) {
  registry.registerLazySingleton<HelpLibraryLoader>([] { return std::make_unique<HelpLibraryLoader>(); });
  registry.registerLazySingleton<HelpArticleLibrary>(
      [&registry] { return std::make_unique<LoadedHelpArticles>(registry.get<HelpLibraryLoader>()); });
  registry.registerLazySingleton<HelpGuides>(
      [&registry] { return std::make_unique<HelpGuideSheets>([&registry] { return helpScreenServices(registry); }); });
  PageRegistry& pages = registry.get<PageRegistry>();
  pages.add(QStringLiteral("HelpCenterPage"),
            [&registry](const PageRequest&) -> QWidget* { return new HelpCenterPage(helpScreenServices(registry)); });
  // The guide comes from the route's arguments; a missing guideId reaches the page as an empty
  // string.
  pages.add(QStringLiteral("HelpGuidePage"), [&registry](const PageRequest& r) -> QWidget* {
    return new HelpGuidePage(helpScreenServices(registry), r.args.value(QStringLiteral("guideId")).toString());
  });
}

}  // namespace qiv
