#pragma once

#include <QObject>
#include <QString>

namespace qiv {

// The text of a field with its selection, owned by the screen and shared by
// every control that edits it; `changed` follows every change.
class TextEditingController : public QObject {
  Q_OBJECT
 public:
  explicit TextEditingController(const QString& text = {}, QObject* parent = nullptr);

  const QString& text() const { return text_; }
  int selectionStart() const { return selectionStart_; }
  int selectionEnd() const { return selectionEnd_; }
  // Replaces the text and puts the cursor at its end.
  void setText(const QString& text);
  // Replaces the text and the selection (a collapsed one is the cursor).
  void setValue(const QString& text, int selectionStart, int selectionEnd);

 Q_SIGNALS:
  void changed();

 private:
  QString text_;
  int selectionStart_ = 0;
  int selectionEnd_ = 0;
};

// One edit of a field's text: the text and its selection.
struct TextEditValue {
  QString text;
  int selectionStart = 0;
  int selectionEnd = 0;
  bool operator==(const TextEditValue&) const = default;
};

// Rewrites what the user types before it reaches the controller.
class TextInputFormatter {
 public:
  virtual ~TextInputFormatter() = default;
  virtual TextEditValue formatEditUpdate(const TextEditValue& oldValue, const TextEditValue& newValue) const = 0;
};

// Persian and Arabic-Indic digits typed or pasted become Latin digits; the
// mapping is one character to one, so the selection stays where it was.
class LatinDigitsFormatter : public TextInputFormatter {
 public:
  TextEditValue formatEditUpdate(const TextEditValue& oldValue, const TextEditValue& newValue) const override;
  static const LatinDigitsFormatter& shared();
};

// Keeps the text to a number of code points (an emoji is not cut in half):
// typing at the limit does nothing, a longer paste or a replaced selection is
// cut there.
class CodePointLimitFormatter : public TextInputFormatter {
 public:
  explicit CodePointLimitFormatter(int limit) : limit_(limit) {}
  TextEditValue formatEditUpdate(const TextEditValue& oldValue, const TextEditValue& newValue) const override;
  int limit() const { return limit_; }

 private:
  int limit_;
};

}  // namespace qiv
