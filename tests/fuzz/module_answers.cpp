// Fuzz target module-answers: a sequence of library methods chosen by the
// input, against a module whose every answer also comes from the input.
// Beyond the harness's invariants, the output methods never return a
// negative length, and never more than the room offered when the module
// answered CKR_OK.
#include <cstdarg>
#include <string>

#include "fuzz_harness.h"
#include "kryvel.h"

namespace {

using fuzz::Input;

// Up to 24 steps run for each input, and each picks one library method and calls it through
// fuzz::call under a name used in failure reports. Methods that share a signature sit in tables
// and are picked by index. For those that return an output length, the step clears the module's
// lastWasOutput just before the call, and checkLength then compares the result with what the
// module recorded. Java objects are created inside the callbacks given to fuzz::call, so that
// their local references belong to that call; only plain numbers are drawn outside.
#define SESSION(name) Java_com_zemtra_pkcs11_nat_NativePKCS11Session_##name
#define OBJECT(name) Java_com_zemtra_pkcs11_nat_NativePKCS11Object_##name
#define SLOT(name) Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_##name
#define MODULE(name) Java_com_zemtra_pkcs11_nat_NativePKCS11_##name

using InOut = jint (*)(JNIEnv*, jobject, jbyteArray, jint, jint, jbyteArray, jint);
using Out = jint (*)(JNIEnv*, jobject, jbyteArray, jint);

// The name is more than a label: checkLength looks for verifyRecover by its text, so renaming that
// entry would turn its legitimate -1 into a failure.
struct InOutMethod {
    const char* name;
    InOut method;
};
// Entries are picked by a byte modulo the table size, so adding or moving one changes which method
// saved inputs reach. The new method must also return a length, as every result goes to
// checkLength.
const InOutMethod inOutMethods[] = {
    {"encrypt", SESSION(encrypt)},
    {"encryptUpdate", SESSION(encryptUpdate)},
    {"decrypt", SESSION(decrypt)},
    {"decryptUpdate", SESSION(decryptUpdate)},
    {"digest", SESSION(digest)},
    {"sign", SESSION(sign)},
    {"signRecover", SESSION(signRecover)},
    {"verifyRecover", SESSION(verifyRecover)},
    {"digestEncryptUpdate", SESSION(digestEncryptUpdate)},
    {"decryptDigestUpdate", SESSION(decryptDigestUpdate)},
    {"signEncryptUpdate", SESSION(signEncryptUpdate)},
    {"decryptVerifyUpdate", SESSION(decryptVerifyUpdate)},
};
struct OutMethod {
    const char* name;
    Out method;
};
const OutMethod outMethods[] = {
    {"encryptFinal", SESSION(encryptFinal)},
    {"decryptFinal", SESSION(decryptFinal)},
    {"digestFinal", SESSION(digestFinal)},
    {"signFinal", SESSION(signFinal)},
};

// The typed reads of the object peer, and its generic read.
struct TypedRead {
    const char* name;
    void (*method)(JNIEnv*, jobject, jint);
};
// Wraps a read of any return type in a function of one type, so that all of them fit in the table
// below. The method is a template argument, hence each instance is a plain function without stored
// state. A returned object is dropped, as only the conversion is under test.
template <typename R, R (*Method)(JNIEnv*, jobject, jint)>
void discard(JNIEnv* e, jobject o, jint t) {
    Method(e, o, t);
}
const TypedRead typedReads[] = {
    {"getBoolAttributeValue", discard<jboolean, OBJECT(getBoolAttributeValue)>},
    {"getIntAttributeValue", discard<jint, OBJECT(getIntAttributeValue)>},
    {"getStringAttributeValue", discard<jstring, OBJECT(getStringAttributeValue)>},
    {"getByteArrayAttributeValue", discard<jbyteArray, OBJECT(getByteArrayAttributeValue)>},
    {"getDateAttributeValue", discard<jobject, OBJECT(getDateAttributeValue)>},
    {"getBigIntegerAttributeValue", discard<jobject, OBJECT(getBigIntegerAttributeValue)>},
    {"getAttributeValue", discard<jobject, OBJECT(getAttributeValue)>},
};

JNIEnv* env() { return fuzz::env(); }

// A returned length against what the module answered: never negative,
// never past the room on success.
void checkLength(const char* name, jint length) {
    const fuzzmod::Control& m = fuzz::module();
    // With an exception pending the returned number means nothing. If no output call was recorded,
    // the library turned the arguments down before reaching the module, and there is no room to
    // compare with. Callers must clear lastWasOutput first, or a record from an earlier step would
    // be used.
    if (env()->ExceptionCheck() || !m.lastWasOutput) return;
    // verifyRecover answers an invalid signature with -1, as it should.
    const bool invalidSignature = m.lastRv == CKR_SIGNATURE_INVALID && std::string(name) == "verifyRecover";
    if (length < 0 && !(invalidSignature && length == -1)) fuzz::broken("negative length returned", name);
    // The sign test comes first because a negative length turns into a huge CK_ULONG. The
    // permitted -1 comes with CKR_SIGNATURE_INVALID, so it never gets to this comparison. With a
    // room of 16, a result of 16 passes and 17 fails; on other return codes a larger length is
    // allowed, since it may be the size needed.
    if (m.lastRv == CKR_OK && static_cast<CK_ULONG>(length) > m.lastRoom) {
        fuzz::broken("length beyond the room offered returned on success", name);
    }
}

// An output array: mostly a real one with a little room, sometimes null.
jbyteArray outArray(Input& in) {
    const uint8_t b = in.byte();
    if (b == 0xFF) return nullptr;
    // Lengths run from 0 to 47. Byte 50 gives two bytes of room, while 0, 48, 96 and so on give an
    // empty array, which is a different case from null.
    return env()->NewByteArray(b % 48);
}

// Null counts as length 0, so offsets can be drawn for a missing array too. Callers with an int
// array cast it to fit the parameter, which is harmless because only the length is read.
jint lengthOf(jbyteArray a) { return a != nullptr ? env()->GetArrayLength(a) : 0; }

// Attribute types the typed reads are tried with: the kinds' own types
// first, then whatever the input says.
jint attributeType(Input& in) {
    // The last two entries are negative as jint, which tries the widening to the module's unsigned
    // type.
    static const jint types[] = {
        0x0,   0x1,   0x2,   0x3,    0x11,   0x100, 0x102, 0x103, 0x104, 0x105, 0x120, 0x121,
        0x122, 0x162, 0x163, 0x170,  0x180,  0x181, 0x210, 0x211, 0x212, 0x10A, 0x10B, 0x130,
        0x131, 0x160, 0x161, 0x90,   0x81,   0x82,  0x83,  0x85,  0x86,  0x88,  0x89,  0x10,
        0x111, 0x7FFFFFFF, -1, static_cast<jint>(0x80000001),
    };
    const uint8_t b = in.byte();
    // The table has 40 entries, so bytes 0 to 199 hit each exactly five times; byte 41 gives index
    // 1, type 0x1. Bytes from 200 up take a full 32-bit value. If the table grows, 200 should stay
    // a multiple of its size to keep the entries even.
    if (b < 200) return types[b % (sizeof types / sizeof types[0])];
    return static_cast<jint>(in.u32());
}

// Builds 0 to 5 types. Each is drawn on its own, so the same type can occur twice in one array.
jintArray typeArray(Input& in) {
    const int n = in.byte() % 6;
    jintArray a = env()->NewIntArray(n);
    for (jint i = 0; i < n; ++i) {
        const jint t = attributeType(in);
        env()->SetIntArrayRegion(a, i, 1, &t);
    }
    return a;
}

// Mechanisms whose parameters carry results back, with their parameter objects.
jobject newObject(const char* cls, const char* sig, ...) {
    jclass c = env()->FindClass(cls);
    jmethodID ctor = env()->GetMethodID(c, "<init>", sig);
    va_list args;
    va_start(args, sig);
    jobject o = env()->NewObjectV(c, ctor, args);
    va_end(args);
    return o;
}

jobject randomData(Input& in) {
    return newObject("com/zemtra/pkcs11/CK_SSL3_RANDOM_DATA", "([B[B)V", fuzz::byteArray(in, 40),
                     fuzz::byteArray(in, 40));
}

struct Mechanism {
    jint type;
    jobject parameter;
};

Mechanism mechanism(Input& in) {
    switch (in.byte() % 8) {
        case 0: {
            // The version is created in either case, but passed only when the flag is set, so the
            // library also meets a parameter without a place for the version that this mechanism
            // returns.
            jobject version = newObject("com/zemtra/pkcs11/CK_VERSION", "(II)V", 3, 1);
            return {static_cast<jint>(CKM_TLS_MASTER_KEY_DERIVE),
                    newObject("com/zemtra/pkcs11/CK_SSL3_MASTER_KEY_DERIVE_PARAMS",
                              "(Lcom/zemtra/pkcs11/CK_SSL3_RANDOM_DATA;Lcom/zemtra/pkcs11/CK_VERSION;)V",
                              randomData(in), in.flag() ? version : nullptr)};
        }
        case 1: {
            // Half of the draws ask for an IV of 128 bits, which is 16 bytes. The arrays that take
            // the IVs are drawn apart from this, so they can be shorter or longer than the IV, or
            // the whole result object can be null.
            const jint iv = in.byte() % 2 == 0 ? 128 : in.number();
            jobject out = in.flag() ? newObject("com/zemtra/pkcs11/CK_SSL3_KEY_MAT_OUT", "([B[B)V",
                                                fuzz::byteArray(in, 20), fuzz::byteArray(in, 20))
                                    : nullptr;
            jobject p = newObject("com/zemtra/pkcs11/CK_SSL3_KEY_MAT_PARAMS",
                                  "(IIIZLcom/zemtra/pkcs11/CK_SSL3_RANDOM_DATA;Lcom/zemtra/pkcs11/CK_SSL3_KEY_MAT_OUT;)V",
                                  160, 128, iv, JNI_FALSE, randomData(in), out);
            return {static_cast<jint>(in.flag() ? CKM_SSL3_KEY_AND_MAC_DERIVE : CKM_TLS_KEY_AND_MAC_DERIVE), p};
        }
        // This mechanism returns its result in a buffer of the parameter, not as a key, so the
        // output array is itself one of the arguments drawn here.
        case 2:
            return {static_cast<jint>(CKM_TLS_PRF),
                    newObject("com/zemtra/pkcs11/CK_TLS_PRF_PARAMS", "([B[B[B)V", fuzz::byteArray(in, 32),
                              fuzz::byteArray(in, 32), fuzz::byteArray(in, 64))};
        case 3: {
            // Named locals fix the order in which the input is read: iv, password, salt, then the
            // number. The mechanism writes the generated IV back, so iv is an output whose size
            // the input decides.
            jbyteArray iv = fuzz::byteArray(in, 8);
            jbyteArray password = fuzz::byteArray(in, 12);
            jbyteArray salt = fuzz::byteArray(in, 16);
            return {static_cast<jint>(CKM_PBE_SHA1_DES3_EDE_CBC),
                    newObject("com/zemtra/pkcs11/PKCS11MechPar_PBE", "([B[B[BI)V", iv, password, salt, in.number())};
        }
        case 4:
            // Here the parameter is a bare byte array, the IV, and its length need not be the 16
            // bytes that AES uses.
            return {static_cast<jint>(CKM_AES_CBC_PAD), fuzz::byteArray(in, 24)};
        case 5:
            return {static_cast<jint>(CKM_ECDH1_DERIVE),
                    newObject("com/zemtra/pkcs11/CK_ECDH1_DERIVE_PARAMS", "(I[B[B)V", 1, fuzz::byteArray(in, 16),
                              fuzz::byteArray(in, 70))};
        // Remainders 6 and 7 both come here, so a quarter of the byte values give a mechanism
        // without a parameter.
        default:
            return {static_cast<jint>(CKM_AES_KEY_GEN), nullptr};
    }
}

// Gives one null for each type, so the two arrays of a template agree in length and the library
// has to deal with missing values, not with a mismatch.
jobjectArray noValues(jintArray types) {
    jclass object = env()->FindClass("java/lang/Object");
    jobjectArray values = env()->NewObjectArray(lengthOf(reinterpret_cast<jbyteArray>(types)), object, nullptr);
    env()->DeleteLocalRef(object);
    return values;
}

void step(Input& in) {
    JNIEnv* e = env();
    jobject module = fuzz::modulePeer(), slot = fuzz::slotPeer(), session = fuzz::sessionPeer(),
            object = fuzz::objectPeer();
    // Cases 0 to 26 are explicit and 27 falls to the default. Nothing enforces a sensible order of
    // calls: an update can come without its init, and findObject without a search.
    switch (in.byte() % 28) {
        case 0: fuzz::call("getInfo", [&] { MODULE(getInfo)(e, module); }); break;
        case 1: {
            const jboolean present = in.flag();
            fuzz::call("getSlotList", [&] { MODULE(getSlotList)(e, module, present); });
            break;
        }
        case 2: fuzz::call("waitForSlotEvent", [&] { MODULE(waitForSlotEvent)(e, module, JNI_FALSE); }); break;
        case 3: fuzz::call("slot getInfo", [&] { SLOT(getInfo)(e, slot); }); break;
        case 4: fuzz::call("getTokenInfo", [&] { SLOT(getTokenInfo)(e, slot); }); break;
        case 5: fuzz::call("getMechanismList", [&] { SLOT(getMechanismList)(e, slot); }); break;
        case 6: {
            const jint type = in.number();
            fuzz::call("getMechanismInfo", [&] { SLOT(getMechanismInfo)(e, slot, type); });
            break;
        }
        case 7: {
            // Either the usual pair of flags for a read-write session or a free number, which may
            // lack the serial flag that PKCS#11 demands.
            const jint flags = in.flag() ? static_cast<jint>(CKF_SERIAL_SESSION | CKF_RW_SESSION) : in.number();
            fuzz::call("openSession", [&] { SLOT(openSession)(e, slot, flags, nullptr); });
            break;
        }
        case 8: fuzz::call("session getInfo", [&] { SESSION(getInfo)(e, session); }); break;
        case 9: fuzz::call("getOperationState", [&] { SESSION(getOperationState)(e, session); }); break;
        case 10: {
            const InOutMethod& m = inOutMethods[in.byte() % (sizeof inOutMethods / sizeof inOutMethods[0])];
            fuzz::call(m.name, [&] {
                jbyteArray input = fuzz::byteArray(in, 32);
                const jint inOff = in.rangeValue(lengthOf(input));
                const jint inLen = in.rangeValue(lengthOf(input));
                jbyteArray output = outArray(in);
                const jint outOff = in.rangeValue(lengthOf(output));
                // Cleared after all arguments are drawn and right before the call. The method runs
                // as an argument of checkLength, so its record is complete when the check reads
                // it.
                fuzz::module().lastWasOutput = false;
                checkLength(m.name, m.method(e, session, input, inOff, inLen, output, outOff));
            });
            break;
        }
        case 11: {
            const OutMethod& m = outMethods[in.byte() % (sizeof outMethods / sizeof outMethods[0])];
            fuzz::call(m.name, [&] {
                jbyteArray output = outArray(in);
                const jint outOff = in.rangeValue(lengthOf(output));
                fuzz::module().lastWasOutput = false;
                checkLength(m.name, m.method(e, session, output, outOff));
            });
            break;
        }
        case 12:
            fuzz::call("wrapKey", [&] {
                // The parameter can receive results as well, so one call here can write to two
                // places: the parameter's arrays and output.
                Mechanism mech = mechanism(in);
                jbyteArray output = outArray(in);
                const jint outOff = in.rangeValue(lengthOf(output));
                fuzz::module().lastWasOutput = false;
                checkLength("wrapKey",
                            SESSION(wrapKey)(e, session, mech.type, mech.parameter, object, object, output, outOff));
            });
            break;
        case 13:
            fuzz::call("deriveKey", [&] {
                Mechanism mech = mechanism(in);
                jintArray types = typeArray(in);
                SESSION(deriveKey)(e, session, mech.type, mech.parameter, object, types, noValues(types));
            });
            break;
        case 14:
            fuzz::call("generateKey", [&] {
                Mechanism mech = mechanism(in);
                // No template is passed, so this case concentrates on the mechanism and its
                // parameter; deriveKey above supplies types as well.
                SESSION(generateKey)(e, session, mech.type, mech.parameter, nullptr, nullptr);
            });
            break;
        case 15:
            fuzz::call("findObjectsInit", [&] { SESSION(findObjectsInit)(e, session, nullptr, nullptr); });
            break;
        case 16: fuzz::call("findObject", [&] { SESSION(findObject)(e, session); }); break;
        case 17: {
            const TypedRead& read = typedReads[in.byte() % (sizeof typedReads / sizeof typedReads[0])];
            const jint type = attributeType(in);
            fuzz::call(read.name, [&] { read.method(e, object, type); });
            break;
        }
        case 18:
            fuzz::call("getAttributeValues", [&] {
                jintArray types = typeArray(in);
                // Half of the draws give the true length. The other half give a number unrelated
                // to the array, so the library must not trust count as the size of types.
                const jint count = in.byte() % 2 == 0 ? lengthOf(reinterpret_cast<jbyteArray>(types)) : in.number();
                SESSION(getAttributeValues)(e, session, object, types, count);
            });
            break;
        case 19: {
            const jint type = attributeType(in);
            fuzz::call("session getAttributeValue", [&] { SESSION(getAttributeValue)(e, session, object, type); });
            break;
        }
        case 20: fuzz::call("object size", [&] { OBJECT(size)(e, object); }); break;
        case 21:
            fuzz::call("generateKeyPair", [&] {
                SESSION(generateKeyPair)(e, session, static_cast<jint>(CKM_RSA_PKCS_KEY_PAIR_GEN), nullptr, nullptr,
                                         nullptr, nullptr, nullptr);
            });
            break;
        case 22:
            fuzz::call("generateRandom", [&] {
                jbyteArray output = outArray(in);
                // Offset and length are drawn separately and may together pass the end of output.
                // The result is not length-checked here.
                const jint off = in.rangeValue(lengthOf(output));
                const jint len = in.rangeValue(lengthOf(output));
                SESSION(generateRandom)(e, session, output, off, len);
            });
            break;
        case 23:
            fuzz::call("verify", [&] {
                jbyteArray data = fuzz::byteArray(in, 16);
                jbyteArray sig = fuzz::byteArray(in, 16);
                // Data and signature each get their own offset and length, every one drawn
                // independently against the array it belongs to.
                SESSION(verify)(e, session, data, in.rangeValue(lengthOf(data)), in.rangeValue(lengthOf(data)), sig,
                                in.rangeValue(lengthOf(sig)), in.rangeValue(lengthOf(sig)));
            });
            break;
        case 24:
            fuzz::call("unwrapKey", [&] {
                Mechanism mech = mechanism(in);
                jbyteArray wrapped = fuzz::byteArray(in, 16);
                // The range covers the whole array, so here the mechanism and the module's answers
                // vary, not the bounds; a null array gives length 0.
                SESSION(unwrapKey)(e, session, mech.type, mech.parameter, object, wrapped, 0, lengthOf(wrapped),
                                   nullptr, nullptr);
            });
            break;
        case 25: fuzz::call("getFunctionStatus", [&] { SESSION(getFunctionStatus)(e, session); }); break;
        case 26:
            fuzz::call("encryptInit", [&] {
                Mechanism mech = mechanism(in);
                SESSION(encryptInit)(e, session, mech.type, mech.parameter, object);
            });
            break;
        default:
            // The string is made inside the callback, so its reference is freed along with the
            // call.
            fuzz::call("login", [&] { SESSION(login)(e, session, JNI_FALSE, fuzz::string(in, 60)); });
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // answersFromInput is not touched here; Control starts it as true, which is the mode this
    // target relies on.
    fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    // The peers come from the harness at each step, so what one call leaves behind in them can
    // affect the next. There is no local frame around step, so a Java object created outside
    // fuzz::call would add a reference for each step.
    for (int i = 0; i < 24 && !in.done(); ++i) step(in);
    // Drops the module's pointer into data before the fuzzer takes the buffer back.
    fuzz::module().answer(nullptr, 0);
    return 0;
}
