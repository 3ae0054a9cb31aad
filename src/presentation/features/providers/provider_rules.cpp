/*
 * Holds the providers page's decisions as plain functions over the values passed in, without
 * widgets or storage. Names pass through one comparison key, so the duplicate check and the
 * unchanged-name check agree. Colours pass through a luminance calculation to choose a readable
 * ink. The deletion check and the member lookup walk lists the caller has already loaded.
 */
#include "presentation/features/providers/provider_rules.h"

#include "core/utils/text_helpers.h"
#include "domain/entities/status_codes.h"
#include "presentation/features/navigation/shell_navigation.h"

#include <QRegularExpression>
#include <cmath>

namespace qiv {
namespace {

// Drops the left-to-right, right-to-left and Arabic letter marks, which are invisible but would
// make equal names differ.
QString withoutMarks(QString text) {
  text.remove(QChar(0x200E));
  text.remove(QChar(0x200F));
  text.remove(QChar(0x061C));
  return text;
}

// WCAG relative luminance: each sRGB channel is made linear, then weighted. The weights add up to
// 1, so black gives 0 and white 1; alpha plays no part.
double luminance(const QColor& c) {
  const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  const QColor rgb = c.toRgb();
  return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

// Either status field is enough to call the visit off, even when the other says something else.
bool isOff(const Appointment& a) {
  for (const QString& status : {VisitStatus::normalize(a.visitStatus), VisitStatus::normalize(a.status)})
    if (status == VisitStatus::cancelled || status == VisitStatus::noShow) return true;
  return false;
}

}  // namespace

QString providerInitials(const QString& name) {
  return ShellNavigation::avatarInitials(withoutBidiControls(withoutMarks(name)));
}

QString linkedMemberLabel(const ClinicMember& member, const Provider& provider) {
  const QString own = withoutBidiControls(member.displayName.value_or(QString()));
  return own.isEmpty() ? withoutBidiControls(provider.name) : own;
}

double contrastRatio(const QColor& a, const QColor& b) {
  // Lighter over darker makes the argument order irrelevant. White and black give 1.05 / 0.05 =
  // 21, equal colours 1.
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor inkOnProviderColor(const QColor& colour, const QColor& lightInk) {
  static const QColor dark = QColor::fromRgba(0xFF1B1B1F);
  const double light = contrastRatio(colour, lightInk);
  const double darkRatio = contrastRatio(colour, dark);
  if (std::isnan(light) || std::isnan(darkRatio)) return dark;
  // A tie goes to the light ink. On 0xFF1565C0 white reaches about 5.7 and the dark ink about 3.0,
  // so white is taken.
  return light >= darkRatio ? lightInk : dark;
}

ProviderDeleteBlockers providerDeleteBlockers(const QList<Appointment>& appointments,
                                              const QList<ClinicMember>& members, const DateTime& now,
                                              const QString& providerId,
                                              const QList<PendingInvitation>& pendingInvites) {
  ProviderDeleteBlockers out;
  for (const ClinicMember& m : members)
    if (m.providerId == providerId) out.linkedMembers.append(m);
  // An invitation without an expiry counts, and so does one that expires exactly at now.
  for (const PendingInvitation& i : pendingInvites)
    if (i.providerId == providerId && (!i.expiresAt || !(*i.expiresAt < now))) out.pendingInvites.append(i);
  // A visit that starts exactly at now is no longer upcoming.
  for (const Appointment& a : appointments)
    if (a.providerId == providerId && now < a.startTime && !isOff(a)) ++out.upcomingVisits;
  return out;
}

QHash<QString, ClinicMember> membersByProvider(const QList<ClinicMember>& members) {
  QHash<QString, ClinicMember> out;
  for (const ClinicMember& m : members) {
    const QString id = m.providerId.value_or(QString()).trimmed();
    // The first member in list order wins; blank ids are skipped.
    if (!id.isEmpty() && !out.contains(id)) out.insert(id, m);
  }
  return out;
}

QString providerNameKey(const QString& name) {
  // With Unicode properties \s also matches a no-break space, so names typed with either kind of
  // space compare equal.
  static const QRegularExpression space(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
  QString text = withoutBidiControls(withoutMarks(name));
  text.replace(space, QStringLiteral(" "));
  return collationKey(text);
}

bool sameProviderName(const QString& a, const QString& b) {
  const QString key = providerNameKey(a);
  // Two blank names are not the same name.
  return !key.isEmpty() && key == providerNameKey(b);
}

std::optional<Provider> duplicateProviderName(const QString& name, const QList<Provider>& providers,
                                              const QString& selfId) {
  const QString key = providerNameKey(name);
  if (key.isEmpty()) return std::nullopt;
  for (const Provider& p : providers)
    if (p.id != selfId && providerNameKey(p.name) == key) return p;
  return std::nullopt;
}

}  // namespace qiv
