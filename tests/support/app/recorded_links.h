#pragma once

#include "core/di/service_registry.h"
#include "support/app/app_harness.h"
#include "support/recording_url_opener.h"

#include <memory>

namespace qiv::test {

// The app's browser stood in for before the app starts: every address it is
// asked to open is kept by the recorder, which the app owns.
inline RecordingUrlOpener* recordOpenedLinks(AppHarness& app) {
  auto* links = new RecordingUrlOpener;
  app.overrides = [links](ServiceRegistry& registry) {
    registry.registerSingleton<UrlOpener>(std::unique_ptr<UrlOpener>(links));
  };
  return links;
}

}  // namespace qiv::test
