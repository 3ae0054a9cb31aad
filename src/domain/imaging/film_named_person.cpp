/*
 * Keeps the person a film's file named as a small JSON text, reads it back, and words the mark
 * shown with the film. encode and decode share the keys name, id and born, and both drop blank
 * values through trimmed. The birth date travels as year-month-day text without a time. decode
 * expects damaged input: each member that can't be read is left out on its own.
 */
#include "domain/imaging/film_named_person.h"

#include "core/utils/app_date.h"
#include "core/utils/json.h"
#include "core/utils/text_helpers.h"

namespace qiv {

namespace {

std::optional<QString> trimmed(const std::optional<QString>& text) {
  if (!text || text->trimmed().isEmpty()) return std::nullopt;
  return text->trimmed();
}

}  // namespace

QString FilmNamedPerson::encode() const {
  // With nothing to write this stays an empty object, which decode turns back into nullopt.
  Json out = Json::object();
  if (const auto n = trimmed(name)) out["name"] = n->toStdString();
  if (const auto i = trimmed(id)) out["id"] = i->toStdString();
  // The day only, as the file gives it.
  if (birthDate)
    out["born"] = QStringLiteral("%1-%2-%3")
                      .arg(birthDate->year(), 4, 10, QLatin1Char('0'))
                      .arg(birthDate->month(), 2, 10, QLatin1Char('0'))
                      .arg(birthDate->day(), 2, 10, QLatin1Char('0'))
                      .toStdString();
  return toJsonText(out);
}

QString FilmNamedPerson::markText(bool persian) const {
  const QString who = name ? isolatedText(*name) : pick(persian, u"a person with no name", u"فردی بی‌نام");
  QStringList details;
  if (id) details << pick(persian, u"ID ", u"شناسهٔ ") + isolatedText(*id);
  if (birthDate) details << pick(persian, u"born ", u"متولد ") + AppDate::formatFor(*birthDate, persian);
  // Joining a list puts the separator only between details, and the brackets appear only when
  // there is an id or a birth date.
  const QString joined = details.join(pick(persian, u", ", u"، "));
  const QString person = joined.isEmpty() ? who : who + QStringLiteral(" (") + joined + u')';
  return persian ? QStringLiteral("فایل این تصویر به نام ") + person + QStringLiteral(" است.")
                 : QStringLiteral("Its file named ") + person + u'.';
}

std::optional<FilmNamedPerson> FilmNamedPerson::decode(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const Json object = jsonObjectOrEmpty(*text);
  FilmNamedPerson out;
  out.name = trimmed(jsonOptString(object, "name"));
  out.id = trimmed(jsonOptString(object, "id"));
  if (const auto born = jsonOptString(object, "born")) {
    const QStringList parts = born->split(u'-');
    bool y = false, m = false, d = false;
    // A date must have exactly three numeric parts; padding isn't required, so "1980-5-7" reads
    // too. A bad one costs only the birth date, while the name and id stay.
    if (parts.size() == 3) {
      const int year = parts[0].toInt(&y), month = parts[1].toInt(&m), day = parts[2].toInt(&d);
      if (y && m && d && month >= 1 && month <= 12 && day >= 1 && day <= 31)
        out.birthDate = DateTime::local(year, month, day);
    }
  }
  if (!out.name && !out.id && !out.birthDate) return std::nullopt;
  return out;
}

}  // namespace qiv
