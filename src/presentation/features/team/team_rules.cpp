/*
 * Decides how the team page orders members, which links and actions it offers, and which sentences
 * it shows. The functions keep no state between calls: each answers from the members, invitations,
 * viewer and time it is given, so an answer is only as fresh as those arguments. Blank ids and
 * names count as missing throughout, by way of trimmedOf. The small checks build on one another:
 * linksToSave rests on isLinkableDoctor, and teamActionsFor gathers the can...Of checks into one
 * menu. They only describe what to offer; carrying out an action happens elsewhere, and a refusal
 * comes back as a code for teamErrorMessage.
 */
#include "presentation/features/team/team_rules.h"

#include "core/utils/text_helpers.h"
#include "domain/access/permission_catalog.h"
#include "domain/team/device_repository.h"

#include <algorithm>

namespace qiv {

namespace {

// Missing text and text of spaces both become empty, so callers need a single isEmpty test.
QString trimmedOf(const std::optional<QString>& text) { return text.value_or(QString()).trimmed(); }

// Lower ranks come first. The owner is 0 whatever the status, and the role counts only for active
// members: an active lab technician (5) stands before an invited dentist (10). The returns after
// the switches cover values outside the enums.
int rosterRank(const ClinicMember& m) {
  if (m.isOwner) return 0;
  switch (m.status) {
    case MemberStatus::active:
      switch (m.role) {
        case UserRole::owner:
        case UserRole::manager: return 1;
        case UserRole::dentist: return 2;
        case UserRole::assistant: return 3;
        case UserRole::receptionist: return 4;
        case UserRole::lab: return 5;
        case UserRole::none: return 6;
      }
      return 6;
    case MemberStatus::invited: return 10;
    case MemberStatus::paused: return 15;
    case MemberStatus::disabled: return 20;
  }
  return 20;
}

// Falls back to the linked provider's name, but unlike memberLabel not to the role, so rosterOrder
// can tell a nameless member apart. An id missing from names gives an empty string.
QString sortNameOf(const ClinicMember& m, const ProviderNames& names) {
  const QString own = trimmedOf(m.displayName);
  if (!own.isEmpty()) return own;
  if (m.providerId) return names.value(*m.providerId).trimmed();
  return {};
}

}  // namespace

QList<ClinicMember> rosterOrder(QList<ClinicMember> members, const ProviderNames& providerNames) {
  // Each name's collation key is made once, not once per comparison.
  struct Keyed {
    int rank;
    bool named;
    QString key;
    const ClinicMember* member;
  };
  // The entries point into members, which must stay unchanged until the sorted copies are made
  // below. Sorting then moves these small entries instead of whole members.
  std::vector<Keyed> keyed;
  keyed.reserve(size_t(members.size()));
  for (const ClinicMember& m : members) {
    const QString name = sortNameOf(m, providerNames);
    keyed.push_back({rosterRank(m), !name.isEmpty(), collationKey(name), &m});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    // Nameless members go last within their rank; their empty key would otherwise put them first.
    if (a.named != b.named) return a.named;
    if (const int c = QString::compare(a.key, b.key); c != 0) return c < 0;
    // Equal names fall back to the id, so the order does not depend on how the list arrived.
    return a.member->id < b.member->id;
  });
  QList<ClinicMember> out;
  out.reserve(members.size());
  for (const Keyed& k : keyed) out.append(*k.member);
  return out;
}

// The provider mark alone is not enough: someone marked as a provider but with a blank providerId
// cannot be linked to.
bool isLinkableDoctor(const ClinicMember& member) {
  return member.status == MemberStatus::active && member.isProvider && !trimmedOf(member.providerId).isEmpty();
}

// Keeps the input order. exceptMemberId leaves one person out, as linksToSave does so that nobody
// is linked to themselves.
QList<ClinicMember> linkableDoctors(const QList<ClinicMember>& members, const std::optional<QString>& exceptMemberId) {
  QList<ClinicMember> out;
  for (const ClinicMember& m : members)
    if (isLinkableDoctor(m) && (!exceptMemberId || m.id != *exceptMemberId)) out.append(m);
  return out;
}

