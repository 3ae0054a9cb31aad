#pragma once

#include "core/utils/code_enum.h"
#include "core/utils/date_time.h"

#include <QString>
#include <optional>

namespace qiv {

enum class DocumentCategory { insurance, referral, identification, scannedForm, other };

// Stored as the member's name ("scannedForm" in that case); anything else reads as other.
template <>
struct EnumCodes<DocumentCategory> {
  using E = DocumentCategory;
  static constexpr std::string_view type = "DocumentCategory";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(insurance, "insurance"), QIV_CODE(referral, "referral"),
                                             QIV_CODE(identification, "identification"),
                                             QIV_CODE(scannedForm, "scannedForm"), QIV_CODE(other, "other")};
  static constexpr E fallback = E::other;
};

QString documentCategoryLabel(DocumentCategory category, bool persian);

// A file kept on a patient's record.
struct PatientDocument {
  QString id;
  QString patientId;
  QString title;
  DocumentCategory category = DocumentCategory::other;
  QString fileName;  // as it was added
  std::optional<QString> localPath;
  std::optional<QString> remoteUrl;
  DateTime createdAt;
  std::optional<QString> createdBy;

  // After the file name's last full stop, lower-cased; empty without one.
  QString extension() const;
  bool isImage() const;

  friend bool operator==(const PatientDocument&, const PatientDocument&) = default;
};

}  // namespace qiv
