#pragma once

#include <QByteArray>

#include <stdexcept>
#include <string>

namespace quillo::anigif {

class TAniGif;

// A stored form that cannot be written (GIF data too large) or read (damaged, unknown property).
class EStoredForm : public std::runtime_error {
public:
    explicit EStoredForm(const std::string& message) : std::runtime_error(message) {}
};

// The stored form of one TAniGif: the properties worth keeping, so that a control can be made
// again with the same settings and the same picture.
//
// Layout (all counts little-endian):
//   form   := "QAG1" record* 0x00
//   record := nameLength (1 byte, 1 to 255) name (ASCII) kind (1 byte) value
//   kind 'B' boolean: 1 byte, 0 or 1
//   kind 'I' 32-bit signed integer: 4 bytes
//   kind 'S' string: a 4-byte byte count, then that many bytes of UTF-8
//   kind 'D' byte block: a 4-byte byte count, then that many bytes
// Records, in this order, each only under its condition:
//   FileName (S, when not empty), AutoSize (B), Loop (B), Transparent (B), Visible (B, when false),
//   DefaultDelay (I), Play (B), GIFStream (D, when there is GIF data).
// GIFStream's bytes are the GIF data's length (2 bytes) and the data itself, so data of 65536
// bytes or more cannot be stored: writing such a form raises EStoredForm instead of storing a
// length that would cut the data short when read. OnLoop is a function and is never stored.
QByteArray WriteStoredForm(const TAniGif& control);

// Sets the properties of a form on control, as loading from a form does: FileName is only noted
// while the form is read, and then Loaded decodes the stored GIF data, or else loads FileName.
// A damaged form raises EStoredForm before anything is changed.
void ReadStoredForm(TAniGif& control, const QByteArray& form);

} // namespace quillo::anigif
