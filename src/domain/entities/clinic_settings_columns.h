#pragma once

// The columns of a clinic's settings row:
// the store declares its tables from these lists (data/local/tables) and the
// records write their row form from them (row_form.h). A column is (field
// type, field name, SQL name, the store's options as data/local/table.h reads them).

// The settings record of a clinic: one row per clinic, keyed by the clinic id (the table
// has no clinic_id column). Four JSON columns bear other names on the backend.
#define QIV_CLINIC_SETTINGS_COLUMNS(C)                                                                     \
  C(QString, id, "id", col.key())                                                                          \
  C(QString, clinicName, "clinic_name", col.def(""))                                                       \
  C(QString, clinicPhone, "clinic_phone", col.def(""))                                                     \
  C(QString, clinicAddress, "clinic_address", col.def(""))                                                 \
  C(QString, clinicCountry, "clinic_country", col.def(""))                                                 \
  C(QString, clinicCity, "clinic_city", col.def(""))                                                       \
  C(QString, clinicMobile, "clinic_mobile", col.def(""))                                                   \
  C(QString, doctorName, "doctor_name", col.def(""))                                                       \
  C(QString, workingHours, "working_hours", col.def(""))                                                   \
  C(QString, operatoriesCsv, "operatories_csv", col.def(""))                                               \
  C(QString, workingDaysCsv, "working_days_csv", col.def(""))                                              \
  C(qint64, recallIntervalMonths, "recall_interval_months", col.def(6))                                    \
  C(qint64, reminderLeadDays, "reminder_lead_days", col.def(1))                                            \
  C(qint64, inactiveAfterMonths, "inactive_after_months", col.def(18))                                     \
  C(QString, currencySymbol, "currency_symbol", col.def("$"))                                              \
  C(qint64, dayStartHour, "day_start_hour", col.def(8))                                                    \
  C(qint64, dayEndHour, "day_end_hour", col.def(19))                                                       \
  C(qint64, breakStartHour, "break_start_hour", col.def(0))                                                \
  C(qint64, breakEndHour, "break_end_hour", col.def(0))                                                    \
  C(bool, publicBookingEnabled, "public_booking_enabled", col.def(false))                                  \
  C(std::optional<QString>, publicBookingSlug, "public_booking_slug", col)                                 \
  C(QString, toothStatusColorsJson, "tooth_status_colors_json", col.def("{}").wire("tooth_status_colors")) \
  C(QString, visitStatusColorsJson, "visit_status_colors_json", col.def("{}").wire("visit_status_colors")) \
  C(QString, confirmationStatusColorsJson, "confirmation_status_colors_json",                              \
    col.def("{}").wire("confirmation_status_colors"))                                                      \
  C(QString, procedureCatalogJson, "procedure_catalog_json", col.def("{}").wire("procedure_catalog"))      \
  C(QString, toothNumbering, "tooth_numbering", col.def("fdi"))                                            \
  C(QString, onboardingJson, "onboarding_json", col.def("{}"))                                             \
  C(std::optional<QString>, brandColor, "brand_color", col)                                                \
  C(std::optional<QString>, logoUrl, "logo_url", col)                                                      \
  C(std::optional<QString>, documentLogoUrl, "document_logo_url", col)                                     \
  C(std::optional<QString>, defaultLocale, "default_locale", col)                                          \
  C(std::optional<QString>, defaultTimezone, "default_timezone", col)                                      \
  C(QString, mutedAlertKindsCsv, "muted_alert_kinds_csv", col.def(""))                                     \
  C(qint64, dailyProductionGoal, "daily_production_goal", col.def(0))                                      \
  C(qint64, overdueBalanceDays, "overdue_balance_days", col.def(60))                                       \
  C(QString, reminderEmailJson, "reminder_email_json", col.def("{}"))                                      \
  C(QString, interviewJson, "interview_json", col.def("{}"))                                               \
  C(QString, followUpJson, "follow_up_json", col.def("{}"))                                                \
  C(std::optional<DateTime>, followUpPausedUntil, "follow_up_paused_until", col)                           \
  C(DateTime, updatedAt, "updated_at", col)                                                                \
  C(bool, deleted, "deleted", col.def(false))
