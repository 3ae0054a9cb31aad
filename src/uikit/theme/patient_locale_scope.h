#pragma once

#include <QWidget>
#include <optional>

namespace qiv {

// Shows what it holds as a patient sees it in one language: the locale
// ("fa" or "en"; the surrounding one when none is given), its writing
// direction, texts and a theme built for that locale with the clinic's brand
// colour, dark or light as the app's theme is, kept so when that changes.
class PatientLocaleScope : public QWidget {
  Q_OBJECT
 public:
  PatientLocaleScope(std::optional<bool> persian, QWidget* child, QWidget* parent = nullptr);

  void setPersian(std::optional<bool> persian);
  QWidget* child() const { return child_; }

 private:
  void apply();

  std::optional<bool> persian_;
  QWidget* child_;
};

}  // namespace qiv
