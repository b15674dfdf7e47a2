#include "anigif/Anigif.h"

namespace quillo::anigif {

TAniGif::TAniGif(QWidget* parent) : QWidget(parent) {}
TAniGif::~TAniGif() = default;
void TAniGif::LoadFromFile(const QString&) {}

} // namespace quillo::anigif
