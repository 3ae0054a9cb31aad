/*
 * Formats amounts, percentages and plain numbers as English or Persian text, and reads typed
 * amounts back into Money. ICU formats are built on first use and kept in one mutex-guarded cache,
 * shared through const pointers. For money text, formatAmount rounds first, ICU groups only the
 * whole part, and Persian digits and signs go in last. Typed text is checked and stripped by
 * plainTypedNumber, then parseMoney builds integer units from it.
 */
#include "core/utils/number_format.h"

#include "core/utils/digits.h"

#include <unicode/decimfmt.h>
#include <unicode/numberformatter.h>
#include <QHash>
#include <cmath>
#include <limits>
#include <mutex>

namespace qiv {

struct NumberFormat::Impl {
  // The formatter belongs to the DecimalFormat that made it.
  std::unique_ptr<icu::DecimalFormat> owner;
  // Null when ICU could not build the format; both format overloads then fall back to
  // QString::number.
  const icu::number::LocalizedNumberFormatter* formatter = nullptr;
};

namespace {

QString fromIcu(const icu::UnicodeString& text) {
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

icu::UnicodeString toIcu(const QString& text) {
  return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

// The pointer holds only until the next insertion, which may rehash the table, so it is used under
// cacheMutex and the shared pointer is copied out.
std::shared_ptr<const NumberFormat::Impl>* cachedFormatSlot(const QString& key) {
  static QHash<QString, std::shared_ptr<const NumberFormat::Impl>> cache;
  return &cache[key];
}

std::mutex& cacheMutex() {
  static std::mutex mutex;
  return mutex;
}

// `make` runs under the lock, so two threads asking for a new key build it once. It must not call
// cached itself, as the mutex is not recursive. A failed build is kept too and not tried again.
template <typename Make>
std::shared_ptr<const NumberFormat::Impl> cached(const QString& key, Make&& make) {
  std::lock_guard lock(cacheMutex());
  auto* slot = cachedFormatSlot(key);
  if (!*slot) *slot = make();
  return *slot;
}

// Takes ownership of `format` even when `status` already reports a failure.
std::shared_ptr<const NumberFormat::Impl> wrap(icu::DecimalFormat* format, UErrorCode status) {
  auto impl = std::make_shared<NumberFormat::Impl>();
  impl->owner.reset(format);
  if (format && U_SUCCESS(status)) impl->formatter = format->toNumberFormatter(status);
  if (U_FAILURE(status)) impl->formatter = nullptr;
  return impl;
}

}  // namespace

NumberFormat NumberFormat::fromPattern(const QString& pattern, const QString& locale) {
  // The NUL keeps pattern and locale apart in the key, so two different pairs cannot run together
  // into the same text.
  return NumberFormat(cached(pattern + QChar(u'\0') + locale, [&] {
    UErrorCode status = U_ZERO_ERROR;
    auto* symbols = new icu::DecimalFormatSymbols(icu::Locale(locale.toUtf8().constData()), status);
    // The format adopts `symbols`, so nothing here deletes them.
    auto* format = new icu::DecimalFormat(toIcu(pattern), symbols, status);
    return wrap(format, status);
  }));
}

NumberFormat NumberFormat::decimal(const QString& locale) {
  return NumberFormat(cached(QStringLiteral("decimal") + QChar(u'\0') + locale, [&] {
    UErrorCode status = U_ZERO_ERROR;
    icu::NumberFormat* made = icu::NumberFormat::createInstance(icu::Locale(locale.toUtf8().constData()), status);
    auto* format = dynamic_cast<icu::DecimalFormat*>(made);
    if (!format) delete made;
    return wrap(format, status);
  }));
}

QString NumberFormat::format(double value) const {
  if (!impl_->formatter) return QString::number(value);
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text = impl_->formatter->formatDouble(value, status).toString(status);
  return U_SUCCESS(status) ? fromIcu(text) : QString::number(value);
}

QString NumberFormat::format(qint64 value) const {
  if (!impl_->formatter) return QString::number(value);
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text = impl_->formatter->formatInt(value, status).toString(status);
  return U_SUCCESS(status) ? fromIcu(text) : QString::number(value);
}

QString formattingLocale() { return QStringLiteral("en_US"); }

QString formatAmount(double amount, int decimals) {
  QString s = QString::number(amount, 'f', std::max(decimals, 0));
  const qsizetype point = s.indexOf(u'.');
  if (point >= 0) {
    bool allZero = true;
    for (qsizetype i = point + 1; i < s.size(); ++i) allZero = allZero && s[i] == u'0';
    // With two decimals, -0.001 arrives as "-0.00" and becomes "-0" here, so the test for "-0" has
    // to come after this cut.
    if (allZero) s.truncate(point);
  }
  // A tiny negative amount rounds to zero; it reads as 0, never as -0.
  if (s == u"-0") s = QStringLiteral("0");
  return s;
}

QString formatMoney(bool isFa, double amount, int decimals) {
  const QString s = formatAmount(amount, decimals);
  const qsizetype point = s.indexOf(u'.');
  QString integer = point >= 0 ? s.left(point) : s;
  const QString fraction = point >= 0 ? s.mid(point) : QString();
  const bool negative = integer.startsWith(u'-');
  // The sign is set aside because a whole part of "-0" would parse as 0 and lose it: -0.5 must
  // read "-0.50". Likewise -1234.5 splits into "1234" and ".50" and comes out as "-1,234.50".
  if (negative) integer.remove(0, 1);
  bool ok = false;
  const qint64 whole = integer.toLongLong(&ok);
  // NaN, infinities and whole parts beyond qint64 do not parse; they keep formatAmount's text,
  // ungrouped.
  if (!ok) return s;
  QString out = (negative ? QStringLiteral("-") : QString()) + moneyGroupingFormat().format(whole) + fraction;
  if (!isFa) return out;
  out = faDigits(out);
  out.replace(u',', QChar(0x066C));
  out.replace(u'.', QChar(0x066B));
  return out;
}

bool isTypedNumberGrouping(QChar c) {
  const char16_t u = c.unicode();
  return u == u',' || u == 0x066C || u == 0x060C || u == u'\'' || c.isSpace() || u == 0x00A0 || u == 0x2009 ||
         u == 0x202F || isInvisibleMark(u);
}

namespace {

bool isLatinDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// Typed amount text as a plain decimal: an optional "-", Latin digits, and
// "." with the fraction. Grouping signs are dropped only where they stand
// between groups of the whole part, with three digits after each: "12,50" or
// "0,75" (a comma typed as the decimal sign) would otherwise read as 1250 or
// 75. Anything else (exponents, a sign inside the fraction, letters) gives none.
std::optional<QString> plainTypedNumber(QStringView text) {
  // Marks go before trimming, since one at either end would shield the blanks inside it.
  const QString latin = withoutInvisibleMarks(latinDigits(text)).trimmed();
  QString out;
  out.reserve(latin.size());
  qsizetype i = 0;
  if (i < latin.size() && (latin[i] == u'-' || latin[i] == u'+' || latin[i] == QChar(0x2212))) {
    if (latin[i] != u'+') out += u'-';
    ++i;
  }
  int group = 0;  // digits since the last grouping sign (or the start)
  bool grouped = false;
  bool anyDigit = false;
  for (; i < latin.size(); ++i) {
    const QChar c = latin[i];
    if (isLatinDigit(c)) {
      out += c;
      ++group;
      anyDigit = true;
    } else if (isTypedNumberGrouping(c)) {
      // The first group holds one to three digits, every later one three.
      if (group == 0 || group > 3 || (grouped && group != 3)) return std::nullopt;
      grouped = true;
      group = 0;
    } else {
      break;
    }
  }
  // No sign follows the last group, so it is checked here: "12,50" ends with two digits and
  // "1,234," with none, and both are refused.
  if (grouped && group != 3) return std::nullopt;
  if (i < latin.size() && (latin[i] == u'.' || latin[i].unicode() == 0x066B)) {
    out += u'.';
    for (++i; i < latin.size() && isLatinDigit(latin[i]); ++i) {
      out += latin[i];
      anyDigit = true;
    }
  }
  // Left-over text refuses the whole input, as in "12a" or "1.2.3". A lone "-" or "." has no digit
  // and is refused, while "5." and ".5" pass.
  if (i != latin.size() || !anyDigit) return std::nullopt;
  return out;
}

}  // namespace

std::optional<double> parseAmount(QStringView text) {
  // Read as money: every typed amount is one that money holds.
  const std::optional<Money> amount = parseMoney(text);
  if (!amount) return std::nullopt;
  return amount->toReal();
}

std::optional<Money> parseMoney(QStringView text) {
  const std::optional<QString> plain = plainTypedNumber(text);
  if (!plain) return std::nullopt;
  const QString& cleaned = *plain;
  qsizetype i = 0;
  const bool negative = !cleaned.isEmpty() && cleaned[0] == u'-';
  if (negative) ++i;
  quint64 whole = 0;
  for (; i < cleaned.size() && isLatinDigit(cleaned[i]); ++i) {
    whole = whole * 10 + quint64(cleaned[i].unicode() - u'0');
    // Checked after each digit, so neither the next step's times ten nor the later scaling to
    // units can overflow quint64.
    if (whole > quint64(std::numeric_limits<qint64>::max()) / quint64(Money::kUnitsPerWhole)) return std::nullopt;
  }
  quint64 fraction = 0;
  int fractionDigits = 0;
  bool roundUp = false;
  if (i < cleaned.size() && cleaned[i] == u'.') {
    for (++i; i < cleaned.size(); ++i) {
      const int digit = cleaned[i].unicode() - u'0';
      if (fractionDigits < 4) fraction = fraction * 10 + quint64(digit);
      else if (fractionDigits == 4) roundUp = digit >= 5;
      ++fractionDigits;
    }
  }
  // Pads to four places: "12.5" gives fraction 5, then 5000, and 125000 units in all. In "0.99995"
  // the rounding carries 9999 up to 10000 units, exactly 1.
  for (int k = std::min(fractionDigits, 4); k < 4; ++k) fraction *= 10;
  const quint64 units = whole * quint64(Money::kUnitsPerWhole) + fraction + (roundUp ? 1 : 0);
  // The whole part can fit while the fraction tips the sum over: "922337203685477.5808" is one
  // unit too many. The sign is applied after rounding, so "-0.00005" becomes -1 unit.
  if (units > quint64(std::numeric_limits<qint64>::max())) return std::nullopt;
  return Money::fromUnits(negative ? -qint64(units) : qint64(units));
}

QString formatPercent(bool isFa, double fraction) {
  // A ratio of nothing (0 / 0) has no percentage to round; it shows as 0.
  const double percent = std::isfinite(fraction) ? std::round(fraction * 100) : 0;
  // The clamp keeps the cast to qint64 defined for huge ratios. The cast also drops a negative
  // zero, so -0.001 shows as 0.
  const QString digits = QString::number(qint64(std::clamp(percent, -1e15, 1e15)));
  return isFa ? faDigits(digits) + QChar(0x066A) : digits + u'%';
}

// Goes through the cache on each call, so after the first one it costs a lock and a lookup.
NumberFormat moneyGroupingFormat() { return patternFormat(QStringLiteral("#,##0")); }

NumberFormat decimalFormatFor(bool isFa) {
  return NumberFormat::decimal(isFa ? QStringLiteral("fa") : QStringLiteral("en"));
}

NumberFormat patternFormat(const QString& pattern) { return NumberFormat::fromPattern(pattern, formattingLocale()); }

}  // namespace qiv
