/*
 * Picks the import page's sentences in Persian or English from the import's state. Texts with a
 * changing part are kept as whole templates with a placeholder in braces, filled by replace, so
 * that each language can put the number or name where its grammar wants it. The button label, the
 * block text and the summary read PatientImportState, whose plan may be null; a missing plan
 * counts as nothing ready. The state is only read, so the texts must be asked for again after it
 * changes.
 */
#include "presentation/features/patients/import/import_page_texts.h"

#include "core/utils/text_helpers.h"
#include "domain/patients/file_numbers.h"
#include "domain/patients/import/patient_import_plan.h"
#include "l10n/app_localizations.h"
#include "presentation/features/patients/import/import_texts.h"

#include <QFileInfo>

namespace qiv {
namespace {

QString say(const AppLocalizations& l10n, const char16_t* en, const char16_t* fa) {
  return pick(l10n.isPersian(), en, fa);
}

// "<n> <word>" with the English singular for one; Persian has one form.
QString counted(const AppLocalizations& l10n, int n, const char16_t* one, const char16_t* many, const char16_t* fa) {
  // Zero would take the English plural, but the callers here handle zero themselves. With n = 1
  // the button reads "Import 1 patient", with 12 "Import 12 patients".
  const QString number = l10n.number(n);
  if (l10n.isPersian()) return QString::fromUtf16(fa).replace(QStringLiteral("{n}"), number);
  return QString::fromUtf16(n == 1 ? one : many).replace(QStringLiteral("{n}"), number);
}

// Zero means either that there is no plan yet or that the plan has no ready row; callers that must
// tell the two apart look at state.plan.
int readyOf(const PatientImportState& state) { return state.plan ? state.plan->readyCount() : 0; }

}  // namespace

QString importPageTitle(const AppLocalizations& l10n) { return say(l10n, u"Import patients", u"وارد کردن بیماران"); }

QString importChooserMessage(const AppLocalizations& l10n) {
  return say(l10n, u"Bring your existing patients across from an Excel file or a CSV.",
             u"بیماران فعلی‌تان را از یک فایل اکسل یا CSV وارد کنید.");
}

QString importChooseFileLabel(const AppLocalizations& l10n) { return say(l10n, u"Choose a file", u"انتخاب فایل"); }

QString importChooserHint(const AppLocalizations& l10n) {
  return say(
      l10n,
      u"An Excel workbook (.xlsx), or a CSV saved from Excel or your old system. The first row must name the "
      u"columns, and every patient needs a name.",
      u"یک فایل اکسل (xlsx)، یا فایل CSV که از اکسل یا نرم‌افزار قبلی‌تان ذخیره شده است. سطر اول باید عنوان "
      u"ستون‌ها باشد و هر بیمار باید نام داشته باشد.");
}

QString importChooseAnotherFileLabel(const AppLocalizations& l10n) {
  return say(l10n, u"Choose another file", u"انتخاب فایل دیگر");
}

QString importCheckingRowsText(const AppLocalizations& l10n) {
  return say(l10n, u"Checking the rows…", u"در حال بررسی سطرها…");
}

std::optional<QString> importBlockText(const AppLocalizations& l10n, const PatientImportState& state) {
  const auto block = state.block();
  if (!block) return std::nullopt;
  // There is no default, so compilers that check enum switches can point out a block reason
  // without a text. The return after the switch is reached only by a value without a case.
  switch (*block) {
    case PatientImportBlock::planning: return importCheckingRowsText(l10n);
    case PatientImportBlock::needsNameColumns:
      return say(l10n, u"Choose the First name and Last name columns, or one Full name column.",
                 u"ستون «نام» و ستون «نام خانوادگی» را انتخاب کنید، یا یک ستون «نام و نام خانوادگی».");
    case PatientImportBlock::nothingReady:
      // Must come before the duplicate test: with no rows that test would compare 0 with 0 and
      // claim that every row is already there.
      if (!state.plan || state.plan->rows.isEmpty())
        return say(l10n, u"This file has a header row but no patients under it.",
                   u"این فایل سطر عنوان دارد اما زیر آن بیماری نیست.");
      // Holds only when the duplicates make up the whole file: 5 of 5 rows gives this text, while
      // 4 duplicates and one row needing attention gives the general one below.
      if (state.plan->duplicateCount() == state.plan->rows.size())
        return say(l10n, u"Every row is already in your patients.", u"همهٔ سطرها از قبل در فهرست بیماران هستند.");
      return say(l10n, u"No row is ready to import — see the rows that need attention.",
                 u"هیچ سطری آمادهٔ وارد کردن نیست؛ سطرهای «نیاز به بررسی» را ببینید.");
  }
  return std::nullopt;
}

QString importButtonLabel(const AppLocalizations& l10n, const PatientImportState& state) {
  const int n = readyOf(state);
  // With nothing ready the label carries no number, so the button never reads "Import 0 patients".
  if (n == 0) return say(l10n, u"Import", u"وارد کردن");
  return counted(l10n, n, u"Import {n} patient", u"Import {n} patients", u"وارد کردن {n} بیمار");
}

QString importProgressText(const AppLocalizations& l10n, int processed, int total) {
  const QString text = say(l10n, u"Importing {done} of {total}…", u"در حال وارد کردن {done} از {total}…");
  // text is const and replace works in place, so the placeholders are filled in a copy. With 3 and
  // 10 the result is "Importing 3 of 10…".
  return QString(text)
      .replace(QStringLiteral("{done}"), l10n.number(processed))
      .replace(QStringLiteral("{total}"), l10n.number(total));
}

QString importStopTitle(const AppLocalizations& l10n) {
  return say(l10n, u"Stop the import?", u"وارد کردن متوقف شود؟");
}

// The figures are a snapshot of the moment of the call; if rows go on being processed while the
// question is open, it must be asked for again to keep up.
QString importStopQuestion(const AppLocalizations& l10n, int processed, int total) {
  const QString text = say(
      l10n, u"{done} of {total} rows are done. Patients already added stay; the rest won't be added.",
      u"{done} از {total} سطر انجام شده است. بیمارانی که اضافه شده‌اند می‌مانند و بقیه اضافه نمی‌شوند.");
  return QString(text)
      .replace(QStringLiteral("{done}"), l10n.number(processed))
      .replace(QStringLiteral("{total}"), l10n.number(total));
}

QString importKeepImportingLabel(const AppLocalizations& l10n) {
  return say(l10n, u"Keep importing", u"ادامهٔ وارد کردن");
}

QString importStopLabel(const AppLocalizations& l10n) { return say(l10n, u"Stop", u"توقف"); }

ImportSummary importSummaryOf(const AppLocalizations& l10n, const PatientImportState& state) {
  // These two counts come from the plan, made before the import, while created, failed and
  // processed tell how the run itself went.
  const int duplicates = state.plan ? state.plan->duplicateCount() : 0;
  const int attention = state.plan ? state.plan->invalidCount() : 0;
  // The rows that were ready, not all rows of the file: the same figure as on the import button,
  // and the one processed is measured against.
  const int total = readyOf(state);
  ImportSummary s;
  s.stopLine = importStopText(l10n, state.stopReason, state.processed, total);
  // Reads stopLine, so that has to be set first. Duplicates and rows needing attention don't raise
  // the warning by themselves, but a run that created no patient does, even without a failure.
  s.warning = state.created == 0 || state.failed > 0 || s.stopLine.has_value();
  s.headline = state.created == 0 ? say(l10n, u"Nothing was imported.", u"چیزی اضافه نشد.")
                                  : counted(l10n, state.created, u"{n} patient imported", u"{n} patients imported",
                                            u"{n} بیمار اضافه شد");
  if (state.failed > 0)
    s.failedLine =
        counted(l10n, state.failed, u"{n} row couldn't be saved", u"{n} rows couldn't be saved", u"{n} سطر ذخیره نشد");
  // A count of zero leaves its line out altogether. The append order is the order on screen,
  // duplicates first.
  if (duplicates > 0)
    s.mutedLines.append(counted(l10n, duplicates, u"{n} duplicate wasn't added", u"{n} duplicates weren't added",
                                u"{n} سطر تکراری اضافه نشد"));
  if (attention > 0)
    s.mutedLines.append(counted(l10n, attention, u"{n} row needed attention and wasn't added",
                                u"{n} rows needed attention and weren't added",
                                u"{n} سطر نیاز به بررسی داشت و اضافه نشد"));
  // Rows the run never reached count as skipped too: with 7 ready and 5 processed the button is
  // offered even when the plan has no duplicate and no row needing attention.
  s.offerSkippedRows = duplicates + attention >= 1 || state.processed < total;
  s.offerSaveRows = importHasRowsToSave(state.plan);
  return s;
}

QString importShowSkippedLabel(const AppLocalizations& l10n) {
  return say(l10n, u"Show the skipped rows", u"نمایش سطرهای واردنشده");
}

QString importViewPatientsLabel(const AppLocalizations& l10n) { return say(l10n, u"View patients", u"دیدن بیماران"); }

QString importAnotherFileLabel(const AppLocalizations& l10n) {
  return say(l10n, u"Import another file", u"وارد کردن فایل دیگر");
}

QString importSaveRowsLabel(const AppLocalizations& l10n) {
  return say(l10n, u"Save these rows as CSV", u"ذخیرهٔ این سطرها در فایل CSV");
}

QString importSaveRowsTooltip(const AppLocalizations& l10n) {
  return say(
      l10n,
      u"The rows that need attention, the duplicates and the rows with a warning, as they are in your file, "
      u"with the reason beside each — fix them in Excel and import the file again.",
      u"سطرهای نیاز به بررسی، تکراری‌ها و سطرهای دارای هشدار، همان‌طور که در فایل شما هستند و علت هر کدام کنارش؛ "
      u"آن‌ها را در اکسل درست کنید و فایل را دوباره وارد کنید.");
}

QString importSavedNotice(const AppLocalizations& l10n, const QString& path) {
  // fileName() drops the folders, so a path ending in "exports/rows.csv" is announced by
  // "rows.csv" alone.
  const QString name = importFileName(QFileInfo(path).fileName(), l10n.isPersian());
  // replace doesn't scan the text it has just inserted, so a file name that itself contains braces
  // comes through unchanged.
  return say(l10n, u"Saved to {name}", u"در {name} ذخیره شد").replace(QStringLiteral("{name}"), name);
}

QString importSaveFailedNotice(const AppLocalizations& l10n) {
  return say(l10n, u"The rows couldn't be saved.", u"سطرها ذخیره نشدند.");
}

QString importWhatWillHappenHeading(const AppLocalizations& l10n) {
  return say(l10n, u"What will happen", u"پیش‌نمایش نتیجه");
}

QString importNoRowsOfThisKind(const AppLocalizations& l10n) {
  return say(l10n, u"No rows of this kind.", u"سطری از این دسته نیست.");
}

QString importColumnTakenNotice(const AppLocalizations& l10n, PatientImportField lost) {
  // The Persian quotation marks belong to the template, not to the label, so the same label also
  // fits the unquoted English sentence.
  return say(l10n, u"That column no longer fills {label} — choose another for it if needed.",
             u"آن ستون دیگر «{label}» را پر نمی‌کند؛ اگر لازم است ستون دیگری برایش انتخاب کنید.")
      .replace(QStringLiteral("{label}"), patientImportFieldLabel(l10n, lost));
}

QString importGiveFileNumbersTitle(const AppLocalizations& l10n) {
  return say(l10n, u"Give the rest the next file numbers", u"به بقیه شماره پروندهٔ بعدی داده شود");
}

QString importGiveFileNumbersSubtitle(const AppLocalizations& l10n, const PatientImportState& state) {
  // A missing plan and a plan that gives out no number both end up as an empty optional.
  const auto first = state.plan ? state.plan->firstFileNumberGiven() : std::nullopt;
  // The switch being on isn't enough: when no patient would receive a number, the text is the same
  // as with the switch off.
  if (!state.giveFileNumbers || !first)
    return say(l10n, u"Patients without a file number stay without one.",
               u"بیماران بدون شماره پرونده، بی‌شماره می‌مانند.");
  // The plan can be dereferenced here because first has a value only when it came from one. The
  // number is isolated so that its characters keep their order inside a right-to-left sentence.
  return l10n.importGiveFileNumbersOn(state.plan->fileNumbersGiven(),
                                      isolatedText(fileNumberForDisplay(*first, l10n.isPersian())));
}

}  // namespace qiv
