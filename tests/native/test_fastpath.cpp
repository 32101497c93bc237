// The Java fast path of NativePKCS11Session: the walk made in Java and the
// static natives on handles must give what the exported natives give, for
// every peer, every broken chain and every argument; peers of other classes
// fall back to the native walk.
#include <atomic>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>

#include "opensession.h"

namespace {

using ByteVec = std::vector<unsigned char>;

// Class names in the slash form FindClass takes. The two signatures after them wrap such a name in
// "L" and ";", the form GetFieldID needs for a field that holds an object.
constexpr const char* moduleCls = "com/zemtra/pkcs11/nat/NativePKCS11";
constexpr const char* sessionCls = "com/zemtra/pkcs11/nat/NativePKCS11Session";
constexpr const char* slotSig = "Lcom/zemtra/pkcs11/nat/NativePKCS11Slot;";
constexpr const char* moduleSig = "Lcom/zemtra/pkcs11/nat/NativePKCS11;";

// The harness's JVM loads no library (the tests call the exports), so the
// natives the Java methods call are bound here to the library's functions
// (unframed<>: the JVM makes their frames when it calls them).
void bindFastPath(JNIEnv* env) {
    // One native method to bind: its Java name, its JNI signature and the C++ function behind it.
    // Name and signature must match a native declaration of the Java class together, as overloads
    // differ only by signature.
    struct Binding {
        const char* name;
        const char* sig;
        void* fn;
    };
    // The natives come in pairs. A Walk entry has the arguments of the Java method itself and
    // starts from the peer. A Fast entry takes two longs in place of the receiver and one more
    // long in place of a key or object peer, so signInitWalk's (mechanism, parameter, key) becomes
    // (JJ, mechanism, parameter, J) in signInitFast. findObjectFast also takes the session peer,
    // because the object it returns must refer to its session. A new pair needs both lines here,
    // or the Java method that calls it fails with UnsatisfiedLinkError.
    static const Binding bindings[] = {
        {"generateRandomWalk", "([BII)V", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_generateRandomWalk>)},
        {"generateRandomFast", "(JJ[BII)V", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_generateRandomFast>)},
        {"digestInitWalk", "(ILjava/lang/Object;)V", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestInitWalk>)},
        {"digestInitFast", "(JJILjava/lang/Object;)V", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestInitFast>)},
        {"digestWalk", "([BII[BI)I", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestWalk>)},
        {"digestFast", "(JJ[BII[BI)I", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestFast>)},
        {"signInitWalk", "(ILjava/lang/Object;Lcom/zemtra/pkcs11/PKCS11Object;)V",
         reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signInitWalk>)},
        {"signInitFast", "(JJILjava/lang/Object;J)V", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signInitFast>)},
        {"signWalk", "([BII[BI)I", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signWalk>)},
        {"signFast", "(JJ[BII[BI)I", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signFast>)},
        {"getByteArrayAttributeValueWalk", "(Lcom/zemtra/pkcs11/PKCS11Object;I)[B",
         reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getByteArrayAttributeValueWalk>)},
        {"getByteArrayAttributeValueFast", "(JJJI)[B", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getByteArrayAttributeValueFast>)},
        {"findObjectsInitWalk", "(Ljava/lang/Object;Ljava/lang/Object;)V",
         reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObjectsInitWalk>)},
        {"findObjectsInitFast", "(JJLjava/lang/Object;Ljava/lang/Object;)V",
         reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObjectsInitFast>)},
        {"findObjectWalk", "()Lcom/zemtra/pkcs11/nat/NativePKCS11Object;", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObjectWalk>)},
        {"findObjectFast", "(JJLcom/zemtra/pkcs11/nat/NativePKCS11Session;)Lcom/zemtra/pkcs11/nat/NativePKCS11Object;",
         reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObjectFast>)},
        {"findObjectsFinalWalk", "()V", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObjectsFinalWalk>)},
        {"findObjectsFinalFast", "(JJ)V", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObjectsFinalFast>)},
        {"getBoolAttributeValueWalk", "(Lcom/zemtra/pkcs11/PKCS11Object;I)Z", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getBoolAttributeValueWalk>)},
        {"getBoolAttributeValueFast", "(JJJI)Z", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getBoolAttributeValueFast>)},
        {"getIntAttributeValueWalk", "(Lcom/zemtra/pkcs11/PKCS11Object;I)I", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getIntAttributeValueWalk>)},
        {"getIntAttributeValueFast", "(JJJI)I", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getIntAttributeValueFast>)},
        {"getStringAttributeValueWalk", "(Lcom/zemtra/pkcs11/PKCS11Object;I)Ljava/lang/String;", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getStringAttributeValueWalk>)},
        {"getStringAttributeValueFast", "(JJJI)Ljava/lang/String;", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getStringAttributeValueFast>)},
        {"getDateAttributeValueWalk", "(Lcom/zemtra/pkcs11/PKCS11Object;I)Ljava/util/Date;", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getDateAttributeValueWalk>)},
        {"getDateAttributeValueFast", "(JJJI)Ljava/util/Date;", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getDateAttributeValueFast>)},
        {"getBigIntegerAttributeValueWalk", "(Lcom/zemtra/pkcs11/PKCS11Object;I)Ljava/math/BigInteger;", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getBigIntegerAttributeValueWalk>)},
        {"getBigIntegerAttributeValueFast", "(JJJI)Ljava/math/BigInteger;", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getBigIntegerAttributeValueFast>)},
        {"decryptInitWalk", "(ILjava/lang/Object;Lcom/zemtra/pkcs11/PKCS11Object;)V", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptInitWalk>)},
        {"decryptInitFast", "(JJILjava/lang/Object;J)V", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptInitFast>)},
        {"verifyInitWalk", "(ILjava/lang/Object;Lcom/zemtra/pkcs11/PKCS11Object;)V", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyInitWalk>)},
        {"verifyInitFast", "(JJILjava/lang/Object;J)V", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyInitFast>)},
        {"encryptWalk", "([BII[BI)I", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptWalk>)},
        {"encryptFast", "(JJ[BII[BI)I", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptFast>)},
        {"encryptUpdateWalk", "([BII[BI)I", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptUpdateWalk>)},
        {"encryptUpdateFast", "(JJ[BII[BI)I", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptUpdateFast>)},
        {"decryptWalk", "([BII[BI)I", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptWalk>)},
        {"decryptFast", "(JJ[BII[BI)I", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptFast>)},
        {"decryptUpdateWalk", "([BII[BI)I", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptUpdateWalk>)},
        {"decryptUpdateFast", "(JJ[BII[BI)I", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptUpdateFast>)},
        {"encryptFinalWalk", "([BI)I", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptFinalWalk>)},
        {"encryptFinalFast", "(JJ[BI)I", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptFinalFast>)},
        {"decryptFinalWalk", "([BI)I", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptFinalWalk>)},
        {"decryptFinalFast", "(JJ[BI)I", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptFinalFast>)},
        {"digestFinalWalk", "([BI)I", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestFinalWalk>)},
        {"digestFinalFast", "(JJ[BI)I", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestFinalFast>)},
        {"signFinalWalk", "([BI)I", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signFinalWalk>)},
        {"signFinalFast", "(JJ[BI)I", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signFinalFast>)},
        {"digestUpdateWalk", "([BII)V", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestUpdateWalk>)},
        {"digestUpdateFast", "(JJ[BII)V", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestUpdateFast>)},
        {"signUpdateWalk", "([BII)V", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signUpdateWalk>)},
        {"signUpdateFast", "(JJ[BII)V", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signUpdateFast>)},
        {"verifyUpdateWalk", "([BII)V", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyUpdateWalk>)},
        {"verifyUpdateFast", "(JJ[BII)V", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyUpdateFast>)},
        {"verifyWalk", "([BII[BII)Z", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyWalk>)},
        {"verifyFast", "(JJ[BII[BII)Z", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyFast>)},
        {"verifyFinalWalk", "([BII)Z", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyFinalWalk>)},
        {"verifyFinalFast", "(JJ[BII)Z", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyFinalFast>)},
    };
    // The object peer's own typed reads. Here the object is the receiver, so a Walk entry takes
    // only the attribute type, while a Fast entry has the same (JJJI) arguments as the session's.
    // The functions still differ from the session's, since a native is bound per class.
    static const Binding objectBindings[] = {
        {"getBoolAttributeValueWalk", "(I)Z", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getBoolAttributeValueWalk>)},
        {"getBoolAttributeValueFast", "(JJJI)Z", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getBoolAttributeValueFast>)},
        {"getIntAttributeValueWalk", "(I)I", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getIntAttributeValueWalk>)},
        {"getIntAttributeValueFast", "(JJJI)I", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getIntAttributeValueFast>)},
        {"getStringAttributeValueWalk", "(I)Ljava/lang/String;", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getStringAttributeValueWalk>)},
        {"getStringAttributeValueFast", "(JJJI)Ljava/lang/String;", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getStringAttributeValueFast>)},
        {"getByteArrayAttributeValueWalk", "(I)[B", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getByteArrayAttributeValueWalk>)},
        {"getByteArrayAttributeValueFast", "(JJJI)[B", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getByteArrayAttributeValueFast>)},
        {"getDateAttributeValueWalk", "(I)Ljava/util/Date;", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getDateAttributeValueWalk>)},
        {"getDateAttributeValueFast", "(JJJI)Ljava/util/Date;", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getDateAttributeValueFast>)},
        {"getBigIntegerAttributeValueWalk", "(I)Ljava/math/BigInteger;", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getBigIntegerAttributeValueWalk>)},
        {"getBigIntegerAttributeValueFast", "(JJJI)Ljava/math/BigInteger;", reinterpret_cast<void*>(unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getBigIntegerAttributeValueFast>)},
    };
    // Registers the range [first, last) on one class. Both tables go through it, so the conversion
    // to JNI's own struct is written once.
    auto bind = [env](const char* cls, const Binding* first, const Binding* last) {
        std::vector<JNINativeMethod> methods;
        for (const Binding* b = first; b != last; ++b) {
            // JNINativeMethod declares its strings as plain char*, hence the const_casts on the
            // literals; registration only reads them.
            methods.push_back({const_cast<char*>(b->name), const_cast<char*>(b->sig), b->fn});
        }
        // RegisterNatives gives 0 on success. A name or signature the class does not declare as
        // native gives a negative result and leaves NoSuchMethodError pending. The vector may go
        // away afterwards, because the JVM keeps the function pointers and not this array.
        return env->RegisterNatives(env->FindClass(cls), methods.data(), static_cast<jint>(methods.size()));
    };
    // ASSERT_EQ returns from this function only, not from SetUp, but GoogleTest skips the body of
    // a test whose SetUp recorded a fatal failure. So no test runs with half of the natives bound.
    ASSERT_EQ(bind(sessionCls, std::begin(bindings), std::end(bindings)), 0);
    ASSERT_EQ(bind("com/zemtra/pkcs11/nat/NativePKCS11Object", std::begin(objectBindings), std::end(objectBindings)), 0);
}

