#pragma once

// The steps both consult submissions take: one model pass read as a consult,
// the pictures shrunk for sending and storing, each stored in the clinic's
// storage until one upload fails and on this device from then on.

#include "data/local/local_data_generation.h"
#include "domain/ai/ai_consult.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <exception>
#include <optional>

namespace qiv {

class AiAnalysisException;
class ObjectFileStore;

// One pass: the consult read from the whole answer, or the failure; the
// answer's text whenever the model gave one.
struct ConsultPass {
  std::optional<AiConsultData> data;
  std::exception_ptr error;
  std::optional<QString> text;
};
// Awaits the model's answer; never throws.
QCoro::Task<ConsultPass> consultPass(QCoro::Task<QString> call);
// An answer that is no complete consult.
AiAnalysisException nonAnswerFailure();
// An AI failure of the unknown kind: the answer came but could not be used.
bool isUnreadableAnswer(const std::exception_ptr& error);

// Throws the AI's offline failure when the device reports no connection at
// all; an unknown state counts as online.
void requireSomeConnection();
// Waits out a change of the local data's owner; throws
// LocalDataChangedException when the job began under an older one.
QCoro::Task<> requireSameOwner(GenerationStamp job);

// A picture of a submission, shrunk, at its place in the submission.
struct ConsultImage {
  int index = 0;
  QByteArray bytes;
};
// The picture at each path (or the bytes given for it) that can be had,
// shrunk to 1024 pixels; missing ones are left out and keep no place.
QCoro::Task<QList<ConsultImage>> shrunkConsultImages(QList<QString> paths, QList<std::optional<QByteArray>> given);

// Where each picture went: the storage's URL, or a file of the consult image
// store once an upload failed (that one and every later one).
struct StoredConsultImage {
  int index = 0;
  QString path;
};
struct StoredConsultImages {
  QList<StoredConsultImage> images;
  bool deferred = false;
};
// The extension the shrunk bytes are stored under: their own kind's.
QString consultImageExtension(const QByteArray& bytes);
// No storage: every picture stays on this device.
QCoro::Task<StoredConsultImages> storeConsultImages(ObjectFileStore* storage, QList<ConsultImage> images, QString tag);
// Removes the pictures a submission kept on this device (it stored nothing).
void removeKeptConsultImages(const StoredConsultImages& stored, const QString& tag);

}  // namespace qiv
