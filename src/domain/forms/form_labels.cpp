/*
 * Supplies the English or Persian names of form categories and of the facts that can fill in a
 * question. Both the list of offered keys and the label lookup read one table, so a key can't be
 * offered without a name.
 */
#include "domain/forms/form_labels.h"

#include <QHash>
#include <utility>

namespace qiv {

QString formCategoryLabel(FormCategory category, bool fa) {
  // There is no default case, so a compiler that checks enum switches can point out a new category
  // left without a name. A value outside the enum gets empty text.
  switch (category) {
    case FormCategory::admission: return fa ? QStringLiteral("پذیرش") : QStringLiteral("Admission");
    case FormCategory::agreement:
      return fa ? QStringLiteral("توافق‌ها و قوانین") : QStringLiteral("Agreements & policies");
    case FormCategory::consent: return fa ? QStringLiteral("رضایت درمان") : QStringLiteral("Treatment consent");
    case FormCategory::authorization:
      return fa ? QStringLiteral("اجازه‌نامه‌ها") : QStringLiteral("Authorizations & releases");
    case FormCategory::clinical: return fa ? QStringLiteral("بالینی") : QStringLiteral("Clinical");
    case FormCategory::custom: return fa ? QStringLiteral("فرم‌های شما") : QStringLiteral("Your forms");
  }
  return {};
}

namespace {

struct PrefillName {
  QString key;
  QString en;
  QString fa;
};

// The order of the rows is the order offered. Each key also needs its branch in
// FormPrefillSource::resolve; without one it could be picked but would fill nothing in.
const QList<PrefillName>& prefillNames() {
  static const QList<PrefillName> names{
      {QStringLiteral("patient.fullName"), QStringLiteral("Patient's full name"), QStringLiteral("نام کامل بیمار")},
      {QStringLiteral("patient.firstName"), QStringLiteral("First name"), QStringLiteral("نام")},
      {QStringLiteral("patient.lastName"), QStringLiteral("Last name"), QStringLiteral("نام خانوادگی")},
      {QStringLiteral("patient.dateOfBirth"), QStringLiteral("Date of birth"), QStringLiteral("تاریخ تولد")},
      {QStringLiteral("patient.phone"), QStringLiteral("Phone number"), QStringLiteral("شمارهٔ تماس")},
      {QStringLiteral("patient.email"), QStringLiteral("Email"), QStringLiteral("ایمیل")},
      {QStringLiteral("patient.nationalId"), QStringLiteral("National id"), QStringLiteral("کد ملی")},
      {QStringLiteral("patient.sex"), QStringLiteral("Sex"), QStringLiteral("جنسیت")},
      {QStringLiteral("patient.referralSource"), QStringLiteral("Referral source"), QStringLiteral("معرف")},
      {QStringLiteral("clinic.name"), QStringLiteral("Clinic name"), QStringLiteral("نام مطب")},
      {QStringLiteral("date.today"), QStringLiteral("Today's date"), QStringLiteral("تاریخ امروز")},
  };
  return names;
}

}  // namespace

const QList<QString>& formPrefillKeys() {
  // Built once on first use, so the returned reference stays valid while the program runs.
  static const QList<QString> keys = [] {
    QList<QString> out;
    for (const PrefillName& n : prefillNames()) out << n.key;
    return out;
  }();
  return keys;
}

QString formPrefillLabel(const QString& key, bool fa) {
  for (const PrefillName& n : prefillNames())
    if (n.key == key) return fa ? n.fa : n.en;
  // Showing the key itself keeps a template that names an unlisted one readable.
  return key;
}

}  // namespace qiv
