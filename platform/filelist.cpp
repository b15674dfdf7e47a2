#include "platform/filelist.h"
