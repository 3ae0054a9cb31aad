#pragma once

// The pieces every section of the interview report is built from: the
// bordered card with its header, a pill, a section title with its badge, the
// facts legend, the weight dots and the "not built" note; and the one way a
// report action's failure is told.

#include "domain/entities/appointment.h"
#include "domain/entities/visit_record.h"
#include "uikit/icons/app_icon.h"
#include "uikit/theme/orvane_colors.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace qiv {

class InterviewFilingService;
class InterviewStartSheets;
class InterviewRepository;

struct DictationBarDeps;
struct NarrativeLineDeps;
struct WrapupLinkDeps;
struct InterviewItem;
struct InterviewReportState;
class InterviewReportCubit;
class ThemedLabel;

// What the report's sections act through.
struct ReportContext {
  InterviewReportCubit* cubit = nullptr;
  const DictationBarDeps* dictation = nullptr;  // none: the boxes are typed only
  std::function<bool()> mayRunInterviews;
  // Filing confirmed rows into the chart; none: the page says it is not available yet.
  InterviewFilingService* filing = nullptr;
  // The clinic's default locale: what is filed into the chart is written in
  // its language whatever the window's (filingLanguageFa). None: the window's.
  std::function<QString()> clinicLocale;
  InterviewRepository* interviews = nullptr;
  // The page's batch flows, which the sections' rows and groups reach: confirm
  // these rows as one batch (asking first when some wait in "Needs your
  // confirmation"), and file what a confirmation made fileable (true when it
  // filed and said so).
  std::function<void(std::vector<InterviewItem>)> confirmAll;
  std::function<QCoro::Task<bool>()> fileConfirmed;
  // Writes the report as a PDF and hands it over (saved where the user
  // chooses); none: the page offers no PDF.
  std::function<QCoro::Task<>(QWidget* page, InterviewReportState state, bool fa)> reportPdf;
  // The visit's next steps; each none until its feature is registered. The
  // wrap-up opens for the visit's appointment (nothing when the appointment
  // is not the patient's); allowed when the member may see wrap-ups.
  std::function<bool()> wrapupAllowed;
  std::function<QCoro::Task<>(QWidget* over, QString appointmentId, QString patientId)> openWrapup;
  std::function<bool()> assistAvailable;
  // Interview again: the start sheet for the patient (and the visit), after
  // the visit's wrap-up records and the patient's appointments are read.
  InterviewStartSheets* startSheets = nullptr;
  std::function<QCoro::Task<QList<VisitRecord>>(QString patientId)> visitRecordsOf;
  std::function<QCoro::Task<QList<Appointment>>(QString patientId)> appointmentsOf;
  // No appointment: the assist of a walk-in.
  std::function<QCoro::Task<>(QWidget* over, std::optional<QString> appointmentId, QString patientId)> openAssist;
  // The wrap-up's carry-over and the member's narrative line of the visit; none: not shown.
  const WrapupLinkDeps* wrapupLinks = nullptr;
  const NarrativeLineDeps* narrative = nullptr;
};

// A refusal of the chart right says so; any other failure is told as the app tells failures.
void showReportFailure(QWidget* context, const std::exception_ptr& error);
// "Only a clinician who may write this patient's chart can do that."
QString clinicianOnlyText(bool fa);

class ReportCard : public QWidget {
  Q_OBJECT
 public:
  struct Spec {
    QString title;
    QString subtitle;
    std::optional<AppIconKind> icon;
    QColor OrvaneColors::*accent = nullptr;  // none: the title in ink
    QWidget* badge = nullptr;
    QWidget* trailing = nullptr;
  };
  explicit ReportCard(const Spec& spec, QWidget* parent = nullptr);
  void addChild(QWidget* child);
  QVBoxLayout* children() const { return children_; }

 private:
  QVBoxLayout* children_;
};

class ReportPill : public QWidget {
  Q_OBJECT
 public:
  ReportPill(std::optional<AppIconKind> icon, const QString& text, QColor OrvaneColors::*color = nullptr,
             QWidget* parent = nullptr);
  QString text() const;
  void setFill(QColor OrvaneColors::*fill) { fill_ = fill; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ThemedLabel* label_;
  QColor OrvaneColors::*fill_ = &OrvaneColors::surfaceSunken;
};

class ReportSectionTitle : public QWidget {
  Q_OBJECT
 public:
  ReportSectionTitle(const QString& title, const QString& badge = {}, bool highlighted = false,
                     QWidget* parent = nullptr);
  void setTitle(const QString& title);

 private:
  ThemedLabel* title_;
};

class FactsLegend : public QWidget {
  Q_OBJECT
 public:
  explicit FactsLegend(bool fa, QWidget* parent = nullptr);
};

// Three dots, as many filled as the weight (1 to 3); one faint dot when muted.
class WeightDots : public QWidget {
  Q_OBJECT
 public:
  WeightDots(qint64 weight, bool muted, bool fa, QWidget* parent = nullptr);
  int filled() const { return count_; }
  QSize sizeHint() const override { return {26, 10}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int count_;
  bool muted_;
};

class NotBuiltNote : public QWidget {
  Q_OBJECT
 public:
  explicit NotBuiltNote(const QString& text, QWidget* parent = nullptr);
};

// A line of a section: the text in ink, or muted.
ThemedLabel* reportLine(const QString& text, bool muted, bool fa);

}  // namespace qiv