// An invitation without an expiry date never expires.
bool inviteExpired(const PendingInvitation& invitation, const DateTime& now) {
  return invitation.expiresAt && invitation.expiresAt->isBefore(now);
}

std::optional<PendingInvitation> providerHeldByInvite(const QList<PendingInvitation>& invitations,
                                                      const QString& providerId, const DateTime& now) {
  for (const PendingInvitation& i : invitations) {
    const QString held = trimmedOf(i.providerId);
    // Blank ids are skipped before comparing, so an invitation that holds no provider never
    // matches, not even an empty providerId.
    if (held.isEmpty() || held != providerId) continue;
    // An expired match does not end the search, since a later invitation may still hold the same
    // provider.
    if (!inviteExpired(i, now)) return i;
  }
  return std::nullopt;
}

// A disabled member keeps the provider until it is freed, which is why canFreeProviderOf exists
// for that status. Pass exceptMemberId when editing a member, so that their own link does not
// count as taken.
std::optional<ClinicMember> providerTakenBy(const QList<ClinicMember>& members, const QString& providerId,
                                            const std::optional<QString>& exceptMemberId) {
  for (const ClinicMember& m : members) {
    if (exceptMemberId && m.id == *exceptMemberId) continue;
    // Invited and paused members hold no provider.
    if (m.status != MemberStatus::active && m.status != MemberStatus::disabled) continue;
    if (trimmedOf(m.providerId) == providerId) return m;
  }
  return std::nullopt;
}

// Sorts its own copy, so the caller's list keeps its order.
QList<Provider> providerChoices(QList<Provider> providers) {
  std::stable_sort(providers.begin(), providers.end(), [](const Provider& a, const Provider& b) {
    if (a.active != b.active) return a.active;
    return Provider::compareByName(a, b) < 0;
  });
  return providers;
}

// Ownership is not among the choices for any viewer; it has its own action, transferOwnership.
QList<UserRole> assignableRoles(const TeamViewer& viewer) {
  QList<UserRole> roles;
  if (viewer.isOwner) roles.append(UserRole::manager);
  roles << UserRole::dentist << UserRole::assistant << UserRole::receptionist << UserRole::lab;
  return roles;
}

std::optional<DoctorLinkProblem> doctorLinkProblem(const QString& doctorMemberId, const QList<ClinicMember>& members) {
  for (const ClinicMember& m : members) {
    if (m.id != doctorMemberId) continue;
    // Checked before isLinkableDoctor, which also fails for an inactive member and would report
    // the wrong reason. Any status but active lands here, so invited and paused members are
    // reported as disabled too.
    if (m.status != MemberStatus::active) return DoctorLinkProblem::disabled;
    if (!isLinkableDoctor(m)) return DoctorLinkProblem::notOnSchedule;
    // No value means the link can stay.
    return std::nullopt;
  }
  return DoctorLinkProblem::gone;
}

// The choices are worked out again from the current members, so a doctor who was disabled or
// unlinked after being ticked is dropped. If all are dropped the result is empty, which
// linksSaveWidens treats as a general assistant.
QStringList linksToSave(const QStringList& selected, const QList<ClinicMember>& members, const QString& memberId) {
  QStringList choosable;
  for (const ClinicMember& m : linkableDoctors(members, memberId)) choosable.append(m.id);
  QStringList out;
  for (const QString& id : selected)
    if (choosable.contains(id)) out.append(id);
  return out;
}

// An empty list means no limit, not no doctors. Going from two doctors to none widens; going from
// two to one, or from none to none, does not.
bool linksSaveWidens(const ClinicMember& member, const QStringList& links) {
  return !member.assignedDoctorMemberIds.isEmpty() && links.isEmpty();
}

QString inviteLabel(const PendingInvitation& invitation, bool fa) {
  const QString name = trimmedOf(invitation.displayName);
  return name.isEmpty() ? userRoleLabel(invitation.role, fa) : name;
}

