/*
 * Runs a JVM inside the fuzzing process, loads the fuzz module through the library's own JNI
 * functions, and supplies the checks made around a library call. setUp must come first, because
 * the other functions use the globals it fills without testing them. For one call, enter() opens a
 * local frame and forgets old blocks, the call runs, and leave() judges the pending exception,
 * closes the frame and looks at what the JVM printed. A broken rule ends in abort(). The functions
 * on Input and the two value makers turn input bytes into arguments.
 */
#include "fuzz_harness.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kryvel.h"
#include "marshal/block.h"

namespace fuzz {
namespace {

// Filled once by setUp. A JNIEnv belongs to the thread that created the JVM, so the helpers here
// must run on that thread.
JavaVM* vm = nullptr;
JNIEnv* mainEnv = nullptr;
fuzzmod::Control* control = nullptr;
jobject theModule = nullptr, theSlot = nullptr, theSession = nullptr, theObject = nullptr;
jclass pkcs11Exception = nullptr, linkageError = nullptr;

// The JVM prints its -Xcheck:jni warnings on standard output, which goes
// to this file; every call looks at what was added to it.
int jvmOut = -1;
// How far the output has been read; each look starts here, so a warning is reported under the call
// that caused it.
off_t jvmOutSeen = 0;

// Installed as blockExtentHook: it hands the extent of an encoding block to the module, which
// checks pointers against it.
void onBlock(const void* base, size_t size) { control->addBlock(base, size); }

[[noreturn]] void setUpFailed(const char* what) {
    fprintf(stderr, "fuzz harness: %s\n", what);
    abort();
}

jclass globalClass(const char* name) {
    jclass local = mainEnv->FindClass(name);
    if (local == nullptr) setUpFailed(name);
    auto global = static_cast<jclass>(mainEnv->NewGlobalRef(local));
    mainEnv->DeleteLocalRef(local);
    return global;
}

// Takes over the local reference: it is deleted here, so the caller must use only the global one
// returned.
jobject global(jobject local) {
    if (local == nullptr || mainEnv->ExceptionCheck()) setUpFailed("a peer could not be made");
    jobject g = mainEnv->NewGlobalRef(local);
    mainEnv->DeleteLocalRef(local);
    return g;
}

// The signature must take the parent and then a long, because NewObject passes these as varargs
// and converts nothing.
jobject newPeer(const char* cls, const char* sig, jobject parent, jlong id) {
    jclass c = mainEnv->FindClass(cls);
    jmethodID ctor = mainEnv->GetMethodID(c, "<init>", sig);
    jobject peer = mainEnv->NewObject(c, ctor, parent, id);
    mainEnv->DeleteLocalRef(c);
    return global(peer);
}

void watchJvmOutput() {
    char path[] = "/tmp/kryvel-fuzz-jvm-XXXXXX";
    jvmOut = mkstemp(path);
    if (jvmOut < 0) setUpFailed("no file for the JVM's output");
    // The file lives on through its open descriptor and vanishes with the process, however that
    // ends.
    unlink(path);
    // Text still buffered goes to the old standard output; after dup2 it would land in the watched
    // file.
    fflush(stdout);
    dup2(jvmOut, 1);
}

// Anything the JVM printed since the last look: a JNI warning breaks the rules.
void checkJvmOutput(const char* what) {
    fflush(stdout);
    struct stat st {};
    if (fstat(jvmOut, &st) != 0 || st.st_size == jvmOutSeen) return;
    std::string text(static_cast<size_t>(st.st_size - jvmOutSeen), '\0');
    // After dup2, jvmOut and standard output share one file offset; pread leaves it alone, so the
    // JVM goes on writing at the end. With 120 bytes seen and a size of 300, this reads 180 bytes
    // from offset 120.
    const ssize_t n = pread(jvmOut, text.data(), text.size(), jvmOutSeen);
    jvmOutSeen = st.st_size;
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    fputs(text.c_str(), stderr);
    if (text.find("WARNING") != std::string::npos || text.find("Warning") != std::string::npos ||
        text.find("FATAL") != std::string::npos) {
        broken("the JVM printed a warning", what);
    }
}

// Has to outlive setUp, since *argv points into its storage afterwards.
std::vector<char*> extendedArgs;

// libFuzzer's own signal handlers would take the signals the JVM lives on.
void addFuzzerFlags(int* argc, char*** argv) {
    static const char* flags[] = {"-handle_segv=0", "-handle_bus=0", "-handle_ill=0", "-handle_fpe=0",
                                  "-handle_usr1=0", "-handle_usr2=0", "-detect_leaks=0", "-rss_limit_mb=8192"};
    extendedArgs.assign(*argv, *argv + *argc);
    // Flags go before the corpus directories; libFuzzer reads them anywhere.
    for (const char* f : flags) extendedArgs.push_back(const_cast<char*>(f));
    extendedArgs.push_back(nullptr);
    *argc = static_cast<int>(extendedArgs.size() - 1);
    *argv = extendedArgs.data();
}

}  // namespace

void setUp(int* argc, char*** argv) {
    addFuzzerFlags(argc, argv);
    // Comes before the JVM is created, so that start-up messages are caught too.
    watchJvmOutput();

    std::string classPath = std::string("-Djava.class.path=") + KRYVEL_FUZZ_CLASSPATH;
    JavaVMOption options[] = {
        {const_cast<char*>(classPath.c_str()), nullptr},
        {const_cast<char*>("-Xcheck:jni"), nullptr},
        {const_cast<char*>("-Dkryvel.library.skip=true"), nullptr},
        {const_cast<char*>("-Xss2m"), nullptr},
        {const_cast<char*>("-Xmx512m"), nullptr},
        {const_cast<char*>("-XX:+UseSerialGC"), nullptr},
        {const_cast<char*>("-XX:-UsePerfData"), nullptr},
    };
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = sizeof options / sizeof options[0];
    args.options = options;
    void* e = nullptr;
    if (JNI_CreateJavaVM(&vm, &e, &args) != JNI_OK) setUpFailed("JNI_CreateJavaVM failed");
    mainEnv = static_cast<JNIEnv*>(e);
    // The exports are called without System.load: the library's load-time lookups are made here.
    JNI_OnLoad(vm, nullptr);

    // dlopen of a file already loaded gives the same copy, so the control found here is the one
    // behind the module the library loads from this path below.
    void* lib = dlopen(KRYVEL_FUZZ_MODULE_PATH, RTLD_NOW);
    if (lib == nullptr) setUpFailed(dlerror());
    auto controlOf = reinterpret_cast<fuzzmod::Control* (*)()>(dlsym(lib, "fuzzmod_control"));
    if (controlOf == nullptr) setUpFailed("no fuzzmod_control");
    control = controlOf();
    control->answer(nullptr, 0);

    pkcs11Exception = globalClass("com/zemtra/pkcs11/PKCS11Exception");
    linkageError = globalClass("java/lang/LinkageError");

    jclass moduleClass = mainEnv->FindClass("com/zemtra/pkcs11/nat/NativePKCS11");
    jstring path = mainEnv->NewStringUTF(KRYVEL_FUZZ_MODULE_PATH);
    const jlong handle = Java_com_zemtra_pkcs11_nat_NativePKCS11_loadPKCS11Library(mainEnv, moduleClass, path);
    if (handle == 0 || mainEnv->ExceptionCheck()) setUpFailed("the fuzz module did not load");
    // AllocObject runs no constructor, so functionList has to be set by hand from the handle.
    theModule = global(mainEnv->AllocObject(moduleClass));
    mainEnv->SetLongField(theModule, mainEnv->GetFieldID(moduleClass, "functionList", "J"), handle);
    mainEnv->DeleteLocalRef(moduleClass);
    mainEnv->DeleteLocalRef(path);
    Java_com_zemtra_pkcs11_nat_NativePKCS11_libInitialize(mainEnv, theModule);
    if (mainEnv->ExceptionCheck()) setUpFailed("the fuzz module did not initialise");

    // No session is opened and no object created: the module ignores the handles it is given, so
    // plain numbers serve.
    theSlot = newPeer("com/zemtra/pkcs11/nat/NativePKCS11Slot", "(Lcom/zemtra/pkcs11/nat/NativePKCS11;J)V",
                      theModule, 1);
    theSession = newPeer("com/zemtra/pkcs11/nat/NativePKCS11Session",
                         "(Lcom/zemtra/pkcs11/nat/NativePKCS11Slot;J)V", theSlot, 0x100);
    theObject = newPeer("com/zemtra/pkcs11/nat/NativePKCS11Object",
                        "(Lcom/zemtra/pkcs11/nat/NativePKCS11Session;J)V", theSession, 0x200);
    blockExtentHook = onBlock;
    checkJvmOutput("set-up");
}

JNIEnv* env() { return mainEnv; }
fuzzmod::Control& module() { return *control; }
jobject modulePeer() { return theModule; }
jobject slotPeer() { return theSlot; }
jobject sessionPeer() { return theSession; }
jobject objectPeer() { return theObject; }

void broken(const char* what, const std::string& detail) {
    fprintf(stderr, "fuzz invariant broken: %s: %s\n", what, detail.c_str());
    fflush(stderr);
    abort();
}

void enter() {
    // A frame of capacity 0, as a real native call gets.
    if (mainEnv->PushLocalFrame(0) != 0) broken("PushLocalFrame failed", "");
    // Extents of an earlier call must not vouch for the pointers of this one.
    control->forgetBlocks();
}

void leave(const char* what) {
    JNIEnv* e = mainEnv;
    jthrowable t = e->ExceptionOccurred();
    if (t != nullptr) {
        // Cleared before IsInstanceOf, because few JNI functions may be called with an exception
        // pending and -Xcheck:jni would warn. It is thrown again below only so that
        // ExceptionDescribe can print it.
        e->ExceptionClear();
        if (!e->IsInstanceOf(t, pkcs11Exception) && !e->IsInstanceOf(t, linkageError)) {
            e->Throw(t);
            e->ExceptionDescribe();
            broken("an exception that is neither PKCS11Exception nor a lookup error", what);
        }
        e->DeleteLocalRef(t);
    }
    e->PopLocalFrame(nullptr);
    control->forgetBlocks();
    checkJvmOutput(what);
}

int32_t Input::number() {
    // A byte of 23 gives 3 and so INT32_MAX; remainders 6 to 9 take the next byte, 0 to 255.
    switch (byte() % 10) {
        case 0: return 0;
        case 1: return 1;
        case 2: return -1;
        case 3: return INT32_MAX;
        case 4: return INT32_MIN;
        case 5: return static_cast<int32_t>(u32());
        default: return byte();
    }
}

int32_t Input::rangeValue(int32_t length) {
    switch (byte() % 8) {
        case 0: return 0;
        case 1: return length;
        case 2: return length + 1;
        case 3: return length - 1;
        case 4: return -1;
        case 5: return number();
        // For length 16 this gives 0 to 16, both ends included. The test keeps a length of -1 from
        // making the divisor 0.
        default: return length > 0 ? static_cast<int32_t>(byte() % (length + 1)) : 0;
    }
}

jbyteArray byteArray(Input& in, int maxLength) {
    const uint8_t b = in.byte();
    if (b == 0xFF) return nullptr;
    // With maxLength 32, a first byte of 40 gives 40 % 33 = 7 elements; 0xFF was taken above to
    // mean null.
    const int n = b % (maxLength + 1);
    jbyteArray a = mainEnv->NewByteArray(n);
    std::vector<jbyte> bytes(static_cast<size_t>(n));
    for (auto& x : bytes) x = static_cast<jbyte>(in.byte());
    mainEnv->SetByteArrayRegion(a, 0, n, bytes.data());
    return a;
}

jstring string(Input& in, int maxLength) {
    const uint8_t b = in.byte();
    if (b == 0xFF) return nullptr;
    const int n = b % (maxLength + 1);
    std::vector<jchar> chars(static_cast<size_t>(n));
    for (auto& c : chars) {
        const uint8_t k = in.byte();
        // Mostly ASCII; sometimes NUL, a blank, any BMP char or half a surrogate pair.
        c = k < 0xC0 ? static_cast<jchar>(k & 0x7F) : static_cast<jchar>(in.byte() | (in.byte() << 8));
    }
    // The length is passed along, so a NUL inside the string does not end it.
    return mainEnv->NewString(chars.data(), n);
}

}  // namespace fuzz

// LeakSanitizer would report the JVM's own allocations. A module may report
// counts no machine can hold: an allocation past 64 MiB fails as it would on
// a smaller machine, so the library's answer to that failure is what the
// fuzzing sees, and the large counts that still succeed stay quick.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0:allocator_may_return_null=1:max_allocation_size_mb=64";
}
