/*
 * Builds the widget skeleton of an insurance page and returns pointers to the parts the page later
 * fills or switches between. The widgets are created without a parent and get one as the layouts
 * and the scroll area take them in.
 */
#include "presentation/features/insurance/insurance_page_frame.h"

#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/illustrations/app_illustration.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qiv {

InsurancePageFrame buildInsurancePageFrame(QWidget* page, QWidget* error, AppIllustrationKind emptyPicture, int bottom,
                                           QWidget* lead) {
  InsurancePageFrame frame;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 20, 24, 0);
  column->setSpacing(12);
  frame.title = new ThemedLabel(QString(), &OrvaneText::pageTitle, &OrvaneColors::ink);
  column->addWidget(frame.title);
  frame.stack = new QStackedLayout;
  frame.progress = spinnerPane();
  // Added first, so the stack shows the spinner until the page picks another pane.
  frame.stack->addWidget(frame.progress);
  frame.stack->addWidget(error);
  auto* content = new QWidget;
  content->setMaximumWidth(1760);
  frame.content = new QVBoxLayout(content);
  frame.content->setContentsMargins(16, 16, 16, bottom);
  if (lead) frame.content->addWidget(lead);
  frame.empty = new EmptyState;
  frame.empty->setIllustration(emptyPicture);
  frame.content->addWidget(frame.empty);
  // The stretch stays last and takes the spare height, so a page should insert its own widgets
  // before it, as with index 0.
  frame.content->addStretch(1);
  frame.scroll = new QScrollArea;
  frame.scroll->setWidgetResizable(true);
  frame.scroll->setFrameShape(QFrame::NoFrame);
  frame.scroll->setWidget(content);
  frame.stack->addWidget(frame.scroll);
  column->addLayout(frame.stack, 1);
  return frame;
}

}  // namespace qiv