// Tries the member's own name, then the linked provider's name, then the role, skipping blanks at
// each step. A link to a provider missing from providerNames therefore ends in the role label.
QString memberLabel(const ClinicMember& member, const ProviderNames& providerNames, bool fa) {
  const QString name = trimmedOf(member.displayName);
  if (!name.isEmpty()) return name;
  const QString provider = trimmedOf(member.providerId);
  if (!provider.isEmpty()) {
    const QString providerName = providerNames.value(provider).trimmed();
    if (!providerName.isEmpty()) return providerName;
  }
  return userRoleLabel(member.role, fa);
}

QString providerLabel(const Provider& provider, bool fa) {
  const QString name = provider.displayName();
  if (provider.active) return name;
  return name + pick(fa, QStringLiteral(" (inactive)"), QStringLiteral(" (غیرفعال)"));
}

QString teamActionLabel(TeamAction action, const ClinicMember& member, bool fa) {
  switch (action) {
    case TeamAction::editRole: return pick(fa, QStringLiteral("Change role"), QStringLiteral("تغییر نقش"));
    case TeamAction::treatPatients:
      return pick(fa, QStringLiteral("I treat patients"), QStringLiteral("من هم بیمار درمان می\u200cکنم"));
    case TeamAction::toggleProvider:
      // The one label that depends on the member: the same action sets or removes the mark, so the
      // text must name the direction.
      return member.isProvider ? pick(fa, QStringLiteral("Remove provider status"), QStringLiteral("لغو وضعیت درمانگر"))
                               : pick(fa, QStringLiteral("Make a provider"), QStringLiteral("تبدیل به درمانگر"));
    case TeamAction::linkProvider:
      return pick(fa, QStringLiteral("Link to a schedule provider"), QStringLiteral("اتصال به درمانگرِ نوبت\u200cدهی"));
    case TeamAction::freeProvider:
      return pick(fa, QStringLiteral("Free the schedule provider"), QStringLiteral("آزاد کردن درمانگرِ نوبت\u200cدهی"));
    case TeamAction::linkDoctors:
      return pick(fa, QStringLiteral("Assign to providers"), QStringLiteral("اختصاص به درمانگر"));
    case TeamAction::permissions: return pick(fa, QStringLiteral("Permissions"), QStringLiteral("دسترسی\u200cها"));
    case TeamAction::myPermissions:
      return pick(fa, QStringLiteral("My permissions"), QStringLiteral("دسترسی\u200cهای من"));
    case TeamAction::resetPassword:
      return pick(fa, QStringLiteral("Reset password"), QStringLiteral("بازنشانی گذرواژه"));
    case TeamAction::transferOwnership:
      return pick(fa, QStringLiteral("Transfer ownership"), QStringLiteral("انتقال مالکیت"));
    case TeamAction::activate: return pick(fa, QStringLiteral("Re-enable"), QStringLiteral("فعال\u200cسازی دوباره"));
    case TeamAction::disable: return pick(fa, QStringLiteral("Disable"), QStringLiteral("غیرفعال کردن"));
  }
  return {};
}

QString roleHint(UserRole role, bool fa) {
  switch (role) {
    case UserRole::owner:
    case UserRole::manager:
      return pick(fa, QStringLiteral("Runs the team, settings and reports."),
                  QStringLiteral("تیم، تنظیمات و گزارش\u200cها را اداره می\u200cکند."));
    case UserRole::dentist:
      return pick(fa,
                  QStringLiteral("Charts, plans treatment and takes X-rays. Signs prescriptions when also a provider."),
                  QStringLiteral("چارت می\u200cزند، طرح درمان می\u200cنویسد و رادیوگرافی می\u200cگیرد؛ اگر درمانگر "
                                 "هم باشد، نسخه امضا می\u200cکند."));
    case UserRole::assistant:
      return pick(fa, QStringLiteral("Drafts charting and takes X-rays for the providers they assist."),
                  QStringLiteral("برای درمانگرانی که به آن\u200cها کمک می\u200cکند چارت پیش\u200cنویس می\u200cکند و "
                                 "رادیوگرافی می\u200cگیرد."));
    case UserRole::receptionist:
      return pick(fa, QStringLiteral("The schedule, patients' details and front-desk forms."),
                  QStringLiteral("نوبت\u200cدهی، مشخصات بیماران و فرم\u200cهای پذیرش."));
    case UserRole::lab:
      return pick(fa, QStringLiteral("The lab work queue only."), QStringLiteral("فقط صف کارهای لابراتوار."));
    case UserRole::none: return {};
  }
  return {};
}

