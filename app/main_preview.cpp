#include "app/main.h"

namespace quillo {

void TfmMain::FileListBoxClick() {}
void TfmMain::StretchCheckClick() {}

} // namespace quillo
