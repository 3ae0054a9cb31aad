/*
 * Words the messages of a patient import in English or Persian: file errors, the stop notice, row
 * warnings, matches and problems, and the field labels. Most sentences are whole templates per
 * language, chosen by t and completed by filled, because the two languages put the values in
 * different places. importRowReason gathers the messages of one row, and importProblemRowsCsv sets
 * that text beside the row's source cells to make a CSV of the rows to save. Apart from
 * ClinicConfig's phone formatting, the results depend only on the arguments.
 */
#include "presentation/features/patients/import/import_texts.h"

#include "core/utils/import_rows_csv.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/patients/import/patient_import_plan.h"
#include "l10n/app_localizations.h"

#include <QHash>
#include <initializer_list>
#include <utility>

namespace qiv {
namespace {

using Args = std::initializer_list<std::pair<QStringView, QString>>;

// The text with each "{name}" replaced in one pass, so a value that itself
// holds braces is never read as a placeholder.
QString filled(const QString& text, Args args) {
  QString out;
  // The extra room is a guess at how far the values outgrow their placeholders; a longer result
  // simply grows the string.
  out.reserve(text.size() + 32);
  // The loop head has no increment: each pass either jumps over a placeholder or copies one
  // character. In "Stopped after {done} of {total} rows." the brace at index 14 matches "{done}",
  // the value is appended and i moves by 6 to 20.
  for (qsizetype i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == u'{') {
      // The names include their braces and the first that fits wins. A name must not be empty: it
      // would match at any brace and leave i where it is, so the loop would never end.
      for (const auto& [name, value] : args)
        if (QStringView(text).sliced(i).startsWith(name)) {
          out += value;
          i += name.size();
          replaced = true;
          break;
        }
    }
    // A brace that starts no known name is copied like any other character, so a placeholder
    // without an argument stays visible in the text.
    if (!replaced) out += text[i++];
  }
  return out;
}

QString t(const AppLocalizations& l10n, const char16_t* en, const char16_t* fa) {
  return pick(l10n.isPersian(), en, fa);
}

}  // namespace

QString importFileName(const QString& name, bool persian) {
  // Controls inside the name go first: a stray closing one would end the isolate added below early
  // and let the name disturb the order of the sentence around it.
  const QString clean = withoutBidiControls(name);
  // A missing name, or one made only of bidi controls, becomes a general phrase, so the sentence
  // still has a subject.
  if (clean.isEmpty()) return pick(persian, u"This file", u"این فایل");
  // The left-to-right isolate keeps a name such as "list.xlsx" in one piece inside a Persian
  // sentence, with its extension at the right end, and the closing mark gives the direction back
  // to the sentence.
  return QChar(0x2066) + clean + QChar(0x2069);
}

