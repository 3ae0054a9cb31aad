#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// The structured answer of a pathology consult, section by section.
struct PathologyReport {
  std::optional<QString> findings;
  std::optional<QString> impression;
  QList<QString> differential;
  std::optional<QString> recommendations;
  std::optional<QString> diagnosis;
  std::optional<QString> confidence;  // "likely", "possible" or "uncertain" as a rule
  QList<QString> redFlags;
  std::optional<bool> biopsyRecommended;
  std::optional<bool> refer;
  std::optional<QString> limitations;

  // A report of confidence and flags alone says nothing.
  bool hasStructuredContent() const;

  friend bool operator==(const PathologyReport&, const PathologyReport&) = default;
};

// The structured answer of an etiology consult.
struct EtiologyReport {
  std::optional<QString> findings;
  std::optional<QString> likelyCause;
  std::optional<QString> confidence;
  QList<QString> differential;
  QList<QString> redFlags;
  QList<QString> nextSteps;
  std::optional<bool> refer;
  std::optional<QString> limitations;

  bool hasStructuredContent() const;

  friend bool operator==(const EtiologyReport&, const EtiologyReport&) = default;
};

}  // namespace qiv
