#pragma once

#include "domain/charting/tooth_numbering.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace qiv {

class AppLocalizations;
class OrvaneButton;

// A short sample of a finished record, shown under an empty page.
struct ClinicalExample {
  struct Row {
    std::optional<QString> label;
    QString text;
    bool operator==(const Row&) const = default;
  };
  QString title;
  QList<Row> rows;
};

// The samples, in the texts' language, with teeth named in the clinic's
// numbering (Persian digits when `persian`).
class ClinicalExamples {
 public:
  static ClinicalExample note(const AppLocalizations& texts, bool persian,
                              ToothNumberingSystem numbering = ToothNumberingSystem::fdi);
  static ClinicalExample consent(const AppLocalizations& texts, bool persian,
                                 ToothNumberingSystem numbering = ToothNumberingSystem::fdi);
  static ClinicalExample prescription(const AppLocalizations& texts);
  static ClinicalExample perio(const AppLocalizations& texts, bool persian,
                               ToothNumberingSystem numbering = ToothNumberingSystem::fdi);
  static ClinicalExample plan(const AppLocalizations& texts, bool persian,
                              ToothNumberingSystem numbering = ToothNumberingSystem::fdi);
  static QString tooth(int fdi, bool persian, ToothNumberingSystem numbering);
};

// The card that says plainly the sample is not saved; with an action it
// offers to start a new record from the sample.
class ExampleCard : public QWidget {
  Q_OBJECT
 public:
  ExampleCard(const ClinicalExample& example, std::function<void()> useAsTemplate = {}, QWidget* parent = nullptr);
  OrvaneButton* templateButton() const { return use_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  OrvaneButton* use_ = nullptr;
};

}  // namespace qiv
