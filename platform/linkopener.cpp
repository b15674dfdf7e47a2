#include "platform/linkopener.h"
