#pragma once

class QCalendarWidget;

namespace qiv {

// A month grid reads the clinic's own week: the days it is closed are marked
// in the danger ink, every other day in plain ink (the widget's own default
// marks Saturday and Sunday, which a clinic closed on Friday works).
void markClinicWeek(QCalendarWidget* calendar);

}  // namespace qiv
