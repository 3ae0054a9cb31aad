#pragma once

#include "domain/interview/interview_codes.h"

#include <QMap>
#include <QString>
#include <optional>

namespace qiv {

// The clinic-wide settings of the pre-visit interview, kept as JSON in the
// clinic settings' `interview_json`. Only values that differ from the
// defaults are written; two settings are equal when they write alike.
struct InterviewSettings {
  // Page ceilings per kind; kinds without an entry use their default.
  QMap<InterviewKind, int> maxPages;
  bool showPatientReport = true;
  int staleMonths = 12;
  std::optional<QString> exitCodeHash;
  bool offerAssistant = true;
  bool dentalAssist = false;
  bool askUnrecorded = true;
  bool dictation = false;

  // The values a settings page changes; each one left empty keeps the current
  // value, so a copy can never clear the stored exit code.
  struct Changes {
    std::optional<QMap<InterviewKind, int>> maxPages;
    std::optional<bool> showPatientReport;
    std::optional<int> staleMonths;
    std::optional<QString> exitCodeHash;
    std::optional<bool> offerAssistant;
    std::optional<bool> askUnrecorded;
  };

  static int defaultPages(InterviewKind kind);
  // Never fails: each bad or missing value falls back to its default.
  static InterviewSettings fromJson(const QString& text);
  QString toJson() const;
  // Unchecked: ceilings and months are clamped on use and on write.
  InterviewSettings copyWith(const Changes& changes) const;

  int pagesFor(InterviewKind kind) const;
  int clampedStaleMonths() const;
  bool hasExitCode() const { return exitCodeHash && !exitCodeHash->isEmpty(); }

  friend bool operator==(const InterviewSettings& a, const InterviewSettings& b) { return a.toJson() == b.toJson(); }
};
size_t qHash(const InterviewSettings& settings, size_t seed = 0);

}  // namespace qiv
