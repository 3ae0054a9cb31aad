/*
 * Turns sync state into the words, colours and icons the sync views show, in English or Persian.
 * The functions keep no state of their own: a snapshot, code or count comes in with the language,
 * and text goes out. A headline is the usual starting point, and separate functions give its
 * label, its shorter rail wording, its look and its explanation, some of them reusing the others.
 * The taken-back functions instead build sentences about one refused change from its codes, its
 * typed values and the column names in the label table.
 */
#include "presentation/features/sync_status/sync_status_texts.h"

#include "core/utils/digits.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "l10n/app_localizations.h"
#include "uikit/feedback/changed_elsewhere_note.h"

#include <optional>

namespace qiv {
namespace {

using M = AppLocalizations::Message;

// The count goes in twice: n itself picks the singular or plural form, and t.number(n) is the text
// shown, in the interface language's digits.
QString counted(const AppLocalizations& t, M key, qint64 n) { return t.message(key, n, {{"count", t.number(n)}}); }

// A headline told over being offline still says the device is offline: the
// member otherwise waits on a sync that cannot run.
QString offlineFirst(const AppLocalizations& t, const SyncSnapshot& s, const QString& text) {
  // With two values in conflict while offline this gives the offline headline, then " · 2 values
  // changed on two devices". fittedRailLabel cuts at that same separator, so a narrow rail keeps
  // the offline part.
  return syncIsOffline(s) ? t.syncHeadlineOffline() + QStringLiteral(" · ") + text : text;
}

}  // namespace

QString syncHeadlineLabel(const AppLocalizations& t, SyncHeadline h, const SyncSnapshot& s) {
  switch (h) {
    case SyncHeadline::syncing: return t.syncHeadlineSyncing();
    case SyncHeadline::notYetSynced: return t.syncHeadlineNotYetSynced();
    case SyncHeadline::upToDate: return t.syncHeadlineUpToDate();
    case SyncHeadline::pendingUpload:
      // Waiting changes outrank waiting files: with 3 pending and 5 files the label speaks of the
      // 3 only. Once pending is 0, a full storage is named in place of the file count, since the
      // files then wait for space and not for a turn.
      if (s.pending > 0) return t.syncStatusPending(s.pending);
      return s.storageFull ? syncStorageFullText(t, true) : counted(t, M::syncFilesWaiting, s.filesWaiting);
    case SyncHeadline::offline: return t.syncHeadlineOffline();
    case SyncHeadline::failed: return t.syncHeadlineFailed();
    case SyncHeadline::authFailed: return t.syncHeadlineAuthFailed();
    case SyncHeadline::held: return counted(t, M::syncHeldCount, s.held);
    case SyncHeadline::parked: return counted(t, M::syncParkedCount, s.parked);
    case SyncHeadline::secureConnection: return t.syncHeadlineSecureConnection();
    case SyncHeadline::stalled: return t.syncHeadlineStalled();
    case SyncHeadline::bothChanged: return offlineFirst(t, s, syncBothChangedText(t, s.bothChanged));
    case SyncHeadline::takenBack: return offlineFirst(t, s, syncTakenBackText(t, s.takenBack));
  }
  return {};
}

namespace {

// The screen's name of a column, where it has one of its own.
std::optional<QString> ownFieldLabel(bool fa, const QString& table, const QString& column) {
  struct Label {
    const char16_t* table;  // none: any table's column of that name
    const char16_t* column;
    const char16_t* en;
    const char16_t* fa;
  };
  // A row here does more than name a column: syncTakenBackTyped leaves out a record's column that
  // has no row, so adding or removing one changes which typed values are listed. A row with a null
  // table serves every table that has no row of its own for that column.
  static const Label labels[] = {
      {u"patients", u"first_name", u"First name", u"نام"},
      {u"patients", u"last_name", u"Last name", u"نام خانوادگی"},
      {u"patients", u"phone_number", u"Phone", u"تلفن"},
      {u"patients", u"email", u"Email", u"ایمیل"},
      {u"patients", u"date_of_birth", u"Date of birth", u"تاریخ تولد"},
      {u"patients", u"national_id", u"National ID", u"کد ملی"},
      {u"patients", u"preferred_name", u"Preferred name", u"نام ترجیحی"},
      {u"patients", u"telegram_handle", u"Telegram", u"تلگرام"},
      {u"patients", u"medical_history_notes", u"Medical notes", u"یادداشت پزشکی"},
      {u"patients", u"emergency_contact_name", u"Emergency contact", u"تماس اضطراری"},
      {u"patients", u"emergency_contact_phone", u"Emergency contact's phone", u"تلفن تماس اضطراری"},
      {u"patients", u"emergency_contact_relation", u"Emergency contact's relation", u"نسبت تماس اضطراری"},
      {u"patients", u"referral_source", u"Referred by", u"معرف"},
      {u"patients", u"file_number", u"File number", u"شمارهٔ پرونده"},
      {u"patients", u"status", u"Status", u"وضعیت"},
      {u"appointments", u"operatory_id", u"Chair", u"یونیت"},
      {u"appointments", u"start_time", u"Start", u"شروع"},
      {u"appointments", u"end_time", u"End", u"پایان"},
      {u"appointments", u"type_code", u"Visit type", u"نوع نوبت"},
      {u"appointments", u"visit_status", u"Visit status", u"وضعیت نوبت"},
      {u"appointments", u"arrived_at", u"Arrived at", u"ساعت ورود"},
      {u"lab_cases", u"lab_name", u"Lab", u"لابراتوار"},
      {u"lab_cases", u"sent_date", u"Sent", u"تاریخ ارسال"},
      {u"lab_cases", u"expected_return_date", u"Due back", u"تاریخ بازگشت"},
      {u"patient_coverages", u"member_id", u"Member ID", u"شمارهٔ عضویت"},
      {u"clinical_records", u"surface_id", u"Surface", u"سطح دندان"},
      {u"reminders", u"due_date", u"Due", u"موعد"},
      {u"inventory_transactions", u"resulting_qty", u"Counted on hand", u"موجودی شمارش‌شده"},
      {u"clinic_settings", u"working_hours", u"Opening hours, in words", u"ساعات کاری به‌صورت متن"},
      {u"insurance_claims", u"procedures_list", u"Procedures", u"خدمات"},
      {u"prescriptions", u"medications_json", u"Medications", u"داروها"},
      {u"prescriptions", u"dosage", u"Dosage", u"دوز"},
      {u"prescriptions", u"dose", u"Amount per dose", u"مقدار هر نوبت"},
      {u"prescriptions", u"frequency", u"Frequency", u"تعداد دفعات"},
      {u"prescriptions", u"duration", u"Duration", u"مدت"},
      {u"prescriptions", u"quantity", u"Quantity to dispense", u"تعداد برای تحویل"},
      {u"treatment_plan_items", u"tooth_number", u"Tooth", u"دندان"},
      {nullptr, u"deleted", u"Removed", u"حذف‌شده"},
      {nullptr, u"active", u"Active", u"فعال"},
      {nullptr, u"notes", u"Notes", u"یادداشت"},
      {nullptr, u"note", u"Note", u"یادداشت"},
      {nullptr, u"name", u"Name", u"نام"},
      {nullptr, u"title", u"Title", u"عنوان"},
      {nullptr, u"status", u"Status", u"وضعیت"},
      {nullptr, u"fee", u"Fee", u"هزینه"},
      {nullptr, u"description", u"Description", u"شرح"},
      {nullptr, u"body", u"Text", u"متن"},
      {nullptr, u"slots", u"Films", u"فیلم‌ها"},
      {nullptr, u"lines", u"Lines", u"ردیف‌ها"},
  };
  // Two passes make the table's own row win wherever it stands in the list. For appointments and
  // "notes" the first pass finds nothing and the second takes the generic "Notes"; for patients
  // and "status" the first pass already answers.
  for (bool anyTable : {false, true})
    for (const Label& l : labels)
      if ((anyTable ? !l.table : l.table && table == QStringView(l.table)) && column == QStringView(l.column))
        return pick(fa, l.en, l.fa);
  return std::nullopt;
}

}  // namespace

QString syncFieldLabel(bool fa, const QString& table, const QString& column) {
  if (std::optional<QString> own = ownFieldLabel(fa, table, column)) return *own;
  // A column with no name of its own: its words, as the store spells them.
  QString words = column;
  // "chief_complaint" becomes "Chief complaint". The result is the same in Persian, as a stored
  // column name has no translation to fall back on.
  words.replace(u'_', u' ');
  // An empty column name stays empty; without the test words[0] would index past the end.
  if (!words.isEmpty()) words[0] = words[0].toUpper();
  return words;
}

QString syncBothChangedText(const AppLocalizations& t, int count) {
  if (t.isPersian()) return t.number(count) + QStringLiteral(" مقدار در دو دستگاه تغییر کرد");
  return count == 1 ? QStringLiteral("1 value changed on two devices")
                    : t.number(count) + QStringLiteral(" values changed on two devices");
}

QString syncTakenBackText(const AppLocalizations& t, int count) {
  if (t.isPersian()) return t.number(count) + QStringLiteral(" تغییر نگه داشته نشد");
  return count == 1 ? QStringLiteral("1 change was not kept")
                    : t.number(count) + QStringLiteral(" changes were not kept");
}

// Any act can be paired with any cause: the first half ends in a comma and the second begins with
// "but". "signed" with "removed_elsewhere" reads "You signed it on this device, but it had been
// removed on another device: it stays removed."
QString syncTakenBackLine(bool fa, const QString& act, const QString& cause) {
  struct Words {
    const char16_t* code;
    const char16_t* en;
    const char16_t* fa;
  };
  static const Words acts[] = {
      {u"signed", u"You signed it on this device,", u"آن را در این دستگاه امضا کردید،"},
      {u"completed", u"You completed it on this device,", u"آن را در این دستگاه تکمیل کردید،"},
      {u"filed", u"You filed it on this device,", u"آن را در این دستگاه ارسال کردید،"},
      {u"removed", u"You removed it on this device,", u"آن را در این دستگاه حذف کردید،"},
      {u"added", u"You added it on this device,", u"آن را در این دستگاه افزودید،"},
      {u"archived", u"You archived the patient on this device and asked to cancel the visits listed,",
       u"بیمار را در این دستگاه بایگانی کردید و خواستید نوبت‌های فهرست‌شده لغو شوند،"},
      {u"non_patient", u"You marked the patient a non-patient on this device and asked to cancel the visits listed,",
       u"بیمار را در این دستگاه غیربیمار ثبت کردید و خواستید نوبت‌های فهرست‌شده لغو شوند،"},
      // The last is what an act this build does not know reads as.
      {u"changed", u"You changed it on this device,", u"آن را در این دستگاه تغییر دادید،"},
  };
  // The last row doubles as the answer for an unknown cause, as in the list above, so new codes
  // belong before it.
  static const Words causes[] = {
      {u"signed_elsewhere", u"but it had been signed on another device first: it stands as signed there.",
       u"اما پیش‌تر در دستگاهی دیگر امضا شده بود و همان‌گونه که آنجا امضا شد مانده است."},
      {u"completed_elsewhere", u"but it had been completed on another device first: it stands as completed there.",
       u"اما پیش‌تر در دستگاهی دیگر تکمیل شده بود و همان‌گونه که آنجا تکمیل شد مانده است."},
      {u"submitted_elsewhere",
       u"but it had been submitted to the insurer from another device first: it stands as it is there.",
       u"اما پیش‌تر از دستگاهی دیگر برای بیمه فرستاده شده بود و همان‌گونه که آنجاست مانده است."},
      {u"removed_elsewhere", u"but it had been removed on another device: it stays removed.",
       u"اما در دستگاهی دیگر حذف شده بود و حذف‌شده می‌ماند."},
      {u"booked_elsewhere",
       u"but this visit was booked on another device and was not listed: it is still booked. Cancel it if it "
       u"should not stand.",
       u"اما این نوبت در دستگاهی دیگر گرفته شده بود و در فهرست نبود، پس هنوز برقرار است. اگر نباید بماند، "
       u"لغوش کنید."},
      {u"changed_elsewhere",
       u"but it had changed on another device before your change reached the clinic: it stands as changed there.",
       u"اما پیش از رسیدن تغییر شما به مطب، در دستگاهی دیگر تغییر کرده بود و همان‌گونه مانده است."},
  };
  // The list parameter is generic because the two arrays differ in length; passed by reference
  // they keep their size, which std::size needs to reach the last row.
  const auto find = [fa](const auto& list, const QString& code) -> QString {
    for (const Words& w : list)
      if (code == QStringView(w.code)) return pick(fa, w.en, w.fa);
    // An unknown or empty code ends here and takes the last row, the general wording about a
    // change.
    return pick(fa, list[std::size(list) - 1].en, list[std::size(list) - 1].fa);
  };
  return find(acts, act) + u' ' + find(causes, cause);
}

QString syncTakenBackKept(bool fa, const QString& kept, const QString& words) {
  // Words of nothing but spaces count as none, so no empty pair of quotation marks is built. The
  // marks follow the language: « » in Persian, “ ” in English.
  const QString quoted = words.trimmed().isEmpty()
                             ? QString()
                             : QChar(fa ? u'«' : u'“') + isolatedText(words.trimmed()) + QChar(fa ? u'»' : u'”');
  if (kept == u"draft")
    return pick(
        fa,
        u"It is not signed: what you typed is kept as a draft over the other device's change. Check it with "
        u"the patient and sign it again.",
        u"امضا نشده است: آنچه وارد کردید به‌صورت پیش‌نویس روی تغییر دستگاه دیگر نگه داشته شد. آن را "
        u"همراه بیمار بررسی کنید و دوباره امضا کنید.");
  if (kept == u"set_aside")
    return pick(fa, u"Your note is kept on this device: ", u"یادداشت شما در این دستگاه نگه داشته شد: ") + quoted +
           pick(
               fa, u". Add it to the signed visit as an addendum from the visit's review.",
               u". آن را از بازبینی ویزیت به‌صورت افزوده به ویزیت امضاشده اضافه کنید.");
  // Every other code, an empty one included, just quotes the words; with no words either, the
  // result is empty.
  if (!quoted.isEmpty()) return pick(fa, u"What you wrote: ", u"آنچه نوشتید: ") + quoted + u'.';
  return {};
}

QString syncTakenBackRecord(bool fa, const take_backs::TakenBack& change) {
  const ClinicConfig& clinic = ClinicConfig::instance();
  // Parts go in a fixed order, procedure, tooth, drugs, and one that is absent is not added, so
  // joinParts gets no gaps to deal with.
  QList<std::optional<QString>> parts;
  // Either field is enough to name the procedure: both go to displayName, so a line with a
  // description but no code is still told.
  if (!change.procedureCode.isEmpty() || !change.procedureDescription.isEmpty())
    parts << isolatedText(clinic.procedureCatalog.displayName(change.procedureCode, fa, change.procedureDescription));
  if (change.tooth) parts << pick(fa, u"tooth ", u"دندان ") + clinic.tooth(int(*change.tooth), fa);
  if (!change.drugs.isEmpty()) {
    QStringList drugs;
    for (const QString& drug : change.drugs) drugs << isolatedText(drug);
    parts << drugs.join(fa ? QStringLiteral("، ") : QStringLiteral(", "));
  }
  return joinParts(parts, fa);
}

QString syncFieldValueText(bool fa, const QString& column, const Json& value) {
  // is_number() guards the get<double>(): a fee that is null or text takes the general path below.
  // The money text returns without faDigits, since MoneyContext is given the language itself.
  if (column == u"fee" && value.is_number()) return MoneyContext(fa).money(Money::fromReal(value.get<double>()));
  const QString text = ChangedElsewhereNote::plainText(value, fa);
  return fa ? faDigits(text) : text;
}

QString syncTakenBackTyped(bool fa, const take_backs::TakenBack& change) {
  QStringList values;
  // A signing, a completion or a removal is told by its own words: of what
  // it carried, what she typed is the fields the screen names, never the
  // record's own bookkeeping (its status, its removal, its signature's
  // moment, its answers as the store keeps them).
  const bool act =
      change.act == u"signed" || change.act == u"completed" || change.act == u"removed" || change.act == u"filed";
  for (const take_backs::TypedValue& typed : change.typed) {
    // The two skips below concern the record's own columns only. A value that belongs to an item,
    // or has no column, is listed whatever its column is called.
    if (!typed.column.isEmpty() && typed.item.isEmpty()) {
      // Tests the table directly, because syncFieldLabel would make up a name from any column and
      // let bookkeeping columns through.
      if (!ownFieldLabel(fa, change.table, typed.column)) continue;
      // Both columns have rows in the label table and so pass the test above. With act "signed" a
      // typed status is dropped; with "changed" it is listed.
      if (act && (typed.column == u"status" || typed.column == u"deleted")) continue;
    }
    QString value = syncFieldValueText(fa, typed.column, typed.value);
    value = QChar(fa ? u'«' : u'“') + isolatedText(value) + QChar(fa ? u'»' : u'”');
    QString field;
    if (!typed.item.isEmpty()) field = isolatedText(typed.item);
    // An item and a column combine: for prescriptions, item "Amoxicillin" with column "dose" and
    // value "500 mg" reads "Amoxicillin, amount per dose “500 mg”". The label is lowered there
    // because it no longer opens the phrase.
    if (!typed.column.isEmpty()) {
      const QString label = syncFieldLabel(fa, change.table, typed.column);
      field = field.isEmpty() ? label : field + (fa ? QStringLiteral("، ") : QStringLiteral(", ")) + label.toLower();
    }
    values << (field.isEmpty() ? value : field + u' ' + value);
  }
  QStringList sentences;
  // Values are parted by semicolons because a field may already contain a comma between item and
  // label.
  if (!values.isEmpty())
    sentences << pick(fa, u"What you typed: ", u"آنچه وارد کردید: ") +
                     values.join(fa ? QStringLiteral("؛ ") : QStringLiteral("; ")) + u'.';
  // Independent of the values: the paper is reported even when every typed value was skipped, as
  // someone may still hold it.
  if (change.printed)
    sentences << pick(
        fa,
        u"A paper was printed from it on this device before the clinic's record refused it: take it back from "
        u"whoever holds it.",
        u"پیش از آنکه سابقهٔ مطب آن را نپذیرد، برگه‌ای از آن در این دستگاه چاپ شد؛ آن را از کسی که "
        u"در دست دارد پس بگیرید.");
  return sentences.join(u' ');
}

QString syncHeldExplanation(const AppLocalizations& t, HeldCause cause) {
  switch (cause) {
    case HeldCause::rightWithdrawn:
      return pick(
          t.isPersian(),
          u"The server did not accept these changes: this account may no longer make them (its rights were "
          u"changed). They stay on this device and are tried again; ask the clinic's owner to give the right "
          u"back, or discard them.",
          u"سرور این تغییرات را نپذیرفت: این حساب دیگر اجازهٔ انجام آن‌ها را ندارد (دسترسی‌اش تغییر "
          u"کرده است). این تغییرات روی دستگاه می‌مانند و دوباره ارسال می‌شوند؛ از مدیر مطب بخواهید "
          u"دسترسی را برگرداند، یا آن‌ها را کنار بگذارید.");
    case HeldCause::valueRefused:
      return pick(
          t.isPersian(),
          u"The server did not accept these changes: a value in them is one it will not take. They stay on "
          u"this device and are tried again; if they keep being refused, use Copy details and send it to "
          u"support.",
          u"سرور این تغییرات را نپذیرفت: مقداری در آن‌ها هست که سرور نمی‌پذیرد. این تغییرات روی دستگاه "
          u"می‌مانند و دوباره ارسال می‌شوند؛ اگر باز هم رد شدند، «کپی جزئیات» را بزنید و برای پشتیبانی "
          u"بفرستید.");
    // Unlike the two above, this text does not promise another try: it asks for an update and a
    // new signature.
    case HeldCause::updateNeeded:
      return pick(
          t.isPersian(),
          u"The server did not accept these changes: the app on this device is older than the clinic's "
          u"server and cannot name everything a signature covers. They stay on this device; update the "
          u"app on this device, then sign again.",
          u"سرور این تغییرات را نپذیرفت: برنامهٔ این دستگاه از سرور مطب قدیمی‌تر است و نمی‌تواند "
          u"همهٔ آنچه امضا در بر می‌گیرد را نام ببرد. این تغییرات روی دستگاه می‌مانند؛ برنامهٔ این "
          u"دستگاه را به‌روز کنید و دوباره امضا کنید.");
    // Any other cause, one added later included, gets the general explanation.
    default: return t.syncExplainHeld();
  }
}

QString syncRailLabel(const AppLocalizations& t, SyncHeadline h, const SyncSnapshot& s) {
  switch (h) {
    // The same up-to-date headline reads in two ways here, depending on whether the snapshot is
    // marked live.
    case SyncHeadline::upToDate: return s.live ? t.syncRailLive() : t.syncRailRefreshing();
    case SyncHeadline::pendingUpload:
      // Same order of precedence as in syncHeadlineLabel; only the text for pending changes is the
      // rail's own. Keep the two in step, or the rail and the headline would tell different things
      // about one snapshot.
      if (s.pending > 0) return counted(t, M::syncRailChangesWaiting, s.pending);
      return s.storageFull ? syncStorageFullText(t, true) : counted(t, M::syncFilesWaiting, s.filesWaiting);
    case SyncHeadline::failed: return t.syncRailFailed();
    // Held and parked share one rail message and differ only in the count; the headline label and
    // the explanation tell them apart.
    case SyncHeadline::held: return counted(t, M::syncRailRefused, s.held);
    case SyncHeadline::parked: return counted(t, M::syncRailRefused, s.parked);
    // The remaining headlines have no rail wording, so the rail shows the full label, with the
    // offline prefix where syncHeadlineLabel adds it.
    default: return syncHeadlineLabel(t, h, s);
  }
}

QString syncStorageFullText(const AppLocalizations& t, bool shortForm) {
  if (shortForm) return pick(t.isPersian(), u"Cloud storage full", u"فضای ابری پر است");
  return pick(
      t.isPersian(), u"The clinic's cloud storage is full: files stay only on this device until space is freed.",
      u"فضای ذخیره‌سازی ابری مطب پر است؛ فایل‌ها تا آزاد شدن فضا فقط روی همین دستگاه می‌مانند.");
}

SyncLook syncHeadlineLook(SyncHeadline h) {
  // The colour is a pointer to a member of OrvaneColors, not a colour: the view applies it to a
  // colour set of its choice, so the same look works with whichever set is in use.
  switch (h) {
    case SyncHeadline::syncing: return {&OrvaneColors::brand, SyncIcon::cloudSync};
    case SyncHeadline::notYetSynced: return {&OrvaneColors::inkMuted, SyncIcon::cloudOff};
    case SyncHeadline::upToDate: return {&OrvaneColors::brand, SyncIcon::cloudDone};
    case SyncHeadline::pendingUpload: return {&OrvaneColors::warn, SyncIcon::cloudUpload};
    case SyncHeadline::offline: return {&OrvaneColors::inkMuted, SyncIcon::cloudOff};
    case SyncHeadline::failed:
    case SyncHeadline::authFailed:
    case SyncHeadline::held:
    case SyncHeadline::parked: return {&OrvaneColors::danger, SyncIcon::syncProblem};
    case SyncHeadline::secureConnection: return {&OrvaneColors::danger, SyncIcon::historyToggleOff};
    // Same icon as syncing: the danger colour alone marks a stalled run.
    case SyncHeadline::stalled: return {&OrvaneColors::danger, SyncIcon::cloudSync};
    case SyncHeadline::bothChanged:
    case SyncHeadline::takenBack: return {&OrvaneColors::warn, SyncIcon::syncProblem};
  }
  return {&OrvaneColors::inkMuted, SyncIcon::cloudOff};
}

QString fittedRailLabel(const QString& label, int room, const std::function<int(const QString&)>& widthOf) {
  if (widthOf(label) <= room) return label;
  QString head = label;
  // at > 0 rejects both a missing separator (-1) and one at the very start, which would leave an
  // empty head. " · " is looked for first, and "؛ " matters only where that one gives no cut. For
  // "Offline · 2 changes were not kept" the head is "Offline".
  for (const QString& detail : {QStringLiteral(" · "), QStringLiteral("؛ ")})
    if (const qsizetype at = label.indexOf(detail); at > 0) {
      head = label.left(at);
      break;
    }
  if (widthOf(head) <= room) return head;
  // Each try is measured with the ellipsis included, as that is what gets drawn. At least one
  // character stays, so in a very narrow space the result can be wider than room.
  const QString ellipsis = QStringLiteral("…");
  while (head.size() > 1 && widthOf(head + ellipsis) > room) head.chop(1);
  // Trimming drops a space left at the cut: "Waiting " ends as "Waiting…".
  return head.trimmed() + ellipsis;
}

QString syncAgeLabel(const AppLocalizations& t, const SyncAge& age) {
  switch (age.unit) {
    case SyncAgeUnit::never: return t.syncHeadlineNotYetSynced();
    case SyncAgeUnit::justNow: return t.syncAgeJustNow();
    // No singular form: "Synced 1 min ago".
    case SyncAgeUnit::minutes: return t.message(M::syncAgeMinutes, std::nullopt, {{"count", t.number(age.amount)}});
    case SyncAgeUnit::hours: return t.message(M::syncAgeHours, std::nullopt, {{"count", t.number(age.amount)}});
    case SyncAgeUnit::days: return t.message(M::syncAgeDays, std::nullopt, {{"count", t.number(age.amount)}});
  }
  return {};
}

QString syncSpanLabel(const AppLocalizations& t, Micros duration) {
  const SyncSpan span = syncSpan(duration);
  switch (span.unit) {
    case SyncSpanUnit::minutes: return t.message(M::syncSpanMinutes, std::nullopt, {{"count", t.number(span.amount)}});
    case SyncSpanUnit::hours: return t.message(M::syncSpanHours, std::nullopt, {{"count", t.number(span.amount)}});
    // Days are the one unit here whose message is chosen by number, hence counted().
    case SyncSpanUnit::days: return counted(t, M::syncSpanDays, span.amount);
  }
  return {};
}

std::optional<QString> syncProgressText(const AppLocalizations& t, const SyncSnapshot& s) {
  // Upload progress wins when both totals are set: uploadDone 3 of uploadTotal 9 is told even with
  // tablesTotal at 7.
  if (s.uploadTotal > 0)
    return t.message(M::syncProgressUploading, std::nullopt,
                     {{"done", t.number(s.uploadDone)}, {"total", t.number(s.uploadTotal)}});
  // A total of zero or less leaves nothing to measure against, so the caller gets no text instead
  // of "0 of 0".
  if (s.tablesTotal <= 0) return std::nullopt;
  return t.message(M::syncProgressTables, std::nullopt,
                   {{"done", t.number(s.tablesDone)}, {"total", t.number(s.tablesTotal)}});
}

std::optional<QString> syncRowsReceivedText(const AppLocalizations& t, const SyncSnapshot& s) {
  const int rows = s.rowsReceivedTotal();
  // Zero rows give no value and not "0 records received", so the caller can leave the line out.
  if (rows <= 0) return std::nullopt;
  QString text = t.isPersian() ? t.number(rows) + QStringLiteral(" رکورد دریافت شد")
                 : rows == 1   ? QStringLiteral("1 record received")
                               : t.number(rows) + QStringLiteral(" records received");
  // uploadTotal must be tested here: syncProgressText prefers the upload count and would otherwise
  // append upload progress to a count of records received. With both conditions met it returns the
  // tables text.
  if (s.tablesTotal > 0 && s.uploadTotal <= 0)
    if (const auto tables = syncProgressText(t, s)) text += listSeparator(t.isPersian()) + *tables;
  return text;
}

QString syncErrorPlain(const AppLocalizations& t, SyncErrorKind kind) {
  switch (kind) {
    case SyncErrorKind::network: return t.syncErrorNetwork();
    case SyncErrorKind::server: return t.syncErrorServer();
    case SyncErrorKind::auth: return t.syncErrorAuth();
    case SyncErrorKind::secureConnection: return t.syncErrorSecureConnection();
    // none shares the text for an unknown error, so a caller with no error to report must not ask
    // for one and expect an empty string.
    case SyncErrorKind::unknown:
    case SyncErrorKind::none: break;
  }
  return t.syncErrorUnknown();
}

QString syncBannerText(const AppLocalizations& t, SyncBannerKind kind, const SyncSnapshot& s) {
  switch (kind) {
    case SyncBannerKind::authFailed: return t.syncBannerAuthFailed();
    case SyncBannerKind::secureConnection: return t.syncBannerSecureConnection();
    case SyncBannerKind::offline: return t.syncBannerOfflinePending(s.pending);
    case SyncBannerKind::failed: return t.syncBannerFailed();
    case SyncBannerKind::stalled: return t.syncBannerStalled();
    case SyncBannerKind::parked: return counted(t, M::syncBannerParked, s.parked);
    case SyncBannerKind::held: return counted(t, M::syncBannerHeld, s.held);
    case SyncBannerKind::takenBack:
      if (t.isPersian())
        return t.number(s.takenBack) + QStringLiteral(" تغییر شما در سابقهٔ مطب نگه داشته نشد؛ برای جزئیات کلیک کنید");
      return s.takenBack == 1
                 ? QStringLiteral("1 change of yours was not kept by the clinic's record — click for details")
                 : t.number(s.takenBack) + QStringLiteral(
                                               " changes of yours were not kept by the "
                                               "clinic's record — click for details");
    case SyncBannerKind::clockSkew:
      // A missing skew is worded as a zero span; value_or avoids reading an empty optional.
      return t.message(M::syncBannerClockSkew, std::nullopt,
                       {{"span", syncSpanLabel(t, s.clockSkew.value_or(Micros(0)))}});
  }
  return {};
}

QString syncExplanation(const AppLocalizations& t, SyncHeadline h, const SyncSnapshot& s, const DateTime& now) {
  // now matters for upToDate only, where it turns the last sync time into an age; the other cases
  // ignore it.
  switch (h) {
    case SyncHeadline::syncing: return syncProgressText(t, s).value_or(t.syncHeadlineSyncing());
    case SyncHeadline::notYetSynced: return t.syncHeadlineNotYetSynced();
    case SyncHeadline::upToDate: return syncAgeLabel(t, syncAge(syncLastSynced(s), now));
    case SyncHeadline::pendingUpload:
      if (s.pending > 0) return t.message(M::syncExplainPending, s.pending, {{"count", t.number(s.pending)}});
      // Full sentence here, where the labels use the short form; the order, changes before storage
      // before files, is the same as theirs.
      return s.storageFull ? syncStorageFullText(t, false) : t.syncExplainFilesWaiting();
    case SyncHeadline::offline: return t.syncExplainOffline();
    case SyncHeadline::failed: return t.syncExplainFailed();
    case SyncHeadline::authFailed: return t.syncExplainAuthFailed();
    case SyncHeadline::held: return syncHeldExplanation(t, s.heldCause);
    case SyncHeadline::parked: return t.syncExplainParked();
    case SyncHeadline::secureConnection: return t.syncExplainSecureConnection();
    case SyncHeadline::stalled: return t.syncExplainStalled();
    case SyncHeadline::bothChanged:
      return pick(t.isPersian(),
                  u"This device and another changed the same value while they could not reach each other. "
                  u"Nothing was written over: keep one of the two below.",
                  u"این دستگاه و دستگاهی دیگر یک مقدار را تغییر دادند، وقتی به هم دسترسی نداشتند. "
                  u"چیزی پاک نشده است: یکی از دو مقدار زیر را نگه دارید.");
    case SyncHeadline::takenBack:
      return pick(
          t.isPersian(),
          u"The clinic's record did not keep these changes of yours: another device had changed, signed or "
          u"removed the same record first. They are listed below with what stands now.",
          u"سابقهٔ مطب این تغییرهای شما را نگه نداشت: دستگاهی دیگر پیش‌تر همان سابقه را تغییر داده، امضا "
          u"کرده یا حذف کرده بود. در زیر آمده‌اند، با آنچه اکنون مانده است.");
  }
  return {};
}

}  // namespace qiv
