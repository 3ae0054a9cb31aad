#pragma once

// What a list of signed (completed) records showed, so that its member is
// told when a signature this desk gave was not kept: the server refused it
// because the record changed on another device first (it is unsigned again),
// or because another device had signed it first (it stands as signed there).
// A signed record's content never changes otherwise, so a change of what a
// shown signature covers is one of these.

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace qiv {

class SignaturesShown {
 public:
  struct NotKept {
    bool takenBack = false;             // unsigned again, as it now stands
    bool signedFirstElsewhere = false;  // signed, but as another device signed it
  };

  // One record of the list as it now stands; `signedAs` is what its signature
  // covers (its content, signer and moment to the second), none while unsigned.
  void see(const QString& id, const std::optional<QStringList>& signedAs);
  // Ends a pass over the whole list: what became of the signatures the last
  // pass showed. A record no longer listed says nothing.
  NotKept endPass();

 private:
  QHash<QString, QStringList> shown_;
  QHash<QString, QStringList> now_;
  NotKept pass_;
};

// Tells the member on `page` what a pass found: `signedFirstElsewhere` when
// another device had signed first, `takenBack` when it is unsigned again.
void tellNotKept(QWidget* page, const SignaturesShown::NotKept& notKept, const QString& signedFirstElsewhere,
                 const QString& takenBack);

}  // namespace qiv