// Fixture for tests that call the Java methods themselves. Without the binding, the first such
// call would end in UnsatisfiedLinkError rather than reach the library.
class FastPath : public OpenSessionTest {
protected:
    // The base fixture is set up first because the binding works through its env. The binding is
    // repeated for each test of the fixture, which only registers the same functions again.
    void SetUp() override {
        OpenSessionTest::SetUp();
        bindFastPath(env);
    }
};

// A module peer made by its constructor (the harness's are not), holding `functionList`.
jobject constructedModule(JNIEnv* env, jlong functionList) {
    // Running the constructor is the point: the Java methods take their own walk only over peers
    // that were constructed, and send others to the native walk.
    jobject peer = newObject(moduleCls, "()V");
    // The handle is stored straight into the field, so several peers can share one function list,
    // as the tests do with module->handle().
    env->SetLongField(peer, env->GetFieldID(env->FindClass(moduleCls), "functionList", "J"), functionList);
    return peer;
}

// What one call did: its exception, its result, and the module calls it made.
struct Outcome {
    // The exception the call left, or none. It is compared by class, code and message, so an error
    // of the right class with another text still counts as a difference.
    Pending pending;
    // The returned value as text. It is empty for void methods and whenever an exception is
    // pending, since a return value means nothing then.
    std::string result;
    // The calls that reached the fake, in order and with their arguments, for example
    // "C_GenerateRandom(256,4,) ". Empty when the call failed before it got to the module.
    std::string calls;
};

// Puts an outcome on one line, so that a single EXPECT_EQ compares everything and a failure prints
// both sides in full.
std::string describe(const Outcome& o) {
    std::ostringstream s;
    // An exception comes first, as class name, code and message; "-" stands for none. The checks
    // at the end of the first test match on this beginning, so the order of the parts matters to
    // them.
    s << (o.pending.any ? o.pending.className + " " + std::to_string(o.pending.code) + " " + o.pending.message : "-")
      << " | " << o.result << " | " << o.calls;
    return s.str();
}

