NOP
#include "nope.h"
