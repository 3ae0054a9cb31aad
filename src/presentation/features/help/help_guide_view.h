#pragma once

#include "domain/help/help_library.h"
#include "presentation/features/help/help_library_frame.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <memory>

class QVBoxLayout;

namespace qiv {

// "/help/guides/<slug>".
QString helpGuideRoute(HelpGuideId id);
// A guide by its slug ("sync-waiting") or by the name screens give it
// ("syncWaiting").
std::optional<HelpGuideId> helpGuideNamed(const QString& name);

// One guide: its summary, the blocks of this edition drawn by their kind,
// then (on its page, not in a sheet) the related guides the library holds and
// the still-stuck card. It draws itself again in the other language.
class HelpGuideView : public QWidget {
  Q_OBJECT
 public:
  HelpGuideView(std::shared_ptr<const HelpLibrary> library, HelpGuideId guide, bool compact,
                const HelpScreenServices& services, QWidget* parent = nullptr);

  // The related guides' tiles, by slug ("help.related.<slug>").
  QWidget* relatedTile(HelpGuideId id) const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();

  std::shared_ptr<const HelpLibrary> library_;
  HelpGuideId guide_;
  bool compact_;
  HelpScreenServices services_;
  QVBoxLayout* column_;
  bool builtFa_ = false;
};

// The guide in a sheet over `from`: its title and the compact guide view, or
// the not-found notice (none); completes when the sheet closes.
QCoro::Task<> showHelpGuideSheet(QWidget* from, std::optional<HelpGuideId> id, HelpScreenServices services);

// The notice of a guide this version does not carry.
QString helpGuideNotFoundText(bool fa);

}  // namespace qiv
