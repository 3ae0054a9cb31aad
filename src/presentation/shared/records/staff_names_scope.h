#pragma once

#include "domain/access/audit_vocabulary.h"

#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace qiv {

class AppLocalizations;
class MemberRoster;
class StaffNames;

// Publishes the staff roster to every screen below a root widget. Screens
// that read it with rosterOf hear of every later change; peek reads once.
class StaffNamesScope {
 public:
  // The scope does not own `names`; it starts them (a second start does
  // nothing). Without names the roster stays unknown.
  static void install(QWidget* root, StaffNames* names);
  // The roster, registering `widget` to receive a StaffNamesScope::changeEventType()
  // event whenever the roster changes; nothing without a scope or a roster.
  static std::shared_ptr<const MemberRoster> rosterOf(QWidget* widget);
  static std::shared_ptr<const MemberRoster> peek(const QWidget* widget);
  static int changeEventType();
};

// The author lines of records.
QString byAuthorLine(const AppLocalizations& texts, const AuditActor& actor, const QString& readerId,
                     const std::optional<QString>& userId);
QString auditActorLabel(const AppLocalizations& texts, const AuditActor& actor, const QString& readerId,
                        const std::optional<QString>& userId);
QString auditPartyName(const AppLocalizations& texts, const AuditActor& actor);

std::optional<QString> staffByLine(const AppLocalizations& texts, const MemberRoster* roster,
                                   const std::optional<QString>& userId, const QString& readerId);
std::optional<QString> staffNameOf(const AppLocalizations& texts, const MemberRoster* roster,
                                   const std::optional<QString>& userId, const QString& readerId);
// The name printed on documents: members only, the reader's own name too.
std::optional<QString> staffDocumentName(const AppLocalizations& texts, const MemberRoster* roster,
                                         const std::optional<QString>& userId);

// The same for a screen: the roster of its scope, the signed-in member as reader.
class StaffByContext {
 public:
  static std::optional<QString> staffBy(QWidget* screen, const std::optional<QString>& userId);
  static std::optional<QString> staffName(QWidget* screen, const std::optional<QString>& userId);
  static std::optional<QString> staffDocumentNameOf(const QWidget* screen, const std::optional<QString>& userId);
};

}  // namespace qiv
