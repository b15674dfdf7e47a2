#include "pictures/orientation.h"

#include <QTransform>

namespace quillo::pictures {

int normalOrientation(int orientation) {
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

bool orientationSwapsSides(int orientation) {
    return normalOrientation(orientation) >= 5;
}

QSize orientedSize(QSize stored, int orientation) {
    return orientationSwapsSides(orientation) ? stored.transposed() : stored;
}

QImage orientImage(const QImage& stored, int orientation) {
    if (stored.isNull())
        return stored;
    // Each value is a mirror (or none) followed by a quarter turn (or none); Qt's turns by
    // multiples of 90 degrees move pixels exactly and keep the format and colour table.
    switch (normalOrientation(orientation)) {
    case 1:
        break;
    case 2:
        return stored.mirrored(true, false);
    case 3:
        return stored.mirrored(true, true);
    case 4:
        return stored.mirrored(false, true);
    case 5:
        return stored.mirrored(true, false).transformed(QTransform().rotate(270));
    case 6:
        return stored.transformed(QTransform().rotate(90));
    case 7:
        return stored.mirrored(true, false).transformed(QTransform().rotate(90));
    case 8:
        return stored.transformed(QTransform().rotate(270));
    }
    return stored;
}

} // namespace quillo::pictures
