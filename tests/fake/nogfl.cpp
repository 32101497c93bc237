// A shared library that is not a PKCS#11 module: it exports a function, but
// no C_GetFunctionList, so loading it must fail at the symbol lookup.
extern "C" __attribute__((visibility("default"))) int nogfl_answer() {
    return 42;
}