QString importFileErrorText(const AppLocalizations& l10n, PatientImportFileError error, const QString& fileName,
                            std::optional<int> row) {
  using E = PatientImportFileError;
  const QString file = importFileName(fileName, l10n.isPersian());
  QString text;
  // Most cases only pick a template and leave {file} to the shared return at the end. The ones
  // that also need {n} return by themselves. An error without a case would come out as an empty
  // message, so a new enum value needs its own case here.
  switch (error) {
    case E::unreadable:
      text = t(
          l10n, u"{file} couldn't be read. Save it as an Excel workbook (.xlsx) or as CSV UTF-8 and try again.",
          u"{file} خوانده نشد. آن را به‌صورت فایل اکسل (xlsx) یا «CSV UTF-8» ذخیره کنید و دوباره امتحان کنید.");
      break;
    case E::empty: text = t(l10n, u"{file} has no rows in it.", u"{file} هیچ سطری ندارد."); break;
    case E::noColumns:
      text = t(
          l10n,
          u"{file} came through as a single column. Save it as an Excel workbook (.xlsx) or as CSV UTF-8 and try "
          u"again.",
          u"{file} فقط یک ستون دارد. آن را به‌صورت فایل اکسل (xlsx) یا «CSV UTF-8» ذخیره کنید و دوباره امتحان کنید.");
      break;
    case E::oldExcelWorkbook:
      text = t(
          l10n,
          u"{file} is an old-style Excel workbook (.xls), which Qiv can't read. In Excel choose File › Save As and "
          u"pick “Excel Workbook (.xlsx)” or “CSV UTF-8 (Comma delimited)”, then choose the new file here.",
          u"{file} فایل اکسل قدیمی (xls) است و قیو آن را نمی‌خواند. در اکسل «File › Save As» را بزنید و «Excel "
          u"Workbook (.xlsx)» یا «CSV UTF-8 (Comma delimited)» را انتخاب کنید؛ سپس فایل تازه را اینجا انتخاب کنید.");
      break;
    case E::workbookUnreadable:
      text = t(
          l10n,
          u"{file} couldn't be opened — it may have a password or be damaged. Remove the password in Excel (File "
          u"› Info › Protect Workbook), or save it again as .xlsx or CSV UTF-8, then try again.",
          u"{file} باز نشد؛ شاید رمز دارد یا خراب است. رمز را در اکسل بردارید («File › Info › Protect Workbook»)، "
          u"یا آن را دوباره به‌صورت xlsx یا «CSV UTF-8» ذخیره کنید و دوباره امتحان کنید.");
      break;
    case E::notText:
      text = t(
          l10n, u"{file} isn't a spreadsheet. Choose the Excel (.xlsx) or CSV file that holds your patient list.",
          u"{file} فایل صفحه‌گسترده نیست. فایل اکسل (xlsx) یا CSV فهرست بیمارانتان را انتخاب کنید.");
      break;
    case E::lettersLost:
      text = t(
          l10n,
          u"{file} has lost its Persian letters — they turned into “?” when Excel saved it as a plain CSV. Choose "
          u"the Excel workbook (.xlsx) itself, or in Excel choose File › Save As › “CSV UTF-8 (Comma delimited)”.",
          u"در {file} حروف فارسی به «?» تبدیل شده‌اند؛ اکسل هنگام ذخیرهٔ CSV معمولی این کار را می‌کند. خود فایل اکسل "
          u"(xlsx) را انتخاب کنید، یا در اکسل «File › Save As» را بزنید و «CSV UTF-8 (Comma delimited)» را انتخاب "
          u"کنید.");
      break;
    case E::tooLarge:
      text = t(
          l10n,
          u"{file} is larger than {n} MB — too big for a patient list. Check it's the right file, or split the "
          u"list into smaller files.",
          u"{file} بزرگ‌تر از {n} مگابایت است و برای فهرست بیماران زیادی بزرگ است. مطمئن شوید فایل درست را انتخاب "
          u"کرده‌اید، یا فهرست را به چند فایل کوچک‌تر تقسیم کنید.");
      // The 20 is only the number printed in the message; no size is checked here.
      return filled(text, {{u"{file}", file}, {u"{n}", l10n.number(20)}});
    case E::workbookTooLarge:
      text = t(
          l10n,
          u"{file} unpacks to far more than a patient list holds, so Qiv stopped reading it — it may be damaged. "
          u"Open it in Excel, save it again as .xlsx or CSV UTF-8, and try again.",
          u"{file} پس از باز شدن بسیار بزرگ‌تر از یک فهرست بیماران می‌شود، پس قیو خواندنش را متوقف کرد؛ شاید خراب "
          u"باشد. آن را در اکسل باز کنید، دوباره به‌صورت xlsx یا «CSV UTF-8» ذخیره کنید و دوباره امتحان کنید.");
      break;
    case E::openDocument:
      text = t(
          l10n,
          u"{file} is an OpenDocument spreadsheet (.ods), which Qiv can't read. In LibreOffice Calc choose File › "
          u"Save As and pick “Excel 2007-365 (.xlsx)” or “Text CSV (.csv)”, then choose the new file here.",
          u"{file} صفحه‌گستردهٔ OpenDocument (ods) است و قیو آن را نمی‌خواند. در LibreOffice Calc «File › Save As» را "
          u"بزنید و «Excel 2007-365 (.xlsx)» یا «Text CSV (.csv)» را انتخاب کنید؛ سپس فایل تازه را اینجا انتخاب "
          u"کنید.");
      break;
    case E::unclosedQuote:
      // The row is optional, so there are two wordings: a single template would leave a gap in the
      // sentence where the number belongs.
      if (row)
        text = t(
            l10n,
            u"{file} has a quotation mark (\") in row {n} that never closes, so everything after it would run "
            u"together. Fix that cell in Excel, save, and try again.",
            u"در سطر {n} از {file} یک علامت نقل‌قول (\") باز شده و بسته نشده است، پس بقیهٔ فایل به هم می‌ریزد. آن "
            u"خانه را در اکسل درست کنید، ذخیره کنید و دوباره امتحان کنید.");
      else
        text = t(
            l10n,
            u"{file} has a quotation mark (\") that never closes, so everything after it would run together. Fix "
            u"that cell in Excel, save, and try again.",
            u"در {file} یک علامت نقل‌قول (\") باز شده و بسته نشده است، پس بقیهٔ فایل به هم می‌ریزد. آن خانه را در "
            u"اکسل درست کنید، ذخیره کنید و دوباره امتحان کنید.");
      // Serves both wordings. The one without a row holds no {n}, so the empty value given for it
      // is never inserted.
      return filled(text, {{u"{file}", file}, {u"{n}", row ? l10n.number(*row) : QString()}});
  }
  return filled(text, {{u"{file}", file}});
}

