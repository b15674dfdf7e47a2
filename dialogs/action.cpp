#include "dialogs/action.h"
