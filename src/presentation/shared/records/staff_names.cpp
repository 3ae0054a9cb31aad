/*
 * Names staff members to whoever is reading. A scope ties a roster source to a root widget, and
 * widgets below find it by walking up their parents. Reading through rosterOf also signs the
 * widget up, so a published roster reaches it as an event and it can ask again. The wording
 * functions work on a roster and ids passed in; the StaffByContext methods fetch these for a
 * screen. The scopes and the reader's id source are process-wide state.
 */
#include "presentation/shared/records/staff_names.h"

#include "core/utils/text_helpers.h"
#include "l10n/app_localizations.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QSet>

namespace qiv {

namespace {

// Owns neither the names nor the widgets; the weak pointers turn null when those are destroyed.
struct Scope {
  QPointer<StaffNames> names;
  QList<QPointer<QWidget>> dependents;
};

// Keyed by bare address, so an entry must go when its root is destroyed, or a later widget at the
// same address would inherit it.
QHash<const QWidget*, Scope>& scopes() {
  static QHash<const QWidget*, Scope> map;
  return map;
}

std::function<QString()>& reader() {
  static std::function<QString()> r;
  return r;
}

// The nearest scope wins, starting with the widget itself. The pointer leads into the hash, so
// don't keep it across an install or a removal.
Scope* scopeOf(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    auto it = scopes().find(w);
    if (it != scopes().end()) return &*it;
  }
  return nullptr;
}

const QString kSupportId = QStringLiteral("vendor");

}  // namespace

void StaffNames::publish(std::shared_ptr<const MemberRoster> roster) {
  // Stored before the signal, because listeners read the roster while it is being sent.
  roster_ = std::move(roster);
  emit changed();
}

int StaffNamesScope::changeEventType() {
  // Registered once and kept; registering at each call would give a new number every time, and no
  // handler could recognise the event.
  static const int type = QEvent::registerEventType();
  return type;
}

void StaffNamesScope::install(QWidget* root, StaffNames* names) {
  // Asked before the next line, whose operator[] creates the entry. Installing again on the same
  // root replaces the names, keeps the signed-up widgets and adds no second clean-up.
  const bool fresh = !scopes().contains(root);
  scopes()[root].names = names;
  if (fresh) QObject::connect(root, &QObject::destroyed, [root] { scopes().remove(root); });
  QObject::connect(names, &StaffNames::changed, root, [root] {
    auto it = scopes().find(root);
    if (it == scopes().end()) return;
    // Works on a copy, since a widget handling the event may call rosterOf and change the list
    // during the loop.
    const auto dependents = it->dependents;
    for (const QPointer<QWidget>& w : dependents) {
      if (!w) continue;
      QEvent e(QEvent::Type(StaffNamesScope::changeEventType()));
      // Delivered before the call returns, so an event on the stack is enough.
      QCoreApplication::sendEvent(w, &e);
    }
  });
}

// Null when there is no scope or its names are gone; the widget is then not signed up either.
// Repeated calls add it only once, so it can be called at each redraw.
std::shared_ptr<const MemberRoster> StaffNamesScope::rosterOf(QWidget* widget) {
  Scope* scope = scopeOf(widget);
  if (!scope || !scope->names) return nullptr;
  bool known = false;
  for (const auto& d : scope->dependents) known = known || d == widget;
  if (!known) scope->dependents.append(widget);
  return scope->names->roster();
}

// Reads without signing up, so the widget gets no event from this call when the roster changes.
std::shared_ptr<const MemberRoster> StaffNamesScope::peek(const QWidget* widget) {
  Scope* scope = scopeOf(widget);
  return scope && scope->names ? scope->names->roster() : nullptr;
}

void StaffNamesScope::setReaderId(std::function<QString()> r) { reader() = std::move(r); }
// With no source installed the id is empty. It then matches nobody, because the comparisons below
// require a non-empty user id.
QString StaffNamesScope::readerId() { return reader() ? reader()() : QString(); }

// Takes the first that exists: the trimmed name, the role label, the word for support, the word
// for unknown.
QString auditPartyName(const AppLocalizations& t, const AuditActor& actor) {
  if (!actor.name.trimmed().isEmpty()) return actor.name.trimmed();
  if (!actor.roleLabel.isEmpty()) return actor.roleLabel;
  if (actor.kind == AuditActor::Kind::support) return t.actorSupport();
  return t.actorUnknown();
}

QString auditActorLabel(const AppLocalizations& t, const AuditActor& actor, const QString& readerId,
                        const std::optional<QString>& userId) {
  // Tested before the kind of actor, so readers see themselves as "you" whatever the roster says
  // about them.
  if (userId && !userId->isEmpty() && *userId == readerId) return t.actorYou();
  switch (actor.kind) {
    case AuditActor::Kind::member: return auditPartyName(t, actor);
    case AuditActor::Kind::support: return t.actorSupport();
    case AuditActor::Kind::unknown: break;
  }
  return t.actorUnknown();
}

QString byAuthorLine(const AppLocalizations& t, const AuditActor& actor, const QString& readerId,
                     const std::optional<QString>& userId) {
  if (userId && !userId->isEmpty() && *userId == readerId && readerId != kSupportId) return t.byYou();
  return t.byAuthor(isolatedText(auditActorLabel(t, actor, readerId, userId)));
}

std::optional<QString> staffByLine(const AppLocalizations& t, const MemberRoster* roster,
                                   const std::optional<QString>& userId, const QString& readerId) {
  // No line at all without a user id or a roster, which differs from a user the roster cannot
  // place: that one is worded as unknown.
  if (!userId || userId->isEmpty() || !roster) return std::nullopt;
  return byAuthorLine(t, roster->actorOf(userId), readerId, userId);
}

std::optional<QString> staffNameOf(const AppLocalizations& t, const MemberRoster* roster,
                                   const std::optional<QString>& userId, const QString& readerId) {
  if (!userId || userId->isEmpty() || !roster) return std::nullopt;
  return auditActorLabel(t, roster->actorOf(userId), readerId, userId);
}

// Takes no reader id, so the name reads the same for everyone and never becomes "you". Anyone who
// is not a member gives none.
std::optional<QString> staffDocumentName(const AppLocalizations& t, const MemberRoster* roster,
                                         const std::optional<QString>& userId) {
  if (!userId || userId->isEmpty() || !roster) return std::nullopt;
  const AuditActor actor = roster->actorOf(userId);
  if (actor.kind != AuditActor::Kind::member) return std::nullopt;
  return auditPartyName(t, actor);
}

std::optional<QString> StaffByContext::staffBy(QWidget* screen, const std::optional<QString>& userId) {
  // The local shared pointer keeps this roster alive through the call, even if a newer one is
  // published.
  const auto roster = StaffNamesScope::rosterOf(screen);
  return staffByLine(AppLocalizations::of(screen), roster.get(), userId, StaffNamesScope::readerId());
}

std::optional<QString> StaffByContext::staffName(QWidget* screen, const std::optional<QString>& userId) {
  const auto roster = StaffNamesScope::rosterOf(screen);
  return staffNameOf(AppLocalizations::of(screen), roster.get(), userId, StaffNamesScope::readerId());
}

std::optional<QString> StaffByContext::staffDocumentNameOf(const QWidget* screen,
                                                           const std::optional<QString>& userId) {
  const auto roster = StaffNamesScope::peek(screen);
  return staffDocumentName(AppLocalizations::of(screen), roster.get(), userId);
}

}  // namespace qiv
