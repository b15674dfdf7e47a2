#include "anigif/storedform.h"
