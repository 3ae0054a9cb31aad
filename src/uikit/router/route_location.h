#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace qiv {

// A location of the app: a path and its query, as the router reads it. The
// path always begins with "/", an empty path reads as "/" and a trailing "/"
// is dropped, so "/patients/" and "/patients" are one location. A fragment
// is not part of a location.
class RouteLocation {
 public:
  RouteLocation() = default;
  static RouteLocation parse(const QString& text);

  const QString& path() const { return path_; }
  // The query as written, without the "?"; empty when none.
  const QString& queryText() const { return query_; }
  // The path with "?" and the query when there is one.
  QString full() const;

  // The decoded value of the first query parameter of that name; none when
  // absent ("?a" gives the empty text).
  std::optional<QString> query(const QString& name) const;
  // Every decoded parameter, in their order.
  std::vector<std::pair<QString, QString>> queryItems() const;

  friend bool operator==(const RouteLocation&, const RouteLocation&) = default;

 private:
  QString path_ = QStringLiteral("/");
  QString query_;
};

}  // namespace qiv