// No value means the role may be chosen. The lab role is the only one refused, and only while the
// member is a provider; teamErrorMessage has a sentence for the same rule under
// provider_blocks_lab.
std::optional<QString> roleBlockedReason(UserRole role, const ClinicMember& member, bool fa) {
  if (role == UserRole::lab && member.isProvider)
    return pick(fa, QStringLiteral("Remove provider status first."), QStringLiteral("ابتدا وضعیت درمانگر را بردارید."));
  return std::nullopt;
}

// An optional without a value equals neither constant, so it gets the last sentence, just as gone
// does.
QString doctorLinkProblemLabel(std::optional<DoctorLinkProblem> problem, bool fa) {
  if (problem == DoctorLinkProblem::disabled) return pick(fa, QStringLiteral("Disabled"), QStringLiteral("غیرفعال"));
  if (problem == DoctorLinkProblem::notOnSchedule)
    return pick(fa, QStringLiteral("Not linked to the schedule"), QStringLiteral("به نوبت\u200cدهی متصل نیست"));
  return pick(fa, QStringLiteral("No longer on the team"), QStringLiteral("دیگر در تیم نیست"));
}

QString teamGenericFailure(bool fa) {
  return pick(fa, QStringLiteral("Couldn't complete that — please try again."),
              QStringLiteral("انجام نشد؛ لطفاً دوباره تلاش کنید."));
}

// Maps a refusal code to a sentence in the chosen language. Codes must match exactly, including
// case, and an unknown or empty code gives the generic sentence, so a new code still shows
// readable text.
QString teamErrorMessage(const QString& code, bool fa) {
  struct Sentence {
    const char* code;
    const char16_t* english;
    const char16_t* persian;
  };
  // Plain character arrays let the table be built at compile time; a QString is made only for the
  // sentence that is returned.
  static constexpr Sentence sentences[] = {
      {"offline", u"This needs an internet connection. Check your connection and try again.",
       u"این کار به اینترنت نیاز دارد. اتصال را بررسی کنید و دوباره تلاش کنید."},
      {"timeout", u"This needs an internet connection. Check your connection and try again.",
       u"این کار به اینترنت نیاز دارد. اتصال را بررسی کنید و دوباره تلاش کنید."},
      {"reauth_failed", u"Re-authentication failed — wrong password.",
       u"احراز هویت دوباره ناموفق بود؛ گذرواژه نادرست است."},
      {"too_many_attempts", u"Too many wrong passwords. Wait a few minutes and try again.",
       u"گذرواژه چند بار اشتباه وارد شد. چند دقیقه صبر کنید و دوباره تلاش کنید."},
      {"unauthorized", u"Your session has expired. Sign in again, then try once more.",
       u"نشست شما منقضی شده است. دوباره وارد شوید و بعد دوباره امتحان کنید."},
      {"not_admin", u"You don't have permission to manage the team.", u"اجازهٔ مدیریت تیم را ندارید."},
      {"owner_only", u"Only the clinic owner can do this.", u"فقط مالک مطب می\u200cتواند این کار را انجام دهد."},
      {"self_target", u"You can't change your own membership.", u"عضویت خودتان را نمی\u200cتوانید تغییر دهید."},
      {"manager_ceiling", u"Only the owner can make someone a manager or change a manager.",
       u"فقط مالک مطب می\u200cتواند کسی را مدیر کند یا مدیری را تغییر دهد."},
      {"provider_blocks_lab", u"A provider can't be a lab technician. Remove provider status first.",
       u"درمانگر نمی\u200cتواند تکنسین لابراتوار باشد. ابتدا وضعیت درمانگر را بردارید."},
      {"lab_cannot_be_provider", u"A lab technician can't be a provider.",
       u"تکنسین لابراتوار نمی\u200cتواند درمانگر باشد."},
      {"member_inactive", u"This person is disabled. Re-enable them first.",
       u"این فرد غیرفعال است. ابتدا او را دوباره فعال کنید."},
      {"lab_target", u"Ownership can't go to the lab technician.",
       u"مالکیت را نمی\u200cتوان به تکنسین لابراتوار سپرد."},
      {"provider_taken", u"That schedule provider is already linked to someone or held by a pending invitation.",
       u"این درمانگرِ نوبت\u200cدهی قبلاً به کسی متصل شده یا برای یک دعوتِ در انتظار نگه داشته شده است."},
      {"provider_not_found", u"That schedule provider no longer exists.",
       u"این درمانگرِ نوبت\u200cدهی دیگر وجود ندارد."},
      {"doctor_not_linked", u"Every chosen provider must first be linked to the schedule.",
       u"هر درمانگری که انتخاب می\u200cکنید، ابتدا باید به نوبت\u200cدهی متصل باشد."},
      {"provider_protected",
       u"A provider's password can't be reset here; they recover it with their own recovery codes.",
       u"گذرواژهٔ درمانگر از اینجا بازنشانی نمی\u200cشود؛ خودش با کدهای بازیابی\u200cاش آن را بازیابی می\u200cکند."},
      {"no_member", u"That team member is no longer in this clinic.", u"این عضو دیگر در این مطب نیست."},
      {"not_found", u"That team member is no longer in this clinic.", u"این عضو دیگر در این مطب نیست."},
  };
  for (const Sentence& s : sentences)
    if (code == QLatin1String(s.code)) return QString::fromUtf16(fa ? s.persian : s.english);
  return teamGenericFailure(fa);
}

