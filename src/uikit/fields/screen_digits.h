#pragma once

class QLineEdit;

namespace qiv {

// A field for a number (a fee, an amount, a phone number) writes its digits
// in the script of the screen it stands in: on a Persian screen Latin digits
// typed or pasted become Persian as they arrive, on an English screen Persian
// ones become Latin, and a change of language turns what the field holds.
// Both are accepted as typed; readers take the text through parseAmount,
// latinDigits or storedPhone, so what is stored is unchanged.
void showScreenDigits(QLineEdit* edit);

}  // namespace qiv
