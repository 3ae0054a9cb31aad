#pragma once

#include "domain/prescriptions/rx_safety_report.h"
#include "uikit/icons/app_icon.h"

#include <QFrame>
#include <QList>
#include <QStringList>

class QVBoxLayout;

namespace qiv {

// A rounded box in the danger colours: an icon and a title, then one line
// per item. The editor and the sign dialog list a report's warnings in them.
class RxAlertBox : public QFrame {
  Q_OBJECT
 public:
  RxAlertBox(AppIconKind icon, const QString& title, const QStringList& lines, QWidget* parent = nullptr);
  QString title() const { return title_; }
  QStringList lines() const { return lines_; }
  AppIconKind icon() const { return icon_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AppIconKind icon_;
  QString title_;
  QStringList lines_;
};

// The warnings of a safety report as cards, in the report's order (allergies,
// interactions, duplicates, doses, patient factors), then a notice when the
// patient's records were not all read; nothing at all when there is nothing
// to show. Words follow the widget's language and are built again when it
// changes.
class RxSafetyReportCards : public QWidget {
  Q_OBJECT
 public:
  explicit RxSafetyReportCards(int spacing = 12, QWidget* parent = nullptr);

  void setReport(const RxSafetyReport& report, bool recordsRead);
  const QList<RxAlertBox*>& cards() const { return cards_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();

  QVBoxLayout* column_;
  RxSafetyReport report_;
  bool recordsRead_ = true;
  QList<RxAlertBox*> cards_;
};

}  // namespace qiv
