#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace quillo::pictures {

// What the camera wrote about the shot; each fact absent when the file does not give it.
struct CaptureFacts {
    std::optional<QDateTime> taken;
    bool takenHasOffset = false;
    QString make, model, serial;
    std::optional<double> exposureTime; // seconds
    std::optional<double> fNumber;
    std::optional<int> iso;
    std::optional<double> focalLength; // mm
    std::optional<int> focalLength35;
    std::optional<double> exposureBias; // EV
    std::optional<bool> flashFired;
    QString lens;
};

CaptureFacts readCaptureFacts(const QString& path); // never throws

} // namespace quillo::pictures
