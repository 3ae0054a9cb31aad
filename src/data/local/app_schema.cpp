#include "data/local/app_database.h"
#include "data/local/tables/account_deletion_requests_table.h"
#include "data/local/tables/alert_receipts_table.h"
#include "data/local/tables/alerts_table.h"
#include "data/local/tables/audit_log_table.h"
#include "data/local/tables/clinic_members_table.h"
#include "data/local/tables/clinic_roles_table.h"
#include "data/local/tables/clinic_settings_table.h"
#include "data/local/tables/devices_table.h"
#include "data/local/tables/dot_phrase_macros_table.h"
#include "data/local/tables/member_doctor_links_table.h"
#include "data/local/tables/outbox_entries_table.h"
#include "data/local/tables/providers_table.h"
#include "data/local/tables/receipt_prints_table.h"
#include "data/local/tables/rx_templates_table.h"
#include "data/local/tables/support_messages_table.h"
#include "data/local/tables/support_tickets_table.h"
#include "data/local/tables/sync_checkpoints_table.h"

namespace qiv {
namespace {

// Every table, in the order of creation (also the order of the local wipe and
// of the export). A table joins with one line at its place.
std::vector<const TableInfo*> registryTables() {
  return {
      &ClinicSettingsTableTable::info(),      // clinic_settings
      &AuditLogsTable::info(),                // audit_log
      &DotPhraseMacrosTable::info(),          // dot_phrase_macros
      &RxTemplatesTable::info(),              // rx_templates
      &ProvidersTable::info(),                // providers
      &ClinicMembersTable::info(),            // clinic_members
      &MemberDoctorLinksTable::info(),        // member_doctor_links
      &DevicesTable::info(),                  // devices
      &OutboxEntriesTable::info(),            // outbox_entries
      &SyncCheckpointsTable::info(),          // sync_checkpoints
      &AccountDeletionRequestsTable::info(),  // account_deletion_requests
      &ClinicRolesTable::info(),              // clinic_roles
      &AlertRowsTable::info(),                // alerts
      &AlertReceiptsTable::info(),            // alert_receipts
      &ReceiptPrintsTable::info(),            // receipt_prints
      &SupportTicketsTable::info(),           // support_tickets
      &SupportMessagesTable::info(),          // support_messages
  };
}

// The secondary indexes, in creation order, after the tables.
// Sync asks, for every pulled or pushed row, whether it has unsent changes;
// without this index each question reads the whole outbox.
std::vector<IndexInfo> registryIndexes() { return {{"outbox_entries_row_id", "outbox_entries", "row_id"}}; }

const TableInfo& settings() { return ClinicSettingsTableTable::info(); }

void create(Migrator& m, std::initializer_list<const TableInfo*> tables) {
  for (const auto* t : tables) m.createTable(*t);
}

void add(Migrator& m, const TableInfo& table, std::initializer_list<const char*> columns) {
  for (const char* c : columns) m.addColumnIfMissing(table, c);
}

// The upgrade ladder: step N runs on a store whose version is below N, in
// ascending N. A table created by a step already has every column that later
// steps add, so those additions find the column and do nothing.
std::vector<MigrationStep> upgradeSteps() {
  return {
      {12, [](Migrator& m) { create(m, {&ClinicSettingsTableTable::info()}); }},
      {13, [](Migrator& m) { create(m, {&AuditLogsTable::info()}); }},
      {18, [](Migrator& m) { create(m, {&RxTemplatesTable::info()}); }},
      {20, [](Migrator& m) { add(m, settings(), {"recall_interval_months"}); }},
      {21, [](Migrator& m) { add(m, settings(), {"reminder_lead_days"}); }},
      {22, [](Migrator& m) { add(m, settings(), {"currency_symbol"}); }},
      {23, [](Migrator& m) { add(m, settings(), {"day_start_hour", "day_end_hour"}); }},
      {24, [](Migrator& m) { create(m, {&ProvidersTable::info()}); }},
      {27, [](Migrator& m) { create(m, {&ClinicMembersTable::info(), &MemberDoctorLinksTable::info()}); }},
      {29, [](Migrator& m) { create(m, {&DevicesTable::info()}); }},
      {30, [](Migrator& m) { add(m, ClinicMembersTable::info(), {"display_name", "contact_phone"}); }},
      {32, [](Migrator& m) { add(m, settings(), {"public_booking_enabled", "public_booking_slug"}); }},
      {34, [](Migrator& m) { add(m, settings(), {"inactive_after_months"}); }},
      {36, [](Migrator& m) { add(m, settings(), {"tooth_status_colors_json", "visit_status_colors_json"}); }},
      {38, [](Migrator& m) { add(m, settings(), {"confirmation_status_colors_json"}); }},
      {46, [](Migrator& m) { create(m, {&DotPhraseMacrosTable::info()}); }},
      {49, [](Migrator& m) { add(m, settings(), {"procedure_catalog_json"}); }},
      {52, [](Migrator& m) { add(m, DevicesTable::info(), {"blocked", "blocked_reason"}); }},
      {54, [](Migrator& m) {
         add(m, settings(), {"brand_color", "logo_url", "document_logo_url", "default_locale", "default_timezone"});
       }},
      {55, [](Migrator& m) { create(m, {&AccountDeletionRequestsTable::info()}); }},
      {64, [](Migrator& m) { add(m, settings(), {"working_days_csv", "tooth_numbering", "onboarding_json"}); }},
      {65, [](Migrator& m) { create(m, {&ClinicRolesTable::info()}); }},
      {67, [](Migrator& m) { add(m, settings(), {"break_start_hour", "break_end_hour"}); }},
      {68, [](Migrator& m) { create(m, {&AlertRowsTable::info(), &AlertReceiptsTable::info()}); }},
      {69, [](Migrator& m) { add(m, settings(), {"muted_alert_kinds_csv"}); }},
      {70, [](Migrator& m) { add(m, settings(), {"daily_production_goal"}); }},
      {71, [](Migrator& m) { add(m, settings(), {"reminder_email_json"}); }},
      {72, [](Migrator& m) { add(m, settings(), {"overdue_balance_days"}); }},
      {75, [](Migrator& m) { m.resetPull({"reminders"}); }},
      {78, [](Migrator& m) {
         add(m, DevicesTable::info(), {"display_name", "approved_at"});
         m.resetPull({"devices"});
       }},
      {79, [](Migrator& m) { m.resetPull({"patients"}); }},
      {80, [](Migrator& m) {
         add(m, AuditLogsTable::info(), {"amount", "summary"});
         create(m, {&ReceiptPrintsTable::info()});
         m.resetPull({"treatment_plan_items"});
       }},
      {81, [](Migrator& m) { m.resetPull({"appointments"}); }},
      {82, [](Migrator& m) { add(m, settings(), {"interview_json"}); }},
      {84, [](Migrator& m) { m.resetPull({"inventory_transactions"}); }},
      {85, [](Migrator& m) {
         m.resetPull({"patients", "appointments", "lab_cases", "ledger_entries", "consents", "radiographs",
                      "patient_documents", "communication_log", "payment_requests", "intake_forms", "form_submissions",
                      "treatment_plan_items"});
       }},
      {87, [](Migrator& m) { m.resetPull({"patients"}); }},
      {89, [](Migrator& m) { add(m, settings(), {"follow_up_json", "follow_up_paused_until"}); }},
      {92, [](Migrator& m) { create(m, {&SupportTicketsTable::info(), &SupportMessagesTable::info()}); }},
      {93, [](Migrator& m) { add(m, SupportMessagesTable::info(), {"attachments"}); }},
      {95, [](Migrator& m) {
         add(m, SupportTicketsTable::info(), {"solved_feedback", "solved_feedback_at"});
         m.resetPull({"support_tickets"});
       }},
      {96, [](Migrator& m) {
         add(m, settings(), {"clinic_country", "clinic_city", "clinic_mobile"});
         m.resetPull({"clinic_settings"});
       }},
      {97, [](Migrator& m) { m.resetPull({"radiographs"}); }},
      {98, [](Migrator& m) { m.resetPull({"appointment_requests"}); }},
      {99, [](Migrator& m) { add(m, SyncCheckpointsTable::info(), {"feed_cursor"}); }},
  };
}

}  // namespace

const Schema& AppDatabase::appSchema() {
  static const Schema schema{
      .version = schemaVersion,
      .tables = registryTables(),
      .indexes = registryIndexes(),
      .steps = upgradeSteps(),
  };
  return schema;
}

}  // namespace qiv
