#pragma once

#include "domain/entities/form_template.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class ObjectFileStore;
class PdfDocument;
class PdfExport;

// What one printed intake holds besides the form.
struct IntakePdfInput {
  IntakeForm form;
  bool fa = false;
  QString patientName;
  std::optional<QByteArray> logo;
  std::optional<QByteArray> signature;  // fetched only for a completed form with a source
};

struct IntakePdfSources {
  ObjectFileStore* files = nullptr;
  std::function<QCoro::Task<std::optional<QByteArray>>()> logo;
};

// A patient's intake as a PDF in the interface language: letterhead, title
// (a draft marked so), patient and day, each answer or "None reported", and
// for a completed form the signer, the signing day and the signature, or
// why it is missing.
class IntakePdf {
 public:
  // Saves the document under the stem "intake-form" and opens it; answers the path.
  static QCoro::Task<QString> present(PdfExport& exporter, IntakePdfSources sources, IntakeForm form, bool fa,
                                      QString patientName);
  // The logo and, where it is printed, the signature (under the form
  // document's limits), fetched side by side.
  static QCoro::Task<IntakePdfInput> prepare(IntakePdfSources sources, IntakeForm form, bool fa, QString patientName);
  static std::shared_ptr<PdfDocument> buildDocument(const IntakePdfInput& input);
  static bool hasSignatureSource(const IntakeForm& form);
};

}  // namespace qiv
