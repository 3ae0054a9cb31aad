#pragma once

#include "uikit/fields/text_editing_controller.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace qiv {

class DirectedText;

// Builds the text under a field that shows its length; nothing hides it.
using CounterBuilder = std::function<std::optional<QString>(const QWidget* field, int currentLength, bool isFocused,
                                                            std::optional<int> maxLength)>;

// "12/40", in Persian digits in a Persian interface; nothing without a maximum.
std::optional<QString> localCounter(const QWidget* field, int currentLength, bool isFocused,
                                    std::optional<int> maxLength);
// The same, only once the text has reached 80 % of its maximum.
std::optional<QString> nearCapCounter(const QWidget* field, int currentLength, bool isFocused,
                                      std::optional<int> maxLength);

struct AppTextFieldOptions {
  QString label;
  QString hint;
  QString helpText;
  std::optional<QString> errorText;
  QIcon prefixIcon;
  QString prefixText;
  QWidget* suffixButton = nullptr;
  QString suffixText;
  int maxLines = 1;
  // A multi-line field between `minLines` and `maxLines` high grows with its
  // text; 0 keeps it `maxLines` high.
  int minLines = 0;
  Qt::InputMethodHints inputHints = Qt::ImhNone;
  std::function<std::optional<QString>(const QString&)> validator{};
  std::function<void(const QString&)> onChanged{};
  std::function<void(const QString&)> onSubmitted{};
  bool enabled = true;
  bool obscured = false;
  Qt::Alignment textAlignment = Qt::AlignLeading;
  std::optional<int> maxLength;
  // Fixed, the editor always writes in it; unset, the editor writes in the
  // direction of what it holds (ownTextDirection), else the screen's.
  std::optional<Qt::LayoutDirection> textDirection;
  QList<const TextInputFormatter*> formatters;
  // Without one, a field with a maximum length shows "current/maximum".
  CounterBuilder counterBuilder;
};

// The app's standard form field: a filled, rounded field with a floating
// label, prefix and suffix, help or error line (an error shows up to six
// lines) and an optional counter, bound to a controller the screen owns (or,
// given none, one of its own). A field that outlives the screen's controller
// keeps what it shows and edits nothing.
class AppTextField : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxErrorLines = 6;

  AppTextField(TextEditingController* controller, AppTextFieldOptions options = {}, QWidget* parent = nullptr);

  TextEditingController* controller() const { return controller_.data(); }
  // The single-line editor, or nothing for a multi-line field.
  QLineEdit* lineEdit() const { return line_; }
  QPlainTextEdit* textEdit() const { return multi_; }
  QWidget* editor() const;

  void setErrorText(const std::optional<QString>& error);
  // A page relabelled in another language sets its words anew.
  void setLabel(const QString& label);
  QString label() const { return options_.label; }
  void setHint(const QString& hint);
  // The line under the field while it shows no error.
  void setHelpText(const QString& help);
  QString helpText() const { return options_.helpText; }
  // Runs the validator and shows its message; true when the text passes.
  bool validate();
  void setFieldEnabled(bool enabled);

  // What the field shows under itself now.
  QString shownError() const;
  int shownErrorLines() const;
  std::optional<QString> shownCounter() const;
  bool labelFloats() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void alignText();
  void followOwnDirection();
  void fitLines();
  void userEdited();
  void takeFromController();
  // Whether the field holds a number whose digits follow the screen's
  // script, and its text as shown.
  bool showsScreenDigits() const;
  QString shownText(const QString& text) const;
  void refresh();
  QString editorText() const;
  // The controller's text, or the editor's once the controller is gone.
  QString text() const;

  QPointer<TextEditingController> controller_;
  AppTextFieldOptions options_;
  std::optional<QString> validatorError_;
  QWidget* frame_ = nullptr;
  QLineEdit* line_ = nullptr;
  QPlainTextEdit* multi_ = nullptr;
  QLabel* prefixIcon_ = nullptr;
  QLabel* prefixText_ = nullptr;
  QLabel* suffixText_ = nullptr;
  DirectedText* below_ = nullptr;
  QLabel* counter_ = nullptr;
  bool syncing_ = false;
};

}  // namespace qiv
