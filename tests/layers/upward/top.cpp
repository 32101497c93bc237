#include "object/kind.h"
