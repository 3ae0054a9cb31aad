#pragma once

#include "core/errors/app_exception.h"
#include "core/utils/value_watch.h"
#include "domain/entities/consent.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace qiv {

// A save that would change what a patient signed: a signed consent keeps its
// text and signature.
class ConsentAlreadySigned : public AppException {
 public:
  explicit ConsentAlreadySigned(const QString& id)
      : AppException(QStringLiteral("ConsentAlreadySigned(") + id + u')') {}
};

// A signature over a draft that changed while it was being signed: the
// patient is shown the consent as it stands now, and signs again.
class ConsentChangedRefused : public AppException {
 public:
  explicit ConsentChangedRefused(const QString& id)
      : AppException(QStringLiteral("ConsentChangedRefused(") + id + u')') {}
};

// A patient's consents. Saving (signing), deleting and restoring need the
// patient records right for the consent's patient (AccessRefused).
class ConsentRepository {
 public:
  static constexpr const char* kRemoteTable = "consents";
  virtual ~ConsentRepository() = default;

  // Live consents, newest first.
  virtual QCoro::Task<QList<Consent>> getConsentsForPatient(QString patientId) = 0;
  virtual std::unique_ptr<ValueWatch<QList<Consent>>> watchConsentsForPatient(QString patientId) = 0;
  // Inserts or replaces the consent; the first author stays. A stored
  // consent never moves to another patient, and a signed one is never changed
  // (ConsentAlreadySigned). `shown` is the stored consent as the page showed
  // it (the draft a sign view last took): the write is made over it, naming
  // what differs from it with its values as bases, and a signature names the
  // text, title and type it shows. A stored row that differs from it in what
  // is signed refuses the save (ConsentChangedRefused), and one removed since
  // refuses it as removed elsewhere (ChangedElsewhereRefused over "deleted"):
  // a save never brings back a consent another desk removed. The server
  // refuses the same where this desk has not pulled the change yet, and the
  // desk takes the server's row back. Without `shown` (a consent no page read
  // from the store, such as a new one) the consent is written whole, and a
  // deleted one comes back.
  virtual QCoro::Task<> saveConsent(Consent consent, std::optional<Consent> shown) = 0;
  // The uploaded signature's URL, written once, onto the signing whose picture
  // went up (the consent, live and signed, still holds `signaturePath`) and
  // only once the server holds that signing; a blank URL changes nothing.
  virtual QCoro::Task<> saveSignatureUrl(QString id, QString signaturePath, QString url) = 0;
  // Soft delete (queued again when deleted already) and its undo; nothing for an unknown id.
  virtual QCoro::Task<> deleteConsent(QString id) = 0;
  virtual QCoro::Task<> restoreConsent(QString id) = 0;
  // The write check alone, before a page exports anything.
  virtual void assertCanWrite() = 0;
};

}  // namespace qiv
