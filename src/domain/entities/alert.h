#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "domain/access/audit_vocabulary.h"
#include "domain/alerts/alert_catalog.h"
#include "domain/entities/ledger_entry.h"

#include <QString>
#include <optional>

namespace qiv {

// One item of the alert center (`alerts`).
struct Alert {
  QString id;
  AlertKind kind = AlertKind::lowStock;
  QString dedupeKey;
  std::optional<QString> entityId;
  std::optional<QString> patientId;
  QString label;
  Json args = Json::object();
  DateTime raisedAt;
  std::optional<DateTime> resolvedAt;

  const AlertSpec& spec() const { return AlertCatalog::of(kind); }
  // Urgent when the details mark it critical, else the kind's severity.
  AlertSeverity severity() const;
  // The alert center's order: severity (urgent first), newest first, then id.
  // Negative when a comes first.
  static int compare(const Alert& a, const Alert& b);
  static bool lessThan(const Alert& a, const Alert& b) { return compare(a, b) < 0; }

  // Nothing for a row whose kind code is not in the catalog.
  static std::optional<Alert> fromJson(const Json& row);
  Json toJson() const;

  friend bool operator==(const Alert&, const Alert&) = default;
};

// What an audit row means: a write of a table (a deletion or not), a named
// administrative action, or nothing known.
struct AuditWhat {
  enum class Kind { write, action, unknown };
  Kind kind = Kind::unknown;
  QString table;
  bool deletion = false;
  std::optional<AuditAction> action;

  static AuditWhat write(const QString& table, bool deletion) { return {Kind::write, table, deletion, std::nullopt}; }
  static AuditWhat of(AuditAction action) { return {Kind::action, {}, false, action}; }

  friend bool operator==(const AuditWhat&, const AuditWhat&) = default;
};

AuditWhat describeAuditOperation(const QString& table, const QString& operation);
AuditTone auditActionTone(AuditAction action);

// The next page of the audit log starts after this pair.
struct AuditCursor {
  DateTime at;
  QString id;

  friend bool operator==(const AuditCursor&, const AuditCursor&) = default;
};

struct AuditDevice {
  std::optional<QString> name;
  QString platform;

  friend bool operator==(const AuditDevice&, const AuditDevice&) = default;
};

// One row of the clinic's audit log as the audit screen shows it.
struct AuditEntry {
  QString id;
  QString entityTable;
  QString operation;
  std::optional<QString> userId;
  DateTime at;
  AuditActor actor;
  std::optional<QString> patientId;
  std::optional<QString> patientName;
  std::optional<LedgerEntry> ledgerEntry;  // rows of ledger_entries
  std::optional<AuditActor> member;        // rows of clinic_members and member_doctor_links
  std::optional<AuditDevice> device;       // rows of devices
  std::optional<QString> rowName;          // providers, inventory items, form and rx templates

  AuditWhat what() const { return describeAuditOperation(entityTable, operation); }
  AuditCursor cursor() const { return {at, id}; }

  friend bool operator==(const AuditEntry&, const AuditEntry&) = default;
};

// The ledger line a `ledger_entries` audit row describes: its summary is the
// entry type and its amount the amount; the rest comes from the current line.
std::optional<LedgerEntry> auditLedgerOf(const QString& rowId, std::optional<double> amount, const DateTime& at,
                                         const std::optional<LedgerEntry>& current,
                                         const std::optional<QString>& summary);

}  // namespace qiv
