#pragma once

#include "core/errors/app_exception.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

// The guides the app ships, in the library's own order; each is named by its
// slug in routes and asset files.
enum class HelpGuideId {
  firstRun,
  importPatients,
  deviceApproval,
  charting,
  bookingLink,
  reminders,
  pdfExport,
  followUps,
  reports,
  sensorSetup,
  hotFolder,
  dicom,
  syncWaiting,
  appUpdates,
  exportData,
  getHelp,
};

QList<HelpGuideId> allHelpGuideIds();
QString helpGuideSlug(HelpGuideId id);
// The id whose slug is exactly `slug`.
std::optional<HelpGuideId> helpGuideBySlug(const QString& slug);

// A defect of the shipped library: the message names the file and the place.
class HelpFormatError : public AppException {
 public:
  using AppException::AppException;
};

struct HelpText {
  QString en;
  QString fa;
  const QString& in(bool persian) const { return persian ? fa : en; }
  friend bool operator==(const HelpText&, const HelpText&) = default;
};

enum class HelpBlockKind { p, h, steps, list, note };
enum class HelpProduct { voze, global };

struct HelpBlock {
  HelpBlockKind kind = HelpBlockKind::p;
  QStringList en;
  QStringList fa;
  // None: every edition.
  std::optional<HelpProduct> product;
  friend bool operator==(const HelpBlock&, const HelpBlock&) = default;
};

struct HelpGuide {
  HelpGuideId id = HelpGuideId::firstRun;
  HelpText title;
  HelpText summary;
  QStringList keywordsEn;
  QStringList keywordsFa;
  QList<HelpBlock> body;
  QList<HelpGuideId> related;

  // Reads one guide file's object (JSON text); throws HelpFormatError.
  static HelpGuide fromJson(const QString& text);
  // The blocks of the edition (voze when `iran`) and of every edition, in order.
  QList<HelpBlock> bodyFor(bool iran) const;
};

struct HelpTopic {
  QString id;
  HelpText title;
  QList<HelpGuideId> guides;
};

class HelpLibrary {
 public:
  // The index and each guide's file text; throws HelpFormatError naming the
  // first defect. There is no partial library.
  static HelpLibrary parse(const QString& indexText, const QList<QPair<HelpGuideId, QString>>& guideTexts);

  const QList<HelpTopic>& topics() const { return topics_; }
  const HelpGuide* find(HelpGuideId id) const;
  // Every guide once, in topic order.
  QList<const HelpGuide*> ordered() const;
  // Guides whose words begin with every word of the query: those matched
  // by their title in the interface language first, then those matched by
  // both titles, the summary and the keywords; each group in library order.
  QList<const HelpGuide*> search(const QString& query, bool persian, std::optional<int> limit = std::nullopt) const;

 private:
  QList<HelpTopic> topics_;
  QMap<HelpGuideId, HelpGuide> guides_;
};

// The text without its bold markers ("**").
QString helpPlain(const QString& text);
// The text's runs, each with whether it is bold; markers that do not pair up
// leave the text one plain run as written.
QList<QPair<bool, QString>> helpSpans(const QString& text);
// The words of a text as search compares them: folded, split at white space
// and punctuation, no empty ones.
QStringList helpWords(const QString& text);

}  // namespace qiv
