/*
 * Starts the single JVM that the whole test binary shares, and turns JNI calls into plain C++
 * values that tests can compare. GoogleTest runs the environment's set-up before the first test,
 * which stores the VM and the main thread's env; a listener then wraps each test in a local frame
 * on that env. Helpers reach JNI through jenv() or an env passed in, so a second thread must hold
 * an AttachedThread first. Calls under test leave a Java exception pending, and takePending()
 * turns it into a Pending that the expect functions judge.
 */
#include "jvm.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

JavaVM* theVm = nullptr;
JNIEnv* mainEnv = nullptr;
// A JNIEnv is valid only on its own thread, so each thread keeps its own. The fallback in jenv()
// is the main thread's env, which no other thread may use.
thread_local JNIEnv* threadEnv = nullptr;

// Clear what a helper of the harness itself raised and fail loudly: the
// harness must never leave an exception of its own behind.
void checkHarness(JNIEnv* env, const char* what) {
    if (env->ExceptionCheck()) {
        // ExceptionDescribe() prints the stack trace and also clears the exception, so no separate
        // ExceptionClear() is needed.
        env->ExceptionDescribe();
        ADD_FAILURE() << "harness JNI call failed: " << what;
    }
}

class JvmEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const char* cp = getenv("KRYVEL_TEST_CLASSPATH");
        // The options below point into this string, so it must live until JNI_CreateJavaVM
        // returns. A variable that is set but empty still replaces the default.
        std::string classPath = std::string("-Djava.class.path=") + (cp != nullptr ? cp : KRYVEL_TEST_CLASSPATH_DEFAULT);
        JavaVMOption options[] = {
            {const_cast<char*>(classPath.c_str()), nullptr},
            {const_cast<char*>("-Xcheck:jni"), nullptr},
            {const_cast<char*>("-Dkryvel.library.skip=true"), nullptr},
            {const_cast<char*>("-Xss2m"), nullptr},
        };
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_1_8;
        args.nOptions = sizeof options / sizeof options[0];
        args.options = options;
        // With JNI_FALSE an option the JVM does not know makes its creation fail instead of being
        // dropped silently.
        args.ignoreUnrecognized = JNI_FALSE;
        void* env = nullptr;
        jint rc = JNI_CreateJavaVM(&theVm, &env, &args);
        ASSERT_EQ(rc, JNI_OK) << "JNI_CreateJavaVM failed";
        mainEnv = static_cast<JNIEnv*>(env);
        threadEnv = mainEnv;
        // The tests call the exports without System.load: the library's load-time lookups are made here.
        ASSERT_EQ(JNI_OnLoad(theVm, nullptr), JNI_VERSION_1_8);
    }
    // The JVM is never destroyed: a second one could not be created.
};

// Calls a no-argument String method. No exception may be pending on entry, since FindClass and the
// calls after it are not allowed then. A null result comes back as "", so a Throwable without a
// message looks like one with an empty message.
std::string callString(JNIEnv* env, jobject obj, const char* cls, const char* method) {
    jclass c = env->FindClass(cls);
    jmethodID m = env->GetMethodID(c, method, "()Ljava/lang/String;");
    auto s = static_cast<jstring>(env->CallObjectMethod(obj, m));
    checkHarness(env, method);
    std::string out = s != nullptr ? stringOf(s, env) : "";
    env->DeleteLocalRef(c);
    if (s != nullptr) env->DeleteLocalRef(s);
    return out;
}

// The references a test makes itself live in a frame of its own, wide
// enough for any test: -Xcheck:jni then reports only what a library call
// leaves beyond the frame of that call.
constexpr jint testFrameCapacity = 16384;

class TestFrames : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        // The event fires before the fixture is built and OnTestEnd after it is destroyed, so
        // references made in SetUp() live in this frame too. mainEnv is null if the JVM could not
        // be created.
        if (mainEnv != nullptr && mainEnv->PushLocalFrame(testFrameCapacity) != 0) std::abort();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (mainEnv != nullptr) mainEnv->PopLocalFrame(nullptr);
    }
};

}  // namespace

JNIEnv* jenv() { return threadEnv != nullptr ? threadEnv : mainEnv; }
JavaVM* jvm() { return theVm; }

AttachedThread::AttachedThread() {
    void* env = nullptr;
    theVm->AttachCurrentThread(&env, nullptr);
    env_ = static_cast<JNIEnv*>(env);
    threadEnv = env_;
    // Local frames belong to one thread: the frame the listener pushed on the main thread does not
    // cover this one.
    if (env_->PushLocalFrame(testFrameCapacity) != 0) std::abort();
}

