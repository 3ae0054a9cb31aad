#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace qiv {

class PatientDocumentRepository;
class R2StorageDatasource;

// A patient's photo in the clinic's object storage, and the reference a
// screen shows for it: the patient row's photo URL, else its photo key,
// else the remote URL of the patient's "__avatar__" document.
class PatientPhoto {
 public:
  // Without documents there is no avatar document to fall back on.
  PatientPhoto(R2StorageDatasource& storage, PatientDocumentRepository* documents = nullptr)
      : storage_(storage), documents_(documents) {}

  // Uploads the photo as a clinical record; answers the URL the patient row
  // stores. The storage client's failures propagate. The task needs this
  // object only until it starts: it may outlive it.
  QCoro::Task<QString> upload(QByteArray bytes, QString extension);

  // The URL when non-empty, else the key when non-empty, else none. The
  // clinic data export picks a patient's photo file by the same rule.
  static std::optional<QString> storedRef(const std::optional<QString>& photoKey,
                                          const std::optional<QString>& photoUrl);
  // The remote URL of the newest "__avatar__" document that has one; none
  // otherwise, also when reading fails.
  QCoro::Task<std::optional<QString>> avatarUrl(QString patientId);
  // storedRef, else avatarUrl.
  QCoro::Task<std::optional<QString>> resolveStored(QString patientId, std::optional<QString> photoKey,
                                                    std::optional<QString> photoUrl);

 private:
  R2StorageDatasource& storage_;
  PatientDocumentRepository* documents_;
};

}  // namespace qiv
