#pragma once

#include <cstddef>
#include <string_view>
#include <type_traits>

namespace qiv {

// One member of the object a JSON text holds, as it lies in the text.
struct JsonTextMember {
  // The key's string, quotes included.
  std::string_view key;
  // The key holds an escape: decode it before comparing it.
  bool keyEscaped = false;
  // The value's text, from its first byte to its last.
  std::string_view value;
};

namespace detail {
using JsonMemberSink = void (*)(void* context, const JsonTextMember& member);
bool scanJsonText(std::string_view text, void* context, JsonMemberSink sink, size_t maxDepth = size_t(-1));
}  // namespace detail

// Whether UTF-8 text is JSON exactly as the JSON library's own check
// (Json::accept, with its defaults) reads it, without building any of it and
// at any depth. The library's reading, where it is stricter or looser than
// the JSON standard, is kept: a byte order mark may open the text, a NUL byte
// where a token would start ends it, and a number too large for a double is
// refused.
bool isJsonText(std::string_view text);

// As isJsonText, and false as well when arrays and objects nest deeper than
// `maxDepth` (an array or object is one level, each one inside it one more):
// text from outside is checked with it before the library builds a value,
// whose copies and comparisons recurse once per level.
bool isJsonTextWithin(std::string_view text, size_t maxDepth);

// As isJsonText, and true only when the value is an object: each of the
// object's own members (not those of objects within it) is handed to
// `member` as soon as it has been read, in the text's order. Members already
// handed over stay handed over when the text then turns out not to be JSON.
template <typename OnMember>
bool readJsonObjectText(std::string_view text, OnMember&& member) {
  using Callback = std::remove_reference_t<OnMember>;
  return detail::scanJsonText(text, const_cast<void*>(static_cast<const void*>(&member)),
                              [](void* context, const JsonTextMember& m) { (*static_cast<Callback*>(context))(m); });
}

}  // namespace qiv
