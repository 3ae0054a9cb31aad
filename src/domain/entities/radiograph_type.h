#pragma once

#include "core/utils/code_enum.h"

#include <QString>
#include <optional>

namespace qiv {

enum class RadiographType { periapical, bitewing, panoramic, cbct, intraoralPhoto, other };

// Stored as the member's name exactly ("intraoralPhoto" in that case);
// anything else reads as other.
template <>
struct EnumCodes<RadiographType> {
  using E = RadiographType;
  static constexpr std::string_view type = "RadiographType";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(periapical, "periapical"),         QIV_CODE(bitewing, "bitewing"),
                                             QIV_CODE(panoramic, "panoramic"),           QIV_CODE(cbct, "cbct"),
                                             QIV_CODE(intraoralPhoto, "intraoralPhoto"), QIV_CODE(other, "other")};
  static constexpr E fallback = E::other;
};

QString radiographTypeLabel(RadiographType type, bool persian);

// The film type a DICOM file's modality names: PX panoramic, IO periapical,
// CT cone beam, XC an intraoral photo; nothing for any other (the intake
// keeps the type it had chosen).
std::optional<RadiographType> radiographTypeForModality(const QString& modality);

}  // namespace qiv
