// Shared fixtures of the native tests: the fake module, its copies, and
// module peers that are finalised when a test ends.
#ifndef KRYVEL_TESTS_HARNESS_H
#define KRYVEL_TESTS_HARNESS_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_module.h"
#include "jvm.h"
#include "kryvel.h"

// Paths of the built fake modules.
std::string fakePath();       // libfakep11.so
std::string noGflPath();      // a library without C_GetFunctionList

// The state of the fake module file at `path` (dlopened like the library does).
fake::State& fakeAt(const std::string& path);
inline fake::State& fakeState() { return fakeAt(fakePath()); }

// A fresh directory for one test, removed with it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    // A real copy of the fake under `name` in this directory: the loader
    // treats links of one file as one library.
    std::string copyOfFake(const std::string& name) const;

private:
    std::string path_;
};

// Calls the exported loader with a Java string.
jlong loadModule(const std::string& name);
jlong loadModuleRaw(jstring name);

// A loaded module and its peer; finalised when it goes out of scope (if the
// peer still refers to it).
class ModulePeer {
public:
    explicit ModulePeer(const std::string& path, bool initialize = false);
    ~ModulePeer();
    jobject peer() const { return peer_; }
    jlong handle() const { return handle_; }
    CK_FUNCTION_LIST_PTR functionList() const { return reinterpret_cast<CK_FUNCTION_LIST_PTR>(handle_); }

private:
    jobject peer_ = nullptr;
    jlong handle_ = 0;
};

// Each test starts from a fresh script of the default fake.
class FakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakeState().reset();
        env = jenv();
    }
    fake::State& fake() { return fakeState(); }
    JNIEnv* env = nullptr;
};

#endif
