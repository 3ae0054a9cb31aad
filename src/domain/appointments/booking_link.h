#pragma once

#include "core/utils/json.h"

#include <QString>
#include <optional>

namespace qiv {

// The public booking link: the rules of its name (the slug), the folding of a
// typed name, the link address, and what an availability answer means.
struct BookingLink {
  // The public booking site's secure origin: it serves the booking form under "/fa/book" and "/en/book".
  static inline const QString kSiteBase = QStringLiteral("https://book.qivdesk.app");

  // 3 to 40 lower-case Latin letters, digits and "-", neither first nor last a "-".
  static bool matchesSlugPattern(const QString& slug);
  // Latin digits, trimmed, lower case.
  static QString normalizeSlug(const QString& text);
  static bool isValidSlug(const QString& text) { return matchesSlugPattern(normalizeSlug(text)); }
  // As the slug field folds typing: capitals lowered, Persian and Arabic-Indic digits made Latin, blanks,
  // "_", no-break spaces and zero-width non-joiners made "-". Other letters stay, so a Persian name stays invalid.
  static QString foldTypedSlug(const QString& text);
  // The folded trimmed text without leading and trailing "-".
  static QString slugFromInput(const QString& text);
  // `base`: the booking site's secure origin. None while booking is off or the slug is not valid.
  static std::optional<QString> build(bool enabled, const QString& language, const std::optional<QString>& slug,
                                      const QString& base);
  // The backend's answer to "is this name free": true free, false taken (only a literal false), and
  // anything else no answer, to be asked again.
  static std::optional<bool> availabilityOf(const Json& answer);
};

}  // namespace qiv
