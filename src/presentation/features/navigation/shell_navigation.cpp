/*
 * Turns a location, a member's access and a person's name into what the shell's bars show: the
 * current rail row or tab, the tabs on offer, the initials and the badge text. tabRoute maps slots
 * to paths both for tabSlots, which asks permission by path, and for tabSelectedIndex, which
 * compares the location. Nothing is kept between calls but constant patterns and a list of titles.
 */
#include "presentation/features/navigation/shell_navigation.h"

#include "data/session/clinic_session.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace qiv {

namespace {

bool isArabicScript(char32_t c) {
  return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
         (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// Cuts tails from the end, one per pass: "Sara Ahmadi, DDS, MSc" loses ", MSc", then ", DDS". Two
// capitals are needed, so the "Sara" of "Ahmadi, Sara" stays.
QString withoutCredentials(QString name) {
  static const QRegularExpression tail(QStringLiteral(",\\s*([A-Za-z.]+)\\s*$"));
  name = name.trimmed();
  for (;;) {
    const QRegularExpressionMatch m = tail.match(name);
    if (!m.hasMatch()) break;
    int capitals = 0;
    for (QChar c : m.capturedView(1))
      if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ++capitals;
    if (capitals < 2) break;
    name = name.left(m.capturedStart()).trimmed();
  }
  return name;
}

bool isTitle(QString word) {
  static const QStringList titles{QStringLiteral("dr"),   QStringLiteral("prof"),  QStringLiteral("mr"),
                                  QStringLiteral("mrs"),  QStringLiteral("ms"),    QStringLiteral("miss"),
                                  QStringLiteral("دکتر"), QStringLiteral("دكتر"),  QStringLiteral("آقای"),
                                  QStringLiteral("آقاي"), QStringLiteral("خانم"),  QStringLiteral("مهندس"),
                                  QStringLiteral("جناب"), QStringLiteral("سرکار"), QStringLiteral("سركار")};
  word = word.toLower();
  if (word.endsWith(QLatin1Char('.'))) word.chop(1);
  return titles.contains(word);
}

QString firstGrapheme(const QString& word) {
  // Takes a grapheme rather than one QChar, so a letter with a combining accent or a surrogate
  // pair is not split.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
  const qsizetype end = finder.toNextBoundary();
  return word.left(end > 0 ? end : 1).toUpper();
}

}  // namespace

int ShellNavigation::railSelectedIndex(const QList<NavDestination>& destinations, QStringView location) {
  int best = -1;
  qsizetype bestLength = -1;
  for (int i = 0; i < destinations.size(); ++i) {
    const QString& route = destinations[i].route;
    // The "/" check keeps "/reports" from claiming "/reports-old", while "/reports/mine" still
    // matches.
    const bool hit = location == route ||
                     (location.startsWith(route) && location.size() > route.size() && location[route.size()] == u'/');
    if (hit && route.size() > bestLength) {
      best = i;
      bestLength = route.size();
    }
  }
  return best;
}

int ShellNavigation::tabSelectedIndex(QStringView location) {
  if (location == u"/home") return 0;
  // Slot 2 is left out because its tabRoute is empty, and a location starts with an empty string.
  for (int slot : {1, 3, 4, 5})
    if (location.startsWith(tabRoute(slot))) return slot;
  return -1;
}

QString ShellNavigation::tabRoute(int slot) {
  switch (slot) {
    case 0: return QStringLiteral("/home");
    case 1: return QStringLiteral("/schedule");
    case 3: return QStringLiteral("/patients");
    case 4: return QStringLiteral("/ai");
    case 5: return QStringLiteral("/lab-cases");
    default: return {};
  }
}

QList<int> ShellNavigation::tabSlots(const std::function<bool(const QString&)>& allowed) {
  QList<int> slots;
  // With the first four allowed, slot 5 is dropped; if just "/ai" is refused, the result is 0, 1,
  // 3, 5.
  for (int slot : kTabSlots)
    if (slots.size() < kMaxTabs && allowed(tabRoute(slot))) slots.append(slot);
  return slots;
}

bool ShellNavigation::tabRouteAllowed(const QString& clinicId,
                                      const std::function<bool(const QString&)>& allowsLocation, const QString& route) {
  if (!ClinicSession::isRealClinic(clinicId)) return true;
  return allowsLocation(route);
}

QString ShellNavigation::initials(const QString& name) {
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  // Credentials go first, then titles while another word follows: "Dr. Sara Ahmadi, DDS" gives
  // "SA", but "Dr." alone still gives "D".
  QStringList words = withoutCredentials(name).split(spaces, Qt::SkipEmptyParts);
  while (words.size() > 1 && isTitle(words.first())) words.removeFirst();
  if (words.isEmpty()) return {};
  const QString first = firstGrapheme(words.first());
  if (words.size() == 1) return first;
  const QString last = firstGrapheme(words.last());
  const char32_t lead = first.isEmpty() ? 0 : first.toUcs4().value(0);
  // The script of the first initial alone decides; without the non-joiner two Arabic letters would
  // be drawn joined.
  return isArabicScript(lead) ? first + QChar(0x200C) + last : first + last;
}

QString ShellNavigation::avatarInitials(const QString& name) {
  const QString out = initials(name);
  return out.isEmpty() ? QStringLiteral("?") : out;
}

QString ShellNavigation::bellBadgeText(int count, bool persian) {
  // 99 stays "99" and 100 becomes "99+"; the plus is no digit, so the Persian pass leaves it.
  QString text = count < 100 ? QString::number(count) : QStringLiteral("99+");
  if (persian)
    for (QChar& c : text)
      if (c.isDigit()) c = QChar(0x06F0 + c.digitValue());
  return text;
}

}  // namespace qiv
