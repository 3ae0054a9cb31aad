#pragma once

// The words of the audit log: what an entry is called, what it is about, who
// made it as the reader sees it, and whether it is shown as an alert. Every
// text is a fixed English and Persian pair chosen by `fa`.

#include "domain/entities/alert.h"

#include <QString>
#include <optional>

namespace qiv {

// Rows written by the app's support staff carry this author id.
inline constexpr char16_t kAuditSupportUserId[] = u"vendor";

QString auditThing(bool fa, const QString& table);
QString auditActionLabel(bool fa, AuditAction action);
AuditTone auditTone(const AuditEntry& entry);
// Deletes, removing actions and security events; an unknown operation never is.
bool auditIsAlert(const AuditEntry& entry);
QString auditTitle(bool fa, const AuditEntry& entry);
// The patient, member, device or named item the entry concerns, in that order of preference.
std::optional<QString> auditSubject(bool fa, const AuditEntry& entry);

// Only a real member's own id makes the reader the author; the support id never does.
bool auditIsReader(const std::optional<QString>& authorId, const QString& readerId);
// The name of a party whoever reads: its name, else its role, else who it is.
QString auditPartyName(bool fa, const AuditActor& actor);
// The author as the reader sees it: "You" for the reader's own rows.
QString auditActorLabel(bool fa, const AuditActor& actor, const QString& readerId,
                        const std::optional<QString>& authorId);
// "by you", or "by " and the author as an isolated run, so a name in the other
// script keeps its own direction inside the line.
QString byAuthorLine(bool fa, const AuditActor& actor, const QString& readerId, const std::optional<QString>& authorId);
QString auditByLine(bool fa, const AuditEntry& entry, const QString& readerId);

// The label of a device's platform code ("windows" is "Windows"); shared with the team's device screens.
QString devicePlatformLabel(bool fa, const QString& platform);

}  // namespace qiv
