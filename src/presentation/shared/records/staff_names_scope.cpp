/*
 * Finds the staff roster for a widget by climbing its parents to the nearest root with an
 * installed scope, and turns a user id into the author text a screen shows. One static hash, keyed
 * by root widget, holds each scope's names and the widgets that asked through rosterOf. When the
 * names report a change, those widgets get an event and are expected to read again. The free
 * functions work on a roster handed to them, while StaffByContext fetches it from the screen's
 * scope first. install has to run on an ancestor, or on the widget itself, before a lookup can
 * find anything.
 */
#include "presentation/shared/records/staff_names_scope.h"

#include "core/utils/text_helpers.h"
#include "data/session/clinic_session.h"
#include "data/session/staff_names.h"
#include "domain/access/audit_wording.h"
#include "l10n/app_localizations.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QWidget>

namespace qiv {

namespace {

struct Scope {
  // Both kinds of pointer clear themselves when their object dies, so an entry may hold nulls and
  // is checked before use.
  QPointer<StaffNames> names;
  QList<QPointer<QWidget>> dependents;
};

QHash<const QWidget*, Scope>& scopes() {
  static QHash<const QWidget*, Scope> map;
  return map;
}

// The nearest scope wins, even one whose names are null, which then hides an outer scope. The
// pointer leads into the hash, so use it before a scope is added or removed.
Scope* scopeOf(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    auto it = scopes().find(w);
    if (it != scopes().end()) return &*it;
  }
  return nullptr;
}

// With nobody signed in the reader id is an empty string.
QString signedInUserId() { return ClinicSession::instance().userId.value_or(QString()); }

}  // namespace

int StaffNamesScope::changeEventType() {
  // Each registerEventType call reserves another number, so the static keeps one value for senders
  // and receivers to compare.
  static const int type = QEvent::registerEventType();
  return type;
}

void StaffNamesScope::install(QWidget* root, StaffNames* names) {
  // A second install on the same root swaps the names and keeps the dependents; the cleanup is
  // connected the first time only.
  const bool fresh = !scopes().contains(root);
  scopes()[root].names = names;
  // Without this a later widget at the same address would inherit the dead root's scope.
  if (fresh) QObject::connect(root, &QObject::destroyed, [root] { scopes().remove(root); });
  if (!names) return;
  QObject::connect(names, &StaffNames::rosterChanged, root, [root] {
    auto it = scopes().find(root);
    if (it == scopes().end()) return;
    // A handler may call rosterOf and append to the list while it runs, so the loop walks a copy.
    const auto dependents = it->dependents;
    for (const QPointer<QWidget>& w : dependents) {
      if (!w) continue;
      QEvent e{QEvent::Type(StaffNamesScope::changeEventType())};
      QCoreApplication::sendEvent(w, &e);
    }
  });
  // Started after the connection is made, so a roster that arrives during the start is announced
  // too.
  names->start();
}

std::shared_ptr<const MemberRoster> StaffNamesScope::rosterOf(QWidget* widget) {
  Scope* scope = scopeOf(widget);
  if (!scope || !scope->names) return nullptr;
  // A widget that reads on every rebuild is listed once and gets one event per change.
  bool known = false;
  for (const auto& d : scope->dependents) known = known || d == widget;
  if (!known) scope->dependents.append(widget);
  return scope->names->roster();
}

std::shared_ptr<const MemberRoster> StaffNamesScope::peek(const QWidget* widget) {
  Scope* scope = scopeOf(widget);
  return scope && scope->names ? scope->names->roster() : nullptr;
}

// The author lines follow the audit log's own wording.
QString auditPartyName(const AppLocalizations& t, const AuditActor& actor) {
  return auditPartyName(t.isPersian(), actor);
}

QString auditActorLabel(const AppLocalizations& t, const AuditActor& actor, const QString& readerId,
                        const std::optional<QString>& userId) {
  return auditActorLabel(t.isPersian(), actor, readerId, userId);
}

QString byAuthorLine(const AppLocalizations& t, const AuditActor& actor, const QString& readerId,
                     const std::optional<QString>& userId) {
  return byAuthorLine(t.isPersian(), actor, readerId, userId);
}

std::optional<QString> staffByLine(const AppLocalizations& t, const MemberRoster* roster,
                                   const std::optional<QString>& userId, const QString& readerId) {
  // Without an id or a roster there is no line at all, rather than one naming an unknown author.
  if (!userId || userId->isEmpty() || !roster) return std::nullopt;
  return byAuthorLine(t, roster->actorOf(userId), readerId, userId);
}

std::optional<QString> staffNameOf(const AppLocalizations& t, const MemberRoster* roster,
                                   const std::optional<QString>& userId, const QString& readerId) {
  if (!userId || userId->isEmpty() || !roster) return std::nullopt;
  return auditActorLabel(t, roster->actorOf(userId), readerId, userId);
}

std::optional<QString> staffDocumentName(const AppLocalizations& t, const MemberRoster* roster,
                                         const std::optional<QString>& userId) {
  if (!userId || userId->isEmpty() || !roster) return std::nullopt;
  const AuditActor actor = roster->actorOf(userId);
  // Support and unknown actors give no name here, unlike in staffNameOf.
  if (actor.kind != AuditActorKind::member) return std::nullopt;
  return auditPartyName(t, actor);
}

std::optional<QString> StaffByContext::staffBy(QWidget* screen, const std::optional<QString>& userId) {
  const auto roster = StaffNamesScope::rosterOf(screen);
  return staffByLine(AppLocalizations::of(screen), roster.get(), userId, signedInUserId());
}

std::optional<QString> StaffByContext::staffName(QWidget* screen, const std::optional<QString>& userId) {
  const auto roster = StaffNamesScope::rosterOf(screen);
  return staffNameOf(AppLocalizations::of(screen), roster.get(), userId, signedInUserId());
}

std::optional<QString> StaffByContext::staffDocumentNameOf(const QWidget* screen,
                                                           const std::optional<QString>& userId) {
  // peek leaves the screen unregistered, so a later roster change sends it no event on account of
  // this call.
  const auto roster = StaffNamesScope::peek(screen);
  if (auto name = staffDocumentName(AppLocalizations::of(screen), roster.get(), userId)) return name;
  // Until the team's roster has come to this device (the first minutes after
  // a first sign-in), the session still knows the signed-in member's name.
  const ClinicSession& session = ClinicSession::instance();
  // Also reached when a roster is present but does not hold the id as a member.
  if (userId && !userId->isEmpty() && userId == session.userId && session.memberName) return session.memberName;
  return std::nullopt;
}

}  // namespace qiv
