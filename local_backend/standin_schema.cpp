/*
 * Builds a table-by-table description of the synced columns from the app's column-list macros and
 * refuses client writes whose values do not fit it. The macros expand once into a static list of
 * tables, and a hash over that list points back into it rather than copying it. checkWrittenKinds
 * looks the table up in the hash, then each written key, and passes the value to the kind
 * predicates. The first value that does not fit ends the check with a thrown 400. The lookups
 * share the two statics, which are built on first use and never changed afterwards.
 */
#include "local_backend/standin_schema.h"

#include "core/utils/date_time.h"
#include "domain/entities/appointment_columns.h"
#include "domain/entities/clinic_member_columns.h"
#include "domain/entities/clinic_settings_columns.h"
#include "domain/entities/clinical_record_columns.h"
#include "domain/entities/column_options.h"
#include "domain/entities/form_template_columns.h"
#include "domain/entities/interview_columns.h"
#include "domain/entities/inventory_item_columns.h"
#include "domain/entities/ledger_entry_columns.h"
#include "domain/entities/patient_columns.h"
#include "domain/entities/perio_columns.h"
#include "domain/entities/prescription_columns.h"
#include "domain/entities/radiograph_columns.h"
#include "domain/entities/reminder_columns.h"
#include "domain/entities/sign_up_columns.h"
#include "domain/entities/treatment_plan_columns.h"
#include "local_backend/standin_filters.h"
#include "local_backend/standin_impl.h"

#include <QDate>
#include <QHash>
#include <cmath>
#include <limits>
#include <type_traits>