std::optional<QString> importStopText(const AppLocalizations& l10n, std::optional<PatientImportStopReason> reason,
                                      int done, int total) {
  // No reason means the import wasn't stopped, and the caller gets no text rather than an empty
  // one.
  if (!reason) return std::nullopt;
  // This notice leaves the progress out; any other reason is worded with the counts, as in
  // "Stopped after 12 of 40 rows."
  if (*reason == PatientImportStopReason::clinicChanged)
    return t(l10n, u"This device switched to another clinic, so the import stopped.",
             u"این دستگاه به مطب دیگری رفت، پس وارد کردن متوقف شد.");
  return filled(t(l10n, u"Stopped after {done} of {total} rows.", u"پس از {done} سطر از {total} سطر متوقف شد."),
                {{u"{done}", l10n.number(done)}, {u"{total}", l10n.number(total)}});
}

// Lower case in English, since the word lands in the middle of a sentence, as in "Looks like row
// 12".
QString importRowWord(const AppLocalizations& l10n, int row) { return t(l10n, u"row ", u"سطر ") + l10n.number(row); }

QString importWarningText(const AppLocalizations& l10n, const PatientImportWarning& warning) {
  using K = PatientImportWarningKind;
  QString text;
  // Each template says what becomes of the value, so its wording has to follow what the import
  // does with it. Only fileNumberInUse and phoneInUse mention {other}.
  switch (warning.kind) {
    case K::dateUnreadable:
      text = t(l10n, u"Couldn't read the date of birth {value} — kept in the notes",
               u"تاریخ تولد {value} خوانده نشد؛ در یادداشت می‌ماند");
      break;
    case K::dateInFuture:
      text = t(l10n, u"The date of birth {value} is in the future — kept in the notes",
               u"تاریخ تولد {value} در آینده است؛ در یادداشت می‌ماند");
      break;
    case K::phoneUnreadable:
      text = t(l10n, u"Couldn't read the phone number {value} — kept in the notes",
               u"شماره تلفن {value} خوانده نشد؛ در یادداشت می‌ماند");
      break;
    // Unlike the other unreadable values this one isn't kept in the notes: the digits are already
    // gone from the cell, so there is nothing worth keeping.
    case K::phoneShortenedByExcel:
      text = t(
          l10n, u"Excel turned the phone number into {value} and its digits are lost — left out",
          u"اکسل شماره تلفن را به {value} تبدیل کرده و رقم‌هایش از دست رفته است؛ وارد نمی‌شود");
      break;
    case K::extraPhoneDropped:
      text = t(l10n, u"Another number, {value}, is kept in the notes",
               u"شمارهٔ دیگر، {value}، در یادداشت می‌ماند");
      break;
    case K::emailUnreadable:
      text = t(l10n, u"{value} isn't an email address — kept in the notes",
               u"{value} نشانی ایمیل نیست؛ در یادداشت می‌ماند");
      break;
    case K::nationalIdUnreadable:
      text = t(l10n, u"Couldn't read the national ID {value} — kept in the notes",
               u"کد ملی {value} خوانده نشد؛ در یادداشت می‌ماند");
      break;
    case K::dateLooksUnknown:
      text = t(
          l10n, u"Many rows share the date of birth {value}, so it reads as “unknown” — kept in the notes",
          u"تاریخ تولد {value} در سطرهای زیادی تکرار شده و یعنی «نامعلوم»؛ در یادداشت می‌ماند");
      break;
    case K::fileNumberInUse:
      text = t(
          l10n, u"Same file number {value} as {other}, under another name — the number is kept",
          u"شماره پرونده‌اش، {value}، با {other} یکی است اما نامش فرق دارد؛ همین شماره ثبت می‌شود");
      break;
    case K::phoneInUse:
      text = t(
          l10n, u"Same phone number {value} as {other}, under another name — both keep it",
          u"شماره تلفنش، {value}، با {other} یکی است اما نامش فرق دارد؛ هر دو همین شماره را نگه می‌دارند");
      break;
    case K::nameSplitCheck:
      text = t(l10n, u"Check how {value} was split into first and last name",
               u"بررسی کنید {value} درست به نام و نام خانوادگی تقسیم شده باشد");
      break;
  }
  // A name is preferred and the row number stands in when there is none. It is worked out for
  // every kind, but shows only where the template has {other}.
  const QString other =
      warning.otherName ? isolatedText(*warning.otherName) : importRowWord(l10n, warning.otherRow.value_or(0));
  // A number the plan read is written as every screen writes a phone; a cell it could not read stays as typed.
  const QString value = warning.kind == K::phoneInUse
                            ? ClinicConfig::instance().isolatedPhone(warning.value, l10n.isPersian())
                            : isolatedText(warning.value);
  // Both values go in for every kind; a placeholder the template lacks is just never looked up. A
  // cell that literally contains "{other}" is shown as typed, since inserted text isn't scanned
  // again.
  return filled(text, {{u"{value}", value}, {u"{other}", other}});
}

