#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

// Which TWAIN source to capture from without asking, or that the user must
// pick one.
struct TwainSourceChoice {
  std::optional<QString> source;
  bool needsChoice = false;

  // "TwainSourceChoice(source: <source>, needsChoice: <true|false>)".
  QString toString() const;
  friend bool operator==(const TwainSourceChoice&, const TwainSourceChoice&) = default;
};

// The remembered source while it is still listed, else the only source; with
// several and none remembered the user chooses; with none there is nothing
// to choose.
TwainSourceChoice resolveTwainSource(const QStringList& sources, const std::optional<QString>& remembered);

}  // namespace qiv
