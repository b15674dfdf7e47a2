/*
 * Serialises exiv2 calls through one mutex, held while the returned lock lives.
 */
#include "platform/exiv2gate.h"

namespace quillo::platform {

std::unique_lock<std::recursive_mutex> lockExiv2() {
    static std::recursive_mutex gate;
    return std::unique_lock<std::recursive_mutex>(gate);
}

} // namespace quillo::platform
