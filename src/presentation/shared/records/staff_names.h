#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class AppLocalizations;

// Who wrote a record, as the roster can name them.
struct AuditActor {
  enum class Kind { member, support, unknown };
  Kind kind = Kind::unknown;
  // The member's trimmed display name, empty when the roster has none.
  QString name;
  // The member's role label in the interface language.
  QString roleLabel;
};

// The clinic's staff roster as the author lines read it: the session layer
// builds it from the member and provider tables.
class MemberRoster {
 public:
  virtual ~MemberRoster() = default;
  // "vendor" is the support team; an absent or empty id, or one the roster
  // does not hold, is an actor it cannot name.
  virtual AuditActor actorOf(const std::optional<QString>& userId) const = 0;
};

// The roster of the signed-in clinic, none until the first read.
class StaffNames : public QObject {
  Q_OBJECT
 public:
  std::shared_ptr<const MemberRoster> roster() const { return roster_; }
  void publish(std::shared_ptr<const MemberRoster> roster);

 signals:
  void changed();

 private:
  std::shared_ptr<const MemberRoster> roster_;
};

// Publishes the staff roster to every screen below a root widget. Screens
// that read it with rosterOf hear of every later change; peek reads once.
class StaffNamesScope {
 public:
  static void install(QWidget* root, StaffNames* names);
  // The roster, registering `widget` to receive a StaffNamesScope::changeEventType()
  // event whenever the roster changes; nothing without a scope or a roster.
  static std::shared_ptr<const MemberRoster> rosterOf(QWidget* widget);
  static std::shared_ptr<const MemberRoster> peek(const QWidget* widget);
  static int changeEventType();
  // The signed-in member's user id (the session installs it).
  static void setReaderId(std::function<QString()> reader);
  static QString readerId();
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
