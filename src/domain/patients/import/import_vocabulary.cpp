/*
 * Holds the fixed word lists that cells and column headers are compared with, and hands them out
 * as read-only views. The lists are constexpr arrays private to this unit, so the returned spans
 * stay valid for the life of the program. For a header, headerAliases gives the phrases that speak
 * for a field and vetoWords the words that speak against it. Some aliases are a single broad word
 * and lean on the vetoes of their field, so a change to one list calls for a look at the other.
 */
#include "domain/patients/import/import_vocabulary.h"

namespace qiv::patient_import {
namespace {

// The Latin 0 is among them, so the digits of a cell have to be turned Latin before the
// comparison; n/a keeps its slash because this list is not folded.
constexpr QStringView kNoValueWords[] = {u"ندارد", u"نداره", u"ندارند", u"نامشخص", u"نامعلوم", u"na",
                                         u"n/a",   u"none",  u"nil",    u"null",   u"unknown", u"0"};
// Written folded: اقای stands without the madda of آقای, and an entry typed with it would not
// equal folded text.
constexpr QStringView kCourtesyTitles[] = {u"اقای", u"اقا", u"خانم", u"خانوم", u"سرکار", u"جناب",
                                           u"دکتر", u"mr",  u"mrs",  u"ms",    u"miss",  u"dr"};
constexpr QStringView kSurnameEndings[] = {u"نژاد", u"زاده", u"پور", u"فر",   u"نیا", u"راد", u"منش",
                                           u"خواه", u"وند",  u"لو",  u"دوست", u"کیا", u"مهر", u"ابادی"};
constexpr QStringView kSurnameParticles[] = {u"ال", u"میر", u"van", u"von", u"de",  u"del", u"der", u"den", u"da",
                                             u"di", u"du",  u"la",  u"le",  u"bin", u"al",  u"el",  u"mc"};
constexpr QStringView kLineagePrefixes[] = {u"سید", u"سیده", u"میر"};
constexpr QStringView kGenerationalSuffixes[] = {u"jr", u"sr", u"ii", u"iii", u"iv"};

// مرداد and امرداد are two spellings of month 5. ابان and اذر are again the folded forms, without
// the madda.
constexpr MonthName kPersianMonths[] = {
    {u"فروردین", 1}, {u"اردیبهشت", 2}, {u"خرداد", 3}, {u"تیر", 4}, {u"مرداد", 5}, {u"امرداد", 5}, {u"شهریور", 6},
    {u"مهر", 7},     {u"ابان", 8},     {u"اذر", 9},   {u"دی", 10}, {u"بهمن", 11}, {u"اسفند", 12},
};
constexpr MonthName kEnglishMonths[] = {
    {u"january", 1},  {u"jan", 1},    {u"february", 2},  {u"feb", 2},       {u"march", 3},     {u"mar", 3},
    {u"april", 4},    {u"apr", 4},    {u"may", 5},       {u"june", 6},      {u"jun", 6},       {u"july", 7},
    {u"jul", 7},      {u"august", 8}, {u"aug", 8},       {u"september", 9}, {u"sep", 9},       {u"sept", 9},
    {u"october", 10}, {u"oct", 10},   {u"november", 11}, {u"nov", 11},      {u"december", 12}, {u"dec", 12},
};
constexpr QStringView kJalaliHeaderWords[] = {u"شمسی", u"jalali", u"shamsi"};
constexpr QStringView kGregorianHeaderWords[] = {u"میلادی", u"gregorian"};

// Flags: W weak, X exact only, G generic.
constexpr HeaderAlias A(QStringView text) { return {text, false, false, false}; }
// The flags are passed by position in the order weak, exactOnly, generic, so a field added to
// HeaderAlias before or between them would shift the values in these helpers.
constexpr HeaderAlias W(QStringView text) { return {text, true, false, false}; }
constexpr HeaderAlias X(QStringView text) { return {text, false, true, false}; }
constexpr HeaderAlias WX(QStringView text) { return {text, true, true, false}; }
constexpr HeaderAlias G(QStringView text) { return {text, false, false, true}; }

// Bare words such as نام and name are generic, since a column so headed may hold a first name or a
// whole one; fname counts only as the whole header.
constexpr HeaderAlias kFirstNameAliases[] = {
    A(u"first name"),   A(u"firstname"),   A(u"given name"), A(u"forename"),
    X(u"fname"),        A(u"first"),       A(u"given"),      A(u"نام کوچک"),
    A(u"اسم کوچک"),     G(u"نام"),         G(u"اسم"),        G(u"name"),
    G(u"patient name"), G(u"client name"), G(u"نام بیمار"),  G(u"نام مراجعه کننده"),
};
constexpr HeaderAlias kLastNameAliases[] = {
    A(u"last name"), A(u"lastname"),     A(u"surname"), A(u"family name"), A(u"familyname"), X(u"lname"), A(u"last"),
    W(u"family"),    A(u"نام خانوادگی"), A(u"فامیل"),   A(u"فامیلی"),      A(u"نام فامیل"),  A(u"شهرت"),
};
// Phrases like name and surname contain a word that vetoes the first-name field, which keeps a
// column of whole names from being taken for first names.
constexpr HeaderAlias kFullNameAliases[] = {
    A(u"full name"),
    A(u"fullname"),
    A(u"name and surname"),
    A(u"نام و نام خانوادگی"),
    A(u"نام ونام خانوادگی"),
    A(u"نام و فامیل"),
    A(u"نام و فامیلی"),
    A(u"نام کامل"),
    A(u"اسم و فامیل"),
    A(u"اسم و فامیلی"),
    A(u"نام و نام خانوادگی بیمار"),
};
constexpr HeaderAlias kFileNumberAliases[] = {
    A(u"شماره پرونده"),  A(u"کد پرونده"), A(u"پرونده"),       A(u"ش پرونده"),  A(u"شماره پرونده بیمار"),
    A(u"file number"),   A(u"file no"),   A(u"chart number"), A(u"chart no"),  A(u"chart #"),
    A(u"record number"), A(u"mrn"),       A(u"patient id"),   A(u"patient #"), A(u"patient no"),
};
constexpr HeaderAlias kDateOfBirthAliases[] = {
    A(u"date of birth"), A(u"dateofbirth"), A(u"dob"),   A(u"birth date"), A(u"birthdate"),
    A(u"birthday"),      A(u"born"),        A(u"birth"), A(u"تاریخ تولد"), A(u"تولد"),
};
constexpr HeaderAlias kSexAliases[] = {A(u"sex"), A(u"gender"), A(u"جنسیت"), A(u"جنس")};
// شماره just means number and also opens شماره پرونده and شماره ملی, so it is both weak and exact:
// it counts when it is the whole header, and then at 30 less.
constexpr HeaderAlias kPhoneAliases[] = {
    A(u"phone"),          A(u"phone number"), A(u"mobile"),      A(u"mobile number"), A(u"mobile phone"),
    A(u"cell"),           A(u"cell phone"),   A(u"cellphone"),   A(u"tel"),           A(u"telephone"),
    A(u"contact number"), A(u"mob"),          W(u"contact"),     A(u"تلفن"),          A(u"موبایل"),
    A(u"همراه"),          A(u"تلفن همراه"),   A(u"شماره همراه"), A(u"شماره موبایل"),  A(u"شماره تلفن"),
    A(u"شماره تماس"),     W(u"تماس"),         WX(u"شماره"),
};
constexpr HeaderAlias kEmailAliases[] = {
    A(u"email"), A(u"e-mail"),        A(u"email address"),  A(u"mail"),
    A(u"ایمیل"), A(u"پست الکترونیک"), A(u"پست الکترونیکی"), A(u"رایانامه"),
};
constexpr HeaderAlias kNationalIdAliases[] = {
    A(u"national id"),     A(u"nationalid"), A(u"national code"),   A(u"nationalcode"),
    A(u"national number"), A(u"ssn"),        A(u"social security"), A(u"social security number"),
    W(u"id number"),       A(u"کد ملی"),     A(u"شماره ملی"),       A(u"شناسه ملی"),
    W(u"شناسه"),
};
constexpr HeaderAlias kPreferredNameAliases[] = {
    A(u"preferred name"), A(u"preferredname"), A(u"nickname"), A(u"nick name"),  A(u"known as"),
    A(u"goes by"),        A(u"نام ترجیحی"),    A(u"لقب"),      A(u"نام مستعار"), A(u"اسم مستعار"),
};
constexpr HeaderAlias kReferralSourceAliases[] = {
    A(u"referral source"), A(u"referral"), A(u"referred by"), A(u"referrer"),    A(u"source"), A(u"how did you hear"),
    A(u"lead source"),     A(u"معرف"),     A(u"منبع معرفی"),  A(u"نحوه آشنایی"), A(u"آشنایی"), A(u"معرفی"),
};
// Headers for a second phone, such as phone 2 and تلفن دوم, belong here as well: a draft has one
// phone and one emergency phone, and the plan likewise moves a second number from the phone cell
// there when that place is free.
constexpr HeaderAlias kEmergencyPhoneAliases[] = {
    A(u"emergency phone"),
    A(u"emergency contact"),
    A(u"emergency contact phone"),
    A(u"emergency number"),
    A(u"emergency"),
    A(u"next of kin"),
    A(u"nextofkin"),
    A(u"second phone"),
    A(u"alternate phone"),
    A(u"alt phone"),
    A(u"other phone"),
    A(u"contact 2"),
    A(u"phone 2"),
    A(u"mobile 2"),
    A(u"تلفن ضروری"),
    A(u"تلفن اضطراری"),
    A(u"تماس اضطراری"),
    A(u"شماره اضطراری"),
    A(u"شماره ضروری"),
    A(u"همراه دوم"),
    A(u"تلفن دوم"),
    A(u"شماره دوم"),
    A(u"موبایل دوم"),
    A(u"اضطراری"),
    A(u"ضروری"),
};
constexpr HeaderAlias kNotesAliases[] = {
    A(u"notes"),   A(u"note"),    A(u"medical history"), A(u"history"), A(u"comments"), A(u"comment"),
    A(u"remarks"), A(u"memo"),    A(u"یادداشت"),         A(u"توضیحات"), A(u"توضیح"),    A(u"سابقه پزشکی"),
    A(u"سابقه"),   A(u"ملاحظات"), A(u"شرح حال"),
};

// Shared by the first, last and full name. Under the hasWord rule a word of more than three
// characters matches the start of a token, so referr covers referred and referral; no, id, dr and
// kin need a whole token, so no does not rule out notes.
constexpr QStringView kCommonNameVetoes[] = {
    u"پدر",       u"مادر",    u"پزشک",     u"دندانپزشک",   u"دندان",     u"دکتر",      u"همراه",   u"معرف",
    u"بیمه",      u"شهر",     u"کاربر",    u"همسر",        u"مطب",       u"کلینیک",    u"پرونده",  u"کد",
    u"شماره",     u"شناسه",   u"بیماری",   u"مستعار",      u"ترجیحی",    u"لقب",       u"father",  u"mother",
    u"doctor",    u"dr",      u"provider", u"dentist",     u"guardian",  u"emergency", u"contact", u"visit",
    u"middle",    u"parent",  u"spouse",   u"responsible", u"insurance", u"user",      u"clinic",  u"city",
    u"preferred", u"nick",    u"known",    u"referr",      u"file",      u"number",    u"no",      u"id",
    u"code",      u"company", u"employer", u"kin",
};
// These keep the first-name field off surname and whole-name columns, whose headers often contain
// نام or name too.
constexpr QStringView kFirstNameOwnVetoes[] = {u"خانوادگی", u"فامیل", u"last", u"surname", u"family", u"full", u"کامل"};
constexpr QStringView kLastNameOwnVetoes[] = {u"first", u"given", u"کوچک"};
// پرونده alone is a file-number alias, so تاریخ پرونده would qualify if تاریخ were not a veto.
constexpr QStringView kFileNumberVetoes[] = {
    u"تاریخ", u"date",   u"سال", u"year", u"بیمه", u"insurance", u"پزشک", u"دکتر",  u"doctor", u"dentist", u"provider",
    u"وضعیت", u"status", u"نوع", u"type", u"نام",  u"name",      u"تلفن", u"phone", u"ملی",    u"national"};
// birth and تولد are aliases by themselves; these words hold back a place of birth or a bare year
// of birth, which is no full date.
constexpr QStringView kDateOfBirthVetoes[] = {u"محل",  u"place", u"city", u"شهر",     u"سال",
                                              u"year", u"age",   u"سن",   u"country", u"کشور"};
// emergency, اضطراری and ضروری leave those columns to the emergency-phone field, while ملی and
// پرونده stop headers that begin with شماره but number something else.
constexpr QStringView kPhoneVetoes[] = {
    u"پرونده",      u"بیمه",   u"شناسنامه", u"ملی",    u"اضطراری", u"ضروری", u"emergency", u"insurance",
    u"chart",       u"file",   u"name",     u"نام",    u"fax",     u"فکس",   u"kin",       u"guardian",
    u"responsible", u"parent", u"پستی",     u"postal", u"zip",     u"card",  u"کارت",      u"حساب",
    u"account",     u"ردیف",   u"row",      u"record", u"کد",      u"code",
};
// A header such as emergency contact name holds an emergency alias but heads a column of names;
// relation also covers relationship as the start of the token.
constexpr QStringView kEmergencyPhoneVetoes[] = {u"name", u"نام", u"relation", u"نسبت", u"email", u"ایمیل"};
// The weak alias id number would otherwise fit a patient id number or an insurance id number.
constexpr QStringView kNationalIdVetoes[] = {u"پرونده", u"بیمه",   u"patient", u"chart",   u"provider", u"insurance",
                                             u"middle", u"file",   u"record",  u"account", u"کاربر",    u"user",
                                             u"پزشک",   u"doctor", u"نظام",    u"passport"};

// mob has three letters and so needs a whole token under hasWord, which leaves mobile to its own
// entry, while cell also covers cellphone.
constexpr QStringView kMobileWords[] = {u"موبایل", u"همراه", u"mobile", u"cell", u"mob", u"گوشی"};
constexpr QStringView kLandlineWords[] = {u"ثابت", u"منزل",   u"محل",      u"کار",   u"home",
                                          u"work", u"office", u"landline", u"fixed", u"دفتر"};
// Stems do the work of several forms: note covers notes, allerg covers allergy and allergies, and
// توضیح covers توضیحات. The list reaches beyond notes to addresses, phones, jobs and insurance.
constexpr QStringView kNoteWords[] = {
    u"note",    u"history",    u"comment",  u"remark",     u"memo",   u"یادداشت",   u"توضیح",    u"سابقه",
    u"ملاحظات", u"شرح",        u"حساسیت",   u"allerg",     u"پرونده", u"file",      u"chart",    u"پدر",
    u"father",  u"ادرس",       u"نشانی",    u"address",    u"بیمه",   u"insurance", u"شناسنامه", u"محل",
    u"place",   u"birthplace", u"شغل",      u"occupation", u"job",    u"پزشک",      u"دکتر",     u"doctor",
    u"dentist", u"provider",   u"مراجعه",   u"visit",      u"تلفن",   u"phone",     u"mobile",   u"موبایل",
    u"همراه",   u"tel",        u"ثابت",     u"منزل",       u"پستی",   u"postal",    u"zip",      u"شهر",
    u"city",    u"استان",      u"province", u"ایمیل",      u"email",  u"fax",       u"فکس",      u"معرف",
};

// Copies the words of a and then those of b into a new list; the views inside still point at
// string literals, so the list may outlive both spans.
QList<QStringView> joined(Words a, Words b) {
  QList<QStringView> out(a.begin(), a.end());
  out.append(QList<QStringView>(b.begin(), b.end()));
  return out;
}

}  // namespace

Words noValueWords() { return kNoValueWords; }
Words courtesyTitles() { return kCourtesyTitles; }
Words surnameEndings() { return kSurnameEndings; }
Words surnameParticles() { return kSurnameParticles; }
Words lineagePrefixes() { return kLineagePrefixes; }
Words generationalSuffixes() { return kGenerationalSuffixes; }
std::span<const MonthName> persianMonthNames() { return kPersianMonths; }
std::span<const MonthName> englishMonthNames() { return kEnglishMonths; }
Words jalaliHeaderWords() { return kJalaliHeaderWords; }
Words gregorianHeaderWords() { return kGregorianHeaderWords; }
Words commonNameVetoes() { return kCommonNameVetoes; }
Words mobileWords() { return kMobileWords; }
Words landlineWords() { return kLandlineWords; }
Words noteWords() { return kNoteWords; }

std::span<const HeaderAlias> headerAliases(PatientImportField field) {
  switch (field) {
    case PatientImportField::firstName: return kFirstNameAliases;
    case PatientImportField::lastName: return kLastNameAliases;
    case PatientImportField::fullName: return kFullNameAliases;
    case PatientImportField::fileNumber: return kFileNumberAliases;
    case PatientImportField::dateOfBirth: return kDateOfBirthAliases;
    case PatientImportField::sex: return kSexAliases;
    case PatientImportField::phone: return kPhoneAliases;
    case PatientImportField::email: return kEmailAliases;
    case PatientImportField::nationalId: return kNationalIdAliases;
    case PatientImportField::preferredName: return kPreferredNameAliases;
    case PatientImportField::referralSource: return kReferralSourceAliases;
    case PatientImportField::emergencyPhone: return kEmergencyPhoneAliases;
    case PatientImportField::notes: return kNotesAliases;
  }
  // The switch has no default label, so a compiler that warns about unhandled enumerators can
  // point out a field added without aliases; a value with no case gets an empty span here.
  return {};
}

QList<QStringView> vetoWords(PatientImportField field) {
  switch (field) {
    case PatientImportField::firstName: return joined(kCommonNameVetoes, kFirstNameOwnVetoes);
    case PatientImportField::lastName: return joined(kCommonNameVetoes, kLastNameOwnVetoes);
    // The full name has no vetoes of its own, because its aliases contain the very words, such as
    // خانوادگی and full, that rule out a first name.
    case PatientImportField::fullName: return joined(kCommonNameVetoes, {});
    case PatientImportField::fileNumber: return joined(kFileNumberVetoes, {});
    case PatientImportField::dateOfBirth: return joined(kDateOfBirthVetoes, {});
    case PatientImportField::phone: return joined(kPhoneVetoes, {});
    case PatientImportField::emergencyPhone: return joined(kEmergencyPhoneVetoes, {});
    case PatientImportField::nationalId: return joined(kNationalIdVetoes, {});
    // sex, email, preferredName, referralSource and notes come here: no header word keeps a column
    // from them.
    default: return {};
  }
}

}  // namespace qiv::patient_import