QString importMatchText(const AppLocalizations& l10n, std::optional<PatientImportMatch> match, const QString& who) {
  using M = PatientImportMatch;
  // The vaguest wording is the starting point and stays when no kind of match is given; the switch
  // replaces it with the exact reason.
  QString text = t(l10n, u"Looks like {who}", u"شبیه {who} است");
  if (match) switch (*match) {
      case M::alreadyImported:
        text = t(l10n, u"Already imported from this file as {who}",
                 u"پیش‌تر از همین فایل با نام {who} وارد شده است");
        break;
      case M::nationalId:
        text = t(l10n, u"Same national ID as {who}", u"کد ملی‌اش با {who} یکی است");
        break;
      case M::fileNumber:
        text = t(l10n, u"Same file number and name as {who}", u"شماره پرونده و نامش با {who} یکی است");
        break;
      case M::nameAndBirthday:
        text = t(l10n, u"Same name and date of birth as {who}", u"نام و تاریخ تولدش با {who} یکی است");
        break;
      case M::nameAndEmail: text = t(l10n, u"Same name and email as {who}", u"نام و ایمیلش با {who} یکی است"); break;
      case M::phoneAndFirstName:
        text = t(l10n, u"Same phone number and first name as {who}", u"شماره تلفن و نامش با {who} یکی است");
        break;
      case M::nameOnly: text = t(l10n, u"Same name as {who}", u"نامش با {who} یکی است"); break;
    }
  // who is inserted as it comes, so isolating a name is up to the caller: importRowLines passes
  // isolated names, while importRowReason passes plain ones.
  return filled(text, {{u"{who}", who}});
}

QString importProblemText(const AppLocalizations& l10n, PatientImportProblem problem) {
  using P = PatientImportProblem;
  // Each case returns a finished sentence without placeholders, so nothing has to be filled in;
  // the empty text after the switch is reached only by a value outside the enum.
  switch (problem) {
    case P::missingFirstName: return t(l10n, u"No first name", u"نام ندارد");
    case P::missingLastName: return t(l10n, u"No last name", u"نام خانوادگی ندارد");
    case P::tooManyCells:
      return t(
          l10n, u"More cells than the header — a comma inside a value may have split this row",
          u"خانه‌هایش از سطر عنوان بیشتر است؛ شاید یک ویرگول درون یک مقدار این سطر را شکسته است");
    case P::nameUnreadable:
      return t(l10n, u"The name can't be read — only “?” marks or symbols", u"نام خوانا نیست؛ فقط «?» یا نشانه دارد");
  }
  return {};
}

