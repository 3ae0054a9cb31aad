#pragma once

#include "core/utils/code_enum.h"

namespace qiv {

// What a dictation is for; stored and sent by name. Anything but exactly
// "clinical" reads as general.
enum class SpeechPurpose { general, clinical };

template <>
struct EnumCodes<SpeechPurpose> {
  using E = SpeechPurpose;
  static constexpr std::string_view type = "SpeechPurpose";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(general, "general"), QIV_CODE(clinical, "clinical")};
  static constexpr E fallback = E::general;
};

}  // namespace qiv
