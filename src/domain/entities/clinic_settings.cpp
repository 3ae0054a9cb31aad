/*
 * Turns a clinic's settings row into ClinicSettings and back, and does the same for the onboarding
 * progress kept inside it. Lists travel as CSV text and colour maps as JSON text, so each has a
 * small decoder here whose result the matching encoder writes out again. The onboarding JSON
 * passes through the settings as plain text; OnboardingProgress parses it separately, so its
 * result has to be encoded and stored back in onboardingJson to be kept.
 */
#include "domain/entities/clinic_settings.h"

#include "domain/clinic_setup/clinic_settings_write.h"
#include "domain/entities/entity_json.h"

#include <algorithm>

namespace qiv {

namespace {
// A JSON value as text: texts as they are, anything else in its JSON form.
QString textOf(const Json& value) {
  return value.is_string() ? value.get<QString>() : QString::fromStdString(value.dump());
}

// Keys and values both end as text: {"a": "red", "b": 7} gives a=red and b=7. A map without
// entries gives an empty QMap.
QMap<QString, QString> colorMap(const Json& row, const char* key) {
  QMap<QString, QString> map;
  const Json object = jsonObjectColumn(row, key);
  for (auto it = object.begin(); it != object.end(); ++it) map.insert(QString::fromStdString(it.key()), textOf(*it));
  return map;
}

// Keeps the order of the pieces and skips those that are not whole numbers, so "1,x,3" gives 1 and
// 3. Nothing here checks that a number is a real weekday.
QList<int> intCsv(const QString& text) {
  QList<int> list;
  for (const QString& piece : splitCsv(text)) {
    bool ok = false;
    const int n = piece.toInt(&ok);
    // toInt returns 0 for a bad piece, so without this test it would enter the list as a 0.
    if (ok) list.append(n);
  }
  return list;
}

QString intCsvText(const QList<int>& list) {
  QStringList pieces;
  for (int n : list) pieces << QString::number(n);
  return pieces.join(u',');
}

// An unset optional leaves the key out instead of writing null. A value that is set but empty is
// still written, as an empty text.
void putIfPresent(Json& j, const char* key, const std::optional<QString>& value) {
  if (value) j[key] = *value;
}
}  // namespace

// Starts from a default-constructed record and passes its own field values as fallbacks, so those
// defaults are stated once, in the struct. The row's updated_at and deleted columns are not read,
// as the struct has no fields for them.
ClinicSettings ClinicSettings::fromJson(const Json& row) {
  ClinicSettings s;
  s.clinicId = jsonString(row, "id");
  s.clinicName = jsonString(row, "clinic_name");
  s.clinicPhone = jsonString(row, "clinic_phone");
  s.clinicAddress = jsonString(row, "clinic_address");
  s.clinicCountry = jsonString(row, "clinic_country");
  s.clinicCity = jsonString(row, "clinic_city");
  s.clinicMobile = jsonString(row, "clinic_mobile");
  s.doctorName = jsonString(row, "doctor_name");
  s.workingHours = jsonString(row, "working_hours");
  s.operatories = splitCsv(jsonString(row, "operatories_csv"));
  s.workingDays = intCsv(jsonString(row, "working_days_csv"));
  // The column is a 64-bit integer and the field an int, hence the cast here and on the other
  // small numbers. No range is checked, so a stored value has to fit an int.
  s.recallIntervalMonths = int(jsonInt(row, "recall_interval_months", s.recallIntervalMonths));
  s.reminderLeadDays = int(jsonInt(row, "reminder_lead_days", s.reminderLeadDays));
  s.inactiveAfterMonths = int(jsonInt(row, "inactive_after_months", s.inactiveAfterMonths));
  s.currencySymbol = jsonString(row, "currency_symbol", s.currencySymbol);
  s.dayStartHour = int(jsonInt(row, "day_start_hour", s.dayStartHour));
  s.dayEndHour = int(jsonInt(row, "day_end_hour", s.dayEndHour));
  s.breakStartHour = int(jsonInt(row, "break_start_hour", s.breakStartHour));
  s.breakEndHour = int(jsonInt(row, "break_end_hour", s.breakEndHour));
  s.publicBookingEnabled = jsonFlag(row, "public_booking_enabled");
  s.publicBookingSlug = jsonOptString(row, "public_booking_slug");
  s.toothStatusColors = colorMap(row, "tooth_status_colors_json");
  s.visitStatusColors = colorMap(row, "visit_status_colors_json");
  s.confirmationStatusColors = colorMap(row, "confirmation_status_colors_json");
  s.procedureCatalogJson = jsonString(row, "procedure_catalog_json", s.procedureCatalogJson);
  s.toothNumbering = jsonString(row, "tooth_numbering", s.toothNumbering);
  // Kept as raw text, so keys that OnboardingProgress does not know survive a load and save of the
  // settings alone.
  s.onboardingJson = jsonString(row, "onboarding_json", s.onboardingJson);
  s.brandColor = jsonOptString(row, "brand_color");
  s.logoUrl = jsonOptString(row, "logo_url");
  s.documentLogoUrl = jsonOptString(row, "document_logo_url");
  s.defaultLocale = jsonOptString(row, "default_locale");
  s.defaultTimezone = jsonOptString(row, "default_timezone");
  s.mutedAlertKinds = splitCsv(jsonString(row, "muted_alert_kinds_csv"));
  // This field is a qint64 itself, so unlike its neighbours it needs no cast.
  s.dailyProductionGoal = jsonInt(row, "daily_production_goal", s.dailyProductionGoal);
  s.overdueBalanceDays = int(jsonInt(row, "overdue_balance_days", s.overdueBalanceDays));
  s.reminderEmail = ReminderEmailCopy::fromJson(jsonString(row, "reminder_email_json"));
  s.interview = InterviewSettings::fromJson(jsonString(row, "interview_json"));
  s.followUpChannels = FollowUpChannels::fromJson(jsonString(row, "follow_up_json"));
  s.followUpPausedUntil = jsonOptInstant(row, "follow_up_paused_until");
  return s;
}

// Uses the same column names as fromJson; a column added to one has to be added to the other, or
// its value is lost on a round trip. It writes neither updated_at nor deleted.
Json ClinicSettings::toJson() const {
  Json j = Json::object();
  j["id"] = clinicId;
  j["clinic_name"] = clinicName;
  j["clinic_phone"] = clinicPhone;
  j["clinic_address"] = clinicAddress;
  j["clinic_country"] = clinicCountry;
  j["clinic_city"] = clinicCity;
  j["clinic_mobile"] = clinicMobile;
  j["doctor_name"] = doctorName;
  j["working_hours"] = workingHours;
  j["operatories_csv"] = joinCsv(operatories);
  j["working_days_csv"] = intCsvText(workingDays);
  j["recall_interval_months"] = recallIntervalMonths;
  j["reminder_lead_days"] = reminderLeadDays;
  j["inactive_after_months"] = inactiveAfterMonths;
  j["currency_symbol"] = currencySymbol;
  j["day_start_hour"] = dayStartHour;
  j["day_end_hour"] = dayEndHour;
  j["break_start_hour"] = breakStartHour;
  j["break_end_hour"] = breakEndHour;
  j["public_booking_enabled"] = publicBookingEnabled;
  putIfPresent(j, "public_booking_slug", publicBookingSlug);
  j["tooth_status_colors_json"] = encodeColorMap(toothStatusColors);
  j["visit_status_colors_json"] = encodeColorMap(visitStatusColors);
  j["confirmation_status_colors_json"] = encodeColorMap(confirmationStatusColors);
  j["procedure_catalog_json"] = procedureCatalogJson;
  j["tooth_numbering"] = toothNumbering;
  j["onboarding_json"] = onboardingJson;
  putIfPresent(j, "brand_color", brandColor);
  putIfPresent(j, "logo_url", logoUrl);
  putIfPresent(j, "document_logo_url", documentLogoUrl);
  putIfPresent(j, "default_locale", defaultLocale);
  putIfPresent(j, "default_timezone", defaultTimezone);
  j["muted_alert_kinds_csv"] = joinCsv(mutedAlertKinds);
  j["daily_production_goal"] = dailyProductionGoal;
  j["overdue_balance_days"] = overdueBalanceDays;
  j["reminder_email_json"] = reminderEmail.toJson();
  j["interview_json"] = interview.toJson();
  j["follow_up_json"] = followUpChannels.toJson();
  // Needs its own test because the instant goes through jsonInstant, while putIfPresent takes only
  // texts.
  if (followUpPausedUntil) j["follow_up_paused_until"] = jsonInstant(*followUpPausedUntil);
  return j;
}

// Parsed anew on each call. The field keeps the stored text, so toJson writes back even a code
// that is read as FDI.
ToothNumberingSystem ClinicSettings::toothNumberingSystem() const { return parseToothNumbering(toothNumbering); }

// Reads each key on its own, so a bad "done" does not cost the "focus" list. With {"wizard": true,
// "done": ["fees", "x"]} the wizard is completed and fees is the one task done.
OnboardingProgress OnboardingProgress::fromJson(const QString& text) {
  OnboardingProgress p;
  const Json j = jsonObjectOrEmpty(text);
  p.wizardCompleted = jsonBool(j, "wizard");
  p.billsInsurance = jsonBool(j, "insurance");
  // A missing or non-array value leaves the set empty. Codes that match no OnboardingTask are
  // skipped, so they are gone once this progress is written again; repeats collapse in the set.
  if (auto done = j.find("done"); done != j.end() && done->is_array())
    for (const Json& e : *done)
      if (auto task = tryFromCode<OnboardingTask>(QStringView(textOf(e)))) p.done.insert(*task);
  // Categories are free text: trimmed, with blank ones dropped, but not checked against a list.
  // Repeats are kept.
  if (auto focus = j.find("focus"); focus != j.end() && focus->is_array())
    for (const Json& e : *focus)
      if (const QString t = textOf(e).trimmed(); !t.isEmpty()) p.focusCategories.append(t);
  return p;
}

// Leaves out false flags and empty lists, which fromJson reads back as the same defaults.
QString OnboardingProgress::toJson() const {
  Json j = Json::object();
  if (wizardCompleted) j["wizard"] = true;
  if (!done.isEmpty()) {
    QStringList names;
    for (OnboardingTask task : done) names << code(task);
    // A QSet iterates in no fixed order; sorting makes equal progress give equal text.
    names.sort();
    j["done"] = names;
  }
  if (!focusCategories.isEmpty()) {
    // Sorts a copy, as the method is const. The order of focusCategories is therefore not
    // preserved by a round trip, and since == compares that order, a reread progress can differ
    // from the one written.
    QStringList focus(focusCategories);
    focus.sort();
    j["focus"] = focus;
  }
  if (billsInsurance) j["insurance"] = true;
  return toJsonText(j);
}

}  // namespace qiv
