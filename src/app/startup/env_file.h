#pragma once

#include <QHash>
#include <QString>
#include <QUrl>
#include <optional>

namespace qiv {

// The environment file of the app: KEY=VALUE lines naming the hosted backend
// ("SUPABASE_URL_IR", "SUPABASE_ANON_KEY_IR"). Blank lines and lines starting
// with '#' are skipped, a leading "export " is allowed, and a value in single
// or double quotes loses its quotes.
class EnvFile {
 public:
  // The file named by QIV_ENV_FILE when that is set, else the one embedded at
  // build time.
  static inline const QString kPathVariable = QStringLiteral("QIV_ENV_FILE");
  static inline const QString kEmbeddedPath = QStringLiteral(":/env/.env");

  // The keys of `text`; a line without '=' is skipped.
  static EnvFile parse(const QString& text);
  // The app's environment file. No embedded file is an empty set of keys;
  // a file that exists but is empty, or a named file that cannot be read,
  // is an error (AppException).
  static EnvFile load();
  // The same, from the given places (tests).
  static EnvFile load(const std::optional<QString>& namedPath, const QString& embeddedPath);

  // Absent keys read as empty.
  QString value(const QString& key) const { return values_.value(key); }
  bool isEmpty() const { return values_.isEmpty(); }

 private:
  QHash<QString, QString> values_;
};

// The backend's address must be https: the session tokens and patient data
// travel over it. Plain http passes only for the loopback address, where the
// local backend runs. Throws AppException otherwise.
void requireSecureBackendUrl(const QUrl& url);

}  // namespace qiv
