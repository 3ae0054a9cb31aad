/*
 * Parses a settings text into a table from brand to download page and looks pages up in it. Both
 * storing and looking up pass the brand through brandKey(), so the two sides agree on spelling.
 */
#include "domain/capture/sensor_driver_pages.h"

#include <QRegularExpression>

namespace qiv {

namespace {

// Trimming and case folding make " VATECH" and "Vatech" one key.
QString brandKey(const QString& brand) { return brand.trimmed().toCaseFolded(); }

}  // namespace

SensorDriverPages SensorDriverPages::parse(const QString& text, QStringList* skipped) {
  // A ';' inside an address also ends the entry, so it has to be percent-encoded there.
  static const QRegularExpression apart(QStringLiteral("[;\\n]"));
  SensorDriverPages pages;
  const auto skip = [skipped](const QString& entry, const char* why) {
    if (skipped) skipped->append(entry + QStringLiteral(": ") + QLatin1String(why));
  };
  for (const QString& part : text.split(apart)) {
    const QString entry = part.trimmed();
    if (entry.isEmpty()) continue;
    // The first '=' divides the entry, so a query such as "?id=5" stays whole in the address.
    const qsizetype eq = entry.indexOf(u'=');
    if (eq < 0) {
      skip(entry, "no '=' between a brand and its address");
      continue;
    }
    const QString brand = entry.left(eq).trimmed();
    if (brand.isEmpty()) {
      skip(entry, "no brand before '='");
      continue;
    }
    // A driver is a program staff will run: its page is fetched over TLS only.
    const QUrl url(entry.mid(eq + 1).trimmed(), QUrl::StrictMode);
    // The host is tested separately, since a text such as "https:page" can parse as a valid URL
    // without one.
    if (!url.isValid() || url.scheme().compare(u"https", Qt::CaseInsensitive) != 0 || url.host().isEmpty()) {
      skip(entry, "not an https address");
      continue;
    }
    pages.byBrand_.insert(brandKey(brand), url);
  }
  return pages;
}

std::optional<QUrl> SensorDriverPages::pageFor(const QString& brand) const {
  const auto it = byBrand_.constFind(brandKey(brand));
  if (it == byBrand_.constEnd()) return std::nullopt;
  return *it;
}

}  // namespace qiv
