#pragma once

#include <QMap>
#include <QWidget>
#include <functional>
#include <optional>

namespace qiv {

class AppTextField;
class CountryField;
class TextEditingController;

// The six identity details of a clinic as one block of controls: name,
// landline, mobile, country, city and address, each keyed "setup:" + its
// setting key. The phone fields run left to right; name, city and address in
// the direction of their own text. Shared by the details page and the setup
// wizard, which own the controllers.
class ClinicDetailsFields : public QWidget {
  Q_OBJECT
 public:
  struct Controllers {
    TextEditingController* name = nullptr;
    TextEditingController* phone = nullptr;
    TextEditingController* mobile = nullptr;
    TextEditingController* city = nullptr;
    TextEditingController* address = nullptr;
  };
  struct Options {
    Controllers text;
    QString country;
    std::function<void(const QString& key)> onEdited;
    std::function<void(const QString& code)> onCountry;
    // The message to show under a control (a refused save's), or none.
    std::function<std::optional<QString>(const QString& key)> problemFor;
  };
  explicit ClinicDetailsFields(Options options, QWidget* parent = nullptr);

  void setCountry(const QString& code);
  // Shows each control's problem again (after the refusals changed).
  void refreshProblems();
  AppTextField* field(const QString& key) const { return fields_.value(key); }
  CountryField* countryField() const { return country_; }

 private:
  void follow(const QString& key);

  Options o_;
  QMap<QString, AppTextField*> fields_;
  CountryField* country_ = nullptr;
};

}  // namespace qiv
