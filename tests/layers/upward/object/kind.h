#include "session/call.h"
#include "frame/own.h"
