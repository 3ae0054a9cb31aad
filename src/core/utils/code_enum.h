#pragma once

#include <QString>
#include <optional>
#include <string_view>

namespace qiv {

// One member of a code enumeration: the code its column holds and the
// member's name (the text form is "<Type>.<name>").
template <typename E>
struct CodeEntry {
  E value;
  std::string_view code;
  std::string_view name;
};

// Specialised once per enumeration, next to it:
//   template <> struct EnumCodes<VisitOutcome> {
//     using E = VisitOutcome;
//     static constexpr std::string_view type = "VisitOutcome";
//     static constexpr CodeEntry<E> entries[] = {QIV_CODE(done, "done"), QIV_CODE(notDone, "not_done")};
//     static constexpr E fallback = E::done;   // only where unknown codes read as a member
//   };
template <typename E>
struct EnumCodes;

#define QIV_CODE(member, code) \
  { E::member, code, #member }
#define QIV_CODE_NAMED(member, code, name) \
  { E::member, code, name }

template <typename E>
QString code(E value) {
  for (const auto& e : EnumCodes<E>::entries)
    if (e.value == value) return QString::fromUtf8(e.code.data(), qsizetype(e.code.size()));
  return {};
}

template <typename E>
QString enumName(E value) {
  for (const auto& e : EnumCodes<E>::entries)
    if (e.value == value) return QString::fromUtf8(e.name.data(), qsizetype(e.name.size()));
  return {};
}

// "VisitOutcome.notDone".
template <typename E>
QString enumText(E value) {
  const auto type = EnumCodes<E>::type;
  return QString::fromUtf8(type.data(), qsizetype(type.size())) + u'.' + enumName(value);
}

// The member whose code is exactly the text; nothing for any other text.
template <typename E>
std::optional<E> tryFromCode(QStringView text) {
  for (const auto& e : EnumCodes<E>::entries)
    if (!e.code.empty() && text == QLatin1String(e.code.data(), qsizetype(e.code.size()))) return e.value;
  return std::nullopt;
}

// A QString converts both to QStringView and to std::optional<QString>; this
// overload settles the choice.
template <typename E>
std::optional<E> tryFromCode(const QString& text) {
  return tryFromCode<E>(QStringView(text));
}

template <typename E>
std::optional<E> tryFromCode(const std::optional<QString>& text) {
  return text ? tryFromCode<E>(QStringView(*text)) : std::nullopt;
}

// Never fails: an unknown or empty code reads as the enumeration's fallback.
template <typename E>
E fromCode(QStringView text) {
  return tryFromCode<E>(text).value_or(EnumCodes<E>::fallback);
}

template <typename E>
E fromCode(const QString& text) {
  return fromCode<E>(QStringView(text));
}

template <typename E>
E fromCode(const std::optional<QString>& text) {
  return text ? fromCode<E>(QStringView(*text)) : EnumCodes<E>::fallback;
}

}  // namespace qiv
