/*
 * Turns the environment file into a key and value map and vets the backend address. The plain load
 * picks the path, the other load reads that file, and parse splits its text. The address check
 * stands apart: the caller runs it on the URL taken from the map.
 */
#include "app/startup/env_file.h"

#include "core/errors/app_exception.h"

#include <QFile>
#include <QHostAddress>

namespace qiv {

EnvFile EnvFile::parse(const QString& text) {
  EnvFile env;
  for (QString line : text.split(u'\n')) {
    // Also drops the carriage return of Windows line endings.
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    if (line.startsWith(QLatin1String("export "))) line = line.mid(7).trimmed();
    const qsizetype eq = line.indexOf(u'=');
    // Zero means an empty key, skipped like a missing sign. The first sign splits, so A=b=c gives
    // b=c.
    if (eq <= 0) continue;
    const QString key = line.left(eq).trimmed();
    QString value = line.mid(eq + 1).trimmed();
    // The size check keeps a lone quote from serving as its own closing one.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
      value = value.mid(1, value.size() - 2);
    // A repeated key keeps its last value.
    env.values_.insert(key, value);
  }
  return env;
}

EnvFile EnvFile::load() {
  std::optional<QString> named;
  // Set but empty still counts as named, so loading fails instead of falling back to the embedded
  // file.
  if (qEnvironmentVariableIsSet(kPathVariable.toLatin1().constData()))
    named = qEnvironmentVariable(kPathVariable.toLatin1().constData());
  return load(named, kEmbeddedPath);
}

EnvFile EnvFile::load(const std::optional<QString>& namedPath, const QString& embeddedPath) {
  const QString path = namedPath.value_or(embeddedPath);
  QFile file(path);
  if (!file.exists()) {
    if (namedPath)
      throw AppException(QStringLiteral("The environment file named by QIV_ENV_FILE does not exist: ") + path);
    return {};
  }
  if (!file.open(QIODevice::ReadOnly))
    throw AppException(QStringLiteral("The environment file cannot be read: ") + path + QStringLiteral(" (") +
                       file.errorString() + u')');
  const QByteArray bytes = file.readAll();
  if (bytes.trimmed().isEmpty()) throw AppException(QStringLiteral("The environment file is empty: ") + path);
  return parse(QString::fromUtf8(bytes));
}

void requireSecureBackendUrl(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (scheme == u"https") return;
  const QString host = url.host();
  // QHostAddress parses literal addresses and resolves no names, hence the separate test for
  // localhost.
  const bool loopback = QHostAddress(host).isLoopback() || host.compare(u"localhost", Qt::CaseInsensitive) == 0;
  if (scheme == u"http" && loopback) return;
  throw AppException(
      QStringLiteral("SUPABASE_URL_IR must be an https address; plain http is allowed only for the "
                     "local backend on the loopback address."));
}

}  // namespace qiv
