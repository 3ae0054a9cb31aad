#pragma once

#include <QWidget>

namespace qiv {

class LanguageSwitch;
class LocaleCubit;

// The top strip of the first-run pages with the language switch in its
// trailing corner, on the canvas colour. Without a language holder it looks
// for the app's once it is shown, so a page built by the route table gets the
// switch wherever the app hosts it; with none anywhere the strip stays empty.
class LanguageCorner : public QWidget {
  Q_OBJECT
 public:
  explicit LanguageCorner(LocaleCubit* locale = nullptr, QWidget* parent = nullptr);
  // Null until a language holder is known.
  LanguageSwitch* languageSwitch() const { return switch_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void place(LocaleCubit* locale);
  LanguageSwitch* switch_ = nullptr;  // a child of the strip
};

}  // namespace qiv
