#pragma once

#include "domain/entities/radiograph.h"

#include <functional>

class QWidget;

namespace qiv {

// The viewer as the composition root hands it to the screens that open a
// film (the gallery's tiles, a mount's filled slots): a page for the film,
// pushed with Router::pushPage.
//
//   router.pushPage([pages, film] { return pages->build(film); });
struct RadiographViewerPages {
  std::function<QWidget*(Radiograph film)> build;
};

}  // namespace qiv
