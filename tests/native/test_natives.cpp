// Every native method of the four peer classes resolves in the library under
// its JNI name.
#include <dlfcn.h>

#include <set>
#include <utility>

#include "harness.h"

namespace {

// The JNI short name: '_' becomes "_1", '/' becomes '_'.
std::string mangle(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '_') out += "_1";
        else if (c == '/' || c == '.') out += '_';
        else out += c;
    }
    return out;
}

// The methods with a JNI name in the library: every native method the class
// declares, and every Java method that fronts a fast path (a public method
// whose native walk, "<name>Walk", is private). The private natives of the
// fast path go to `own`; everything else, the methods the library exports
// for every copy of the class, to `exported`. Entries are "Class.method".
void nativeMethods(const char* className, std::vector<std::string>* exported, std::vector<std::string>* own) {
    JNIEnv* env = jenv();
    jclass cls = jclassOf(className);
    jclass classClass = jclassOf("java/lang/Class");
    jclass methodClass = jclassOf("java/lang/reflect/Method");
    jmethodID declared = env->GetMethodID(classClass, "getDeclaredMethods", "()[Ljava/lang/reflect/Method;");
    jmethodID modifiers = env->GetMethodID(methodClass, "getModifiers", "()I");
    jmethodID name = env->GetMethodID(methodClass, "getName", "()Ljava/lang/String;");
    auto methods = static_cast<jobjectArray>(env->CallObjectMethod(cls, declared));
    expectNoException();
    constexpr int nativeModifier = 0x100, privateModifier = 0x2;
    std::vector<std::pair<std::string, jint>> all;
    for (jsize i = 0; i < env->GetArrayLength(methods); i++) {
        jobject m = env->GetObjectArrayElement(methods, i);
        jint mods = env->CallIntMethod(m, modifiers);
        expectNoException();
        auto n = static_cast<jstring>(env->CallObjectMethod(m, name));
        expectNoException();
        all.emplace_back(stringOf(n), mods);
        env->DeleteLocalRef(n);
        env->DeleteLocalRef(m);
    }
    expectNoException();
    std::set<std::string> privateNatives;
    for (const auto& [n, mods] : all) {
        if ((mods & nativeModifier) && (mods & privateModifier)) privateNatives.insert(n);
    }
    std::string simple = std::string(className).substr(std::string(className).rfind('/') + 1);
    for (const auto& [n, mods] : all) {
        const bool native = (mods & nativeModifier) != 0;
        if (native && (mods & privateModifier)) own->push_back(simple + "." + n);
        else if (native || (!(mods & privateModifier) && privateNatives.count(n + "Walk") > 0)) {
            exported->push_back(simple + "." + n);
        }
    }
}
}  // namespace

TEST(Natives, EveryMethodResolvesUnderItsJniName) {
    void* lib = dlopen(KRYVEL_LIBRARY_PATH, RTLD_NOW);
    ASSERT_NE(lib, nullptr) << dlerror();

    std::set<std::string> declared, resolved, ownDeclared, ownResolved;
    for (const char* cls : {"com/zemtra/pkcs11/nat/NativePKCS11", "com/zemtra/pkcs11/nat/NativePKCS11Slot",
                            "com/zemtra/pkcs11/nat/NativePKCS11Session", "com/zemtra/pkcs11/nat/NativePKCS11Object"}) {
        std::string prefix = "Java_" + mangle(std::string(cls).substr(0, std::string(cls).rfind('/') + 1));
        std::vector<std::string> exported, own;
        nativeMethods(cls, &exported, &own);
        for (auto [names, found] : {std::pair{&exported, &resolved}, {&own, &ownResolved}}) {
            for (const std::string& m : *names) {
                (names == &exported ? declared : ownDeclared).insert(m);
                std::string symbol =
                    prefix + mangle(m.substr(0, m.find('.'))) + "_" + mangle(m.substr(m.find('.') + 1));
                if (dlsym(lib, symbol.c_str()) != nullptr) found->insert(m);
            }
        }
    }
    EXPECT_EQ(declared.size(), 102u);  // loginUserType and libInitializeReserved added to the 87; 13 of 3.0 interfaces
    EXPECT_EQ(resolved, declared);
    EXPECT_EQ(ownResolved, ownDeclared);  // the fast path's own natives
}
