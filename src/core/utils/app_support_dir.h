#pragma once

#include <QString>
#include <functional>

namespace qiv {

// The per-user application support folder: the database, the log and the
// clinic's files live under it. Tests point it at a temporary folder.
class AppSupportDir {
 public:
  using Resolver = std::function<QString()>;
  static QString get();
  static void setResolver(Resolver resolver);
  // Back to the platform's folder.
  static void resetResolver();
};

}  // namespace qiv
