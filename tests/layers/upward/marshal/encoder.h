#include "frame/own.h"
#include <session/call.h>
