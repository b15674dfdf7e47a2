#include "store/storeerror.h"
