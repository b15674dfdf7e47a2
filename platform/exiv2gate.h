#pragma once

#include <mutex>

namespace quillo::platform {

// exiv2's initialisation, its namespace registration and its XMP parser are not thread-safe, and
// pictures are read on several workers at once: every call into exiv2, in any library of the
// program, holds this one lock. It is recursive so that a helper that already holds it may call
// another that takes it too.
std::unique_lock<std::recursive_mutex> lockExiv2();

} // namespace quillo::platform
