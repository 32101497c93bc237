#include <vector>
#include "frame/own.h"
#include "kryvel.h"
  #  include "marshal/encoder.h"
// #include "session/not_an_include.h"
