#include "platform/progress.h"
