// Message-based encryption and decryption (PKCS#11 3.0): Init, the
// one-shot message call, Begin, Next and Final, each through the module's
// 3.0 list. A message call's parameter is encoded in a block of its own,
// and what an encryption wrote into it is copied back after CKR_OK.
#include "kryvel.h"

#include <optional>

#include "frame/exception.h"
#include "frame/interface3.h"
#include "frame/monitor.h"
#include "frame/peers.h"
#include "marshal/message.h"
#include "session/buffers.h"
#include "session/crypto_patterns.h"

namespace {

using InitEntry3 = CK_C_MessageEncryptInit CK_FUNCTION_LIST_3_0::*;
using MessageEntry = CK_C_EncryptMessage CK_FUNCTION_LIST_3_0::*;
using BeginEntry = CK_C_EncryptMessageBegin CK_FUNCTION_LIST_3_0::*;
using NextEntry = CK_C_EncryptMessageNext CK_FUNCTION_LIST_3_0::*;
using FinalEntry = CK_C_MessageEncryptFinal CK_FUNCTION_LIST_3_0::*;

// Only an encryption writes into its parameter.
enum class Direction { Encrypt, Decrypt };

// The session of a 3.0 call: the walk, then the module's 3.0 list; false
// after raising (CKR_FUNCTION_NOT_SUPPORTED for a 2.x module).
struct Session3 {
    // Both lists are kept because both are used: fl goes to moduleCall and serialisedCall, while
    // the entry itself is taken from fl3.
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_FUNCTION_LIST_3_0_PTR fl3 = nullptr;
    CK_SESSION_HANDLE handle = 0;

    // The order is fixed: getParam fills fl, and requireInterface3 needs fl to find the 3.0 list.
    // After false the members must not be used, since fl3 may still be null.
    bool resolve(JNIEnv* env, jobject self, const char* function, WalkStart start) {
        if (!getParam(env, self, &fl, nullptr, &handle, nullptr, start)) return false;
        fl3 = requireInterface3(env, fl, function);
        return fl3 != nullptr;
    }
};

// The per-message parameter, sized before the walk and encoded after it.
class MessageParameter {
public:
    // A message call is given no mechanism number, so the kind of block is worked out from the
    // parameter object itself.
    MessageParameter(JNIEnv* env, jobject parameter)
        : parameter_(parameter), block_(env, messageParamKind(env, parameter), parameter) {}

