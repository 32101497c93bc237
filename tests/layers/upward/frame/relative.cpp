#include "own.h"
#include "../object/kind.h"
