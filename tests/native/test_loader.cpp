// Loading modules by file name, and the module table behind it.
#include <dlfcn.h>

#include <atomic>
#include <thread>

#include "harness.h"

namespace {

// The function list of the fake copy at `path`, as its own C_GetFunctionList gives it.
jlong listOf(const std::string& path) {
    fakeAt(path);  // opens it
    void* h = dlopen(path.c_str(), RTLD_NOW);
    auto gfl = reinterpret_cast<CK_C_GetFunctionList>(dlsym(h, "C_GetFunctionList"));
    CK_FUNCTION_LIST_PTR fl = nullptr;
    gfl(&fl);
    return static_cast<jlong>(reinterpret_cast<uintptr_t>(fl));
}

void finalize(jlong handle) {
    jobject peer = modulePeer(handle);
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_libFinalize>(jenv(), peer);
    expectNoException();
    jenv()->DeleteLocalRef(peer);
}

}  // namespace

// Which of the four file names opens, for names with and without a directory.
TEST(Loader, CandidatesInOrder) {
    struct Case {
        std::vector<std::string> files;  // copies made in the directory
        std::string name;                // relative to the directory
        std::string opened;              // the file expected to load
    } cases[] = {
        {{"tokmod", "tokmod.so", "libtokmod", "libtokmod.so"}, "tokmod", "tokmod"},
        {{"tokmod.so", "libtokmod", "libtokmod.so"}, "tokmod", "tokmod.so"},
        {{"libtokmod", "libtokmod.so"}, "tokmod", "libtokmod"},
        {{"libtokmod.so"}, "tokmod", "libtokmod.so"},
        {{"sub/libtokmod.so", "libtokmod.so"}, "sub/tokmod", "sub/libtokmod.so"},
        {{".so", "lib", "lib.so"}, "", ".so"},
        {{"lib", "lib.so"}, "", "lib"},
        {{"lib.so"}, "", "lib.so"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (const auto& f : c.files) dir.copyOfFake(f);
        std::string opened = dir.path() + "/" + c.opened;
        jlong h = loadModule(dir.path() + "/" + c.name);
        expectNoException();
        EXPECT_EQ(h, listOf(opened)) << c.name << " should open " << c.opened;
        finalize(h);
    }
}

// LD_LIBRARY_PATH of the test holds libshortmod.so (set before the JVM started).
TEST(Loader, NameWithoutDirectoryIsSearchedOnTheLoaderPath) {
    jlong h = loadModule("shortmod");
    expectNoException();
    EXPECT_NE(h, 0);
    EXPECT_EQ(loadModule("libshortmod.so"), h);
    expectNoException();
    finalize(h);
    finalize(h);

    EXPECT_EQ(loadModule("nosuchmod"), 0);
    expectMessage("dlopen(\"nosuchmod\") failed");
}

TEST(Loader, NameLimitIs256Bytes) {
    TempDir dir;
    std::string prefix = dir.path() + "/";
    std::string name256 = prefix + std::string(256 - prefix.size(), 'm');
    ASSERT_EQ(name256.size(), 256u);

    // Nothing by that name: the whole name is in the message, not truncated.
    EXPECT_EQ(loadModule(name256), 0);
    expectMessage("dlopen(\"" + name256 + "\") failed");

    // Its longest candidate, lib + base + .so, is 262 bytes and is found too.
    std::string base = name256.substr(prefix.size());
    dir.copyOfFake("lib" + base + ".so");
    jlong h = loadModule(name256);
    expectNoException();
    EXPECT_NE(h, 0);
    finalize(h);

    EXPECT_EQ(loadModule(name256 + "m"), 0);
    expectMessage("copyStringBytes(): buffer too small for string!");
}

TEST(Loader, NullNameIsRefused) {
    EXPECT_EQ(loadModuleRaw(nullptr), 0);
    Pending p = takePending();
    ASSERT_TRUE(p.any);
    EXPECT_TRUE(p.isPKCS11());
    EXPECT_FALSE(p.message.empty());
}

TEST(Loader, FailureMessages) {
    EXPECT_EQ(loadModule("/nonexistent/dir/tokmod"), 0);
    expectMessage("dlopen(\"/nonexistent/dir/tokmod\") failed");

    EXPECT_EQ(loadModule(noGflPath()), 0);
    expectMessage("dlsym(\"C_GetFunctionList\") failed");

    TempDir dir;
    std::string failing = dir.copyOfFake("libfailing.so");
    fakeAt(failing).reset();
    fakeAt(failing).getFunctionListRv = CKR_GENERAL_ERROR;
    EXPECT_EQ(loadModule(failing), 0);
    expectMessage("C_GetFunctionList() failed");

    std::string nullList = dir.copyOfFake("libnulllist.so");
    fakeAt(nullList).reset();
    fakeAt(nullList).getFunctionListNull = true;
    EXPECT_EQ(loadModule(nullList), 0);
    expectMessage("C_GetFunctionList() failed");
}

TEST(Loader, FunctionListVersionMustBeTwo) {
    struct Case {
        CK_BYTE major, minor;
        const char* message;  // null: accepted
    } cases[] = {
        {3, 0, "wrong Cryptoki version (3.00)"},
        {1, 5, "wrong Cryptoki version (1.05)"},
        {0, 255, "wrong Cryptoki version (0.255)"},
        {2, 40, nullptr},
        {2, 0, nullptr},
        {2, 20, nullptr},
    };
    TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        std::string path = dir.copyOfFake("libversion" + std::to_string(n++) + ".so");
        fakeAt(path).reset();
        fakeAt(path).listVersion = {c.major, c.minor};
        jlong h = loadModule(path);
        if (c.message != nullptr) {
            EXPECT_EQ(h, 0);
            expectMessage(c.message);
        } else {
            EXPECT_NE(h, 0);
            expectNoException();
            finalize(h);
        }
    }
}

