/*
 * Stands in for the team's two repositories with in-memory lists that a test fills and inspects
 * directly. Member changes pass through one private coroutine that records the call, waits if the
 * test holds it, and then refuses or lets it end; they do not alter the roster, which changes only
 * when the test publishes another. Provider changes do alter their list, and deleted providers are
 * kept aside so that they can be restored.
 */
#pragma once

// A roster and providers the team tests hold in their hands: the roster is
// published when the test says, reads of open invitations wait for the
// test's answer, and every member call is recorded and answered with the
// refusal the test set.

#include "domain/team/clinic_member_repository.h"
#include "domain/team/member_admin_exception.h"
#include "domain/team/provider_repository.h"
#include "support/backend/run_task.h"
#include "support/test_gate.h"

#include <QCoro/QCoroSignal>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <algorithm>
#include <functional>

namespace qiv::test {

class TeamFakeMembers : public ClinicMemberRepository {
 public:
  // The caller of watchMembers() owns the watch; the QPointer turns null when it is destroyed, so
  // publish() may still be called after the screen has gone.
  QPointer<ValueWatch<QList<ClinicMember>>> watch;
  QList<ClinicMember> roster;
  QList<PendingInvitation> pending;
  // Reads wait for `gate` while set.
  bool gated = false;
  // Looked at after the gate, so a test can decide the outcome while a read is waiting.
  bool failReads = false;
  TestGate gate;
  // Counts reads as they start, including those still held or about to fail.
  int reads = 0;
  // Each call as "<name> <member id> <argument>".
  QStringList calls;
  // The next calls are refused with this code.
  QString refuse;
  // What treatPatients() answers, whichever way it is asked.
  std::optional<QString> treatingProvider = QStringLiteral("p-own");
  QString tempPassword = QStringLiteral("tmp-Pass-123");
  MintedInvitation minted{QStringLiteral("7K3M9PQ1"), std::nullopt};
  struct InviteArgs {
    UserRole role = UserRole::none;
    bool isProvider = false;
    std::optional<QString> providerId, doctorMemberId, displayName, contactPhone;
  };
  // Set before the call is held or refused, so the arguments of a refused invitation can be
  // checked too.
  std::optional<InviteArgs> lastInvite;
  // Calls wait for `callGate` while set.
  bool callsGated = false;
  TestGate callGate;

  // Reaches only the newest watch, because each watchMembers() call replaces the pointer.
  void publish(QList<ClinicMember> members) {
    roster = std::move(members);
    if (watch) watch->publish(roster);
  }

  std::unique_ptr<ValueWatch<QList<ClinicMember>>> watchMembers() override {
    auto w = std::make_unique<ValueWatch<QList<ClinicMember>>>();
    // An empty roster is not published, so the watch starts without a value, as if the members had
    // not loaded yet. To show a clinic with no members, publish an empty list after the watch is
    // made.
    if (!roster.isEmpty()) w->publish(roster);
    watch = w.get();
    return w;
  }
  QCoro::Task<QList<ClinicMember>> getMembers() override {
    QList<ClinicMember> copy = roster;
    co_return copy;
  }
  QCoro::Task<QList<MemberDoctorLink>> getLinks() override { co_return {}; }
  QCoro::Task<QList<PendingInvitation>> listPendingInvitations() override {
    ++reads;
    // Waits for the next opening: the signal is connected here, so one sent before the read began
    // does not release it.
    if (gated) co_await qCoro(&gate, &TestGate::opened);
    if (failReads) throw MemberAdminException(QStringLiteral("offline"));
    // A copy: the task's result is moved from what co_return names.
    QList<PendingInvitation> answer = pending;
    co_return answer;
  }
  QCoro::Task<MintedInvitation> createInvitation(UserRole role, bool isProvider, std::optional<QString> providerId,
                                                 std::optional<QString> doctorMemberId,
                                                 std::optional<QString> displayName,
                                                 std::optional<QString> contactPhone) override {
    lastInvite = InviteArgs{role, isProvider, providerId, doctorMemberId, displayName, contactPhone};
    co_await call(QStringLiteral("invite"), QString(), QString());
    MintedInvitation answer = minted;
    co_return answer;
  }
  // The value is left out of the record, so "capability m1 x" stands for granting, withdrawing and
  // clearing alike.
  QCoro::Task<> setCapability(QString memberId, QString capability, std::optional<bool>) override {
    co_await call(QStringLiteral("capability"), memberId, capability);
  }
  QCoro::Task<> disableMember(QString memberId) override { co_await call(QStringLiteral("disable"), memberId, {}); }
  QCoro::Task<> activateMember(QString memberId) override { co_await call(QStringLiteral("activate"), memberId, {}); }
  QCoro::Task<> setRole(QString memberId, UserRole role) override {
    co_await call(QStringLiteral("role"), memberId, code(role));
  }
  QCoro::Task<> setProvider(QString memberId, bool isProvider) override {
    co_await call(QStringLiteral("provider"), memberId, isProvider ? QStringLiteral("true") : QStringLiteral("false"));
  }
  QCoro::Task<> linkProvider(QString memberId, std::optional<QString> providerId) override {
    co_await call(QStringLiteral("link"), memberId, providerId.value_or(QStringLiteral("none")));
  }
  QCoro::Task<std::optional<QString>> treatPatients(bool treats = true) override {
    co_await call(QStringLiteral("treat"), QString(), treats ? QStringLiteral("true") : QStringLiteral("false"));
    std::optional<QString> answer = treatingProvider;
    co_return answer;
  }
  QCoro::Task<> setAssistantLinks(QString memberId, QStringList doctorMemberIds) override {
    co_await call(QStringLiteral("links"), memberId, doctorMemberIds.join(u','));
  }
  QCoro::Task<> transferOwnership(QString memberId, QString password) override {
    // The brackets keep an empty password or spaces at its ends visible: an empty one is recorded
    // as "transfer m1 []".
    co_await call(QStringLiteral("transfer"), memberId, QStringLiteral("[") + password + QStringLiteral("]"));
  }
  QCoro::Task<QString> resetMemberPassword(QString memberId) override {
    co_await call(QStringLiteral("reset"), memberId, {});
    QString answer = tempPassword;
    co_return answer;
  }
  QCoro::Task<> revokeInvitation(QString invitationId) override {
    co_await call(QStringLiteral("revoke"), invitationId, {});
  }

