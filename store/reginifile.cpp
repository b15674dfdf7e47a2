#include "store/reginifile.h"
