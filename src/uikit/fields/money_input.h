#pragma once

#include <QString>

class QLineEdit;

namespace qiv {

// A typed amount regrouped as the screen writes money: the whole part in
// groups of three ("2,500,000", "۲٬۵۰۰٬۰۰۰"), the digits and signs of the
// screen's script, whichever script was typed. `cursor` is moved with the
// digits it stood after. A text that is no plain amount (letters, two decimal
// signs) only has its digits turned, for its reader to refuse.
QString groupTypedMoney(const QString& text, bool fa, int* cursor = nullptr);

// The app's field for an amount of money: what is typed or pasted is grouped
// as it arrives (groupTypedMoney), a text the program sets too, and a change
// of language regroups what it holds. Readers take the text through
// parseMoney or parseAmount, which read either script and its grouping.
void showMoneyInput(QLineEdit* edit);

}  // namespace qiv
