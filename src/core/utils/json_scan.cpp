#include "core/utils/json_scan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace qiv {
namespace detail {
namespace {

using Byte = unsigned char;

// What a byte inside a string asks of the reader. UTF-8 is read as the
// library reads it: no overlong forms, no surrogates, nothing past U+10FFFF.
enum StringByte : std::uint8_t {
  kPlain,    // printable ASCII
  kQuote,    // the string ends
  kEscape,   // a backslash
  kRefused,  // a control character, a continuation byte where a character starts, C0, C1, F5..FF
  kLead2,    // C2..DF: one continuation byte
  kLeadE0,   // A0..BF, then one continuation byte
  kLead3,    // E1..EC, EE, EF: two continuation bytes
  kLeadED,   // 80..9F (below the surrogates), then one continuation byte
  kLeadF0,   // 90..BF, then two continuation bytes
  kLead4,    // F1..F3: three continuation bytes
  kLeadF4,   // 80..8F (up to U+10FFFF), then two continuation bytes
};

constexpr std::array<std::uint8_t, 256> kStringBytes = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    if (c < 0x20) t[c] = kRefused;
    else if (c == '"') t[c] = kQuote;
    else if (c == '\\') t[c] = kEscape;
    else if (c < 0x80) t[c] = kPlain;
    else if (c < 0xC2) t[c] = kRefused;
    else if (c < 0xE0) t[c] = kLead2;
    else if (c == 0xE0) t[c] = kLeadE0;
    else if (c == 0xED) t[c] = kLeadED;
    else if (c < 0xF0) t[c] = kLead3;
    else if (c == 0xF0) t[c] = kLeadF0;
    else if (c < 0xF4) t[c] = kLead4;
    else if (c == 0xF4) t[c] = kLeadF4;
    else t[c] = kRefused;
  }
  return t;
}();

bool isDigit(Byte c) { return c - '0' < 10u; }
bool within(Byte c, Byte low, Byte high) { return c >= low && c <= high; }
bool isContinuation(Byte c) { return within(c, 0x80, 0xBF); }

const Byte* skipSpace(const Byte* p, const Byte* end) {
  while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
  return p;
}

// Past the printable ASCII from `p`, eight bytes at a time while they last:
// most of a payload's strings are ids, dates and Latin names.
const Byte* pastPlain(const Byte* p, const Byte* end) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      const std::uint64_t quote = w ^ (kOnes * '"');
      const std::uint64_t backslash = w ^ (kOnes * '\\');
      // Each test flags its first hit exactly (a borrow runs only upwards from a
      // hit); bytes of 0x80 and above are flagged by their own high bit.
      const std::uint64_t stop =
          (((w - kOnes * 0x20) & ~w) | ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | w) & kHigh;
      if (stop != 0) return p + (std::countr_zero(stop) >> 3);
      p += 8;
    }
  }
  while (p < end && kStringBytes[*p] == kPlain) ++p;
  return p;
}

// The four hex digits at `p`, or -1.
int hex4(const Byte* p) {
  int value = 0;
  for (int i = 0; i < 4; ++i) {
    const Byte c = p[i];
    int digit;
    if (isDigit(c)) digit = c - '0';
    else if (within(c, 'a', 'f')) digit = c - 'a' + 10;
    else if (within(c, 'A', 'F')) digit = c - 'A' + 10;
    else return -1;
    value = value << 4 | digit;
  }
  return value;
}

// Past the escape whose backslash is just before `p`; nullptr when it is none
// of JSON's. A \u surrogate must be a high one with its low one next.
const Byte* pastEscape(const Byte* p, const Byte* end) {
  if (p == end) return nullptr;
  switch (*p) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't': return p + 1;
    case 'u': {
      if (end - p < 5) return nullptr;
      const int unit = hex4(p + 1);
      p += 5;
      if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return nullptr;
      if (unit < 0xD800 || unit > 0xDBFF) return p;
      if (end - p < 6 || p[0] != '\\' || p[1] != 'u') return nullptr;
      const int low = hex4(p + 2);
      if (low < 0xDC00 || low > 0xDFFF) return nullptr;
      return p + 6;
    }
    default: return nullptr;
  }
}

