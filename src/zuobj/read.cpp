#include "zuobj/read.h"
