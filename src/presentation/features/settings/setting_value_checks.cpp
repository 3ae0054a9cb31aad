#include "presentation/features/settings/setting_value_checks.h"

#include "core/utils/digits.h"
#include "core/utils/number_format.h"
#include "core/utils/text_helpers.h"
#include "l10n/app_localizations.h"
#include "presentation/features/settings/settings_schema.h"

#include <QRegularExpression>

namespace qiv {
namespace {}  // namespace

QString settingProblemText(const AppLocalizations& l, const SettingSpec& spec, SettingProblem problem) {
  switch (problem) {
    case SettingProblem::tooLong: {
      const QString n = l.number(spec.maxLength.value_or(0));
      return l.isPersian() ? QString::fromUtf16(u"طولانی است؛ حداکثر ") + n + QString::fromUtf16(u" نویسه.")
                           : QStringLiteral("Too long — at most ") + n + QStringLiteral(" characters.");
    }
    case SettingProblem::empty:
      if (spec.kind == SettingKind::weekdays)
        return pick(l.isPersian(), u"Pick at least one day.", u"دست‌کم یک روز انتخاب کنید.");
      if (spec.key == u"currencySymbol")
        return pick(
            l.isPersian(), u"Enter a currency symbol — every amount is shown with it.",
            u"نماد واحد پول را وارد کنید؛ همهٔ مبلغ‌ها با آن نمایش داده می‌شوند.");
      if (spec.key == u"operatories")
        return pick(l.isPersian(), u"Keep at least one chair.", u"دست‌کم یک یونیت باید بماند.");
      return pick(l.isPersian(), u"Required", u"الزامی");
    case SettingProblem::comma:
      return pick(l.isPersian(), u"A chair name can't contain a comma.",
                  u"نام یونیت نمی‌تواند ویرگول (,) داشته باشد.");
    case SettingProblem::notAPhone:
      return pick(l.isPersian(), u"That doesn't look like a phone number.",
                  u"این شمارهٔ تلفن درست به نظر نمی‌رسد.");
    case SettingProblem::vozeMobileLength:
      return pick(l.isPersian(), u"A mobile number starting with 09 has 11 digits.",
                  u"شمارهٔ همراهی که با ۰۹ شروع می‌شود ۱۱ رقم دارد.");
  }
  return {};
}

std::optional<QString> settingTextProblem(const AppLocalizations& l, const SettingSpec& spec, const QString& text) {
  if (spec.key == u"emailReplyTo" && !text.trimmed().isEmpty() && !looksLikeEmail(text))
    return pick(l.isPersian(), u"Enter a valid email address", u"یک ایمیل معتبر وارد کنید");
  const auto problem = spec.problemFor(text.trimmed());
  if (!problem) return std::nullopt;
  return settingProblemText(l, spec, *problem);
}

bool looksLikeEmail(const QString& text) {
  static const QRegularExpression form(QStringLiteral(R"(^[^\s@,;<>]+@[^\s@,;<>]+\.[^\s@,;<>]+$)"),
                                       QRegularExpression::UseUnicodePropertiesOption);
  return form.match(text.trimmed()).hasMatch();
}

std::optional<qint64> parseTypedInt(const QString& text) {
  QString cleaned;
  for (QChar c : latinDigits(text))
    if (!isTypedNumberGrouping(c)) cleaned += c;
  static const QRegularExpression whole(QStringLiteral("^-?[0-9]+$"));
  if (!whole.match(cleaned).hasMatch()) return std::nullopt;
  bool ok = false;
  const qint64 n = cleaned.toLongLong(&ok);
  return ok ? std::optional(n) : std::nullopt;
}

std::optional<qint64> settingIntValue(const SettingSpec& spec, const QString& text) {
  const auto n = parseTypedInt(text);
  if (!n || *n < spec.min.value_or(0) || (spec.max && *n > *spec.max)) return std::nullopt;
  return n;
}

std::optional<QString> settingNumberProblem(const AppLocalizations& l, const SettingSpec& spec, const QString& text) {
  const auto n = parseTypedInt(text);
  if (!n) return pick(l.isPersian(), u"Type a whole number.", u"یک عدد صحیح بنویسید.");
  if (settingIntValue(spec, text)) return std::nullopt;
  const QString low = l.number(spec.min.value_or(0));
  const QString high = l.number(spec.max.value_or(2147483648LL));
  return l.isPersian() ? QString::fromUtf16(u"عددی از ") + low + QString::fromUtf16(u" تا ") + high +
                             QString::fromUtf16(u" بنویسید.")
                       : QStringLiteral("Type a number from ") + low + QStringLiteral(" to ") + high + u'.';
}

QString dayHoursProblemText(const AppLocalizations& l, DayHoursProblem problem) {
  switch (problem) {
    case DayHoursProblem::closesBeforeOpening:
      return pick(l.isPersian(), u"Closing time has to be after opening time.",
                  u"ساعت پایان کار باید بعد از ساعت شروع کار باشد.");
    case DayHoursProblem::breakIncomplete:
      return pick(
          l.isPersian(),
          u"The break needs both times, and has to reopen after it closes. To work straight through, set "
          u"both to 00:00.",
          u"استراحت هر دو ساعت را لازم دارد و ساعت بازگشایی باید بعد از شروع استراحت باشد. برای کار یکسره، هر دو را روی ۰۰:۰۰ بگذارید.");
    case DayHoursProblem::breakOutsideDay:
      return pick(l.isPersian(),
                  u"The break has to start and end within opening hours. To work straight through, set both to "
                  u"00:00.",
                  u"استراحت باید در ساعت کاری شروع و تمام شود. برای کار یکسره، هر دو را روی ۰۰:۰۰ بگذارید.");
  }
  return {};
}

QString settingHourLabel(int hour, bool persian) {
  const QString label = QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0'));
  return persian ? faDigits(label) : label;
}

std::pair<std::optional<TagProblem>, QString> checkNewTag(const QStringList& tags, const QString& typed) {
  const QString cleaned = latinDigits(typed).trimmed();
  if (cleaned.contains(u',')) return {TagProblem::comma, cleaned};
  for (const QString& tag : tags)
    if (latinDigits(tag).trimmed() == cleaned) return {TagProblem::duplicate, cleaned};
  return {std::nullopt, cleaned};
}

QString tagProblemText(const AppLocalizations& l, TagProblem problem) {
  switch (problem) {
    case TagProblem::comma:
      return pick(l.isPersian(), u"A chair name can't contain a comma.",
                  u"نام یونیت نمی‌تواند ویرگول (,) داشته باشد.");
    case TagProblem::duplicate:
      return pick(l.isPersian(), u"That chair is already on the list.", u"این یونیت در فهرست هست.");
  }
  return {};
}

}  // namespace qiv
