#include "anigif/gifbitmap.h"
