#include "core/settings/preferences.h"

#include <QCoreApplication>
#include <QSettings>

namespace qiv {

namespace {

// QSettings' INI form gives back text for every scalar, and a list of one
// element as plain text; readers accept both forms.
std::optional<bool> boolOf(const QVariant& v) {
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  if (v.typeId() == QMetaType::QString) {
    const QString t = v.toString();
    if (t == u"true") return true;
    if (t == u"false") return false;
  }
  return std::nullopt;
}

// QSettings keeps the first error it met for the life of the object: after
// one refused write every later status would read the same. The next write
// goes through a fresh object over the same store, so its status is its own.
// A store that could not be read (FormatError) stays as it is, so that
// nothing overwrites it.
void reopenAfterAccessError(std::unique_ptr<QSettings>& settings) {
  if (settings->status() == QSettings::AccessError)
    settings = std::make_unique<QSettings>(settings->fileName(), settings->format());
}

}  // namespace

std::optional<QString> Preferences::getString(const QString& key) const {
  const auto v = value(key);
  if (!v || v->typeId() != QMetaType::QString) return std::nullopt;
  return v->toString();
}

std::optional<bool> Preferences::getBool(const QString& key) const {
  const auto v = value(key);
  if (!v) return std::nullopt;
  return boolOf(*v);
}

std::optional<qint64> Preferences::getInt(const QString& key) const {
  const auto v = value(key);
  if (!v) return std::nullopt;
  bool ok = false;
  if (v->typeId() == QMetaType::QString) {
    const qint64 n = v->toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
  }
  if (v->typeId() == QMetaType::Bool || v->typeId() == QMetaType::Double) return std::nullopt;
  const qint64 n = v->toLongLong(&ok);
  return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<double> Preferences::getDouble(const QString& key) const {
  const auto v = value(key);
  if (!v || v->typeId() == QMetaType::Bool) return std::nullopt;
  bool ok = false;
  const double d = v->typeId() == QMetaType::QString ? v->toString().toDouble(&ok) : v->toDouble(&ok);
  return ok ? std::optional<double>(d) : std::nullopt;
}

std::optional<QStringList> Preferences::getStringList(const QString& key) const {
  const auto v = value(key);
  if (!v) return std::nullopt;
  if (v->typeId() == QMetaType::QStringList) return v->toStringList();
  // The INI form writes an empty list as an invalid value.
  if (!v->isValid()) return QStringList();
  if (v->typeId() == QMetaType::QString) return QStringList{v->toString()};
  if (v->typeId() == QMetaType::QVariantList) {
    QStringList out;
    for (const QVariant& e : v->toList()) {
      if (e.typeId() != QMetaType::QString) return std::nullopt;
      out.append(e.toString());
    }
    return out;
  }
  return std::nullopt;
}

// The application's organization and name place the store; without an
// organization QSettings opens it with an access error (the app sets both at
// start).
SettingsPreferences::SettingsPreferences()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QCoreApplication::organizationName(),
                                            QCoreApplication::applicationName())) {}

SettingsPreferences::SettingsPreferences(const QString& iniPath)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

SettingsPreferences::~SettingsPreferences() = default;

std::optional<QVariant> SettingsPreferences::value(const QString& key) const {
  if (settings_->status() == QSettings::FormatError) throw PreferencesException("the preferences store cannot be read");
  if (!settings_->contains(key)) return std::nullopt;
  return settings_->value(key);
}

bool SettingsPreferences::setValue(const QString& key, const QVariant& value) {
  reopenAfterAccessError(settings_);
  // The value the store holds already is not written again: each write
  // rewrites the whole file and syncs it to the disk, on the event loop, and
  // a signed-in start saves its clinic session of a dozen keys, most of them
  // unchanged. (After a refused write the store was read anew above, so what
  // it holds is what the file holds.)
  if (settings_->status() == QSettings::NoError && settings_->contains(key) && settings_->value(key) == value)
    return settings_->isWritable();
  // A list of one element would read back as plain text from the INI form;
  // an empty list as nothing. Both keep their kind.
  settings_->setValue(key, value);
  return flush();
}

bool SettingsPreferences::remove(const QString& key) {
  reopenAfterAccessError(settings_);
  settings_->remove(key);
  return flush();
}

bool SettingsPreferences::flush() {
  settings_->sync();
  return settings_->status() == QSettings::NoError && settings_->isWritable();
}

}  // namespace qiv
