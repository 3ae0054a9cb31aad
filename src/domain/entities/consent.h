#pragma once

#include "core/utils/code_enum.h"
#include "core/utils/date_time.h"

#include <QString>
#include <optional>

namespace qiv {

enum class ConsentType { treatment, financial, privacy, general };

// Stored as the member's name; anything else reads as general.
template <>
struct EnumCodes<ConsentType> {
  using E = ConsentType;
  static constexpr std::string_view type = "ConsentType";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(treatment, "treatment"), QIV_CODE(financial, "financial"),
                                             QIV_CODE(privacy, "privacy"), QIV_CODE(general, "general")};
  static constexpr E fallback = E::general;
};

// The built-in title of a consent type.
QString consentTypeTitle(ConsentType type, bool persian);

// A text the patient agrees to and signs.
struct Consent {
  QString id;
  QString patientId;
  ConsentType type = ConsentType::general;
  QString title;
  QString body;
  QString status = QStringLiteral("draft");
  std::optional<DateTime> signedAt;
  std::optional<QString> signerName;     // the patient or a guardian
  std::optional<QString> signaturePath;  // the signature image on this device
  std::optional<QString> signatureUrl;
  DateTime createdAt;
  std::optional<QString> createdBy;

  bool isSigned() const { return status == u"signed"; }
  QString listTitle(bool persian) const { return consentTypeTitle(type, persian); }
  // The consent's own title when it says more than its type's built-in title
  // in either language; trimmed.
  std::optional<QString> customTitle() const;

  friend bool operator==(const Consent&, const Consent&) = default;
};

}  // namespace qiv