 private:
  // The order matters: the call is recorded even if it is then held or refused, and the refusal is
  // read after the gate, so a test may set it while the call waits. Only the ends are trimmed:
  // disabling m1 gives "disable m1", while treatPatients(true), having no id, gives "treat  true"
  // with two spaces.
  QCoro::Task<> call(QString name, QString id, QString argument) {
    calls.append((name + u' ' + id + u' ' + argument).trimmed());
    if (callsGated) co_await qCoro(&callGate, &TestGate::opened);
    if (!refuse.isEmpty()) throw MemberAdminException(refuse);
  }
};

// A watch gets one snapshot when it is made, inactive providers included; later saves and
// deletions are not published to it.
class TeamFakeProviders : public ProviderRepository {
 public:
  QList<Provider> providers;
  std::unique_ptr<ValueWatch<QList<Provider>>> watchProviders(bool) override {
    auto w = std::make_unique<ValueWatch<QList<Provider>>>();
    w->publish(providers);
    return w;
  }
  QCoro::Task<QList<Provider>> getProviders(bool activeOnly) override {
    QList<Provider> out;
    for (const Provider& p : providers)
      if (!activeOnly || p.active) out.append(p);
    co_return out;
  }
  // Replaces the provider with the same id where it stands, keeping the list's order, or else
  // appends it.
  QCoro::Task<> saveProvider(Provider provider) override {
    for (Provider& p : providers)
      if (p.id == provider.id) {
        p = provider;
        co_return;
      }
    providers.append(provider);
  }
  QCoro::Task<> deleteProvider(QString id) override {
    // Copies the provider aside before erasing it, since restoreProvider() looks only there. An
    // unknown id changes nothing.
    for (const Provider& p : providers)
      if (p.id == id) removed.append(p);
    providers.erase(std::remove_if(providers.begin(), providers.end(), [&](const Provider& p) { return p.id == id; }),
                    providers.end());
    co_return;
  }
  // The provider returns at the end of the list, not at its old place, and leaves the removed
  // ones, so restoring it a second time answers false.
  QCoro::Task<bool> restoreProvider(QString id) override {
    for (qsizetype i = 0; i < removed.size(); ++i)
      if (removed[i].id == id) {
        providers.append(removed.takeAt(i));
        co_return true;
      }
    co_return false;
  }
  QList<Provider> removed;
};

// Types text of any script key by key (QTest's own typing knows only ASCII).
inline void typeAnyText(QWidget* field, const QString& text) {
  // The character travels as the event's text, which is what a text field inserts; the key code
  // tells nothing.
  for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The user id is derived from the member id, so "m1" belongs to "user-m1". An empty name leaves
// the display name untouched, for tests of members without one.
inline ClinicMember teamMember(const QString& id, UserRole role, const QString& name = {},
                               MemberStatus status = MemberStatus::active, bool provider = false,
                               std::optional<QString> providerId = std::nullopt) {
  ClinicMember m;
  m.id = id;
  m.userId = QStringLiteral("user-") + id;
  m.role = role;
  m.status = status;
  m.isProvider = provider;
  m.providerId = std::move(providerId);
  if (!name.isEmpty()) m.displayName = name;
  return m;
}

}  // namespace qiv::test
