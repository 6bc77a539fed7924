NOP
#include "inc/bad.h"
#bad2