QString patientImportFieldLabel(const AppLocalizations& l10n, PatientImportField field) {
  using F = PatientImportField;
  switch (field) {
    case F::firstName: return t(l10n, u"First Name", u"نام");
    case F::lastName: return t(l10n, u"Last Name", u"نام خانوادگی");
    case F::fullName: return t(l10n, u"Full name (one column)", u"نام و نام خانوادگی (یک ستون)");
    case F::fileNumber: return t(l10n, u"File number", u"شماره پرونده");
    case F::dateOfBirth: return t(l10n, u"Date of Birth", u"تاریخ تولد");
    case F::sex: return t(l10n, u"Sex", u"جنسیت");
    case F::phone: return t(l10n, u"Phone Number", u"شماره تلفن");
    case F::email: return t(l10n, u"Email", u"ایمیل");
    case F::nationalId: return t(l10n, u"National ID", u"کد ملی");
    case F::preferredName: return t(l10n, u"Preferred name", u"نام مستعار");
    case F::referralSource: return t(l10n, u"Referral source", u"نحوهٔ آشنایی");
    case F::emergencyPhone: return t(l10n, u"Emergency contact's phone", u"شمارهٔ تماس اضطراری");
    case F::notes: return t(l10n, u"Notes", u"یادداشت‌ها");
  }
  return {};
}

QString importRowReason(const AppLocalizations& l10n, const PatientImportDraft& row) {
  QStringList lines;
  // The problem leads and warnings follow. A row without a first name whose phone "12ab" was
  // unreadable gives "No first name", then on a new line "Couldn't read the phone number 12ab —
  // kept in the notes".
  if (row.outcome == PatientImportOutcome::invalid && row.problem) lines.append(importProblemText(l10n, *row.problem));
  // Only the outcome counts here. A row with importedAnyway set and another outcome gets no match
  // line, although the review on screen shows one.
  if (row.outcome == PatientImportOutcome::duplicate) {
    // As on screen, a matched row takes precedence over a matched patient. The name isn't
    // isolated, because the return below removes bidi controls anyway.
    const QString who = row.matchedRow       ? importRowWord(l10n, *row.matchedRow)
                        : row.matchedPatient ? row.matchedPatient->firstName + u' ' + row.matchedPatient->lastName
                                             : QString();
    lines.append(importMatchText(l10n, row.match, who));
  }
  for (const PatientImportWarning& w : row.warnings) lines.append(importWarningText(l10n, w));
  // The message helpers wrap values in invisible direction marks for the screen; in a saved cell
  // they would remain as hidden characters in the text.
  return withoutBidiControls(lines.join(u'\n'));
}

QString importProblemRowsCsv(const AppLocalizations& l10n, const QStringList& header, const PatientImportPlan& plan,
                             const QList<int>& rowNumbers, const QList<QStringList>& rows) {
  // Maps a file row number to its place in rows, so that each plan row finds its cells without a
  // search through the whole list. rowNumbers[i] has to be the number of rows[i].
  QHash<int, qsizetype> sourceOf;
  sourceOf.reserve(rowNumbers.size());
  // If a number occurs twice, the later position replaces the earlier one.
  for (qsizetype i = 0; i < rowNumbers.size(); ++i) sourceOf.insert(rowNumbers[i], i);
  QList<ImportCsvRow> saved;
  // Walking the plan rather than the source keeps the saved rows in the plan's order.
  for (const PatientImportDraft& row : plan.rows) {
    if (!importRowToSave(row)) continue;
    // With rowNumbers 2, 3, 5, plan row 5 gives position 2 and so rows[2], while a plan row 4
    // gives -1.
    const qsizetype at = sourceOf.value(row.row, -1);
    // A row whose cells can't be found, or whose position lies past the end of rows, is still
    // saved with its reason and no cells, so no problem row silently drops out of the file.
    saved.append({at >= 0 && at < rows.size() ? rows[at] : QStringList(), importRowReason(l10n, row)});
  }
  return importRowsCsv(header, saved, l10n.isPersian());
}

}  // namespace qiv
