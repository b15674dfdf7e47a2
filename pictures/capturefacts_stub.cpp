#include "pictures/capturefacts.h"

namespace quillo::pictures {

// Stands in until the EXIF reader of the facts arrives: no file gives any.
CaptureFacts readCaptureFacts(const QString&) {
    return {};
}

} // namespace quillo::pictures