    WalkStart walkStart() const { return block_.sizingAskedJvm() ? WalkStart::AfterOtherWork : WalkStart::FirstWork; }
    // Has to succeed before at() and length() are used, since they read the block that this fills.
    // An answer of 0 from the encoder counts as failure.
    bool encode(JNIEnv* env) { return encodeMessageParameter(env, parameter_, block_) != 0; }
    CK_VOID_PTR at() const { return block_.get()->pParameter; }
    CK_ULONG length() const { return block_.get()->ulParameterLen; }
    // After a call's answer: the copy-back of an encryption that succeeded.
    void finish(JNIEnv* env, Direction direction, CK_RV rv) const {
        // Both conditions matter: a decryption's parameter is input only, and after a failed
        // encryption the block may hold no usable output.
        if (direction == Direction::Encrypt && rv == CKR_OK) copyBackMessage(env, parameter_, block_);
    }

private:
    jobject parameter_;
    MechanismBlock block_;
};

// The associated data: a whole array, or nothing for null.
class AssociatedData {
public:
    // Null leaves range_ empty, while an array of length 0 still makes a range. GetArrayLength is
    // called only on a non-null array.
    AssociatedData(JNIEnv* env, jbyteArray aad) {
        if (aad != nullptr) range_.emplace(env, aad, 0, env->GetArrayLength(aad));
    }
    // Absent data counts as success; only a range that was refused, with its exception raised,
    // gives false.
    explicit operator bool() const { return !range_ || static_cast<bool>(*range_); }
    CK_BYTE_PTR at() const { return range_ ? range_->at() : nullptr; }
    // Asks the array again, which agrees with the copied range because a Java array's length never
    // changes. Must be given the same aad as the constructor.
    CK_ULONG length(JNIEnv* env, jbyteArray aad) const {
        return aad != nullptr ? static_cast<CK_ULONG>(env->GetArrayLength(aad)) : 0;
    }

private:
    std::optional<BufferRange> range_;
};

// Starts a message-based operation in either direction; fn selects the entry and function is its
// name for requireInterface3. The block is sized before the session is resolved and encoded after
// it, so start can report whether sizing went to the JVM.
void messageInit(JNIEnv* env, jobject self, InitEntry3 fn, const char* function, jint mechanism, jobject parameter,
                 jobject key) {
    // Message-based mechanisms mostly take no parameter at Init: a null one
    // is none, whatever kind the mechanism's other calls take.
    MechanismBlock mech = parameter != nullptr ? MechanismBlock(env, mechanism, parameter)
                                               : MechanismBlock(env, ParamKind::None, nullptr);
    Session3 s;
    const WalkStart start = mech.sizingAskedJvm() ? WalkStart::AfterOtherWork : WalkStart::FirstWork;
    if (!s.resolve(env, self, function, start)) return;
    // The key is looked up before the parameter is encoded, so a handle of 0 ends the call without
    // that work.
    const CK_OBJECT_HANDLE handle = getObjectHandle(env, key);
    if (handle == 0) return;  // quietly: no key, no call
    if (!encodeMechanism(env, mechanism, parameter, mech)) return;
    CK_RV rv = moduleCall(env, s.fl, [&] { return (s.fl3->*fn)(s.handle, mech.get(), handle); });
    raiseFailure(env, rv);
}

// Handles one complete message. Each step that can raise is followed by a return, so that no
// further JNI work runs over a pending exception; the 0 returned then is only a filler, as Java
// sees the exception.
jint oneShot(JNIEnv* env, jobject self, MessageEntry fn, const char* function, const char* method, Direction direction,
             jobject parameter, jbyteArray aad, jbyteArray in, jint inOff, jint inLen, jbyteArray out, jint outOff) {
    MessageParameter param(env, parameter);
    Session3 s;
    if (!s.resolve(env, self, function, param.walkStart())) return 0;
    if (!param.encode(env)) return 0;
    AssociatedData data(env, aad);
    if (!data) return 0;
    BufferRange input(env, in, inOff, inLen);
    if (!input) return 0;
    CK_ULONG outLen = 0;
    BufferRange output(env, out, outOff, &outLen);
    if (!output) return 0;
    // Saved because the module overwrites outLen. With an out array of 64 bytes and outOff 16 both
    // start at 48; if the module writes 32, outLen becomes 32 and room stays 48, and lengthOrRaise
    // needs the two.
    const CK_ULONG room = outLen;
    // Read before the call, so the lambda makes no JNI call of its own.
    const CK_ULONG dataLen = data.length(env, aad);
    // The cast cannot wrap a negative length, since input has already refused one.
    const auto len = static_cast<CK_ULONG>(inLen);
    CK_RV rv = serialisedCall(env, s.fl, [&] {
        return (s.fl3->*fn)(s.handle, param.at(), param.length(), data.at(), dataLen, input.at(), len, output.at(),
                            &outLen);
    });
    // Copies out before anything below can raise, because SetByteArrayRegion must not run with an
    // exception pending. If the module call itself left one, outputBytes gives 0 and no copy is
    // made.
    output.finish(rv, outLen);
    if (rv == rvExceptionPending) return 0;
    param.finish(env, direction, rv);
    // The parameter's copy-back can raise too; its exception then stands and the length is not
    // reported.
    if (env->ExceptionCheck()) return 0;
    return lengthOrRaise(env, method, rv, outLen, room, true);
}

// Opens a message that is then fed through next. The associated data is given here, once for the
// message, and there is no output range because this call produces no text.
void begin(JNIEnv* env, jobject self, BeginEntry fn, const char* function, Direction direction, jobject parameter,
           jbyteArray aad) {
    MessageParameter param(env, parameter);
    Session3 s;
    if (!s.resolve(env, self, function, param.walkStart())) return;
    if (!param.encode(env)) return;
    AssociatedData data(env, aad);
    if (!data) return;
    const CK_ULONG dataLen = data.length(env, aad);
    CK_RV rv = serialisedCall(env, s.fl, [&] {
        return (s.fl3->*fn)(s.handle, param.at(), param.length(), data.at(), dataLen);
    });
    if (rv == rvExceptionPending) return;
    // Cannot clash with the raise below: the copy-back runs only on CKR_OK and raiseRv only on
    // another answer.
    param.finish(env, direction, rv);
    if (rv != CKR_OK) raiseRv(env, rv);
}

// Handles one part of a message opened by begin. It follows the order of oneShot but takes no
// associated data, and adds flags that tell the module about the part.
jint next(JNIEnv* env, jobject self, NextEntry fn, const char* function, const char* method, Direction direction,
          jobject parameter, jbyteArray in, jint inOff, jint inLen, jbyteArray out, jint outOff, jint flags) {
    // Encoded afresh for each part, since nothing is kept here between calls; the caller passes
    // the parameter object again every time.
    MessageParameter param(env, parameter);
    Session3 s;
    if (!s.resolve(env, self, function, param.walkStart())) return 0;
    if (!param.encode(env)) return 0;
    BufferRange input(env, in, inOff, inLen);
    if (!input) return 0;
    CK_ULONG outLen = 0;
    BufferRange output(env, out, outOff, &outLen);
    if (!output) return 0;
    const CK_ULONG room = outLen;
    const auto len = static_cast<CK_ULONG>(inLen);
    // Going through uint32_t stops sign extension: a jint of -2147483648 becomes 0x80000000, where
    // a direct cast to a 64-bit CK_FLAGS would also set the upper 32 bits.
    const auto partFlags = static_cast<CK_FLAGS>(static_cast<uint32_t>(flags));
    CK_RV rv = serialisedCall(env, s.fl, [&] {
        return (s.fl3->*fn)(s.handle, param.at(), param.length(), input.at(), len, output.at(), &outLen, partFlags);
    });
    // Output first, then the parameter, then the length: lengthOrRaise may raise, so both copies
    // have to be done before it.
    output.finish(rv, outLen);
    if (rv == rvExceptionPending) return 0;
    param.finish(env, direction, rv);
    if (env->ExceptionCheck()) return 0;
    return lengthOrRaise(env, method, rv, outLen, room, true);
}

// Closes the operation that messageInit started, not a single message. With no parameter to size,
// the session lookup is the first work.
void messageFinal(JNIEnv* env, jobject self, FinalEntry fn, const char* function) {
    Session3 s;
    if (!s.resolve(env, self, function, WalkStart::FirstWork)) return;
    CK_RV rv = moduleCall(env, s.fl, [&] { return (s.fl3->*fn)(s.handle); });
    raiseFailure(env, rv);
}

}  // namespace

extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_messageEncryptInit(
    JNIEnv* env, jobject self, jint mechanism, jobject parameter, jobject key) {
    messageInit(env, self, &CK_FUNCTION_LIST_3_0::C_MessageEncryptInit, "C_MessageEncryptInit", mechanism, parameter,
                key);
}

// Two names are passed: the C name goes to requireInterface3 and the Java method name to
// lengthOrRaise.
extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptMessage(
    JNIEnv* env, jobject self, jobject parameter, jbyteArray aad, jbyteArray in, jint inOff, jint inLen, jbyteArray out,
    jint outOff) {
    return oneShot(env, self, &CK_FUNCTION_LIST_3_0::C_EncryptMessage, "C_EncryptMessage", "encryptMessage",
                   Direction::Encrypt, parameter, aad, in, inOff, inLen, out, outOff);
}

extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptMessageBegin(
    JNIEnv* env, jobject self, jobject parameter, jbyteArray aad) {
    begin(env, self, &CK_FUNCTION_LIST_3_0::C_EncryptMessageBegin, "C_EncryptMessageBegin", Direction::Encrypt,
          parameter, aad);
}

// The last part of a message is marked through flags with CKF_END_OF_MESSAGE; this native passes
// the bits on without looking at them.
extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptMessageNext(
    JNIEnv* env, jobject self, jobject parameter, jbyteArray in, jint inOff, jint inLen, jbyteArray out, jint outOff,
    jint flags) {
    return next(env, self, &CK_FUNCTION_LIST_3_0::C_EncryptMessageNext, "C_EncryptMessageNext", "encryptMessageNext",
                Direction::Encrypt, parameter, in, inOff, inLen, out, outOff, flags);
}

extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_messageEncryptFinal(JNIEnv* env,
                                                                                                     jobject self) {
    messageFinal(env, self, &CK_FUNCTION_LIST_3_0::C_MessageEncryptFinal, "C_MessageEncryptFinal");
}

// The decrypt entries fit the aliases named after encryption because each pair has the same
// signature, so the helpers serve both directions.
extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_messageDecryptInit(
    JNIEnv* env, jobject self, jint mechanism, jobject parameter, jobject key) {
    messageInit(env, self, &CK_FUNCTION_LIST_3_0::C_MessageDecryptInit, "C_MessageDecryptInit", mechanism, parameter,
                key);
}

// Direction::Decrypt turns off the copy-back, so the parameter object is only read.
extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptMessage(
    JNIEnv* env, jobject self, jobject parameter, jbyteArray aad, jbyteArray in, jint inOff, jint inLen, jbyteArray out,
    jint outOff) {
    return oneShot(env, self, &CK_FUNCTION_LIST_3_0::C_DecryptMessage, "C_DecryptMessage", "decryptMessage",
                   Direction::Decrypt, parameter, aad, in, inOff, inLen, out, outOff);
}

extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptMessageBegin(
    JNIEnv* env, jobject self, jobject parameter, jbyteArray aad) {
    begin(env, self, &CK_FUNCTION_LIST_3_0::C_DecryptMessageBegin, "C_DecryptMessageBegin", Direction::Decrypt,
          parameter, aad);
}

extern "C" JNIEXPORT jint JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_decryptMessageNext(
    JNIEnv* env, jobject self, jobject parameter, jbyteArray in, jint inOff, jint inLen, jbyteArray out, jint outOff,
    jint flags) {
    return next(env, self, &CK_FUNCTION_LIST_3_0::C_DecryptMessageNext, "C_DecryptMessageNext", "decryptMessageNext",
                Direction::Decrypt, parameter, in, inOff, inLen, out, outOff, flags);
}

extern "C" JNIEXPORT void JNICALL Java_com_zemtra_pkcs11_nat_NativePKCS11Session_messageDecryptFinal(JNIEnv* env,
                                                                                                     jobject self) {
    messageFinal(env, self, &CK_FUNCTION_LIST_3_0::C_MessageDecryptFinal, "C_MessageDecryptFinal");
}
