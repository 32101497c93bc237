#include "frame/interface3.h"

#include <cstdio>

#include "frame/exception.h"
#include "frame/modtable.h"

CK_FUNCTION_LIST_3_0_PTR requireInterface3(JNIEnv* env, CK_FUNCTION_LIST_PTR functionList, const char* function) {
    const DllEntrySnapshot entry = tableLookup(functionList);
    if (entry.functionList3 != nullptr) return entry.functionList3;
    char detail[160];
    snprintf(detail, sizeof detail, "%s needs a PKCS#11 3.0 interface; the module offers version %d.%02d", function,
             entry.version.major, entry.version.minor);
    raiseCheck(env, CKR_FUNCTION_NOT_SUPPORTED, detail);
    return nullptr;
}
