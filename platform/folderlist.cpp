#include "platform/folderlist.h"
