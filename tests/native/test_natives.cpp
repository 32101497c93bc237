// Every native method of the four peer classes resolves in the library under
// its JNI name.
#include <dlfcn.h>

#include <set>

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

// "Class.method" for every native method declared by the class.
std::vector<std::string> nativeMethods(const char* className) {
    JNIEnv* env = jenv();
    jclass cls = jclassOf(className);
    jclass classClass = jclassOf("java/lang/Class");
    jclass methodClass = jclassOf("java/lang/reflect/Method");
    jmethodID declared = env->GetMethodID(classClass, "getDeclaredMethods", "()[Ljava/lang/reflect/Method;");
    jmethodID modifiers = env->GetMethodID(methodClass, "getModifiers", "()I");
    jmethodID name = env->GetMethodID(methodClass, "getName", "()Ljava/lang/String;");
    auto methods = static_cast<jobjectArray>(env->CallObjectMethod(cls, declared));
    expectNoException();
    std::vector<std::string> out;
    std::string simple = std::string(className).substr(std::string(className).rfind('/') + 1);
    for (jsize i = 0; i < env->GetArrayLength(methods); i++) {
        jobject m = env->GetObjectArrayElement(methods, i);
        constexpr int nativeModifier = 0x100;
        jint mods = env->CallIntMethod(m, modifiers);
        expectNoException();
        if (mods & nativeModifier) {
            auto n = static_cast<jstring>(env->CallObjectMethod(m, name));
            expectNoException();
            out.push_back(simple + "." + stringOf(n));
            env->DeleteLocalRef(n);
        }
        env->DeleteLocalRef(m);
    }
    expectNoException();
    return out;
}

}  // namespace

TEST(Natives, EveryMethodResolvesUnderItsJniName) {
    void* lib = dlopen(KRYVEL_LIBRARY_PATH, RTLD_NOW);
    ASSERT_NE(lib, nullptr) << dlerror();

    std::set<std::string> declared, resolved;
    for (const char* cls : {"com/zemtra/pkcs11/nat/NativePKCS11", "com/zemtra/pkcs11/nat/NativePKCS11Slot",
                            "com/zemtra/pkcs11/nat/NativePKCS11Session", "com/zemtra/pkcs11/nat/NativePKCS11Object"}) {
        std::string prefix = "Java_" + mangle(std::string(cls).substr(0, std::string(cls).rfind('/') + 1));
        for (const std::string& m : nativeMethods(cls)) {
            declared.insert(m);
            std::string symbol = prefix + mangle(m.substr(0, m.find('.'))) + "_" + mangle(m.substr(m.find('.') + 1));
            if (dlsym(lib, symbol.c_str()) != nullptr) resolved.insert(m);
        }
    }
    EXPECT_EQ(declared.size(), 102u);  // loginUserType and libInitializeReserved added to the 87; 13 of 3.0 interfaces
    EXPECT_EQ(resolved, declared);
}