// One method called both ways on a session peer: through the Java method
// (the fast path, or its fall-back) and through the exported native.
struct Row {
    // The label shown when the two ways differ. It is a bare pointer, so it has to be a string
    // that lives as long as the row; the rows here use literals.
    const char* what;
    // Both functions take the session as an argument, so one row can be run on every chain. They
    // return the result as text and leave an exception pending for run() to pick up.
    std::function<std::string(JNIEnv*, jobject)> java;
    std::function<std::string(JNIEnv*, jobject)> exported;
};

// Finds an instance method of the session class. An unknown name or signature gives null with
// NoSuchMethodError pending. The ID also works on peers of subclasses, where the call is
// dispatched virtually.
jmethodID method(JNIEnv* env, const char* name, const char* sig) {
    return env->GetMethodID(env->FindClass(sessionCls), name, sig);
}

// Writes a byte array as decimal numbers, so {1, 255} becomes "1,255,". Null and an empty array
// stay distinct: "null" against an empty text.
std::string bytesText(JNIEnv* env, jbyteArray a) {
    // This test must come first: with an exception pending, most JNI functions may not be called,
    // and reading the array would be such a call.
    if (env->ExceptionCheck()) return "";
    if (a == nullptr) return "null";
    std::ostringstream s;
    // The cast makes the stream print a number; an unsigned char would be written as a character.
    for (unsigned char b : bytesOf(a, env)) s << static_cast<int>(b) << ',';
    return s.str();
}

// A found object peer: its handle and whether it hangs off `session`.
std::string peerText(JNIEnv* env, jobject found, jobject session) {
    // As in bytesText, nothing may be read from the peer while an exception is pending.
    if (env->ExceptionCheck()) return "";
    if (found == nullptr) return "null";
    // The class is taken from the peer itself. A lookup of "session" or "objectID64" on it starts
    // at the peer's real class.
    jclass c = env->GetObjectClass(found);
    const jlong handle = env->GetLongField(found, env->GetFieldID(c, "objectID64", "J"));
    jobject owner = env->GetObjectField(found, env->GetFieldID(c, "session", "Lcom/zemtra/pkcs11/nat/NativePKCS11Session;"));
    std::ostringstream s;
    // Two references to one object need not be equal as pointers, so identity is asked of the JVM
    // with IsSameObject.
    s << handle << (env->IsSameObject(owner, session) ? " of the session" : " of another");
    return s.str();
}

// Rows of the shapes the call patterns share: the Java method of that name
// and the exported function (framed), on the same arguments.
std::string intText(JNIEnv* env, jint n) { return env->ExceptionCheck() ? std::string() : std::to_string(n); }

using InOutExport = jint (*)(JNIEnv*, jobject, jbyteArray, jint, jint, jbyteArray, jint);
using OutExport = jint (*)(JNIEnv*, jobject, jbyteArray, jint);
using InExport = void (*)(JNIEnv*, jobject, jbyteArray, jint, jint);
using InitExport = void (*)(JNIEnv*, jobject, jint, jobject, jobject);

// Builds a row for the calls that read one array range and write into another. The lambdas copy
// the method ID and the array references; those are references of the calling test's frame, so the
// row can be used only while that frame lives and on its thread.
Row inOutRow(JNIEnv* env, const char* name, InOutExport exported, jbyteArray in, jint inOff, jint inLen,
             jbyteArray out, jint outOff) {
    const jmethodID m = method(env, name, "([BII[BI)I");
    // The call is an argument of intText, so it has finished before intText looks for a pending
    // exception. Both sides depend on this order.
    return {name, [=](JNIEnv* e, jobject s) { return intText(e, e->CallIntMethod(s, m, in, inOff, inLen, out, outOff)); },
            [=](JNIEnv* e, jobject s) { return intText(e, exported(e, s, in, inOff, inLen, out, outOff)); }};
}

// The same for the calls that only write output, the Final ones. There is no length argument: the
// method gets the array and the offset to start at.
Row outRow(JNIEnv* env, const char* name, OutExport exported, jbyteArray out, jint outOff) {
    const jmethodID m = method(env, name, "([BI)I");
    return {name, [=](JNIEnv* e, jobject s) { return intText(e, e->CallIntMethod(s, m, out, outOff)); },
            [=](JNIEnv* e, jobject s) { return intText(e, exported(e, s, out, outOff)); }};
}

// The same for the Update calls, which return nothing. The result text is always empty here, so
// the two ways are told apart only by their exception and their module calls.
Row inRow(JNIEnv* env, const char* name, InExport exported, jbyteArray in, jint off, jint len) {
    const jmethodID m = method(env, name, "([BII)V");
    return {name, [=](JNIEnv* e, jobject s) { e->CallVoidMethod(s, m, in, off, len); return std::string(); },
            [=](JNIEnv* e, jobject s) { exported(e, s, in, off, len); return std::string(); }};
}

// The same for the calls that start an operation with a key. The key is a plain jobject and JNI
// does not hold it to the declared PKCS11Object as the Java compiler would, which lets a test pass
// an object of a wrong class.
Row initRow(JNIEnv* env, const char* name, InitExport exported, jint mechanism, jobject parameter, jobject key) {
    const jmethodID m = method(env, name, "(ILjava/lang/Object;Lcom/zemtra/pkcs11/PKCS11Object;)V");
    return {name, [=](JNIEnv* e, jobject s) { e->CallVoidMethod(s, m, mechanism, parameter, key); return std::string(); },
            [=](JNIEnv* e, jobject s) { exported(e, s, mechanism, parameter, key); return std::string(); }};
}

// A typed read's result as text: a boolean or int as a number, a byte[] by
// its bytes, any other object by toString().
std::string valueText(JNIEnv* env, jvalue v, char kind) {
    // A pending exception makes the value meaningless, and the toString call below would not be
    // allowed with one.
    if (env->ExceptionCheck()) return "";
    // For 'Z' and 'I' the number lies in the union itself. These two have to be handled before the
    // null test, which would otherwise take the bits of a number for a reference.
    if (kind == 'Z') return std::to_string(v.z);
    if (kind == 'I') return std::to_string(v.i);
    if (v.l == nullptr) return "null";
    if (kind == '[') return bytesText(env, static_cast<jbyteArray>(v.l));
    // Looking toString up on Object serves String, Date and BigInteger alike, as the call runs the
    // override of the actual class.
    jclass c = env->FindClass("java/lang/Object");
    auto text = static_cast<jstring>(env->CallObjectMethod(v.l, env->GetMethodID(c, "toString", "()Ljava/lang/String;")));
    // If toString itself raises, the exception stays pending and run() records it along with this
    // text.
    return env->ExceptionCheck() ? std::string("toString failed") : stringOf(text, env);
}

