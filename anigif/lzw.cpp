#include "anigif/lzw.h"
