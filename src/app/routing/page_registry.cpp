#include "app/routing/page_registry.h"

namespace qiv {

void PageRegistry::add(const QString& page, Factory factory) { factories_.insert(page, std::move(factory)); }

QWidget* PageRegistry::build(const QString& page, const PageRequest& request) const {
  const auto it = factories_.constFind(page);
  return it == factories_.cend() ? nullptr : (*it)(request);
}

}  // namespace qiv
