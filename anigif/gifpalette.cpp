#include "anigif/gifpalette.h"
