#pragma once

// What every part of a wrap-up screen is handed by its page: the page's
// state holder, dictation for the text boxes, the procedure and drug pickers
// and the signed-in member.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace qiv {

class PdfExport;
class VisitWrapupCubit;
struct DictationBarDeps;
struct Medication;
struct PickedProcedure;

struct WrapupScreenDeps {
  VisitWrapupCubit* cubit = nullptr;
  const DictationBarDeps* dictation = nullptr;  // none: the boxes are typed only
  // The clinic's procedure picker over `over`; none when cancelled.
  std::function<QCoro::Task<std::optional<std::vector<PickedProcedure>>>(QWidget* over)> pickProcedures;
  std::optional<QString> userId;
  // Makes a note between visits of the patient, starting from `sourceNote`,
  // and opens its wrap-up over `context`; none: not offered.
  std::function<QCoro::Task<>(QWidget* context, QString patientId, QString sourceNote)> openBetweenVisits;
  // Saves and opens the care sheet: the app's, over its file handover; none: one of the page's own.
  std::shared_ptr<PdfExport> exporter;
  // The drug picker the prescription page uses over `over`, marking what each
  // drug meets in the patient's safety picture; none when cancelled. None: a
  // prescription is typed. `typed`: what the row's text box held when the
  // member chose to pick.
  // `onVisit`: the lines the visit already prescribes, marked in the list.
  std::function<QCoro::Task<std::optional<QList<Medication>>>(QWidget* over, QString patientId, QString typed,
                                                              QList<Medication> onVisit)>
      pickDrugs;
};

}  // namespace qiv