AttachedThread::~AttachedThread() {
    env_->PopLocalFrame(nullptr);
    // The env dies with the detach, so jenv() must not hand it out afterwards.
    threadEnv = nullptr;
    theVm->DetachCurrentThread();
}

Pending takePending(JNIEnv* env) {
    Pending p;
    jthrowable t = env->ExceptionOccurred();
    if (t == nullptr) return p;
    // Cleared before the lookups below, because JNI forbids most calls while an exception is
    // pending. The local reference t keeps the throwable reachable.
    env->ExceptionClear();
    p.any = true;
    jclass cls = env->GetObjectClass(t);
    p.className = callString(env, cls, "java/lang/Class", "getName");
    p.message = callString(env, t, "java/lang/Throwable", "getMessage");
    // The class name is compared exactly, so a subclass does not count. For other classes code
    // stays 0.
    if (p.isPKCS11()) {
        jmethodID m = env->GetMethodID(cls, "getErrorCode", "()I");
        p.code = env->CallIntMethod(t, m);
        checkHarness(env, "getErrorCode");
    }
    env->DeleteLocalRef(cls);
    env->DeleteLocalRef(t);
    return p;
}

void expectNoException(JNIEnv* env) {
    Pending p = takePending(env);
    EXPECT_FALSE(p.any) << "unexpected " << p.className << ": " << p.message;
}

void expectMessage(const std::string& message, JNIEnv* env) {
    Pending p = takePending(env);
    // ASSERT_TRUE returns only from this helper; the calling test carries on after the failure.
    ASSERT_TRUE(p.any) << "expected PKCS11Exception(\"" << message << "\"), nothing pending";
    EXPECT_TRUE(p.isPKCS11()) << p.className << ": " << p.message;
    // An exception raised with the library's own text carries code 0; those with a module's return
    // value are checked by expectCode().
    EXPECT_EQ(p.code, 0);
    EXPECT_EQ(p.message, message);
}

void expectCode(int code, JNIEnv* env) {
    Pending p = takePending(env);
    ASSERT_TRUE(p.any) << "expected PKCS11Exception(" << code << "), nothing pending";
    EXPECT_TRUE(p.isPKCS11()) << p.className << ": " << p.message;
    EXPECT_EQ(p.code, code) << p.message;
}

jstring jstr(const char* s, JNIEnv* env) { return env->NewStringUTF(s); }
jstring jstr(const std::string& s, JNIEnv* env) { return env->NewStringUTF(s.c_str()); }

jbyteArray jbytes(const std::vector<unsigned char>& b, JNIEnv* env) {
    jbyteArray a = env->NewByteArray(static_cast<jsize>(b.size()));
    env->SetByteArrayRegion(a, 0, static_cast<jsize>(b.size()), reinterpret_cast<const jbyte*>(b.data()));
    return a;
}

std::vector<unsigned char> bytesOf(jbyteArray a, JNIEnv* env) {
    std::vector<unsigned char> out(static_cast<size_t>(env->GetArrayLength(a)));
    env->GetByteArrayRegion(a, 0, static_cast<jsize>(out.size()), reinterpret_cast<jbyte*>(out.data()));
    return out;
}

std::string stringOf(jstring s, JNIEnv* env) {
    const char* c = env->GetStringUTFChars(s, nullptr);
    // The length counts bytes of modified UTF-8, not characters: U+1F511 is a surrogate pair of 3
    // bytes each, so 6 bytes. U+0000 is stored as C0 80.
    std::string out(c, static_cast<size_t>(env->GetStringUTFLength(s)));
    env->ReleaseStringUTFChars(s, c);
    return out;
}

jclass jclassOf(const char* name, JNIEnv* env) {
    jclass c = env->FindClass(name);
    checkHarness(env, name);
    return c;
}

// The variable arguments are read by the types in sig and never converted: a J parameter needs a
// real jlong, not an int literal.
jobject newObject(const char* cls, const char* sig, ...) {
    JNIEnv* env = jenv();
    jclass c = jclassOf(cls, env);
    jmethodID ctor = env->GetMethodID(c, "<init>", sig);
    checkHarness(env, sig);
    va_list args;
    va_start(args, sig);
    jobject obj = env->NewObjectV(c, ctor, args);
    va_end(args);
    checkHarness(env, cls);
    return obj;
}

