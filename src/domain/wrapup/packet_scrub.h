#pragma once

#include "core/utils/json.h"

#include <QList>
#include <QString>

namespace qiv {

// What identifies the patient or a third party is taken out of a wrap-up
// stage packet before it leaves the device. Both scrubs are pure.

// Persian and Arabic-Indic digits become Latin; e-mail addresses and runs of
// seven or more digits become "[#]", unless the run is a date
// ("2026-03-10") or short counts in a row (tooth numbers "16 17 26 27 36").
QString scrubPacketText(const QString& text);

// The patient's and the emergency contact's name words (two letters or more)
// become "[name]" where they stand as whole words, whatever the case and
// whichever of the Arabic or Persian forms of kaf and yeh either side uses;
// the text comes back in the Persian forms without Arabic marks. Unchanged
// when no name has such a word.
QString scrubNames(const QString& text, const QList<QString>& names);

// The name scrub over the texts under "text", "narrative", "source_note" and
// "open_asks" anywhere in the packet; ids, dates, sources, labels and keys
// pass unchanged.
Json scrubPacketNames(Json packet, const QList<QString>& names);

}  // namespace qiv
