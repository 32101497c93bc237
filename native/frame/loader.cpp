// Loading a module by file name and entering it in the module table.
#include "kryvel.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "frame/exception.h"
#include "frame/modtable.h"
#include "frame/monitor.h"
#include "frame/strings.h"

namespace {

constexpr CK_ULONG maxNameBytes = 256;
// Room for the longest candidate, directory + "lib" + base + ".so", and NUL.
constexpr size_t candidateBytes = maxNameBytes + sizeof("lib.so");
// Room for the dlopen message around the whole name.
constexpr size_t messageBytes = maxNameBytes + sizeof("dlopen(\"\") failed");

// The loader's reasons for each candidate that failed, in order, joined by
// "; ". Each dlerror() text is kept whole up to its own share of the room.
constexpr size_t reasonBytes = 4 * (candidateBytes + 256);

class LoadReasons {
public:
    void add() {
        const char* why = dlerror();
        int n = snprintf(text_ + len_, sizeof text_ - len_, "%s%s", len_ > 0 ? "; " : "",
                         why != nullptr ? why : "unknown reason");
        if (n > 0) len_ = std::min(len_ + static_cast<size_t>(n), sizeof text_ - 1);
    }
    const char* text() const { return text_; }

private:
    char text_[reasonBytes] = {};
    size_t len_ = 0;
};

// The name as passed, then directory + base + ".so", directory + "lib" +
// base, directory + "lib" + base + ".so".
void* openModule(const char* name, LoadReasons& reasons) {
    void* handle = dlopen(name, RTLD_NOW);
    if (handle != nullptr) return handle;
    reasons.add();

    const char* slash = strrchr(name, '/');
    int dirLen = slash != nullptr ? static_cast<int>(slash - name + 1) : 0;
    const char* base = name + dirLen;
    static const char* const forms[] = {"%.*s%s.so", "%.*slib%s", "%.*slib%s.so"};
    for (const char* form : forms) {
        char candidate[candidateBytes];
        snprintf(candidate, sizeof candidate, form, dirLen, name, base);
        handle = dlopen(candidate, RTLD_NOW);
        if (handle != nullptr) return handle;
        reasons.add();
    }
    return nullptr;
}

// The module's 3.0 list, where it exports C_GetInterface: the "PKCS 11"
// interface of version 3.0, the highest the library knows, else the
// module's default "PKCS 11" interface when that is of a later 3.x (their
// lists begin with the 3.0 list). Null for a 2.x module, or for a module
// whose interface is of no version the library can use.
CK_FUNCTION_LIST_3_0_PTR interface3(void* handle) {
    auto getInterface = reinterpret_cast<CK_C_GetInterface>(dlsym(handle, "C_GetInterface"));
    if (getInterface == nullptr) return nullptr;
    auto* name = reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(pkcs11InterfaceName));
    auto usable = [](CK_INTERFACE_PTR found) -> CK_FUNCTION_LIST_3_0_PTR {
        if (found == nullptr || found->pFunctionList == nullptr) return nullptr;
        auto* list = static_cast<CK_FUNCTION_LIST_3_0_PTR>(found->pFunctionList);
        return list->version.major == 3 ? list : nullptr;
    };
    CK_VERSION wanted = {3, 0};
    CK_INTERFACE_PTR found = nullptr;
    if (getInterface(name, &wanted, &found, 0) == CKR_OK && usable(found) != nullptr) return usable(found);
    found = nullptr;
    if (getInterface(name, nullptr, &found, 0) == CKR_OK) return usable(found);
    return nullptr;
}

}  // namespace

extern "C" JNIEXPORT jlong JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11_loadPKCS11Library(JNIEnv* env, jclass, jstring jname) {
    if (jname == nullptr) return raiseMessage(env, "loadPKCS11Library(): module name is null");

    char name[maxNameBytes + 1];
    CK_ULONG nameLen = maxNameBytes;
    if (!copyStringBytes(env, jname, reinterpret_cast<CK_BYTE*>(name), &nameLen, &nameLen)) return 0;
    name[nameLen] = '\0';

    LoadReasons reasons;
    void* handle = openModule(name, reasons);
    if (handle == nullptr) {
        char message[messageBytes];
        snprintf(message, sizeof message, "dlopen(\"%s\") failed", name);
        return raiseMessageWithCause(env, message, reasons.text());
    }

    auto getFunctionList = reinterpret_cast<CK_C_GetFunctionList>(dlsym(handle, "C_GetFunctionList"));
    if (getFunctionList == nullptr) return raiseMessage(env, "dlsym(\"C_GetFunctionList\") failed");

    CK_FUNCTION_LIST_PTR functionList = nullptr;
    if (getFunctionList(&functionList) != CKR_OK || functionList == nullptr) {
        return raiseMessage(env, "C_GetFunctionList() failed");
    }

    // Callers keep the 2.x list as the module's handle; the 3.0 list and its
    // version stand beside it in the module's entry. A module of 3.0 may give
    // its 3.0 list's version in C_GetFunctionList's list too: that list is
    // then the one its interface gives, and its 2.x part is a 2.x list.
    CK_FUNCTION_LIST_3_0_PTR functionList3 = interface3(handle);
    const bool versionOf3 = functionList->version.major == 3 && functionList3 != nullptr;
    if (functionList->version.major != 2 && !versionOf3) {
        char message[64];
        snprintf(message, sizeof message, "wrong Cryptoki version (%d.%02d)",
                 functionList->version.major, functionList->version.minor);
        return raiseMessage(env, message);
    }

    const CK_VERSION version = functionList3 != nullptr ? functionList3->version : functionList->version;
    {
        MonitorGuard monitor(env, true);
        if (tableAddReference(functionList, functionList3, version) == AddResult::TableFull) {
            raiseMessage(env, "too many different libraries referenced!");
        }
    }
    return static_cast<jlong>(reinterpret_cast<uintptr_t>(functionList));
}
