#include "anigif/gifreader.h"
