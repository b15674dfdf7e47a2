#include "anigif/frametimer.h"