// Packs the return value of an exported function into a jvalue, choosing the member by the C++
// type. Together with callRead this lets valueText treat both ways of calling alike.
template <typename R>
jvalue asValue(R r) {
    jvalue v{};
    // The choice has to be made at compile time: with an ordinary if, the last branch would have
    // to assign a number to a jobject and would not compile.
    if constexpr (std::is_same_v<R, jboolean>) v.z = r;
    else if constexpr (std::is_same_v<R, jint>) v.i = r;
    else v.l = r;
    return v;
}

// Calls the Java method through the JNI function that fits its return type, which JNI requires.
// The forms ending in A take the arguments as an array, so reads with one and with two arguments
// can share this function.
jvalue callRead(JNIEnv* env, jobject target, jmethodID m, char kind, const jvalue* args) {
    jvalue v{};
    if (kind == 'Z') v.z = env->CallBooleanMethodA(target, m, args);
    else if (kind == 'I') v.i = env->CallIntMethodA(target, m, args);
    else v.l = env->CallObjectMethodA(target, m, args);
    return v;
}

// A typed read of the session (`object`, `type`), whose Java method returns
// `ret` (kind: its first character), through the Java method and the
// exported function.
template <typename Exported>
Row sessionRead(JNIEnv* env, const char* name, const char* ret, Exported exported, jobject object, jint type) {
    // The signature is put together from the fixed arguments and the return type; "Z" gives
    // "(Lcom/zemtra/pkcs11/PKCS11Object;I)Z". The temporary string lives until the end of this
    // statement, which is long enough for the lookup.
    const jmethodID m = method(env, name, (std::string("(Lcom/zemtra/pkcs11/PKCS11Object;I)") + ret).c_str());
    // The first character is enough to choose the call: 'Z', 'I', '[' for the byte array and 'L'
    // for any other object. Storing it by value also keeps the lambdas from holding on to `ret`.
    const char kind = ret[0];
    return {name,
            [=](JNIEnv* e, jobject s) {
                // jvalue is a union, so each argument must be written to the member that matches
                // its place in the signature: l for the object, then i for the type.
                jvalue args[2];
                args[0].l = object;
                args[1].i = type;
                return valueText(e, callRead(e, s, m, kind, args), kind);
            },
            [=](JNIEnv* e, jobject s) { return valueText(e, asValue(exported(e, s, object, type)), kind); }};
}

// The same read of an object peer that `make` builds on the session.
template <typename Exported>
Row objectRead(JNIEnv* env, const char* name, const char* ret, Exported exported, jobject (*make)(JNIEnv*, jobject),
               jint type) {
    // The lookup is on the object class, where the method takes only the attribute type.
    const jmethodID m =
        env->GetMethodID(env->FindClass("com/zemtra/pkcs11/nat/NativePKCS11Object"), name, (std::string("(I)") + ret).c_str());
    const char kind = ret[0];
    return {name,
            [=](JNIEnv* e, jobject s) {
                jvalue args[1];
                args[0].i = type;
                // `make` runs inside the row and not when the row is built, because the session is
                // known only then. Each way of calling therefore gets a fresh peer on the session
                // of the chain under test.
                return valueText(e, callRead(e, make(e, s), m, kind, args), kind);
            },
            [=](JNIEnv* e, jobject s) { return valueText(e, asValue(exported(e, make(e, s), type)), kind); }};
}

// 0x55 is the handle the first test fills with attributes in the fake, so a read through this peer
// can succeed.
jobject exactObject(JNIEnv*, jobject session) { return objectPeer(session, 0x55); }
// Carries two handles whose attributes differ in the fake. If the two ways read different fields,
// it shows in the handle passed to the module and in the value that comes back.
jobject shadowingObjectOf(JNIEnv*, jobject session) {
    return newObject("com/zemtra/pkcs11/testhooks/ShadowingObject", "(Lcom/zemtra/pkcs11/nat/NativePKCS11Session;JJ)V",
                     session, jlong{0x55}, jlong{0x66});
}
// The chain is broken at its first link here, whatever session the row is run on.
jobject objectWithoutSession(JNIEnv*, jobject) { return objectPeer(nullptr, 0x55); }
// An object peer made without its constructor: its flag is false.
jobject unconstructedObject(JNIEnv* env, jobject session) {
    // AllocObject runs neither constructor nor field initialisers, so the session and the handle
    // are set by hand. They are the ones exactObject uses, which leaves the missing construction
    // as the only difference.
    jclass c = env->FindClass("com/zemtra/pkcs11/nat/NativePKCS11Object");
    jobject peer = env->AllocObject(c);
    env->SetObjectField(peer, env->GetFieldID(c, "session", "Lcom/zemtra/pkcs11/nat/NativePKCS11Session;"), session);
    env->SetLongField(peer, env->GetFieldID(c, "objectID64", "J"), 0x55);
    return peer;
}
jobject objectOfHandle0(JNIEnv*, jobject session) { return objectPeer(session, 0); }  // no quiet end: the module is asked

// Runs one side of a row and collects what it did. The fake is shared by all runs, so this
// function has to separate the traces of one call from those before it.
Outcome run(JNIEnv* env, fake::State& fake, const std::function<std::string(JNIEnv*, jobject)>& f, jobject session) {
    // Starts the fake's search from the beginning again. There is a single find result, so without
    // this the first findObject would use it up and the second run would see a different answer.
    fake.findPos = 0;
    // The number of calls recorded so far marks where this run begins; the list itself is not
    // cleared.
    const size_t before = fake.calls.size();
    Outcome o;
    o.result = f(env, session);
    // The exception has to be taken before anything else is done with JNI, or it would leak into
    // the next run.
    o.pending = takePending(env);
    std::ostringstream s;
    for (size_t i = before; i < fake.calls.size(); ++i) {
        s << fake.calls[i].fn << '(';
        for (CK_ULONG a : fake.calls[i].args) s << a << ',';
        s << ") ";
    }
    o.calls = s.str();
    return o;
}

}  // namespace

