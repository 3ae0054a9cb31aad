#include "domain/auth/persian_password_guesses.h"

#include <QHash>
#include <vector>

namespace qiv {
namespace {

// The keys of the standard Persian layout (ISIRI 9147) that give a letter,
// each with the key of the US layout in its place; the shifted ones last.
struct PersianKey {
  char16_t usKey;
  char16_t persian;
};
constexpr PersianKey kPersianKeys[] = {
    {u'q', u'ض'}, {u'w', u'ص'},  {u'e', u'ث'}, {u'r', u'ق'}, {u't', u'ف'}, {u'y', u'غ'}, {u'u', u'ع'},
    {u'i', u'ه'}, {u'o', u'خ'},  {u'p', u'ح'}, {u'[', u'ج'}, {u']', u'چ'}, {u'a', u'ش'}, {u's', u'س'},
    {u'd', u'ی'}, {u'f', u'ب'},  {u'g', u'ل'}, {u'h', u'ا'}, {u'j', u'ت'}, {u'k', u'ن'}, {u'l', u'م'},
    {u';', u'ک'}, {u'\'', u'گ'}, {u'z', u'ظ'}, {u'x', u'ط'}, {u'c', u'ز'}, {u'v', u'ر'}, {u'b', u'ذ'},
    {u'n', u'د'}, {u'm', u'پ'},  {u',', u'و'}, {u'A', u'ؤ'}, {u'S', u'ئ'}, {u'D', u'ي'}, {u'F', u'إ'},
    {u'G', u'أ'}, {u'H', u'آ'},  {u'J', u'ة'}, {u'Z', u'ك'}, {u'C', u'ژ'}, {u'M', u'ء'},
};

// How Iranians write each Persian letter in Latin letters, "|" between the
// spellings (an empty one: the letter may go unwritten), and where a letter
// is written otherwise at a word's start or end. A short vowel may follow
// any letter, and a spelling of one character may be doubled.
struct LatinSpelling {
  char16_t letter;
  const char* spellings;
  const char* atStart = nullptr;
  const char* atEnd = nullptr;
};
constexpr LatinSpelling kLatinSpellings[] = {
    {u'ا', "a|aa", "|a|e|o|aa"},
    {u'آ', "a|aa"},
    {u'ب', "b"},
    {u'پ', "p"},
    {u'ت', "t"},
    {u'ث', "s|th"},
    {u'ج', "j|dj"},
    {u'چ', "ch"},
    {u'ح', "h"},
    {u'خ', "kh|x"},
    {u'د', "d"},
    {u'ذ', "z|dh"},
    {u'ر', "r"},
    {u'ز', "z"},
    {u'ژ', "zh|j"},
    {u'س', "s"},
    {u'ش', "sh"},
    {u'ص', "s"},
    {u'ض', "z"},
    {u'ط', "t"},
    {u'ظ', "z"},
    {u'ع', "|a|e|o|aa"},
    {u'غ', "gh|q"},
    {u'ف', "f|ph"},
    {u'ق', "gh|q"},
    {u'ک', "k|c"},
    {u'گ', "g"},
    {u'ل', "l"},
    {u'م', "m"},
    {u'ن', "n"},
    {u'و', "v|w|u|o|oo|ou"},
    {u'ه', "h|e|eh|a|ah", "h", "|h|e|eh|a|ah"},
    {u'ی', "y|i|ee|ei|ey|ie"},
    {u'ء', "|a|e|o"},
    {u'ئ', "|a|e|i|y"},
    {u'أ', "|a|e|o"},
    {u'ؤ', "|o|u|v"},
    {u'إ', "|e|a|i"},
};

// The words a guesser tries first, written as the rule reads a password:
// letters only, without spaces or half-spaces.
constexpr const char16_t* kPersianFirstGuesses[] = {
    // "Password", in the words Iranians use for it.
    u"گذرواژه",
    u"رمزعبور",
    u"کلمهعبور",
    u"رمز",
    u"پسورد",
    // The country and its largest cities.
    u"ایران",
    u"تهران",
    u"مشهد",
    u"اصفهان",
    u"شیراز",
    u"تبریز",
    u"کرج",
    u"اهواز",
    u"قم",
    u"کرمانشاه",
    u"رشت",
    u"کرمان",
    u"یزد",
    u"قزوین",
    u"همدان",
    u"اراک",
    u"ارومیه",
    u"زاهدان",
    u"ساری",
    u"کیش",
    // The commonest given names.
    u"محمد",
    u"علی",
    u"حسین",
    u"رضا",
    u"مهدی",
    u"حسن",
    u"امیر",
    u"احمد",
    u"سعید",
    u"امید",
    u"عباس",
    u"فاطمه",
    u"زهرا",
    u"مریم",
    u"سارا",
    u"نرگس",
    u"مینا",
    u"نازنین",
    u"نیلوفر",
    u"الهام",
    u"مهسا",
    u"نگار",
};

struct Spellings {
  QStringList inside, atStart, atEnd;
};

const QHash<char16_t, Spellings>& latinSpellings() {
  static const QHash<char16_t, Spellings> table = [] {
    QHash<char16_t, Spellings> out;
    const auto split = [](const char* text) { return QString::fromLatin1(text).split(u'|'); };
    for (const LatinSpelling& row : kLatinSpellings) {
      Spellings s;
      s.inside = split(row.spellings);
      s.atStart = row.atStart ? split(row.atStart) : s.inside;
      s.atEnd = row.atEnd ? split(row.atEnd) : s.inside;
      out.insert(row.letter, s);
    }
    return out;
  }();
  return table;
}

bool isShortVowel(QChar c) { return QStringView(u"aeiou").contains(c); }

}  // namespace

QString onUsKeys(const QString& typed) {
  QString out = typed;
  for (QChar& c : out) {
    char16_t letter = c.unicode();
    // The Arabic forms are the Persian letters to a reader: typed on the keys of those.
    if (letter == u'ي' || letter == u'ى') letter = u'ی';
    else if (letter == u'ك') letter = u'ک';
    for (const PersianKey& key : kPersianKeys)
      if (key.persian == letter) {
        c = QChar(key.usKey);
        break;
      }
  }
  return out;
}

QString onPersianKeys(const QString& typed) {
  QString out = typed;
  for (QChar& c : out)
    for (const PersianKey& key : kPersianKeys)
      if (key.usKey == c.unicode()) {
        c = QChar(key.persian);
        break;
      }
  return out;
}

bool spellsInLatin(const QString& latin, const QString& persian) {
  const qsizetype n = persian.size(), m = latin.size();
  if (n == 0 || m == 0) return false;
  for (const QChar c : latin)
    if (c < u'a' || c > u'z') return false;
  const auto& table = latinSpellings();
  // reach[i * (m + 1) + j]: the first i letters of the word can be written as
  // the first j characters of the Latin text. Each spelling is tried once at
  // each place, so that no text costs more than the word's letters times its length.
  std::vector<char> reach((n + 1) * (m + 1), 0);
  reach[0] = 1;
  for (qsizetype i = 0; i < n; ++i) {
    const auto it = table.constFind(persian[i].unicode());
    if (it == table.cend()) return false;
    const QStringList& spellings = i == 0 ? it->atStart : i == n - 1 ? it->atEnd : it->inside;
    for (qsizetype j = 0; j <= m; ++j) {
      if (!reach[i * (m + 1) + j]) continue;
      const QStringView rest = QStringView(latin).sliced(j);
      for (const QString& spelling : spellings) {
        if (!rest.startsWith(spelling)) continue;
        qsizetype k = j + spelling.size();
        // A letter written once or, where it is one character, twice.
        for (const qsizetype end : {k, spelling.size() == 1 && k < m && latin[k] == spelling[0] ? k + 1 : -1}) {
          if (end < 0) continue;
          reach[(i + 1) * (m + 1) + end] = 1;
          if (end < m && isShortVowel(latin[end])) reach[(i + 1) * (m + 1) + end + 1] = 1;
        }
      }
    }
  }
  return reach[n * (m + 1) + m] != 0;
}

const QStringList& persianFirstGuesses() {
  static const QStringList words = [] {
    QStringList out;
    for (const char16_t* word : kPersianFirstGuesses) out.append(QString::fromUtf16(word));
    return out;
  }();
  return words;
}

}  // namespace qiv
