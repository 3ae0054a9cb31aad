#pragma once

#include "core/utils/code_enum.h"

#include <QString>
#include <optional>

namespace qiv {

// How tooth numbers are shown: FDI two-digit numbers or the Universal system.
enum class ToothNumberingSystem { fdi, universal };

template <>
struct EnumCodes<ToothNumberingSystem> {
  using E = ToothNumberingSystem;
  static constexpr std::string_view type = "ToothNumberingSystem";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(fdi, "fdi"), QIV_CODE(universal, "universal")};
  static constexpr E fallback = E::fdi;
};

// Exactly "universal" is the Universal numbering; anything else (nothing,
// "fdi", "Universal") is FDI.
inline ToothNumberingSystem parseToothNumbering(const std::optional<QString>& text) {
  return text && *text == u"universal" ? ToothNumberingSystem::universal : ToothNumberingSystem::fdi;
}

}  // namespace qiv
