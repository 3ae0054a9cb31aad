#pragma once

#include "core/utils/date_time.h"
#include "domain/imaging/ai_findings.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QSize>
#include <QString>
#include <optional>

class QWidget;

namespace qiv {

// What the findings review is handed: the film's findings (boxes in
// fractions of the unturned film) and which film and patient they are of.
struct FindingsReviewRequest {
  QString patientId;
  QList<AiFinding> findings;
  QString radiographId;
  DateTime captureDate;
};

// What the patient consult is handed: the findings as the film is shown
// (turned and mirrored as on screen), the film as shown in PNG (none when it
// cannot be decoded) and its shown size (none without a decoded film).
struct FindingsConsultRequest {
  QString patientId;
  QList<AiFinding> findingsInView;
  std::optional<QByteArray> png;
  std::optional<QSize> viewSize;
  // Who the film's file named when it was filed over another person's name
  // (the film's kept text); none otherwise.
  std::optional<QString> namedInFile{};
};

// The screens of a film's AI findings that the AI reading feature provides:
// the review sheet, which adds findings to the tooth chart, and the page that
// explains them to the patient.
class RadiographFindingsScreens {
 public:
  virtual ~RadiographFindingsScreens() = default;
  // False until the AI reading feature is in this build.
  virtual bool isAvailable() const = 0;
  // Opens the review over `context`; completes when it closes.
  virtual QCoro::Task<> review(QWidget* context, FindingsReviewRequest request) = 0;
  // Opens the consult as a page of its own.
  virtual void consult(QWidget* context, FindingsConsultRequest request) = 0;
};

// Until the AI reading feature is in this build: each entry says so and opens nothing.
class UnavailableFindingsScreens final : public RadiographFindingsScreens {
 public:
  bool isAvailable() const override { return false; }
  QCoro::Task<> review(QWidget* context, FindingsReviewRequest request) override;
  void consult(QWidget* context, FindingsConsultRequest request) override;
};

}  // namespace qiv
