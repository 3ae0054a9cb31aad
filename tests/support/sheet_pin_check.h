// A sheet over a window too small for it keeps its title and actions in
// view: the check every sheet's test runs, in English and Persian.
#pragma once

#include <QCoro/QCoroTask>
#include <QSize>
#include <QString>
#include <functional>

class QWidget;

namespace qiv::test {

// Opens the sheet over a host window of `window` in the language `fa` names
// (through `open`, which ends when the sheet closes; the sheet may stand over
// a page `open` lays in the host). Checks that the parts
// named `title` and `actions` (either may be null) stand inside the window
// and stay where they are when the body is scrolled to its end, saves a
// screenshot named after `shot` when given, and closes the sheet.
void expectSheetPartsStayInView(const std::function<QCoro::Task<>(QWidget* host)>& open, const char* title,
                                const char* actions, QSize window, bool fa, const QString& shot = {});

}  // namespace qiv::test
