#pragma once

#include <QLocale>
#include <QString>

namespace qiv {

// Qt's own texts (the file dialog's labels, buttons and title, the standard
// buttons of message boxes, the editors' context menus) in the language the
// app shows: Qt's translations of that language are installed from the folder
// Qt keeps them in, where they are installed, and taken away again for
// English. Gives whether Qt speaks the language now (always for English).
bool useQtTranslations(const QLocale& locale);

// A group of files a file dialog offers, named in the app's language: the
// group "images" as "Images" / "تصویرها"; any other name as it is given.
QString fileGroupName(const QString& group);

}  // namespace qiv