QString inviteCreateErrorMessage(const QString& code, bool fa) { return teamErrorMessage(code, fa); }

// Here not_found is about the invitation, so it must be caught before the shared table, where the
// same code speaks of a team member. Every other code goes through unchanged.
QString inviteErrorMessage(const QString& code, bool fa) {
  if (code == u"not_found")
    return pick(fa, QStringLiteral("This invitation has already been used. The list is refreshing."),
                QStringLiteral("این دعوت قبلاً استفاده شده است. فهرست به\u200cروز می\u200cشود."));
  return teamErrorMessage(code, fa);
}

bool hasProviderLink(const ClinicMember& member) { return !trimmedOf(member.providerId).isEmpty(); }

// All three are needed. While one is missing, teamActionsFor keeps offering the owner
// treatPatients, unless her role is lab.
bool ownerTreatsPatients(const ClinicMember& member) {
  return member.isProvider && hasProviderLink(member) && memberHolds(member, Capability::clinicalChartWrite);
}

// Serves both a first link and a change of link. An active provider without a link can be linked
// by any viewer this check is asked about; once linked, only the owner can change it. A member who
// is neither a provider nor linked has nothing to link.
bool canLinkProviderOf(const ClinicMember& member, const TeamViewer& viewer) {
  if (member.status != MemberStatus::active) return false;
  if (!member.isProvider && !hasProviderLink(member)) return false;
  // A non-owner may link, never re-link.
  return viewer.isOwner || !hasProviderLink(member);
}

// Covers the provider that providerTakenBy still counts as taken by a disabled member. For an
// active member the owner uses linkProvider instead.
bool canFreeProviderOf(const ClinicMember& member, const TeamViewer& viewer) {
  return viewer.isOwner && member.status == MemberStatus::disabled && hasProviderLink(member);
}

