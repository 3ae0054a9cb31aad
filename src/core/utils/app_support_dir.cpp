/*
 * Answers the support folder through a replaceable resolver, asked anew on each get(), so a swap
 * takes effect from the next call on.
 */
#include "core/utils/app_support_dir.h"

#include <QStandardPaths>

namespace qiv {
namespace {

QString platformFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

AppSupportDir::Resolver& resolver() {
  static AppSupportDir::Resolver r = platformFolder;
  return r;
}

}  // namespace

QString AppSupportDir::get() { return resolver()(); }
void AppSupportDir::setResolver(Resolver r) { resolver() = std::move(r); }
void AppSupportDir::resetResolver() { resolver() = platformFolder; }

}  // namespace qiv
