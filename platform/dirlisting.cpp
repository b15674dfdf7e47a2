#include "platform/dirlisting.h"
