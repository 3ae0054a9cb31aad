#include "core/utils/search_text.h"

#include <array>
#include <bit>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qiv {
namespace {

char16_t persianForm(char16_t c) {
  switch (c) {
    case 0x064A:
    case 0x0649:
    case 0x0626: return 0x06CC;
    case 0x0643: return 0x06A9;
    case 0x0624: return 0x0648;
    case 0x06C0: return 0x0647;
    case 0x0623:
    case 0x0625:
    case 0x0622: return 0x0627;
    default: return c;
  }
}

bool isMark(char16_t c) { return (c >= 0x064B && c <= 0x065F) || c == 0x0670 || c == 0x0640; }

bool isInvisible(char16_t c) {
  return c == 0x200B || c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

bool isNamePunctuation(char16_t c) {
  switch (c) {
    case u'-':
    case 0x2013:
    case 0x2014:
    case u'_':
    case u'(':
    case u')':
    case 0x00B7:
    case u'.':
    case u',':
    case 0x060C:
    case u'&':
    case u'/':
    case u'+': return true;
    default: return false;
  }
}

bool isSpace(char16_t c) {
  if (c < 0x80) return c == u' ' || (c >= 0x09 && c <= 0x0D);
  if (c >= 0x0600 && c <= 0x06FF) return false;
  return QChar::isSpace(c);
}

// Whether full case mapping changes the character: "İ" lowers to two.
bool changesInLowerCase(char16_t c) {
  const QString alone(QChar{c});
  return alone.toLower() != alone;
}

// Characters without case: Arabic script and the general punctuation block.
bool caseless(char16_t c) { return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x2000 && c <= 0x206F) || c == 0xFEFF; }

// Folding runs on every keystroke over whole rosters: ASCII, Persian and
// Arabic text is lowered in place, anything else through full Unicode case
// mapping.
class Lowered {
 public:
  Lowered(const Lowered&) = delete;
  Lowered& operator=(const Lowered&) = delete;
  explicit Lowered(QStringView text) : view_(text) {
    for (QChar c : text)
      if (c.unicode() >= 0x80 && !caseless(c.unicode())) {
        full_ = text.toString().toLower();
        view_ = full_;
        break;
      }
  }
  qsizetype size() const { return view_.size(); }
  char16_t operator[](qsizetype i) const {
    const char16_t c = view_[i].unicode();
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  }

 private:
  QStringView view_;
  QString full_;
};

}  // namespace

namespace {

// What search folding makes of one character: another, nothing, or (for
// letters with case beyond ASCII) a call for full Unicode case mapping.
constexpr char16_t kLeftOut = 0xFFFF, kNeedsFullLowering = 0xFFFD;

char16_t searchFolding(char16_t c) {
  if (c >= 0x80 && !caseless(c) && changesInLowerCase(c)) return kNeedsFullLowering;
  const char16_t lower = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  if (isMark(lower) || isInvisible(lower) || lower == 0x200C || isSpace(lower) || isNamePunctuation(lower))
    return kLeftOut;
  return persianForm(lower);
}

// The Latin, Greek, Cyrillic and Arabic blocks, where nearly all text is.
const std::array<char16_t, 0x0700> kSearchFolding = [] {
  std::array<char16_t, 0x0700> out{};
  for (char16_t c = 0; c < out.size(); ++c) out[c] = searchFolding(c);
  return out;
}();

QString normalizeFully(QStringView text) {
  const Lowered lower(text);
  QString out(lower.size(), Qt::Uninitialized);
  QChar* data = out.data();
  qsizetype n = 0;
  for (qsizetype i = 0; i < lower.size(); ++i) {
    const char16_t c = lower[i];
    if (isMark(c) || isInvisible(c) || c == 0x200C || isSpace(c) || isNamePunctuation(c)) continue;
    data[n++] = QChar(persianForm(c));
  }
  out.truncate(n);
  return out;
}

}  // namespace

QString normalizeSearchText(QStringView text) {
  QString out(text.size(), Qt::Uninitialized);
  QChar* data = out.data();
  qsizetype n = 0;
  for (const QChar ch : text) {
    const char16_t c = ch.unicode();
    const char16_t folded = c < kSearchFolding.size() ? kSearchFolding[c]
                            : caseless(c)             ? searchFolding(c)
                                                      : kNeedsFullLowering;
    if (folded == kNeedsFullLowering) return normalizeFully(text);
    if (folded != kLeftOut) data[n++] = QChar(folded);
  }
  out.truncate(n);
  return out;
}