bool canResetPasswordOf(const ClinicMember& member, const TeamViewer& viewer) {
  if (viewer.isSelf(member) || member.isOwner) return false;
  if (member.role == UserRole::manager && !viewer.isOwner) return false;
  // Dentists are refused by role, even without a provider mark or a schedule link.
  if (member.status != MemberStatus::active || member.role == UserRole::dentist) return false;
  if (member.isProvider || hasProviderLink(member)) return false;
  // Asks for the right itself and not the role, so a receptionist or assistant who holds it is
  // refused as well.
  return !memberHolds(member, Capability::rxSign);
}

// Actions are added in menu order, so the order of these lines is what the user sees. The early
// returns settle the special rows first, and the lines after them rely on that. A manager looking
// at an active receptionist who is no provider, has no link and cannot sign gets editRole,
// toggleProvider, permissions, resetPassword and disable, plus transferOwnership before disable if
// the viewer may transfer.
QList<TeamAction> teamActionsFor(const ClinicMember& member, const TeamViewer& viewer) {
  using A = TeamAction;
  QList<A> out;
  if (member.isOwner) {
    // Nobody else gets a menu on the owner's row, and both tests must hold: the row is the
    // viewer's own and the viewer is the owner.
    if (!(viewer.isSelf(member) && viewer.isOwner)) return out;
    // An owner who said she does not treat patients, or has not said yet.
    if (member.role != UserRole::lab && !ownerTreatsPatients(member)) out << A::treatPatients;
    if (member.role != UserRole::lab) out << A::toggleProvider;
    if (canLinkProviderOf(member, viewer)) out << A::linkProvider;
    out << A::myPermissions;
    return out;
  }
  // Must follow the owner's branch, which offers more on one's own row. From here on the member is
  // somebody else.
  if (viewer.isSelf(member)) return {A::myPermissions};
  // Paused members leave here, so below this line the status is active, invited or disabled.
  if (member.status == MemberStatus::paused) return {A::permissions};
  // One manager can open another's permissions but change nothing; for a disabled manager the menu
  // is empty.
  if (member.role == UserRole::manager && !viewer.isOwner) {
    if (member.status == MemberStatus::disabled) return out;
    return {A::permissions};
  }
  const bool active = member.status == MemberStatus::active;
  // Not tied to the status, so the role of an invited or disabled member can be changed too.
  // Dentists are left to the owner.
  if (viewer.isOwner || member.role != UserRole::dentist) out << A::editRole;
  // A viewer who is not the owner can make someone a provider but not undo it, because the action
  // is then offered only while the mark is absent.
  if (active && member.role != UserRole::lab && (viewer.isOwner || !member.isProvider)) out << A::toggleProvider;
  if (canLinkProviderOf(member, viewer)) out << A::linkProvider;
  if (canFreeProviderOf(member, viewer)) out << A::freeProvider;
  if (active && member.role == UserRole::assistant) out << A::linkDoctors;
  if (member.status != MemberStatus::disabled) out << A::permissions;
  if (canResetPasswordOf(member, viewer)) out << A::resetPassword;
  // Ownership cannot go to a lab technician, which matches the lab_target refusal.
  if (viewer.canTransferOwnership && active && member.role != UserRole::lab) out << A::transferOwnership;
  // An invited member gets neither this nor disable. For a disabled dentist who is still linked,
  // the owner sees editRole, freeProvider and activate.
  if (member.status == MemberStatus::disabled) out << A::activate;
  if (active) out << A::disable;
  return out;
}

// A user whose devices are all skipped has no entry at all, so look for a missing key and not an
// empty date.
QHash<QString, DateTime> lastSeenByUser(const QList<DeviceRecord>& devices) {
  QHash<QString, DateTime> out;
  for (const DeviceRecord& d : devices) {
    if (d.revoked || d.blocked || !d.lastSeen) continue;
    auto it = out.find(d.userId);
    // The first usable date is stored as it is, and later ones replace it only when newer: 9:00,
    // 11:00, 10:00 leaves 11:00. The devices may therefore come in any order.
    if (it == out.end()) out.insert(d.userId, *d.lastSeen);
    else if (it->isBefore(*d.lastSeen)) *it = *d.lastSeen;
  }
  return out;
}

}  // namespace qiv
