#pragma once

#include "pictures/capturefacts.h"

#include <QString>
#include <QStringList>

namespace quillo::fullview {

// The shot's facts as photographers write them, each left out when the file does not give it (or
// gives nonsense: a zero or a 0/0 rational): "1/250 s", "f/2.8", "ISO 400",
// "24 mm (36 mm eq.)", "+0.7 EV", "flash fired", the camera model, the lens.
QStringList shootingFacts(const pictures::CaptureFacts& facts);
// The same on one line: "1/250 s · f/2.8 · ISO 400 · 85 mm".
QString shootingFactsText(const pictures::CaptureFacts& facts);

// The parts on their own.
QString exposureTimeText(double seconds); // below 0.3 s "1/N s", else "0.5 s", "1.3 s", "2 s"
QString fNumberText(double fNumber);      // "f/2.8", "f/8"
QString focalLengthText(const std::optional<double>& millimetres, const std::optional<int>& equivalent35);
QString exposureBiasText(double ev); // "+0.7 EV", "-1.3 EV"; empty for 0

} // namespace quillo::fullview