// Past the string whose opening quote is at `p`; nullptr when it is no JSON
// string. `escaped` is set when it holds an escape.
const Byte* pastString(const Byte* p, const Byte* end, bool& escaped) {
  ++p;
  for (;;) {
    p = pastPlain(p, end);
    if (p == end) return nullptr;
    const std::ptrdiff_t left = end - p;
    switch (kStringBytes[*p]) {
      case kPlain:  // only where pastPlain stopped short of a byte it would take
        ++p;
        break;
      case kQuote: return p + 1;
      case kEscape:
        escaped = true;
        p = pastEscape(p + 1, end);
        if (p == nullptr) return nullptr;
        break;
      case kRefused: return nullptr;
      case kLead2:
        if (left < 2 || !isContinuation(p[1])) return nullptr;
        p += 2;
        break;
      case kLeadE0:
        if (left < 3 || !within(p[1], 0xA0, 0xBF) || !isContinuation(p[2])) return nullptr;
        p += 3;
        break;
      case kLead3:
        if (left < 3 || !isContinuation(p[1]) || !isContinuation(p[2])) return nullptr;
        p += 3;
        break;
      case kLeadED:
        if (left < 3 || !within(p[1], 0x80, 0x9F) || !isContinuation(p[2])) return nullptr;
        p += 3;
        break;
      case kLeadF0:
        if (left < 4 || !within(p[1], 0x90, 0xBF) || !isContinuation(p[2]) || !isContinuation(p[3])) return nullptr;
        p += 4;
        break;
      case kLead4:
        if (left < 4 || !isContinuation(p[1]) || !isContinuation(p[2]) || !isContinuation(p[3])) return nullptr;
        p += 4;
        break;
      case kLeadF4:
        if (left < 4 || !within(p[1], 0x80, 0x8F) || !isContinuation(p[2]) || !isContinuation(p[3])) return nullptr;
        p += 4;
        break;
    }
  }
}

// 2^1024 - 2^970, halfway between the largest double and 2^1024: the least
// value a correctly rounded read makes infinite.
constexpr std::string_view kFirstInfinite =
    "17976931348623158079372897140530341507993413271003782693617377898044496829276475094664901797758720709633028641669"
    "28879109465555478519404026306574886715058206819089020007083836762738548458177115317644757302700698555713669596"
    "22842914819860834936475292719074168444365510704342711559699508093042880177904174497792";
static_assert(kFirstInfinite.size() == 309);

// Far past any power of ten a text's digits could make up for.
constexpr std::int64_t kExponentCap = std::int64_t(1) << 40;

// Whether a number of JSON's grammar, its mantissa's digits (and point) from
// `p` to `end` and the exponent given, reads as an infinite double, which the
// library refuses.
bool overflows(const Byte* p, const Byte* end, std::int64_t exponent) {
  std::string digits;
  std::int64_t whole = 0;
  bool point = false;
  for (; p < end; ++p) {
    if (*p == '.') point = true;
    else {
      digits += char(*p);
      whole += point ? 0 : 1;
    }
  }
  const size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return false;  // zero
  // The power of ten of the first significant digit.
  const std::int64_t power = whole - 1 - std::int64_t(first) + exponent;
  if (power != std::int64_t(kFirstInfinite.size()) - 1) return power >= std::int64_t(kFirstInfinite.size());
  std::string significant = digits.substr(first, kFirstInfinite.size());
  significant.resize(kFirstInfinite.size(), '0');
  return significant >= kFirstInfinite;
}

// Past the number at `p`; nullptr when it is none of JSON's grammar, or too
// large for a double.
const Byte* pastNumber(const Byte* p, const Byte* end) {
  if (*p == '-') ++p;
  if (p == end) return nullptr;
  const Byte* const whole = p;
  if (*p == '0') ++p;
  else if (isDigit(*p))
    while (++p < end && isDigit(*p)) {
    }
  else return nullptr;
  const std::ptrdiff_t wholeDigits = p - whole;
  if (p < end && *p == '.') {
    if (++p == end || !isDigit(*p)) return nullptr;
    while (++p < end && isDigit(*p)) {
    }
  }
  const Byte* const mantissaEnd = p;
  std::int64_t exponent = 0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    bool negative = false;
    if (++p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p == end || !isDigit(*p)) return nullptr;
    for (; p < end && isDigit(*p); ++p) exponent = std::min<std::int64_t>(exponent * 10 + (*p - '0'), kExponentCap);
    if (negative) exponent = -exponent;
  }
  // Below 10^308 whatever its digits: no exact check needed.
  if (wholeDigits + exponent > 308 && overflows(whole, mantissaEnd, exponent)) return nullptr;
  return p;
}

