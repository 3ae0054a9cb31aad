#pragma once

#include "domain/entities/form_template.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class ObjectFileStore;
class PdfDocument;
class PdfExport;

// What one printed form holds besides the submission.
struct FormPdfInput {
  FormSubmission submission;
  bool fa = false;
  QString patientName;
  QString clinicName;
  std::optional<QByteArray> logo;
  std::optional<QByteArray> signature;  // a readable picture within the limits, or none
};

// Where the form document reads its pictures. A missing source leaves its
// picture out.
struct FormPdfSources {
  ObjectFileStore* files = nullptr;
  std::function<QCoro::Task<std::optional<QByteArray>>()> logo;
};

// One filled form as a PDF in English or Persian: letterhead, title, patient
// and day, every question with its answer, the signature block and the
// clinic note.
class FormPdf {
 public:
  static constexpr std::chrono::milliseconds kSignatureLimit{6000};
  // A signature larger than these is not drawn.
  static constexpr qint64 kSignatureBytes = 2 * 1024 * 1024;
  static constexpr int kSignatureMaxWidth = 4000;
  static constexpr int kSignatureMaxHeight = 2000;

  // Saves the document under the stem "form" and opens it; answers the path.
  static QCoro::Task<QString> generate(PdfExport& exporter, FormPdfSources sources, FormSubmission submission, bool fa,
                                       QString patientName = {}, QString clinicName = {});
  // The logo and the signature, fetched side by side.
  static QCoro::Task<FormPdfInput> prepare(FormPdfSources sources, FormSubmission submission, bool fa,
                                           QString patientName, QString clinicName);
  static std::shared_ptr<PdfDocument> buildDocument(const FormPdfInput& input);
  // The signature's bytes from the device's file, else its stored copy; none
  // when neither can be had, or when the picture is beyond the limits.
  static QCoro::Task<std::optional<QByteArray>> loadSignature(ObjectFileStore* files, std::optional<QString> path,
                                                              std::optional<QString> url);
  // Whether the bytes are a picture within the limits (read from its header).
  static bool signatureWithinLimits(const QByteArray& bytes);
};

}  // namespace qiv
