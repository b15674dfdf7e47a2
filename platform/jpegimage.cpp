#include "platform/jpegimage.h"
