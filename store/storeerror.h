#pragma once

#include <stdexcept>
#include <string>

namespace quillo::store {

// Every failure of the settings store: a value of the wrong type (the message names the value),
// a store file that cannot be opened, read or written (the message names the file).
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace quillo::store
