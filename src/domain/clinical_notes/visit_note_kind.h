#pragma once

#include "core/utils/code_enum.h"

namespace qiv {

// What a visit note holds. No fallback: a row of any other kind is not a
// visit note and readers skip it (tryFromCode).
enum class VisitNoteKind { narrative, message, answer, digest, ask };

template <>
struct EnumCodes<VisitNoteKind> {
  using E = VisitNoteKind;
  static constexpr std::string_view type = "VisitNoteKind";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(narrative, "narrative"), QIV_CODE(message, "message"),
                                             QIV_CODE(answer, "answer"), QIV_CODE(digest, "digest"),
                                             QIV_CODE(ask, "ask")};
};

}  // namespace qiv