namespace qiv::local_backend {
namespace {

// False for every T, but dependent on T, so the static_assert that uses it fires only when its
// branch is instantiated. A plain false there could stop the build even with no unsupported
// column.
template <typename T>
constexpr bool kUnknownKind = false;

// The kind of a column of field type F, as the desk's store holds it.
template <typename F>
WireColumn wireColumn(const char* sqlName, const ColumnOptions& options) {
  using T = typename FieldTraits<F>::Base;
  WireKind kind = WireKind::text;
  // A text field is the one case where the C++ type is not enough: the options decide whether it
  // travels as a string or as a JSON array or object. DateTime splits in the same way below, into
  // day or instant.
  if constexpr (std::is_same_v<T, QString>) kind = options.wireDocumentValue ? WireKind::document : WireKind::text;
  else if constexpr (std::is_same_v<T, qint64> || std::is_same_v<T, int>) kind = WireKind::integer;
  else if constexpr (std::is_same_v<T, double>) kind = WireKind::number;
  else if constexpr (std::is_same_v<T, bool>) kind = WireKind::flag;
  else if constexpr (std::is_same_v<T, DateTime>)
    kind = options.calendarDayConverter ? WireKind::day : WireKind::instant;
  else static_assert(kUnknownKind<T>, "a synced column of a kind the server does not keep");
  // A wire name in the options takes precedence over the SQL name, so later lookups go by the name
  // a client sends. Nullability comes from the field's type, not from the options.
  return WireColumn{QString::fromLatin1(options.wireName ? options.wireName : sqlName), kind, FieldTraits<F>::nullable,
                    options.deviceOnly, options.authorColumn};
}

struct WireTable {
  const char* name;
  std::vector<WireColumn> columns;
};

// Turns one entry of a column list into one WireColumn. The field argument is unused, and the
// options are looked up from ::qiv because the lists are expanded inside a nested namespace. The
// trailing comma lets entries follow one another in the braced initialiser.
#define QIV_WIRE_COLUMN_(type, field, sql, opts) wireColumn<type>(sql, ::qiv::opts),
#define QIV_WIRE_TABLE_(name, COLUMNS)  \
  WireTable {                           \
    name, { COLUMNS(QIV_WIRE_COLUMN_) } \
  }

// Every synced table the app keeps a schema of; a test holds the list to
// the app's own tables, column by column.
const std::vector<WireTable>& wireTables() {
  // columnsByTable and the callers of wireColumnsOf hold pointers into this vector and its column
  // vectors, so it has to stay const and static. A new synced table needs its line here, or
  // checkWrittenKinds lets its writes through unjudged.
  static const std::vector<WireTable> tables = {
      QIV_WIRE_TABLE_("account_deletion_requests", QIV_ACCOUNT_DELETION_REQUESTS_COLUMNS),
      QIV_WIRE_TABLE_("alert_receipts", QIV_ALERT_RECEIPTS_COLUMNS),
      QIV_WIRE_TABLE_("alerts", QIV_ALERTS_COLUMNS),
      QIV_WIRE_TABLE_("appointment_requests", QIV_APPOINTMENT_REQUESTS_COLUMNS),
      QIV_WIRE_TABLE_("appointment_series", QIV_APPOINTMENT_SERIES_COLUMNS),
      QIV_WIRE_TABLE_("appointment_types", QIV_APPOINTMENT_TYPES_COLUMNS),
      QIV_WIRE_TABLE_("appointments", QIV_APPOINTMENTS_COLUMNS),
      QIV_WIRE_TABLE_("audit_log", QIV_AUDIT_LOG_COLUMNS),
      QIV_WIRE_TABLE_("claim_submissions", QIV_CLAIM_SUBMISSIONS_COLUMNS),
      QIV_WIRE_TABLE_("clinic_members", QIV_CLINIC_MEMBERS_COLUMNS),
      QIV_WIRE_TABLE_("clinic_roles", QIV_CLINIC_ROLES_COLUMNS),
      QIV_WIRE_TABLE_("clinic_settings", QIV_CLINIC_SETTINGS_COLUMNS),
      QIV_WIRE_TABLE_("clinical_entries", QIV_CLINICAL_ENTRIES_COLUMNS),
      QIV_WIRE_TABLE_("clinical_notes", QIV_CLINICAL_NOTES_COLUMNS),
      QIV_WIRE_TABLE_("clinical_problems", QIV_CLINICAL_PROBLEMS_COLUMNS),
      QIV_WIRE_TABLE_("clinical_records", QIV_CLINICAL_RECORDS_COLUMNS),
      QIV_WIRE_TABLE_("communication_log", QIV_COMMUNICATION_LOG_COLUMNS),
      QIV_WIRE_TABLE_("consents", QIV_CONSENTS_COLUMNS),
      QIV_WIRE_TABLE_("devices", QIV_DEVICES_COLUMNS),
      QIV_WIRE_TABLE_("dot_phrase_macros", QIV_DOT_PHRASE_MACROS_COLUMNS),
      QIV_WIRE_TABLE_("etiology_cases", QIV_ETIOLOGY_CASES_COLUMNS),
      QIV_WIRE_TABLE_("families", QIV_FAMILIES_COLUMNS),
      QIV_WIRE_TABLE_("follow_ups", QIV_FOLLOW_UPS_COLUMNS),
      QIV_WIRE_TABLE_("form_submissions", QIV_FORM_SUBMISSIONS_COLUMNS),
      QIV_WIRE_TABLE_("form_templates", QIV_FORM_TEMPLATES_COLUMNS),
      QIV_WIRE_TABLE_("insurance_claims", QIV_INSURANCE_CLAIMS_COLUMNS),
      QIV_WIRE_TABLE_("intake_forms", QIV_INTAKE_FORMS_COLUMNS),
      QIV_WIRE_TABLE_("interview_items", QIV_INTERVIEW_ITEMS_COLUMNS),
      QIV_WIRE_TABLE_("interview_turns", QIV_INTERVIEW_TURNS_COLUMNS),
      QIV_WIRE_TABLE_("interviews", QIV_INTERVIEWS_COLUMNS),
      QIV_WIRE_TABLE_("inventory_items", QIV_INVENTORY_ITEMS_COLUMNS),
      QIV_WIRE_TABLE_("inventory_transactions", QIV_INVENTORY_TRANSACTIONS_COLUMNS),
      QIV_WIRE_TABLE_("lab_cases", QIV_LAB_CASES_COLUMNS),
      QIV_WIRE_TABLE_("ledger_entries", QIV_LEDGER_ENTRIES_COLUMNS),
      QIV_WIRE_TABLE_("member_doctor_links", QIV_MEMBER_DOCTOR_LINKS_COLUMNS),
      QIV_WIRE_TABLE_("pathology_cases", QIV_PATHOLOGY_CASES_COLUMNS),
      QIV_WIRE_TABLE_("patient_alerts", QIV_PATIENT_ALERTS_COLUMNS),
      QIV_WIRE_TABLE_("patient_contact_prefs", QIV_PATIENT_CONTACT_PREFS_COLUMNS),
      QIV_WIRE_TABLE_("patient_coverages", QIV_PATIENT_COVERAGES_COLUMNS),
      QIV_WIRE_TABLE_("patient_documents", QIV_PATIENT_DOCUMENTS_COLUMNS),
      QIV_WIRE_TABLE_("patient_tags", QIV_PATIENT_TAGS_COLUMNS),
      QIV_WIRE_TABLE_("patients", QIV_PATIENTS_COLUMNS),
      QIV_WIRE_TABLE_("payer_contracts", QIV_PAYER_CONTRACTS_COLUMNS),
      QIV_WIRE_TABLE_("payment_requests", QIV_PAYMENT_REQUESTS_COLUMNS),
      QIV_WIRE_TABLE_("pending_intakes", QIV_PENDING_INTAKES_COLUMNS),
      QIV_WIRE_TABLE_("perio_exams", QIV_PERIO_EXAMS_COLUMNS),
      QIV_WIRE_TABLE_("perio_measurements", QIV_PERIO_MEASUREMENTS_COLUMNS),
      QIV_WIRE_TABLE_("prescriptions", QIV_PRESCRIPTIONS_COLUMNS),
      QIV_WIRE_TABLE_("providers", QIV_PROVIDERS_COLUMNS),
      QIV_WIRE_TABLE_("radiograph_mounts", QIV_RADIOGRAPH_MOUNTS_COLUMNS),
      QIV_WIRE_TABLE_("radiographs", QIV_RADIOGRAPHS_COLUMNS),
      QIV_WIRE_TABLE_("receipt_prints", QIV_RECEIPT_PRINTS_COLUMNS),
      QIV_WIRE_TABLE_("reminders", QIV_REMINDERS_COLUMNS),
      QIV_WIRE_TABLE_("rx_templates", QIV_RX_TEMPLATES_COLUMNS),
      QIV_WIRE_TABLE_("support_messages", QIV_SUPPORT_MESSAGES_COLUMNS),
      QIV_WIRE_TABLE_("support_tickets", QIV_SUPPORT_TICKETS_COLUMNS),
      QIV_WIRE_TABLE_("treatment_materials", QIV_TREATMENT_MATERIALS_COLUMNS),
      QIV_WIRE_TABLE_("treatment_plan_items", QIV_TREATMENT_PLAN_ITEMS_COLUMNS),
      QIV_WIRE_TABLE_("treatment_plans", QIV_TREATMENT_PLANS_COLUMNS),
      QIV_WIRE_TABLE_("visit_notes", QIV_VISIT_NOTES_COLUMNS),
      QIV_WIRE_TABLE_("visit_records", QIV_VISIT_RECORDS_COLUMNS),
      QIV_WIRE_TABLE_("visit_wrapup_runs", QIV_VISIT_WRAPUP_RUNS_COLUMNS),
  };
  return tables;
}

#undef QIV_WIRE_TABLE_
#undef QIV_WIRE_COLUMN_

// The two members differ on purpose: columns is the table's full list, while byName holds just the
// columns a write is judged on.
struct ColumnsByName {
  const std::vector<WireColumn>* columns = nullptr;
  QHash<QString, const WireColumn*> byName;
};

const QHash<QString, ColumnsByName>& columnsByTable() {
  static const QHash<QString, ColumnsByName> byTable = [] {
    QHash<QString, ColumnsByName> out;
    for (const WireTable& table : wireTables()) {
      // The reference is good only until the next insertion into the hash, which may move entries.
      // It is used up within this turn of the loop.
      ColumnsByName& entry = out[QString::fromLatin1(table.name)];
      entry.columns = &table.columns;
      // The stamp is the server's on every table here (the settings row's by
      // its merge), and an author the writer's session's.
      for (const WireColumn& column : table.columns)
        if (!column.localOnly && !column.author && column.name != u"updated_at")
          entry.byName.insert(column.name, &column);
    }
    return out;
  }();
  return byTable;
}

// An instant as every desk and the server's own filters read it alike: a
// text that names its offset from UTC (a text without one is another
// instant in each desk's zone).
bool isInstantText(const QString& text) {
  const std::optional<DateTime> at = DateTime::tryParse(text);
  // Parsing alone is not enough: the two readings of the text must also land on the same
  // microsecond, or the client and the filters could order the same value differently.
  return at && at->isUtc() && instantMicros(text) == at->microsecondsSinceEpoch();
}

// A calendar day: its own date ("2025-01-09", a day of the calendar), or an
// instant as above, which desks read as its nearest day in UTC.
bool isDayText(const QString& text) {
  // A text of this shape is settled by the calendar alone and never tried as an instant:
  // "2025-02-30" has the dashes in place but is no valid date, so it is refused here.
  if (text.size() == 10 && text.at(4) == u'-' && text.at(7) == u'-')
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid();
  return isInstantText(text);
}

// A number with no fraction that a 64-bit integer holds.
bool isIntegral(const Json& value) {
  if (value.is_number_integer())
    return value.is_number_unsigned() ? value.get<quint64>() <= quint64(std::numeric_limits<qint64>::max()) : true;
  if (!value.is_number_float()) return false;
  const double v = value.get<double>();
  // 3.0 passes and 3.5 does not. The upper bound is strict because it is 2^63, one past the
  // largest qint64, which a double cannot hold exactly; the lower bound, -2^63, is itself a valid
  // qint64.
  return std::isfinite(v) && std::trunc(v) == v && v >= -9223372036854775808.0 && v < 9223372036854775808.0;
}

// Judges a value without converting it: 0 or 1 is no flag, "5" is no integer, and a string
// containing JSON is no document. Null fits no kind, so the caller has to deal with it first.
bool ofKind(const Json& value, WireKind kind) {
  switch (kind) {
    case WireKind::text: return value.is_string();
    case WireKind::integer: return isIntegral(value);
    case WireKind::number: return value.is_number() && std::isfinite(value.get<double>());
    case WireKind::flag: return value.is_boolean();
    case WireKind::instant: return value.is_string() && isInstantText(QString::fromStdString(value.get<std::string>()));
    case WireKind::day: return value.is_string() && isDayText(QString::fromStdString(value.get<std::string>()));
    case WireKind::document: return value.is_structured();
  }
  // Reached only by a value outside the enumerators. Leaving out a default label lets a compiler
  // warn when a new kind is not handled above.
  return false;
}

// The column's type as the hosted service's database names it.
const char* sqlTypeOf(WireKind kind) {
  // These names go only into the refusal's message; they play no part in judging a value.
  switch (kind) {
    case WireKind::text: return "text";
    case WireKind::integer: return "bigint";
    case WireKind::number: return "numeric";
    case WireKind::flag: return "boolean";
    case WireKind::instant: return "timestamp with time zone";
    case WireKind::day: return "date";
    case WireKind::document: return "jsonb";
  }
  return "";
}

}  // namespace

// The result is the full list, including device-only columns, the author and the stamp, which
// checkWrittenKinds skips. The pointer is owned here and stays valid while the program runs; it is
// null for a table not listed.
const std::vector<WireColumn>* wireColumnsOf(const QString& table) {
  const auto it = columnsByTable().find(table);
  return it == columnsByTable().end() ? nullptr : it->columns;
}

QStringList tablesWithWireColumns() {
  QStringList names;
  for (const WireTable& table : wireTables()) names.append(QString::fromLatin1(table.name));
  // Sorting here keeps the promised order even if a table is added out of place in the list.
  names.sort();
  return names;
}

void checkWrittenKinds(const QString& table, const Json& write) {
  const auto it = columnsByTable().find(table);
  // An unlisted table, or a body that is not an object (an array of rows, for instance), passes
  // without any check, so a caller with several rows has to hand them over one at a time.
  if (it == columnsByTable().end() || !write.is_object()) return;
  // Only keys present in the write are visited, so a required column that is simply left out is
  // not reported here.
  for (auto value = write.begin(); value != write.end(); ++value) {
    const QString name = QString::fromStdString(value.key());
    const WireColumn* column = it->byName.value(name);
    // Covers unknown keys as well as the columns kept out of byName, since the hash gives a null
    // pointer for both.
    if (!column) continue;
    // Null must be settled before ofKind, which would refuse it even for a nullable column and
    // report a wrong type instead of a not-null violation.
    if (value->is_null()) {
      if (column->nullable) continue;
      throw StandInRefusal{
          400, restError(QStringLiteral("23502"),
                         QStringLiteral("null value in column \"%1\" of relation \"%2\" violates not-null constraint")
                             .arg(name, table))};
    }
    if (!ofKind(*value, column->kind))
      throw StandInRefusal{
          // For example, "abc" written to an integer column gives 22P02 with "bigint" in the
          // message, while null in a required one gives 23502 above.
          400, restError(QStringLiteral("22P02"), QStringLiteral("invalid input syntax for type %1 in column \"%2\" of "
                                                                 "relation \"%3\"")
                                                      .arg(QLatin1String(sqlTypeOf(column->kind)), name, table))};
  }
}

}  // namespace qiv::local_backend
