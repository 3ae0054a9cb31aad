#pragma once

// The page a patient's phone link opens: plain HTML and script served by
// this backend, in the patient's language, which proves the code and then
// walks the interview's base health form page by page. Every text of the
// patient or the clinic reaches the page as data and is set as text.

#include "local_backend/standin_http.h"

#include <QByteArray>
#include <QString>

namespace qiv::local_backend {

// The interview page: `clinic` the clinic's name (may be empty), `nonce` the
// answer's one script and style permission.
QByteArray patientLinkPage(bool fa, const QString& clinic, const QString& nonce);
// A page that says why a link opens nothing: `sections` the server's own
// markup of its words.
QByteArray closedLinkPage(const QString& sections, const QString& nonce);
// The answer of either, kept out of caches, referrers and frames, its
// script and style allowed by the nonce alone.
StandInResponse patientLinkHtml(int status, QByteArray html, const QString& nonce);

}  // namespace qiv::local_backend