// Every error the native walk raises, the walk in Java raises the same, in
// the same order with the argument checks; and where nothing fails, both
// make the same module calls with the same results. Peers of other classes
// (a subclass, a shadowing field at any level, a session made without its
// constructor) go the native walk's way from the Java method.
TEST_F(FastPath, JavaMethodsActAsTheExportedNatives) {
    // The two objects get different labels, so that a read through a shadowing peer shows which
    // handle was used.
    fake().objects[0x55][CKA_LABEL] = textBytes("label");
    fake().objects[0x66][CKA_LABEL] = textBytes("shadowed");
    fake().findResults = {0x77};
    // The function list of the harness's module. The usable chains share it, so their calls all
    // arrive at the same fake.
    const jlong fl = module->handle();

    // The chains a session can sit on.
    jobject mod = constructedModule(env, fl);
    jobject slot = slotPeer(mod, 1);
    // This peer gets its handle from a loadModule call of its own, because it is about to be
    // finalised.
    jobject finalised = constructedModule(env, loadModule(fakePath()));
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_libFinalize>(env, finalised);
    expectNoException();
    // The chain depends on this state: a properly constructed module whose function list is 0. If
    // libFinalize left the field alone, the "finalised module" rows would quietly test an ordinary
    // chain.
    ASSERT_EQ(longField(finalised, "functionList"), 0);
    jobject shadowingModule = newObject("com/zemtra/pkcs11/testhooks/ShadowingModule", "(J)V", fl);
    // A session with valid fields whose constructor never ran. Its handle 0x103 differs from those
    // of the other sessions, so the recorded arguments show that it was the one used.
    jobject unconstructed = env->AllocObject(env->FindClass(sessionCls));
    env->SetObjectField(unconstructed, env->GetFieldID(env->FindClass(sessionCls), "slot", slotSig), slot);
    env->SetLongField(unconstructed, env->GetFieldID(env->FindClass(sessionCls), "sessionID64", "J"), 0x103);
    // The order matters, as the code below picks chains[0], chains[1] and chains[3] by position;
    // add new chains at the end. Session handles differ between the kinds of session peer (0x100
    // to 0x103), so a value read from the wrong field appears in the module call's arguments.
    const struct {
        const char* what;
        jobject session;
    } chains[] = {
        {"exact chain", sessionPeer(slot, 0x100)},
        {"null slot", sessionPeer(nullptr, 0x100)},
        {"null module", sessionPeer(slotPeer(nullptr, 1), 0x100)},
        {"finalised module", sessionPeer(slotPeer(finalised, 1), 0x100)},
        {"module over the harness's peer", sessionPeer(slotPeer(module->peer(), 1), 0x100)},
        {"shadowing module", sessionPeer(slotPeer(shadowingModule, 1), 0x100)},
        {"shadowing slot", sessionPeer(newObject("com/zemtra/pkcs11/testhooks/ShadowingSlot",
                                                 "(Lcom/zemtra/pkcs11/nat/NativePKCS11;JJ)V", mod, jlong{7}, jlong{8}),
                                       0x100)},
        {"subclass", newObject("com/zemtra/pkcs11/testhooks/SubclassedSession", "(Lcom/zemtra/pkcs11/nat/NativePKCS11Slot;J)V",
                               slot, jlong{0x101})},
        {"shadowing session", newObject("com/zemtra/pkcs11/testhooks/ShadowingSession",
                                        "(Lcom/zemtra/pkcs11/nat/NativePKCS11Slot;JJ)V", slot, jlong{0x1}, jlong{0x102})},
        {"session without its constructor", unconstructed},
    };

    // Eight bytes: a request for 4 at offset 2 fits, and one for 4 at offset 6 would end at 10.
    // The filler lets bytes outside the written range be seen in the result text.
    jbyteArray out = jbytes(ByteVec(8, 0xEE));
    jbyteArray in = jbytes(ByteVec(64, 0x11));
    jbyteArray big = jbytes(ByteVec(300));
    // The same key peer is used on all chains, including broken ones, so a failure there comes
    // from the session's side and not from the key.
    jobject key = objectPeer(chains[0].session, 0x55);
    jobject shadowingKey = newObject("com/zemtra/pkcs11/testhooks/ShadowingObject",
                                     "(Lcom/zemtra/pkcs11/nat/NativePKCS11Session;JJ)V", chains[0].session, jlong{0x55},
                                     jlong{0x66});
    // An object that is no key but is given 0x55, the handle of an existing object. Taking it for
    // a key could thus show up as a call that works instead of an error.
    jobject wrongClass = newObject("com/zemtra/pkcs11/testhooks/LookalikeSession", "(Lcom/zemtra/pkcs11/nat/NativePKCS11Slot;J)V",
                                   slot, jlong{0x55});
    jobject integer = newObject("java/lang/Integer", "(I)V", jint{5});
    jintArray types = env->NewIntArray(1);
    // CKA_LABEL is a constant without an address and not a jint, while SetIntArrayRegion copies
    // from jint memory. The variable also serves as the attribute type in the rows below.
    const jint label = CKA_LABEL;
    env->SetIntArrayRegion(types, 0, 1, &label);
    // NewObjectArray fills every element with its last argument, so the one-element array already
    // holds the label. With `types` it forms the template "CKA_LABEL is label".
    jobjectArray values = env->NewObjectArray(1, env->FindClass("java/lang/Object"), jstr("label"));

    const jmethodID random = method(env, "generateRandom", "([BII)V");
    const jmethodID digestInit = method(env, "digestInit", "(ILjava/lang/Object;)V");
    const jmethodID digest = method(env, "digest", "([BII[BI)I");
    const jmethodID signInit = method(env, "signInit", "(ILjava/lang/Object;Lcom/zemtra/pkcs11/PKCS11Object;)V");
    const jmethodID sign = method(env, "sign", "([BII[BI)I");
    const jmethodID attribute = method(env, "getByteArrayAttributeValue", "(Lcom/zemtra/pkcs11/PKCS11Object;I)[B");
    const jmethodID findInit = method(env, "findObjectsInit", "(Ljava/lang/Object;Ljava/lang/Object;)V");
    const jmethodID find = method(env, "findObject", "()Lcom/zemtra/pkcs11/nat/NativePKCS11Object;");
    const jmethodID findFinal = method(env, "findObjectsFinal", "()V");
    // A null ID passed to a Call function would bring the JVM down, so a renamed Java method is
    // reported here instead.
    ASSERT_TRUE(random && digestInit && digest && signInit && sign && attribute && findInit && find && findFinal);

    auto number = [](JNIEnv* e, jint n) { return e->ExceptionCheck() ? std::string() : std::to_string(n); };
    // These lambdas capture by reference, so the rows must not outlive this test's locals. The
    // mechanisms are written as jint{...} because arguments after the method ID are variadic and
    // are not converted to the parameter's type; a CK_ULONG would be passed with its own width.
    // The first row is used again at the end by its index.
    std::vector<Row> rows = {
        {"generateRandom",
         [&](JNIEnv* e, jobject s) { e->CallVoidMethod(s, random, out, 2, 4); return bytesText(e, out); },
         [&](JNIEnv* e, jobject s) { framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_generateRandom>(e, s, out, 2, 4); return bytesText(e, out); }},
        {"generateRandom, no array",
         [&](JNIEnv* e, jobject s) { e->CallVoidMethod(s, random, nullptr, 0, 4); return std::string(); },
         [&](JNIEnv* e, jobject s) { framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_generateRandom>(e, s, nullptr, 0, 4); return std::string(); }},
        {"generateRandom, past the end",
         [&](JNIEnv* e, jobject s) { e->CallVoidMethod(s, random, out, 6, 4); return std::string(); },
         [&](JNIEnv* e, jobject s) { framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_generateRandom>(e, s, out, 6, 4); return std::string(); }},
        {"digestInit",
         [&](JNIEnv* e, jobject s) { e->CallVoidMethod(s, digestInit, jint{CKM_SHA256}, nullptr); return std::string(); },
         [&](JNIEnv* e, jobject s) { framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestInit>(e, s, CKM_SHA256, nullptr); return std::string(); }},
        {"digestInit, a parameter of the wrong class",
         [&](JNIEnv* e, jobject s) { e->CallVoidMethod(s, digestInit, jint{CKM_AES_CBC}, integer); return std::string(); },
         [&](JNIEnv* e, jobject s) { framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestInit>(e, s, CKM_AES_CBC, integer); return std::string(); }},
        {"digest",
         [&](JNIEnv* e, jobject s) { return number(e, e->CallIntMethod(s, digest, in, 0, 64, big, 0)); },
         [&](JNIEnv* e, jobject s) { return number(e, framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digest>(e, s, in, 0, 64, big, 0)); }},
        {"digest, negative length",
         [&](JNIEnv* e, jobject s) { return number(e, e->CallIntMethod(s, digest, in, 0, -1, big, 0)); },
         [&](JNIEnv* e, jobject s) { return number(e, framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digest>(e, s, in, 0, -1, big, 0)); }},
        {"signInit",
         [&](JNIEnv* e, jobject s) { e->CallVoidMethod(s, signInit, jint{CKM_SHA256_RSA_PKCS}, nullptr, key); return std::string(); },
         [&](JNIEnv* e, jobject s) { framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signInit>(e, s, CKM_SHA256_RSA_PKCS, nullptr, key); return std::string(); }},
        {"signInit, a null key and a parameter of the wrong class",
         [&](JNIEnv* e, jobject s) { e->CallVoidMethod(s, signInit, jint{CKM_RSA_PKCS_PSS}, integer, nullptr); return std::string(); },
         [&](JNIEnv* e, jobject s) { framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signInit>(e, s, CKM_RSA_PKCS_PSS, integer, nullptr); return std::string(); }},
        {"signInit, a key with a shadowing field",
         [&](JNIEnv* e, jobject s) { e->CallVoidMethod(s, signInit, jint{CKM_ECDSA}, nullptr, shadowingKey); return std::string(); },
         [&](JNIEnv* e, jobject s) { framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signInit>(e, s, CKM_ECDSA, nullptr, shadowingKey); return std::string(); }},
        {"signInit, a key of the wrong class",
         [&](JNIEnv* e, jobject s) { e->CallVoidMethod(s, signInit, jint{CKM_ECDSA}, nullptr, wrongClass); return std::string(); },
         [&](JNIEnv* e, jobject s) { framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signInit>(e, s, CKM_ECDSA, nullptr, wrongClass); return std::string(); }},
        {"sign",
         [&](JNIEnv* e, jobject s) { return number(e, e->CallIntMethod(s, sign, in, 1, 63, big, 290)); },
         [&](JNIEnv* e, jobject s) { return number(e, framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_sign>(e, s, in, 1, 63, big, 290)); }},
        {"getByteArrayAttributeValue",
         [&](JNIEnv* e, jobject s) { return bytesText(e, static_cast<jbyteArray>(e->CallObjectMethod(s, attribute, key, label))); },
         [&](JNIEnv* e, jobject s) { return bytesText(e, framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getByteArrayAttributeValue>(e, s, key, label)); }},
        {"getByteArrayAttributeValue, a null object",
         [&](JNIEnv* e, jobject s) { return bytesText(e, static_cast<jbyteArray>(e->CallObjectMethod(s, attribute, nullptr, label))); },
         [&](JNIEnv* e, jobject s) { return bytesText(e, framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getByteArrayAttributeValue>(e, s, nullptr, label)); }},
        {"getByteArrayAttributeValue, a shadowing field",
         [&](JNIEnv* e, jobject s) { return bytesText(e, static_cast<jbyteArray>(e->CallObjectMethod(s, attribute, shadowingKey, label))); },
         [&](JNIEnv* e, jobject s) { return bytesText(e, framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getByteArrayAttributeValue>(e, s, shadowingKey, label)); }},
        {"getByteArrayAttributeValue, the wrong class",
         [&](JNIEnv* e, jobject s) { return bytesText(e, static_cast<jbyteArray>(e->CallObjectMethod(s, attribute, wrongClass, label))); },
         [&](JNIEnv* e, jobject s) { return bytesText(e, framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getByteArrayAttributeValue>(e, s, wrongClass, label)); }},
        {"findObjectsInit",
         [&](JNIEnv* e, jobject s) { e->CallVoidMethod(s, findInit, types, values); return std::string(); },
         [&](JNIEnv* e, jobject s) { framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObjectsInit>(e, s, types, values); return std::string(); }},
        {"findObjectsInit, a template of the wrong arrays",
         [&](JNIEnv* e, jobject s) { e->CallVoidMethod(s, findInit, values, types); return std::string(); },
         [&](JNIEnv* e, jobject s) { framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObjectsInit>(e, s, values, types); return std::string(); }},
        {"findObject",
         [&](JNIEnv* e, jobject s) { return peerText(e, e->CallObjectMethod(s, find), s); },
         [&](JNIEnv* e, jobject s) { return peerText(e, framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObject>(e, s), s); }},
        {"findObjectsFinal",
         [&](JNIEnv* e, jobject s) { e->CallVoidMethod(s, findFinal); return std::string(); },
         [&](JNIEnv* e, jobject s) { framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObjectsFinal>(e, s); return std::string(); }},
    };

    // A parameter of 16 bytes, the block size of AES, for the CKM_AES_CBC row.
    jbyteArray iv = jbytes(ByteVec(16));
    const jmethodID verify = method(env, "verify", "([BII[BII)Z");
    const jmethodID verifyFinal = method(env, "verifyFinal", "([BII)Z");
    auto verdictText = [](JNIEnv* e, jboolean v) { return e->ExceptionCheck() ? std::string() : std::to_string(v); };
    // Rows that fit the shared shapes, with offsets at and past the limits: encryptUpdate at 299
    // has one byte of room in the 300-byte array, decryptFinal at 301 starts beyond it, and
    // signUpdate asks for 60 + 5 = 65 bytes of 64. What matters is not which of them fail but that
    // both ways do the same.
    const Row more[] = {
        initRow(env, "decryptInit", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptInit>, CKM_AES_CBC, iv, key),
        initRow(env, "verifyInit", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyInit>, CKM_ECDSA, nullptr, wrongClass),
        initRow(env, "verifyInit", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyInit>, CKM_ECDSA, nullptr, shadowingKey),
        inOutRow(env, "encrypt", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encrypt>, in, 0, 64, big, 0),
        inOutRow(env, "encryptUpdate", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptUpdate>, in, 16, 48, big, 299),
        inOutRow(env, "decrypt", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decrypt>, in, 0, 64, nullptr, 0),
        inOutRow(env, "decryptUpdate", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptUpdate>, in, 0, 64, big, 0),
        outRow(env, "encryptFinal", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptFinal>, big, 0),
        outRow(env, "decryptFinal", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptFinal>, big, 301),
        outRow(env, "digestFinal", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestFinal>, big, 0),
        outRow(env, "signFinal", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signFinal>, big, 10),
        inRow(env, "digestUpdate", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_digestUpdate>, in, 0, 64),
        inRow(env, "signUpdate", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_signUpdate>, in, 60, 5),
        inRow(env, "verifyUpdate", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyUpdate>, in, 3, 7),
        {"verify", [&](JNIEnv* e, jobject s) { return verdictText(e, e->CallBooleanMethod(s, verify, in, 0, 32, in, 32, 32)); },
         [&](JNIEnv* e, jobject s) { return verdictText(e, framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verify>(e, s, in, 0, 32, in, 32, 32)); }},
        {"verifyFinal", [&](JNIEnv* e, jobject s) { return verdictText(e, e->CallBooleanMethod(s, verifyFinal, in, 0, 32)); },
         [&](JNIEnv* e, jobject s) { return verdictText(e, framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_verifyFinal>(e, s, in, 0, 32)); }},
    };
    rows.insert(rows.end(), std::begin(more), std::end(more));
    // Attributes for the typed reads. They can be set after the rows are built, since a row
    // touches the fake only when it is run.
    fake().objects[0x55][CKA_TOKEN] = {1};
    // A key type is a CK_ULONG in PKCS#11, so the value is stored in that form for the int read.
    fake().objects[0x55][CKA_KEY_TYPE] = ulongBytes(CKK_EC);
    // PKCS#11 dates are eight characters, year, month and day: here 4 January 2027.
    fake().objects[0x55][CKA_START_DATE] = textBytes("20270104");
    // PKCS#11 stores big integers with the most significant byte first, so these bytes are 65537.
    fake().objects[0x55][CKA_MODULUS] = {0x01, 0x00, 0x01};
    // The opposite of the value under 0x55, so a boolean read through a shadowing peer tells the
    // two handles apart.
    fake().objects[0x66][CKA_TOKEN] = {0};
    // Besides one matching read of each type, these cover values that do not fit the type (a
    // 5-byte label read as a boolean or an int), a null object, a wrong class, and peers that are
    // unconstructed, without a session or with handle 0.
    const Row reads[] = {
        sessionRead(env, "getBoolAttributeValue", "Z", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getBoolAttributeValue>, key, CKA_TOKEN),
        sessionRead(env, "getBoolAttributeValue", "Z", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getBoolAttributeValue>, shadowingKey, CKA_TOKEN),
        sessionRead(env, "getBoolAttributeValue", "Z", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getBoolAttributeValue>, key, CKA_LABEL),
        sessionRead(env, "getIntAttributeValue", "I", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getIntAttributeValue>, key, CKA_KEY_TYPE),
        sessionRead(env, "getIntAttributeValue", "I", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getIntAttributeValue>, nullptr, CKA_KEY_TYPE),
        sessionRead(env, "getStringAttributeValue", "Ljava/lang/String;", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getStringAttributeValue>, key, CKA_LABEL),
        sessionRead(env, "getStringAttributeValue", "Ljava/lang/String;", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getStringAttributeValue>, wrongClass, CKA_LABEL),
        sessionRead(env, "getDateAttributeValue", "Ljava/util/Date;", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getDateAttributeValue>, key, CKA_START_DATE),
        sessionRead(env, "getDateAttributeValue", "Ljava/util/Date;", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getDateAttributeValue>,
                    unconstructedObject(env, chains[0].session), CKA_START_DATE),
        sessionRead(env, "getBigIntegerAttributeValue", "Ljava/math/BigInteger;", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getBigIntegerAttributeValue>, key, CKA_MODULUS),
        objectRead(env, "getBoolAttributeValue", "Z", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getBoolAttributeValue>, exactObject, CKA_TOKEN),
        objectRead(env, "getBoolAttributeValue", "Z", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getBoolAttributeValue>, shadowingObjectOf, CKA_TOKEN),
        objectRead(env, "getIntAttributeValue", "I", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getIntAttributeValue>, exactObject, CKA_KEY_TYPE),
        objectRead(env, "getIntAttributeValue", "I", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getIntAttributeValue>, exactObject, CKA_LABEL),
        objectRead(env, "getStringAttributeValue", "Ljava/lang/String;", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getStringAttributeValue>, exactObject, CKA_LABEL),
        objectRead(env, "getStringAttributeValue", "Ljava/lang/String;", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getStringAttributeValue>, objectWithoutSession, CKA_LABEL),
        objectRead(env, "getStringAttributeValue", "Ljava/lang/String;", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getStringAttributeValue>, unconstructedObject, CKA_LABEL),
        objectRead(env, "getByteArrayAttributeValue", "[B", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getByteArrayAttributeValue>, exactObject, CKA_LABEL),
        objectRead(env, "getByteArrayAttributeValue", "[B", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getByteArrayAttributeValue>, objectOfHandle0, CKA_LABEL),
        objectRead(env, "getDateAttributeValue", "Ljava/util/Date;", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getDateAttributeValue>, exactObject, CKA_START_DATE),
        objectRead(env, "getBigIntegerAttributeValue", "Ljava/math/BigInteger;", framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getBigIntegerAttributeValue>, exactObject, CKA_MODULUS),
    };
    rows.insert(rows.end(), std::begin(reads), std::end(reads));

    // Counts the runs that ended without an exception and made at least one module call. Comparing
    // the two ways alone would also pass if both failed everywhere.
    size_t succeeded = 0;
    for (const auto& chain : chains) {
        for (const Row& row : rows) {
            // The two ways run one after the other on the same session and the same fake, the Java
            // method first. State that a call changes and run() does not reset is therefore seen
            // by the second one.
            const Outcome viaJava = run(env, fake(), row.java, chain.session);
            const Outcome viaExported = run(env, fake(), row.exported, chain.session);
            EXPECT_EQ(describe(viaJava), describe(viaExported)) << chain.what << ": " << row.what;
            // Looking at the Java side is enough, as the comparison above has already reported any
            // difference.
            if (!viaJava.pending.any && !viaJava.calls.empty()) ++succeeded;
        }
    }
    // Not all alike by failing alike: the usable chains reach the module.
    EXPECT_GE(succeeded, 40u);
    // From here on the outcomes are compared with fixed text, which catches a mistake that both
    // ways share.
    const Outcome exact = run(env, fake(), rows[0].java, chains[0].session);
    // 256 is the session handle 0x100 and 4 the length. The offset 2 does not appear, because it
    // only decides where in the Java array the bytes go.
    EXPECT_EQ(exact.calls, "C_GenerateRandom(256,4,) ");
    // rfind with position 0 can match only at the start, so a result of 0 means that the text
    // begins with this prefix. The result and the (missing) module calls after it are left out of
    // the check.
    EXPECT_EQ(describe(run(env, fake(), rows[0].java, chains[1].session)).rfind("com.zemtra.pkcs11.PKCS11Exception 0 obj is null", 0), 0u);
    // chains[3] is the finalised module: all peers are there, but the function list is 0, which
    // gives a message of its own.
    EXPECT_EQ(describe(run(env, fake(), rows[0].java, chains[3].session)).rfind("com.zemtra.pkcs11.PKCS11Exception 0 functionList is null", 0), 0u);
}

