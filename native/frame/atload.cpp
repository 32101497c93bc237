/*
 * Fills the library's name lookups ahead of the first call in three passes: the classes, their
 * members, and the peer walk's fields through resolvePeers. The two tables are plain data that
 * resolveAtLoad walks in order. The pointers and IDs it gets are only compared with null here, so
 * keeping them is the business of the lookup helpers. Each failed lookup in the two loops is
 * cleared before the next one starts, so a missing name costs its own entry and no other.
 */
#include "frame/atload.h"

#include "frame/jnilookup.h"
#include "frame/peers.h"

namespace {

// Every copy of the Java classes has these. The classes a copy may lack
// (the newer parameter classes, PKCS11Template) are not here: they are
// looked up at their first use, through ifPresent.
constexpr const char* classes[] = {
    jnames::nativePKCS11, jnames::nativeSlot, jnames::nativeSession, jnames::nativeObject, jnames::pkcs11Exception,
    "com/zemtra/pkcs11/nat/NativePKCS11Info", "com/zemtra/pkcs11/PKCS11Slot", "com/zemtra/pkcs11/PKCS11Object",
    "com/zemtra/pkcs11/PKCS11SlotInfo", "com/zemtra/pkcs11/PKCS11TokenInfo", "com/zemtra/pkcs11/PKCS11SessionInfo",
    "com/zemtra/pkcs11/PKCS11MechanismInfo", "com/zemtra/pkcs11/CKA", "com/zemtra/pkcs11/CKM",
    "com/zemtra/pkcs11/PKCS11MechPar_RC2", "com/zemtra/pkcs11/PKCS11MechPar_RC2_CBC",
    "com/zemtra/pkcs11/PKCS11MechPar_RC2_GENMAC", "com/zemtra/pkcs11/PKCS11MechPar_RC5",
    "com/zemtra/pkcs11/PKCS11MechPar_RC5_CBC", "com/zemtra/pkcs11/PKCS11MechPar_RC5_GENMAC",
    "com/zemtra/pkcs11/PKCS11MechPar_PBE", "com/zemtra/pkcs11/CK_VERSION", "com/zemtra/pkcs11/CK_TLS_PRF_PARAMS",
    "com/zemtra/pkcs11/CK_SSL3_RANDOM_DATA", "com/zemtra/pkcs11/CK_SSL3_MASTER_KEY_DERIVE_PARAMS",
    "com/zemtra/pkcs11/CK_SSL3_KEY_MAT_PARAMS", "com/zemtra/pkcs11/CK_SSL3_KEY_MAT_OUT",
    "com/zemtra/pkcs11/CK_ECDH1_DERIVE_PARAMS", "com/zemtra/pkcs11/CK_ECMQV_DERIVE_PARAMS",
    "java/lang/Object", "java/lang/String", "java/lang/Boolean", "java/lang/Integer", "java/util/Date",
    "java/math/BigInteger", "java/lang/Class", "java/lang/Thread", "[B", "[C", "[I", "[Ljava/lang/Object;",
};

// Instance fields, instance methods (constructors among them, under the name <init>) and static
// methods each have their own JNI lookup, and one does not find the others' members. There is no
// kind for static fields; adding one also needs a case in the switch of resolveAtLoad.
enum class Member { Field, Method, Static };

// The members of those classes that the library's calls use, beside the
// peer walk's own (resolvePeers). Members a copy may lack (the name
// methods, the exception's (int, String) constructor) are looked up at
// their first use, through ifPresent.
constexpr struct {
    // Each name used in this table also stands in the class table, so the first loop has already
    // asked for it.
    const char* cls;
    Member kind;
    const char* name;
    // The JNI descriptor has to match the Java declaration exactly, return type included: (I[B)V
    // takes an int and a byte[] and returns nothing. A mismatch goes unreported at load.
    const char* sig;
} members[] = {
    {jnames::pkcs11Exception, Member::Method, "<init>", "(I)V"},
    {jnames::pkcs11Exception, Member::Method, "<init>", "(Ljava/lang/String;)V"},
    {jnames::nativeSlot, Member::Method, "<init>", "(Lcom/zemtra/pkcs11/nat/NativePKCS11;J)V"},
    {jnames::nativeSession, Member::Method, "<init>", "(Lcom/zemtra/pkcs11/nat/NativePKCS11Slot;J)V"},
    {jnames::nativeObject, Member::Method, "<init>", "(Lcom/zemtra/pkcs11/nat/NativePKCS11Session;J)V"},
    {jnames::nativeObject, Member::Field, "session", "Lcom/zemtra/pkcs11/nat/NativePKCS11Session;"},
    {"com/zemtra/pkcs11/PKCS11SessionInfo", Member::Method, "<init>", "(III)V"},
    {"com/zemtra/pkcs11/PKCS11MechanismInfo", Member::Method, "<init>", "(III)V"},
    {"java/lang/Boolean", Member::Method, "<init>", "(Z)V"},
    {"java/lang/Boolean", Member::Method, "booleanValue", "()Z"},
    {"java/lang/Integer", Member::Method, "<init>", "(I)V"},
    {"java/lang/Integer", Member::Method, "intValue", "()I"},
    {"java/util/Date", Member::Method, "<init>", "(J)V"},
    {"java/util/Date", Member::Method, "getTime", "()J"},
    {"java/math/BigInteger", Member::Method, "<init>", "(I[B)V"},
    {"java/math/BigInteger", Member::Method, "toByteArray", "()[B"},
    {"java/math/BigInteger", Member::Method, "bitLength", "()I"},
    {"java/math/BigInteger", Member::Static, "valueOf", "(J)Ljava/math/BigInteger;"},
    {"java/lang/Class", Member::Method, "getTypeName", "()Ljava/lang/String;"},
    {"java/lang/Thread", Member::Static, "currentThread", "()Ljava/lang/Thread;"},
    {"java/lang/Thread", Member::Method, "isInterrupted", "()Z"},
};

}  // namespace

void resolveAtLoad(JNIEnv* env) {
    for (const char* name : classes) {
        // Most JNI functions must not be called while an exception is pending, so it is cleared
        // before the next name is tried.
        if (knownClass(env, name) == nullptr) env->ExceptionClear();
    }
    for (const auto& m : members) {
        jclass cls = knownClass(env, m.cls);
        // Stays false both for a missing class, which skips the switch, and for a missing member,
        // so the one clear below serves both.
        bool found = false;
        if (cls != nullptr) {
            switch (m.kind) {
            case Member::Field: found = classField(env, cls, m.name, m.sig) != nullptr; break;
            case Member::Method: found = methodOf(env, cls, m.name, m.sig) != nullptr; break;
            case Member::Static: found = staticMethodOf(env, cls, m.name, m.sig) != nullptr; break;
            }
        }
        if (!found) env->ExceptionClear();
    }
    resolvePeers(env);
}
