#include "marshal/encoder.h"
#include "object/kind.h"
