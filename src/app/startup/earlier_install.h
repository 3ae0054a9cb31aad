#pragma once

#include <QString>
#include <QStringList>

namespace qiv {

// Installs from before the app named its organization kept their folders
// where Qt puts them for an app without one: the data folder (the encrypted
// store with its unsent changes, the documents, the log) at
// ~/.local/share/qiv_desk and the preferences at
// ~/.config/Unknown Organization/qiv_desk.conf. Once the names are set and
// before anything opens those places, each is renamed to where the app now
// looks, unless something is already there (the newer one wins and the older
// is left as it is). Of the earlier data folder only what the app itself put
// there moves, entry by entry and recognised by name: other programs' files
// under that common name stay. Never copies and never deletes: a rename that
// fails puts back what had moved and the app starts afresh.
struct EarlierInstallMove {
  QStringList moved;   // one line for each place moved
  QStringList failed;  // one line for each rename that failed
};

// `dataFolder` is the folder the app now uses; the data folder is left alone
// when it is not the platform's (a test's own folder).
EarlierInstallMove moveEarlierInstall(const QString& dataFolder);

}  // namespace qiv
