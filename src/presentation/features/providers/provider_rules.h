#pragma once

// The rules of the providers page: a provider's avatar initials and ink,
// how a linked login is named, what stands in the way of deleting a provider,
// and when two names are one name.

#include "domain/entities/appointment.h"
#include "domain/entities/clinic_member.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <optional>

namespace qiv {

struct ProviderDeleteBlockers {
  QList<ClinicMember> linkedMembers;
  QList<PendingInvitation> pendingInvites;
  int upcomingVisits = 0;

  bool isFree() const { return linkedMembers.isEmpty() && pendingInvites.isEmpty() && upcomingVisits == 0; }
};

QString providerInitials(const QString& name);
// The member's display name, else the provider's name, without bidi controls.
QString linkedMemberLabel(const ClinicMember& member, const Provider& provider);
// WCAG 2 contrast of two colours, 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);
// The light ink when it stands out at least as well as the fixed dark ink.
QColor inkOnProviderColor(const QColor& colour, const QColor& lightInk);
// The logins linked to the provider, the invitations that will link one (not
// expired before `now`), and the visits after `now` that are neither
// cancelled nor no-shows.
ProviderDeleteBlockers providerDeleteBlockers(const QList<Appointment>& appointments,
                                              const QList<ClinicMember>& members, const DateTime& now,
                                              const QString& providerId,
                                              const QList<PendingInvitation>& pendingInvites = {});
// Provider id to the first member linked to it.
QHash<QString, ClinicMember> membersByProvider(const QList<ClinicMember>& members);
// The comparison key of a name: marks, bidi controls and spacing dropped,
// case and letter forms folded.
QString providerNameKey(const QString& name);
bool sameProviderName(const QString& a, const QString& b);
// The first other provider with the same name.
std::optional<Provider> duplicateProviderName(const QString& name, const QList<Provider>& providers,
                                              const QString& selfId);

}  // namespace qiv
