#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

// A path pattern such as "/patients/:id/chart": literal segments match
// themselves, ":name" matches one non-empty segment and names it. A pattern
// matches a whole path, never a prefix of it.
class RoutePattern {
 public:
  explicit RoutePattern(const QString& pattern);

  const QString& text() const { return text_; }
  // The decoded path parameters when the path matches; none otherwise.
  std::optional<QHash<QString, QString>> match(const QString& path) const;
  // The pattern with its parameters filled in (encoded as path segments).
  QString fill(const QHash<QString, QString>& params) const;

 private:
  QString text_;
  QStringList segments_;
};

}  // namespace qiv
