#pragma once

#include <QString>

namespace qiv {

// The three texts of one recall message, all in one language.
struct RecallMessage {
  QString subject;  // the e-mail subject and the log's subject
  QString body;     // the plain message: the template's "message", an e-mail reminder's note
  QString text;     // what the patient reads on the active channel

  friend bool operator==(const RecallMessage&, const RecallMessage&) = default;
};

// The recall message in Persian (`fa`) or English. On a messenger channel
// with both names known the text names the clinic and the patient, each
// kept in its own direction; otherwise it is the plain body.
RecallMessage recallMessage(const QString& clinicName, bool fa, const QString& patientName, bool messenger);

// The log line of an SMS whose sent text the server did not report: the
// SMS function sends the clinic's own recall message, never the composed one.
QString clinicRecallMessageLine(bool fa);

}  // namespace qiv
