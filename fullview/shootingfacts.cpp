/*
 * Turns the facts read from a picture into short strings for display. shootingFacts asks one
 * formatter per fact in a fixed order, and its add lambda drops empty strings, so an empty QString
 * is how a formatter reports that there is nothing to show. The functions share no state, so each
 * can also be called alone.
 */
#include "fullview/shootingfacts.h"

#include <algorithm>
#include <cmath>

namespace quillo::fullview {

namespace {

// NaN, infinities, zero and negatives all fail, so callers divide by and round a finite positive
// number.
bool usable(double value) {
    return std::isfinite(value) && value > 0;
}

// At most one decimal, none when it is zero: 2.8, 8, 1.3.
QString oneDecimal(double value) {
    // Rounding comes before the whole-number test, so 7.96 becomes 8.0 and prints as "8", not
    // "8.0".
    const double rounded = std::round(value * 10.0) / 10.0;
    if (rounded == std::round(rounded))
        return QString::number(qint64(std::llround(rounded)));
    return QString::number(rounded, 'f', 1);
}

// A name as the camera wrote it; some write "----" for a lens they do not know.
QString named(const QString& text) {
    // "----" has no letter or digit, so it becomes empty and add drops it.
    const QString name = text.simplified();
    return std::any_of(name.begin(), name.end(), [](QChar c) { return c.isLetterOrNumber(); }) ? name
                                                                                               : QString();
}

} // namespace

QString exposureTimeText(double seconds) {
    if (!usable(seconds))
        return {};
    if (seconds < 0.3) {
        // 0.004 gives 250; 0.29 gives 3.45, so "1/3 s".
        const qint64 denominator = std::max<qint64>(1, std::llround(1.0 / seconds));
        return QStringLiteral("1/%1 s").arg(denominator);
    }
    return QStringLiteral("%1 s").arg(oneDecimal(seconds));
}

QString fNumberText(double fNumber) {
    if (!usable(fNumber))
        return {};
    return QStringLiteral("f/%1").arg(oneDecimal(fNumber));
}

QString focalLengthText(const std::optional<double>& millimetres, const std::optional<int>& equivalent35) {
    const bool own = millimetres && usable(*millimetres);
    const bool equivalent = equivalent35 && *equivalent35 > 0;
    if (!own)
        return equivalent ? QStringLiteral("%1 mm eq.").arg(*equivalent35) : QString();
    // The rounded length is compared below, so 50.2 mm with an equivalent of 50 stays "50.2 mm".
    const QString text = QStringLiteral("%1 mm").arg(oneDecimal(*millimetres));
    // A full-frame camera's equivalent is its own focal length: nothing to add.
    if (!equivalent || std::llround(*millimetres) == *equivalent35)
        return text;
    return QStringLiteral("%1 (%2 mm eq.)").arg(text).arg(*equivalent35);
}

QString exposureBiasText(double ev) {
    if (!std::isfinite(ev))
        return {};
    // Rounded before the zero test, so 0.04 EV shows nothing. The sign is dropped here and put
    // back below.
    const QString magnitude = oneDecimal(std::abs(ev));
    if (magnitude == QLatin1String("0"))
        return {};
    return QStringLiteral("%1%2 EV").arg(ev > 0 ? QLatin1Char('+') : QLatin1Char('-')).arg(magnitude);
}

QStringList shootingFacts(const pictures::CaptureFacts& facts) {
    QStringList parts;
    const auto add = [&parts](const QString& part) {
        if (!part.isEmpty())
            parts << part;
    };
    if (facts.exposureTime)
        add(exposureTimeText(*facts.exposureTime));
    if (facts.fNumber)
        add(fNumberText(*facts.fNumber));
    if (facts.iso && *facts.iso > 0)
        add(QStringLiteral("ISO %1").arg(*facts.iso));
    // Needs no check here: focalLengthText takes both optionals and returns empty when neither is
    // usable.
    add(focalLengthText(facts.focalLength, facts.focalLength35));
    if (facts.exposureBias)
        add(exposureBiasText(*facts.exposureBias));
    // A missing flash fact counts as not fired.
    if (facts.flashFired.value_or(false))
        add(QStringLiteral("flash fired"));
    add(named(facts.model));
    add(named(facts.lens));
    return parts;
}

QString shootingFactsText(const pictures::CaptureFacts& facts) {
    return shootingFacts(facts).join(QStringLiteral(" · "));
}

} // namespace quillo::fullview
