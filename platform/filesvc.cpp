#include "platform/filesvc.h"
