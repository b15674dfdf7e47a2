#include "platform/drivecombo.h"
