#pragma once

#include "presentation/features/home/orvane/home_blocks.h"
#include "presentation/features/home/orvane_home_presenter.h"

#include <QList>
#include <QStringList>
#include <functional>

class QVBoxLayout;

namespace qiv {

class ThemedLabel;

// "Needs you first": numbered rows, each with its action button.
class OrvaneNeedsQueue : public OrvaneSectionCard {
  Q_OBJECT
 public:
  explicit OrvaneNeedsQueue(QWidget* parent = nullptr);
  // `note`: a muted line under the rows (figures that are not available yet).
  void setRows(const QList<OrvaneQueueRowData>& rows, const QString& note);
  const QList<OrvaneQueueRowData>& rows() const { return rows_; }

 Q_SIGNALS:
  void actionTapped(const QString& route);

 private:
  QList<OrvaneQueueRowData> rows_;
  QString note_;
  QWidget* list_;
  QVBoxLayout* listLayout_;
};

// The next patients with their visit status; a row with a route opens it.
class OrvaneUpNextList : public QWidget {
  Q_OBJECT
 public:
  explicit OrvaneUpNextList(QWidget* parent = nullptr);
  void setRows(const QList<OrvaneUpNextRowData>& rows, const QString& emptyText);
  const QList<OrvaneUpNextRowData>& rows() const { return rows_; }

 Q_SIGNALS:
  void rowTapped(const QString& route);

 private:
  QList<OrvaneUpNextRowData> rows_;
  QString empty_;
  QVBoxLayout* layout_;
};

// Short lines for the reception, each after a small brand-coloured dot.
class OrvaneFrontDeskList : public QWidget {
  Q_OBJECT
 public:
  explicit OrvaneFrontDeskList(QWidget* parent = nullptr);
  void setLines(const QStringList& lines);
  const QStringList& lines() const { return lines_; }

 private:
  QStringList lines_;
  QVBoxLayout* layout_;
};

// The dark card of the day's brief lines with the clock in its corner.
class OrvaneMorningBriefCard : public OrvaneSectionCard {
  Q_OBJECT
 public:
  explicit OrvaneMorningBriefCard(QWidget* parent = nullptr);
  void setBrief(const QString& clock, const QStringList& bullets);
  const QStringList& bullets() const { return bullets_; }

 private:
  QStringList bullets_;
  ThemedLabel* clock_;
  QVBoxLayout* list_;
};

}  // namespace qiv
