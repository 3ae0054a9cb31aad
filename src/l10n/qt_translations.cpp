#include "l10n/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace qiv {

bool useQtTranslations(const QLocale& locale) {
  // One translator for the process, replaced when the language changes.
  static std::unique_ptr<QTranslator> installed;
  static QString language;
  const QString wanted = locale.language() == QLocale::English ? QString() : QLocale::languageToCode(locale.language());
  if (wanted == language && (wanted.isEmpty() || installed)) return true;
  if (installed) {
    QCoreApplication::removeTranslator(installed.get());
    installed.reset();
  }
  language = wanted;
  if (wanted.isEmpty()) return true;
  auto translator = std::make_unique<QTranslator>();
  // "qtbase" holds the widgets' texts; its file is named by the language alone ("qtbase_fa.qm").
  if (!translator->load(QLocale(locale.language()), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  QCoreApplication::installTranslator(translator.get());
  installed = std::move(translator);
  return true;
}

QString fileGroupName(const QString& group) {
  if (group != u"images") return group;
  return QLocale().language() == QLocale::Persian ? QStringLiteral("تصویرها") : QStringLiteral("Images");
}

}  // namespace qiv