TEST(Loader, SameModuleSharesOneEntry) {
    jlong first = loadModule(fakePath());
    jlong second = loadModule(fakePath());
    expectNoException();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, listOf(fakePath()));

    // The shared entry leaves room for 19 more modules, not 18.
    TempDir dir;
    std::vector<jlong> others;
    for (int i = 0; i < 19; i++) {
        others.push_back(loadModule(dir.copyOfFake("libother" + std::to_string(i) + ".so")));
        expectNoException();
    }
    for (jlong h : others) finalize(h);
    finalize(first);
    finalize(first);
}

TEST(Loader, TableHoldsTwentyModules) {
    TempDir dir;
    std::vector<jlong> loaded;
    for (int i = 0; i < 20; i++) {
        loaded.push_back(loadModule(dir.copyOfFake("libmod" + std::to_string(i) + ".so")));
        expectNoException();
    }
    std::string extra = dir.copyOfFake("libmod20.so");
    // The handle is returned, with the exception pending; the table is unchanged.
    EXPECT_EQ(loadModule(extra), listOf(extra));
    expectMessage("too many different libraries referenced!");
    EXPECT_EQ(loadModule(extra), listOf(extra));
    expectMessage("too many different libraries referenced!");

    // A known module still loads and counts one more reference.
    EXPECT_EQ(loadModule(dir.path() + "/libmod3.so"), loaded[3]);
    expectNoException();
    finalize(loaded[3]);

    // Removing one makes room for exactly one more.
    finalize(loaded[7]);
    EXPECT_EQ(loadModule(extra), listOf(extra));
    expectNoException();
    loaded[7] = listOf(extra);
    for (jlong h : loaded) finalize(h);
}

