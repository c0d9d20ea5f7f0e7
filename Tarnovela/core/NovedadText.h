// The Spanish texts of a desktop notification about a change of a package or a quote, worded
// after its new state: received at the warehouse, in transit, arrived in Panama (through
// customs, ready to collect), delivered, a quote answered; any other state is named as the
// service gives it, in capitals, as the lists show it.
//
//     NovedadText::body(novedad)   // "Tu paquete 1Z999AA10123456784 llegó a Panamá"
#pragma once

#include "models/Responses.h"

#include <QString>

namespace NovedadText {

// The summary line every notification of the app has.
QString summary();
// The text of one change.
QString body(const NovedadesResponse::Novedad &novedad);
// The text of one notification that stands for count changes told at once.
QString several(qsizetype count);

} // namespace NovedadText
