/*
 * Ties each support enum to its text codes through a specialisation of EnumCodes, which holds the
 * type's name, a table of value and code pairs, and a fallback taken from the same enum. The enums
 * and tables are separate lists, so a new enumerator needs its own entry here as well.
 */
#pragma once

#include "core/utils/code_enum.h"

namespace qiv {

enum class SupportKind { problem, question, billing, idea };
// The status wire codes: an unclaimed ticket is "new".
enum class SupportStatus { unclaimed, open, waiting, solved };
enum class SupportSide { clinic, team };

template <>
struct EnumCodes<SupportKind> {
  using E = SupportKind;
  static constexpr std::string_view type = "SupportKind";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(problem, "problem"), QIV_CODE(question, "question"),
                                             QIV_CODE(billing, "billing"), QIV_CODE(idea, "idea")};
  static constexpr E fallback = E::problem;
};
template <>
struct EnumCodes<SupportStatus> {
  using E = SupportStatus;
  static constexpr std::string_view type = "SupportStatus";
  // The code "new" is a C++ keyword and cannot name an enumerator, so here the two spellings
  // differ.
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(unclaimed, "new"), QIV_CODE(open, "open"),
                                             QIV_CODE(waiting, "waiting"), QIV_CODE(solved, "solved")};
  static constexpr E fallback = E::unclaimed;
};
template <>
struct EnumCodes<SupportSide> {
  using E = SupportSide;
  static constexpr std::string_view type = "SupportSide";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(clinic, "clinic"), QIV_CODE(team, "team")};
  static constexpr E fallback = E::clinic;
};

}  // namespace qiv