QString foldForCommandMatch(const QString& text) {
  // Characters of the Latin, Greek, Cyrillic and Arabic blocks that folding keeps as they are.
  static const auto kept = [] {
    std::array<bool, 0x0700> out{};
    for (char16_t c = 0; c < out.size(); ++c)
      out[c] = !changesInLowerCase(c) && !isMark(c) && !isInvisible(c) && !isSpace(c) && persianForm(c) == c;
    out[u' '] = true;
    return out;
  }();
  bool folded = text.isEmpty() || (text.front() != u' ' && text.back() != u' ');
  for (qsizetype i = 0; folded && i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    folded = c < kept.size() && kept[c] && (c != u' ' || text[i - 1] != u' ');
  }
  return folded ? text : foldForCommandMatch(QStringView(text));
}

namespace {

// The letter folding and word keeping of the slow way, for any text.
void foldFully(QStringView text, QString& out) {
  const Lowered lower(text);
  out.resize(lower.size());
  QChar* data = out.data();
  qsizetype n = 0;
  bool pendingBlank = false;
  for (qsizetype i = 0; i < lower.size(); ++i) {
    const char16_t c = lower[i];
    if (isMark(c) || isInvisible(c)) continue;
    if (c == 0x200C || isSpace(c)) {
      pendingBlank = true;
      continue;
    }
    if (pendingBlank && n > 0) data[n++] = QChar(u' ');
    pendingBlank = false;
    data[n++] = QChar(persianForm(c));
  }
  out.truncate(n);
}

// What command folding makes of one character: another, nothing, a blank, or
// (for letters with case beyond ASCII) a call for full Unicode case mapping.
constexpr char16_t kDrop = 0xFFFF, kBlank = 0xFFFE, kLowerFully = 0xFFFD;

char16_t commandFolding(char16_t c) {
  if (c >= 0x80 && !caseless(c) && changesInLowerCase(c)) return kLowerFully;
  const char16_t lower = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  if (isMark(lower) || isInvisible(lower)) return kDrop;
  if (lower == 0x200C || isSpace(lower)) return kBlank;
  return persianForm(lower);
}

// The Latin, Greek, Cyrillic and Arabic blocks, where nearly all text is.
const std::array<char16_t, 0x0700> kCommandFolding = [] {
  std::array<char16_t, 0x0700> out{};
  for (char16_t c = 0; c < out.size(); ++c) out[c] = commandFolding(c);
  return out;
}();

}  // namespace

void foldForCommandMatchInto(QStringView text, QString& out) {
  out.resize(text.size());
  QChar* data = out.data();
  qsizetype n = 0;
  bool pendingBlank = false;
  for (const QChar ch : text) {
    const char16_t c = ch.unicode();
    const char16_t folded = c < kCommandFolding.size() ? kCommandFolding[c]
                            : caseless(c)              ? commandFolding(c)
                                                       : kLowerFully;
    if (folded == kLowerFully) return foldFully(text, out);
    if (folded == kDrop) continue;
    if (folded == kBlank) {
      pendingBlank = true;
      continue;
    }
    if (pendingBlank && n > 0) data[n++] = QChar(u' ');
    pendingBlank = false;
    data[n++] = QChar(folded);
  }
  out.truncate(n);
}

QString foldForCommandMatch(QStringView text) {
  QString out;
  foldForCommandMatchInto(text, out);
  return out;
}

qsizetype findExact(QStringView haystack, QStringView needle, qsizetype from) {
  const qsizetype n = haystack.size(), m = needle.size();
  if (from < 0) from = 0;
  if (m == 0) return from <= n ? from : -1;
  if (m > n - from) return -1;
  if (m == 1) return haystack.indexOf(needle.front(), from);
  const char16_t* h = haystack.utf16();
  const char16_t* q = needle.utf16();
  const size_t rest = size_t(m - 2) * sizeof(char16_t);  // the units between the first and the last
  qsizetype i = from;
#ifdef __SSE2__
  // Lane k of a step holds the places i + k: their first units against the
  // needle's first, the units m - 1 further on against its last; only the
  // places where both agree are compared whole.
  const __m128i first = _mm_set1_epi16(short(q[0]));
  const __m128i last = _mm_set1_epi16(short(q[m - 1]));
  for (; i + m - 1 + 8 <= n; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + m - 1));
    unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, first), _mm_cmpeq_epi16(b, last))));
    while (mask != 0) {
      const int bit = std::countr_zero(mask);  // two mask bits a lane
      const qsizetype at = i + bit / 2;
      if (std::memcmp(h + at + 1, q + 1, rest) == 0) return at;
      mask &= ~(3u << bit);
    }
  }
#endif
  for (; i + m <= n; ++i)
    if (h[i] == q[0] && h[i + m - 1] == q[m - 1] && std::memcmp(h + i + 1, q + 1, rest) == 0) return i;
  return -1;
}

}  // namespace qiv
