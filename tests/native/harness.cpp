/*
 * Loads PKCS#11 test modules through the exported JNI loader and ties their lifetime to C++
 * objects. A path becomes a handle in loadModule, and ModulePeer stores that handle in a Java
 * peer, optionally initialises it, and finalises it on destruction. fakeAt opens the same file
 * with dlopen, so a test reaches the state the loaded module itself uses.
 */
#include "harness.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

std::string fakePath() { return KRYVEL_FAKE_PATH; }
std::string noGflPath() { return KRYVEL_NOGFL_PATH; }

fake::State& fakeAt(const std::string& path) {
    void* h = dlopen(path.c_str(), RTLD_NOW);
    if (h == nullptr) {
        ADD_FAILURE() << "cannot open " << path << ": " << dlerror();
        std::abort();
    }
    auto get = reinterpret_cast<fake::State* (*)()>(dlsym(h, "fake_state"));
    if (get == nullptr) std::abort();
    // The handle is never closed, which keeps the library mapped and the returned reference valid.
    return *get();
}

TempDir::TempDir() {
    char tmpl[] = "/tmp/kryvel-test-XXXXXX";
    path_ = mkdtemp(tmpl);
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string TempDir::copyOfFake(const std::string& name) const {
    fs::path to = fs::path(path_) / name;
    fs::create_directories(to.parent_path());
    fs::copy_file(fakePath(), to, fs::copy_options::overwrite_existing);
    return to.string();
}

jlong loadModuleRaw(jstring name) {
    JNIEnv* env = jenv();
    jclass cls = jclassOf("com/zemtra/pkcs11/nat/NativePKCS11", env);
    jlong h = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_loadPKCS11Library>(env, cls, name);
    env->DeleteLocalRef(cls);
    return h;
}

jlong loadModule(const std::string& name) {
    jstring s = jstr(name);
    jlong h = loadModuleRaw(s);
    jenv()->DeleteLocalRef(s);
    return h;
}

ModulePeer::ModulePeer(const std::string& path, bool initialize) {
    handle_ = loadModule(path);
    expectNoException();
    // modulePeer returns a local reference, which would die with its frame; the global one lasts
    // until the destructor.
    peer_ = jenv()->NewGlobalRef(modulePeer(handle_));
    if (initialize) {
        framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_libInitialize>(jenv(), peer_);
        expectNoException();
    }
}

ModulePeer::~ModulePeer() {
    JNIEnv* env = jenv();
    if (longField(peer_, "functionList") != 0) {
        framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_libFinalize>(env, peer_);
        // Clears an exception from finalising, so it neither fails the test nor stays pending for
        // later JNI calls.
        takePending(env);
    }
    env->DeleteGlobalRef(peer_);
}