const Byte* pastLiteral(const Byte* p, const Byte* end, std::string_view literal) {
  if (size_t(end - p) < literal.size() || std::memcmp(p, literal.data(), literal.size()) != 0) return nullptr;
  return p + literal.size();
}

}  // namespace

bool scanJsonText(std::string_view text, void* context, JsonMemberSink sink, size_t maxDepth) {
  const Byte* p = reinterpret_cast<const Byte*>(text.data());
  const Byte* const end = p + text.size();
  if (p < end && *p == 0xEF) {
    if (end - p < 3 || p[1] != 0xBB || p[2] != 0xBF) return false;
    p += 3;
  }
  if (sink != nullptr) {
    p = skipSpace(p, end);
    if (p == end || *p != '{') return false;
  }
  // The objects and arrays around the value being read, innermost last: read
  // with this stack, not with calls, so that no depth runs out of stack.
  std::string open;
  // The member of the outermost object being read, for `sink`.
  JsonTextMember member;
  const Byte* memberValue = nullptr;
  enum class Next { Value, Key, AfterValue } next = Next::Value;
  for (;;) {
    switch (next) {
      case Next::Value: {
        p = skipSpace(p, end);
        if (p == end) return false;
        if (sink != nullptr && open.size() == 1) memberValue = p;
        next = Next::AfterValue;
        if ((*p == '{' || *p == '[') && open.size() >= maxDepth) return false;
        switch (*p) {
          case '{':
            p = skipSpace(p + 1, end);
            if (p < end && *p == '}') ++p;
            else {
              open.push_back('{');
              next = Next::Key;
            }
            break;
          case '[':
            p = skipSpace(p + 1, end);
            if (p < end && *p == ']') ++p;
            else {
              open.push_back('[');
              next = Next::Value;
            }
            break;
          case '"': {
            bool escaped = false;
            p = pastString(p, end, escaped);
            break;
          }
          case 't': p = pastLiteral(p, end, "true"); break;
          case 'f': p = pastLiteral(p, end, "false"); break;
          case 'n': p = pastLiteral(p, end, "null"); break;
          case '-':
          case '0':
          case '1':
          case '2':
          case '3':
          case '4':
          case '5':
          case '6':
          case '7':
          case '8':
          case '9': p = pastNumber(p, end); break;
          default: return false;
        }
        if (p == nullptr) return false;
        break;
      }
      case Next::Key: {
        // At the key, past the space before it.
        if (p == end || *p != '"') return false;
        const Byte* const key = p;
        bool escaped = false;
        p = pastString(p, end, escaped);
        if (p == nullptr) return false;
        if (sink != nullptr && open.size() == 1) {
          member.key = std::string_view(reinterpret_cast<const char*>(key), size_t(p - key));
          member.keyEscaped = escaped;
        }
        p = skipSpace(p, end);
        if (p == end || *p != ':') return false;
        ++p;
        next = Next::Value;
        break;
      }
      case Next::AfterValue: {
        if (open.empty()) {
          // The library reads a NUL byte where a token would start as the end of the text.
          p = skipSpace(p, end);
          return p == end || *p == '\0';
        }
        if (sink != nullptr && open.size() == 1) {
          member.value = std::string_view(reinterpret_cast<const char*>(memberValue), size_t(p - memberValue));
          sink(context, member);
        }
        p = skipSpace(p, end);
        if (p == end) return false;
        const bool inObject = open.back() == '{';
        if (*p == ',') {
          p = skipSpace(p + 1, end);
          next = inObject ? Next::Key : Next::Value;
        } else if (*p == (inObject ? '}' : ']')) {
          ++p;
          open.pop_back();
        } else {
          return false;
        }
        break;
      }
    }
  }
}

}  // namespace detail

bool isJsonText(std::string_view text) { return detail::scanJsonText(text, nullptr, nullptr); }

bool isJsonTextWithin(std::string_view text, size_t maxDepth) {
  return detail::scanJsonText(text, nullptr, nullptr, maxDepth);
}

}  // namespace qiv
