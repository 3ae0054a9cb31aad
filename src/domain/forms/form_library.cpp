#include "domain/forms/form_library.h"

#include "core/utils/app_logger.h"
#include "core/utils/json.h"

#include <QFile>

namespace qiv {
namespace {

// The shipped forms are kept as data: filled forms store their answers under
// these keys and option values, so they are edited as text, not code.
QList<FormTemplate> readLibrary() {
  QFile file(QStringLiteral(":/forms/form_library.json"));
  if (!file.open(QIODevice::ReadOnly)) {
    AppLogger::error(QStringLiteral("Forms"), QStringLiteral("the built-in form library is missing"));
    return {};
  }
  const std::optional<Json> list = tryParseJson(QString::fromUtf8(file.readAll()));
  QList<FormTemplate> templates;
  if (!list || !list->is_array()) {
    AppLogger::error(QStringLiteral("Forms"), QStringLiteral("the built-in form library is unreadable"));
    return templates;
  }
  for (const Json& entry : *list) {
    Json row = entry;
    row["id"] = FormTemplate::builtInId(jsonString(entry, "code"));
    row["fields_json"] = entry.value("fields", Json::array()).dump();
    row.erase("fields");
    templates.append(FormTemplate::fromJson(row));
  }
  return templates;
}

}  // namespace

const QList<FormTemplate>& FormLibrary::templates() {
  static const QList<FormTemplate> library = readLibrary();
  return library;
}

QSet<QString> FormLibrary::codes() {
  QSet<QString> codes;
  for (const FormTemplate& t : templates()) codes.insert(t.code);
  return codes;
}

}  // namespace qiv
