#pragma once

#include "uikit/router/route.h"

#include <QHash>
#include <QString>
#include <QVariantMap>
#include <functional>

class QWidget;

namespace qiv {

// What the route table hands a page: the router's state of the location and
// the arguments the route takes from it (the route table names them).
struct PageRequest {
  RouteState state;
  QVariantMap args;
};

// The pages that this build has, by name ("LoginPage"). A route whose page
// is not here shows the not-found page, so a screen appears as soon as its
// feature registers it and never before. The composition root registers
// each feature's pages with what they need besides the location:
//
//   pages->add(QStringLiteral("PatientListPage"), [&](const PageRequest& r) {
//     return new PatientListPage(patients, r.args.value(QStringLiteral("search")).toString());
//   });
//
// The route table names each page's arguments; an absent optional value is
// an invalid QVariant.
class PageRegistry {
 public:
  using Factory = std::function<QWidget*(const PageRequest&)>;

  // A later registration of a name replaces the earlier one.
  void add(const QString& page, Factory factory);
  bool has(const QString& page) const { return factories_.contains(page); }
  // nullptr when the page is not registered.
  QWidget* build(const QString& page, const PageRequest& request) const;

 private:
  QHash<QString, Factory> factories_;
};

}  // namespace qiv
