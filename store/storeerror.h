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

// The store file is held by another program (locked) for longer than the busy timeout: the same
// read or write may well succeed later.
class StoreBusyError : public StoreError {
public:
    using StoreError::StoreError;
};

} // namespace quillo::store
