#pragma once

#include <QString>

namespace qiv {

// What a person typed into the sign-up form, kept while the app runs so that
// stepping back and forward again loses none of it. The passwords are not kept: they stay with the form that took them.
struct SignUpDraft {
  QString clinic;
  QString name;
  QString mobile;
  QString username;

  void clear() { *this = SignUpDraft{}; }
};

}  // namespace qiv
