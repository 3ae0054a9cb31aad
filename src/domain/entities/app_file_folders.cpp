#include "domain/entities/app_file_folders.h"

#include "core/utils/app_support_dir.h"

#include <QDir>

namespace qiv {

QStringList AppFileFolders::names() {
  return {QStringLiteral("radiographs"), QStringLiteral("documents"), QStringLiteral("dicom_incoming"),
          QStringLiteral("consult_images")};
}

bool AppFileFolders::contains(const QString& path) {
  if (path.trimmed().isEmpty() || !QDir::isAbsolutePath(path)) return false;
  const QString root = AppSupportDir::get();
  if (root.isEmpty()) return false;
  // Cleaning first removes ".." steps that would lead out of the folder.
  const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
  const QString base = QDir::cleanPath(QDir::fromNativeSeparators(root));
#ifdef Q_OS_WIN
  const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
  const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
  for (const QString& name : names()) {
    const QString folder = base + u'/' + name + u'/';
    if (clean.startsWith(folder, cs) && clean.size() > folder.size()) return true;
  }
  return false;
}

}  // namespace qiv