// Many threads loading and finalising modules at once never corrupt the
// table: every load of a module yields its own list, and at the end the
// table is empty again (room for 20 new modules).
TEST(Loader, ConcurrentLoadsKeepTheTableConsistent) {
    TempDir dir;
    constexpr int threads = 6, modules = 12, rounds = 40;
    std::vector<std::string> paths;
    std::vector<jlong> lists;
    for (int i = 0; i < modules; i++) {
        paths.push_back(dir.copyOfFake("libconc" + std::to_string(i) + ".so"));
        lists.push_back(listOf(paths.back()));
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++) {
        pool.emplace_back([&, t] {
            AttachedThread attached;
            JNIEnv* env = attached.env();
            jclass cls = env->FindClass("com/zemtra/pkcs11/nat/NativePKCS11");
            for (int r = 0; r < rounds; r++) {
                int m = (t * 7 + r) % modules;
                jstring name = env->NewStringUTF(paths[m].c_str());
                jlong h = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_loadPKCS11Library>(env, cls, name);
                if (takePending(env).any || h != lists[m]) failures++;
                jobject peer = modulePeer(h, env);
                framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_libFinalize>(env, peer);
                if (takePending(env).any) failures++;
                env->DeleteLocalRef(peer);
                env->DeleteLocalRef(name);
            }
            env->DeleteLocalRef(cls);
        });
    }
    for (auto& th : pool) th.join();
    EXPECT_EQ(failures.load(), 0);

    std::vector<jlong> fresh;
    for (int i = 0; i < 20; i++) {
        fresh.push_back(loadModule(dir.copyOfFake("libafter" + std::to_string(i) + ".so")));
        expectNoException();
    }
    for (jlong h : fresh) finalize(h);
}

// The loader's own reasons for every candidate, in order, travel as the
// cause of the unchanged message.
TEST(Loader, LoaderReasonsAreTheCause) {
    TempDir dir;
    {
        FILE* f = fopen((dir.path() + "/tokmod").c_str(), "w");
        fputs("not a library\n", f);
        fclose(f);
    }
    const std::string name = dir.path() + "/tokmod";
    EXPECT_EQ(loadModule(name), 0);
    JNIEnv* env = jenv();
    jthrowable raised = env->ExceptionOccurred();
    ASSERT_NE(raised, nullptr);
    env->ExceptionClear();
    jclass throwable = jclassOf("java/lang/Throwable");
    jmethodID getCause = env->GetMethodID(throwable, "getCause", "()Ljava/lang/Throwable;");
    jmethodID getMessage = env->GetMethodID(throwable, "getMessage", "()Ljava/lang/String;");
    auto call = [env](jobject obj, jmethodID m) {
        jobject r = env->CallObjectMethod(obj, m);
        EXPECT_FALSE(env->ExceptionCheck());
        return r;
    };
    EXPECT_EQ(stringOf(static_cast<jstring>(call(raised, getMessage))), "dlopen(\"" + name + "\") failed");
    jobject cause = call(raised, getCause);
    ASSERT_NE(cause, nullptr);
    EXPECT_TRUE(env->IsInstanceOf(cause, jclassOf("java/lang/UnsatisfiedLinkError")));
    const std::string reasons = stringOf(static_cast<jstring>(call(cause, getMessage)));

    // The file that exists is no library; the other three do not exist.
    const std::string candidates[] = {name, name + ".so", dir.path() + "/libtokmod", dir.path() + "/libtokmod.so"};
    size_t at = 0;
    for (const std::string& c : candidates) {
        size_t found = reasons.find(c + ":", at);
        ASSERT_NE(found, std::string::npos) << c << " in " << reasons;
        at = found + c.size();
    }
    EXPECT_EQ(reasons.find("cannot open shared object file"), reasons.find(name + ".so:") + name.size() + 5)
        << "the first candidate exists: its reason is another one; " << reasons;
    size_t missing = 0;
    for (size_t p = reasons.find("cannot open shared object file"); p != std::string::npos;
         p = reasons.find("cannot open shared object file", p + 1)) {
        ++missing;
    }
    EXPECT_EQ(missing, 3u) << reasons;
}
