#include "ballistics/pressure.h"
