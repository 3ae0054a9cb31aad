#include "uikit/fields/money_input.h"

#include "core/utils/app_date.h"
#include "core/utils/digits.h"
#include "core/utils/number_format.h"

#include <QEvent>
#include <QLineEdit>
#include <QValidator>
#include <algorithm>

namespace qiv {

namespace {

bool isLatinDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isDecimalSign(QChar c) { return c == u'.' || c.unicode() == 0x066B; }
bool isMinus(QChar c) { return c == u'-' || c.unicode() == 0x2212; }

// What stays of a typed character once the grouping is redone: a digit, the
// sign or the decimal sign; grouping signs and invisible marks are dropped.
bool counts(QChar c) { return isLatinDigit(c) || isDecimalSign(c) || isMinus(c); }

}  // namespace

QString groupTypedMoney(const QString& text, bool fa, int* cursor) {
  const QString latin = latinDigits(text);
  QString sign, whole, fraction;
  bool decimal = false;
  bool plain = true;
  int kept = 0;
  const int at = cursor ? std::clamp(*cursor, 0, int(latin.size())) : 0;
  int keptBeforeCursor = 0;
  for (int i = 0; i < latin.size(); ++i) {
    const QChar c = latin[i];
    if (i == at) keptBeforeCursor = kept;
    if (isMinus(c) && sign.isEmpty() && whole.isEmpty() && !decimal) {
      sign = QStringLiteral("-");
    } else if (isLatinDigit(c)) {
      (decimal ? fraction : whole) += c;
    } else if (isDecimalSign(c) && !decimal) {
      decimal = true;
    } else if (!decimal && (isTypedNumberGrouping(c) || isInvisibleMark(c.unicode()))) {
      continue;
    } else {
      plain = false;
      break;
    }
    ++kept;
  }
  if (at >= latin.size()) keptBeforeCursor = kept;
  if (!plain) {
    // Left as typed but for its digits, each one character, so the cursor keeps its place.
    return fa ? faDigits(text) : latinDigits(text);
  }
  const QChar group = fa ? QChar(0x066C) : QChar(u',');
  QString out = sign;
  for (int i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) out += group;
    out += whole[i];
  }
  if (decimal) out += (fa ? QChar(0x066B) : QChar(u'.')) + fraction;
  if (cursor) {
    int seen = 0, place = 0;
    while (place < out.size() && seen < keptBeforeCursor) {
      if (counts(out[place])) ++seen;
      ++place;
    }
    *cursor = place;
  }
  return fa ? faDigits(out) : out;
}

namespace {

// Regroups before the field takes the text (a validator may change what it
// is given), so the field's own edit signals carry the grouped text.
class MoneyValidator : public QValidator {
 public:
  explicit MoneyValidator(QLineEdit* edit) : QValidator(edit), edit_(edit) {}
  State validate(QString& input, int& position) const override {
    input = groupTypedMoney(input, AppDate::isFa(edit_), &position);
    return Acceptable;
  }

 private:
  QLineEdit* edit_;
};

class MoneyInput : public QObject {
 public:
  explicit MoneyInput(QLineEdit* edit) : QObject(edit), edit_(edit) {
    edit->setValidator(new MoneyValidator(edit));
    edit->setInputMethodHints(edit->inputMethodHints() | Qt::ImhFormattedNumbersOnly);
    edit->installEventFilter(this);
    regroup();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == edit_ && (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange))
      regroup();
    return false;
  }

 private:
  void regroup() {
    int cursor = edit_->cursorPosition();
    const QString grouped = groupTypedMoney(edit_->text(), AppDate::isFa(edit_), &cursor);
    if (grouped == edit_->text()) return;
    edit_->setText(grouped);
    edit_->setCursorPosition(cursor);
  }

  QLineEdit* edit_;
};

}  // namespace

void showMoneyInput(QLineEdit* edit) {
  static const QString name = QStringLiteral("moneyInput");
  if (!edit || edit->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
  (new MoneyInput(edit))->setObjectName(name);
}

}  // namespace qiv
