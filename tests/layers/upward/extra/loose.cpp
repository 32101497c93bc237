#include "frame/own.h"