jobject modulePeer(jlong functionList, JNIEnv* env) {
    jclass c = jclassOf("com/zemtra/pkcs11/nat/NativePKCS11", env);
    // AllocObject runs no constructor, so fields other than functionList keep Java's defaults of
    // 0, false or null.
    jobject peer = env->AllocObject(c);
    checkHarness(env, "AllocObject NativePKCS11");
    env->SetLongField(peer, env->GetFieldID(c, "functionList", "J"), functionList);
    checkHarness(env, "functionList");
    return peer;
}

// Unlike modulePeer(), this and the two helpers below run the Java constructor, on the calling
// thread's env.
jobject slotPeer(jobject module, jlong slotID, JNIEnv* env) {
    (void)env;
    return newObject("com/zemtra/pkcs11/nat/NativePKCS11Slot", "(Lcom/zemtra/pkcs11/nat/NativePKCS11;J)V", module, slotID);
}

jobject sessionPeer(jobject slot, jlong session, JNIEnv* env) {
    (void)env;
    return newObject("com/zemtra/pkcs11/nat/NativePKCS11Session", "(Lcom/zemtra/pkcs11/nat/NativePKCS11Slot;J)V", slot,
                     session);
}

// The session may be null: tests build such orphans to see how a read treats a peer it cannot
// resolve.
jobject objectPeer(jobject session, jlong object, JNIEnv* env) {
    (void)env;
    return newObject("com/zemtra/pkcs11/nat/NativePKCS11Object", "(Lcom/zemtra/pkcs11/nat/NativePKCS11Session;J)V",
                     session, object);
}

static jfieldID fieldOf(JNIEnv* env, jobject obj, const char* name, const char* sig) {
    jclass c = env->GetObjectClass(obj);
    jfieldID f = env->GetFieldID(c, name, sig);
    checkHarness(env, name);
    // The field ID outlives this reference, since obj itself keeps its class loaded.
    env->DeleteLocalRef(c);
    return f;
}

jlong longField(jobject obj, const char* name, JNIEnv* env) {
    return env->GetLongField(obj, fieldOf(env, obj, name, "J"));
}

jobject objectField(jobject obj, const char* name, const char* sig, JNIEnv* env) {
    return env->GetObjectField(obj, fieldOf(env, obj, name, sig));
}

int intField(jobject obj, const char* name, JNIEnv* env) {
    return env->GetIntField(obj, fieldOf(env, obj, name, "I"));
}

std::string stringField(jobject obj, const char* name, JNIEnv* env) {
    auto s = static_cast<jstring>(objectField(obj, name, "Ljava/lang/String;", env));
    // The marker keeps a null field apart from an empty string.
    return s != nullptr ? stringOf(s, env) : std::string("<null>");
}

CaptureStderr::CaptureStderr(int fd) : fd_(fd) {
    char tmpl[] = "/tmp/kryvel-stderr-XXXXXX";
    int file = mkstemp(tmpl);
    path_ = tmpl;
    // Text buffered before the capture must reach the old target; flushed later, it would land in
    // the file.
    fflush(stderr);
    fflush(stdout);
    saved_ = dup(fd_);
    dup2(file, fd_);
    close(file);
}

std::string CaptureStderr::text() {
    if (!done_) {
        // Flushed while still redirected, so buffered output ends up in the file before the
        // descriptor is restored and the file read. Later calls return the stored text.
        fflush(stderr);
        fflush(stdout);
        dup2(saved_, fd_);
        close(saved_);
        std::ifstream in(path_);
        std::stringstream ss;
        ss << in.rdbuf();
        text_ = ss.str();
        unlink(path_.c_str());
        done_ = true;
    }
    return text_;
}

// Restores the descriptor and removes the file even when a test never asked for the text.
CaptureStderr::~CaptureStderr() { text(); }

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new JvmEnvironment);  // owned by GoogleTest
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestFrames);  // owned by GoogleTest
    const int rc = RUN_ALL_TESTS();
    // The JVM is never destroyed, and its watcher thread, which checks the
    // signal handlers under -Xcheck:jni, still runs while exit() tears down
    // the JVM's own static state: it then reports "handler modified" for
    // handlers nobody touched. Leaving without static destructors ends that.
    fflush(nullptr);
    // _Exit need not write out stdio buffers, hence the flush just before it.
    std::_Exit(rc);
}

// The JVM's own allocations are not ours to report.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libjvm.so\nleak:libjli.so\nleak:libjava.so\nleak:libz.so\nleak:libzip.so\n";
}
