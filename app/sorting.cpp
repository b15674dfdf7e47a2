#include "app/sorting.h"