// Another thread changes the session's slot, the slot's module and the
// module's function list while the Java methods walk them: each field is
// read once, so a call either works on what it read or fails as the native
// walk fails on a null peer; nothing else (no NullPointerException).
TEST_F(FastPath, FieldsChangedByAnotherThread) {
    const jlong fl = module->handle();
    // The peers are used from two threads, and a local reference is valid only in the thread that
    // got it, so these three become global. Field and method IDs need no such step; any thread may
    // use them.
    jobject mod = env->NewGlobalRef(constructedModule(env, fl));
    jobject slot = env->NewGlobalRef(slotPeer(mod, 1));
    jobject session = env->NewGlobalRef(sessionPeer(slot, 0x100));
    jclass sessionClass = env->FindClass(sessionCls);
    const jfieldID slotField = env->GetFieldID(sessionClass, "slot", slotSig);
    const jfieldID moduleField = env->GetFieldID(env->FindClass("com/zemtra/pkcs11/nat/NativePKCS11Slot"), "pkcs11", moduleSig);
    const jfieldID listField = env->GetFieldID(env->FindClass(moduleCls), "functionList", "J");
    const jmethodID random = method(env, "generateRandom", "([BII)V");
    const jmethodID attribute = method(env, "getByteArrayAttributeValue", "(Lcom/zemtra/pkcs11/PKCS11Object;I)[B");
    fake().objects[0x55][CKA_LABEL] = textBytes("label");
    // The key is used by this thread only, so a local reference will do.
    jobject key = objectPeer(session, 0x55);

    // Atomic because one thread writes it while the other reads it in its loop condition.
    std::atomic<bool> stop{false};
    // The thread holds references to this test's locals, so it must be joined before they go. Do
    // not put an ASSERT between here and the join: it would return from the test early, and
    // destroying a std::thread that is still joinable ends the program.
    std::thread changer([&] {
        // A JNIEnv belongs to one thread, so the changer needs its own attachment and must not use
        // the fixture's env.
        AttachedThread attached;
        JNIEnv* e = attached.env();
        // The periods 5, 2 and 7 share no factor, so every combination of set and cleared fields
        // comes up within 70 rounds. At i = 0 all three are cleared, at i = 1 all are set, at i =
        // 35 only the module is set. The chain is whole after 24 rounds of 70, so calls can
        // succeed as well as fail.
        for (unsigned i = 0; !stop.load(); ++i) {
            e->SetObjectField(session, slotField, i % 5 == 0 ? nullptr : slot);
            e->SetObjectField(slot, moduleField, i % 2 == 0 ? nullptr : mod);
            e->SetLongField(mod, listField, i % 7 == 0 ? 0 : fl);
        }
        // Whatever the last round left, the chain is whole again when the thread ends.
        e->SetObjectField(session, slotField, slot);
        e->SetObjectField(slot, moduleField, mod);
        e->SetLongField(mod, listField, fl);
    });
    jbyteArray out = jbytes(ByteVec(4));
    // One counter for each permitted ending. A null slot and a null module give the same message,
    // so both go into nullPeer.
    size_t worked = 0, nullPeer = 0, noList = 0;
    constexpr size_t calls = 20000;
    for (size_t i = 0; i < calls; ++i) {
        // The calls alternate between one that needs only the session and one that also reads an
        // object peer.
        if (i % 2 == 0) {
            env->CallVoidMethod(session, random, out, 0, 4);
        } else {
            // Each array returned is a new local reference, and thousands would pile up before the
            // test's frame ends. DeleteLocalRef is among the few JNI functions allowed while an
            // exception is pending, so it may come before takePending.
            env->DeleteLocalRef(env->CallObjectMethod(session, attribute, key, jint{CKA_LABEL}));
        }
        // The exception is taken in every round, as the next Java call must not start with one
        // pending.
        Pending p = takePending(env);
        if (!p.any) ++worked;
        else if (p.isPKCS11() && p.message == "obj is null") ++nullPeer;
        else if (p.isPKCS11() && p.message == "functionList is null") ++noList;
        else ADD_FAILURE() << p.className << ": " << p.message;
    }
    // The flag has to be set before the join, or the changer would loop forever and the join would
    // not return.
    stop = true;
    changer.join();
    // How the calls split between the three endings depends on timing, so only the sum is fixed. A
    // call that ended in any other way was reported in the loop and is missing from it.
    EXPECT_EQ(worked + nullPeer + noList, calls);
    // Calls that did get through must carry the right session handle and length, even though the
    // fields around them were changing. The fake's record is read only after the join.
    for (const fake::Call& c : fake().callsOf("C_GenerateRandom")) EXPECT_EQ(c.args, (std::vector<CK_ULONG>{0x100, 4}));
    // Deleted only now because the changer used these references until it was joined.
    env->DeleteGlobalRef(session);
    env->DeleteGlobalRef(slot);
    env->DeleteGlobalRef(mod);
}
