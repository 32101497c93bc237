// Fuzz target java-arguments: templates, mechanism parameters, PINs and
// labels built from the input (FuzzObjects does the Java side), handed to
// the methods that encode them, and to the static natives of the session's
// fast path with any handles and ranges. The module answers CKR_OK and checks that
// what it is handed lies inside the encoding blocks.
#include "fuzz_harness.h"
#include "kryvel.h"

namespace {

using fuzz::Input;

// Token pasting builds the exported JNI symbol, so SESSION(login) is the C++ function that the
// Java method is bound to. The calls below go straight to that function without passing through
// the JVM, which therefore checks neither argument classes nor null receivers on the way.
#define SESSION(name) Java_com_zemtra_pkcs11_nat_NativePKCS11Session_##name
#define OBJECT(name) Java_com_zemtra_pkcs11_nat_NativePKCS11Object_##name
#define SLOT(name) Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_##name

JNIEnv* env() { return fuzz::env(); }

// Filled once in LLVMFuzzerInitialize and read by all steps. The classes are global references
// because local ones would die with their frame, and the method and field IDs stay valid as long
// as hooks keeps its class loaded.
jclass hooks = nullptr;
jmethodID templateMethod = nullptr, parameterMethod = nullptr, startRaceMethod = nullptr, stopRaceMethod = nullptr;
jfieldID posField = nullptr;
jclass intArrayClass = nullptr, objectArrayClass = nullptr;

// The input as a Java array, for FuzzObjects; made once per input.
jbyteArray javaInput = nullptr;

// The read position is kept in the module's control block and lent to Java as an int argument.
// Copying FuzzObjects.pos back keeps the two sides in step: if a template starts at byte 5 and
// Java leaves pos at 12, the next object is built from byte 12. Without this the next object would
// be built from the same bytes again.
void syncBack() {
    fuzz::module().pos = static_cast<size_t>(env()->GetStaticIntField(hooks, posField));
}

// Both members are local references owned by the frame of the current step, so a Template must not
// be kept past it. Either may be null or an object that is no array at all.
struct Template {
    jobject types;
    jobject values;
    // The typed forms for the methods declared with int[] and Object[].
    jintArray intTypes() const {
        // An object of another class becomes null here. A direct call gets no class check from the
        // JVM, and handing JNI array functions something that is not an int[] is undefined
        // behaviour, which would be the harness's error and not a finding about the library.
        return types != nullptr && env()->IsInstanceOf(types, intArrayClass) ? static_cast<jintArray>(types) : nullptr;
    }
    jobjectArray objectValues() const {
        // Array covariance lets a String[] or byte[][] pass as Object[], while an int[] or a plain
        // object turns into null.
        return values != nullptr && env()->IsInstanceOf(values, objectArrayClass) ? static_cast<jobjectArray>(values)
                                                                                    : nullptr;
    }
};

Template makeTemplate() {
    auto pair = static_cast<jobjectArray>(
        env()->CallStaticObjectMethod(hooks, templateMethod, javaInput, static_cast<jint>(fuzz::module().pos)));
    // The check has to come before syncBack and the element reads, since JNI does not allow those
    // calls while an exception is pending.
    if (env()->ExceptionCheck()) fuzz::broken("FuzzObjects.template failed", "");
    syncBack();
    // Element 0 holds the types and element 1 the values; FuzzObjects.template must return an
    // array of at least two elements in that order.
    return {env()->GetObjectArrayElement(pair, 0), env()->GetObjectArrayElement(pair, 1)};
}

// Works as makeTemplate does, including the moved read position, but yields a single object that
// is passed on without looking at its class.
jobject makeParameter() {
    jobject p = env()->CallStaticObjectMethod(hooks, parameterMethod, javaInput, static_cast<jint>(fuzz::module().pos));
    if (env()->ExceptionCheck()) fuzz::broken("FuzzObjects.parameter failed", "");
    syncBack();
    return p;
}

// For one call in four, FuzzObjects' racer thread changes the parameter's
// fields and the template's values while the library works on them.
class Race {
public:
    // The deciding byte is consumed whether or not a race starts, so byte 8 races and byte 9 does
    // not, and both leave the input at the same place. Construct a Race after all arguments are
    // built and right before fuzz::call, so that the other thread overlaps the library's work and
    // not the building. Either object may be null when the call has no such argument.
    Race(Input& in, jobject parameter, jobject values) : on_(in.byte() % 4 == 0) {
        if (!on_) return;
        env()->CallStaticVoidMethod(hooks, startRaceMethod, parameter, values);
        if (env()->ExceptionCheck()) fuzz::broken("FuzzObjects.startRace failed", "");
    }
    // Runs at the closing brace of the case, after fuzz::call has returned and before the step's
    // local frame is popped. That keeps the raced objects referenced until the stop call has been
    // made. No Java exception may be pending at this point, because JNI forbids calling a method
    // then.
    ~Race() {
        if (!on_) return;
        env()->CallStaticVoidMethod(hooks, stopRaceMethod);
        if (env()->ExceptionCheck()) fuzz::broken("FuzzObjects.stopRace failed", "");
    }
    // A copy would call stopRace a second time for one startRace.
    Race(const Race&) = delete;
    Race& operator=(const Race&) = delete;

private:
    bool on_;
};

// One mechanism of every parameter kind, then anything.
jint mechanismType(Input& in) {
    static const CK_MECHANISM_TYPE types[] = {
        CKM_AES_ECB,
        CKM_AES_MAC_GENERAL,
        CKM_EXTRACT_KEY_FROM_KEY,
        CKM_AES_CBC,
        CKM_CONCATENATE_BASE_AND_DATA,
        CKM_DH_PKCS_DERIVE,
        CKM_CONCATENATE_BASE_AND_KEY,
        CKM_RC2_ECB,
        CKM_RC2_CBC,
        CKM_RC2_MAC_GENERAL,
        CKM_RC5_ECB,
        CKM_RC5_CBC,
        CKM_RC5_MAC_GENERAL,
        CKM_PBE_SHA1_DES3_EDE_CBC,
        CKM_SKIPJACK_CBC64,
        CKM_KEA_KEY_DERIVE,
        CKM_KEY_WRAP_SET_OAEP,
        CKM_TLS_PRE_MASTER_KEY_GEN,
        CKM_SKIPJACK_PRIVATE_WRAP,
        CKM_SKIPJACK_RELAYX,
        CKM_SSL3_MASTER_KEY_DERIVE,
        CKM_TLS_MASTER_KEY_DERIVE,
        CKM_SSL3_MASTER_KEY_DERIVE_DH,
        CKM_TLS_MASTER_KEY_DERIVE_DH,
        CKM_SSL3_KEY_AND_MAC_DERIVE,
        CKM_TLS_KEY_AND_MAC_DERIVE,
        CKM_TLS_PRF,
        CKM_ECDH1_DERIVE,
        CKM_ECMQV_DERIVE,
        CKM_RSA_PKCS_OAEP,
        CKM_PKCS5_PBKD2,
        CKM_RSA_PKCS_PSS,
        CKM_AES_CTR,
        CKM_AES_GCM,
        CKM_AES_CCM,
        CKM_AES_CBC_ENCRYPT_DATA,
        CKM_DES_CBC_ENCRYPT_DATA,
        CKM_AES_ECB_ENCRYPT_DATA,
        CKM_EDDSA,
        CKM_SHA256_HMAC_GENERAL,
        CKM_AES_CMAC_GENERAL,
        CKM_AES_KEY_WRAP,
        CKM_CHACHA20,
        CKM_CHACHA20_POLY1305,
        CKM_HKDF_DERIVE,
    };
    // With 45 entries, bytes 0 to 134 pick from the table, three byte values per mechanism: 50
    // gives 50 % 45 = 5, CKM_DH_PKCS_DERIVE. Bytes 135 to 255 fall through to an arbitrary number.
    // The factor 3 leaves room for 85 entries; from 86 on the limit is 258, a byte is always below
    // it, and the arbitrary numbers would never be drawn.
    const uint8_t b = in.byte();
    if (b < 3 * (sizeof types / sizeof types[0])) return static_cast<jint>(types[b % (sizeof types / sizeof types[0])]);
    return in.number();
}

// A PIN or label: a String, a byte[], or something else.
jobject pinLike(Input& in) {
    switch (in.byte() % 4) {
        case 0: return fuzz::string(in, 70);
        case 1: return fuzz::byteArray(in, 70);
        case 2: return nullptr;
        // Borrows the values half of a template, which brings in objects of other classes; the
        // types half is dropped, but its input bytes are used up all the same.
        default: return makeTemplate().values;
    }
}

// The function list the fast path's natives are handed: the fuzz module's,
// or 0 (which they must refuse as the walk does).
jlong functionList(Input& in) {
    // One byte value in eight gives 0.
    if (in.byte() % 8 == 0) return 0;
    JNIEnv* e = env();
    jclass c = e->GetObjectClass(fuzz::modulePeer());
    // The pointer is read from the module peer's long field on each call instead of being cached,
    // so it is the value the Java object holds now. The peer's class must declare a long field
    // with this name.
    const jlong fl = e->GetLongField(fuzz::modulePeer(), e->GetFieldID(c, "functionList", "J"));
    e->DeleteLocalRef(c);
    return fl;
}

// A byte range of an array made from the input: the array, an offset, a length.
struct Range {
    // A local reference, possibly null, that lives as long as the step's frame.
    jbyteArray array;
    jint off, len;
};
Range range(Input& in) {
    jbyteArray a = fuzz::byteArray(in, 40);
    // GetArrayLength must not be given null, so a null array counts as length 0.
    const jint length = a != nullptr ? env()->GetArrayLength(a) : 0;
    const jint off = in.rangeValue(length);
    // Offset and length are each drawn against the full array length and nothing ties them
    // together. On a 10-byte array, offset 8 with length 5 is a possible pair, each fine alone but
    // ending at 13; the native has to notice the sum.
    return {a, off, in.rangeValue(length)};
}

// The static natives of the fast path, called as reflection could: any
// handles, arrays, ranges, parameters and templates.
void fastPathStep(Input& in) {
    JNIEnv* e = env();
    const jlong fl = functionList(in);
    // Half of the choice is a fixed handle and the rest an arbitrary number, so a native must cope
    // with session handles that no open call ever returned.
    const jlong session = in.flag() ? 0x100 : static_cast<jlong>(in.number());
    // Cases 3 and 4 share a body, which gives the six single-part calls two chances in eleven. A
    // new case needs the modulus raised with it, or it takes over the value that now reaches
    // default.
    switch (in.byte() % 11) {
        case 0: {
            Range out = range(in);
            // These are static methods, so the second argument is the class and not an instance;
            // null is passed for it throughout this function.
            fuzz::call("generateRandomFast",
                       [&] { SESSION(generateRandomFast)(e, nullptr, fl, session, out.array, out.off, out.len); });
            break;
        }
        case 1: {
            const jint m = mechanismType(in);
            jobject p = makeParameter();
            // There is no template in this call, so the racer gets the parameter alone.
            Race race(in, p, nullptr);
            fuzz::call("digestInitFast", [&] { SESSION(digestInitFast)(e, nullptr, fl, session, m, p); });
            break;
        }
        case 2: {
            const jint m = mechanismType(in);
            jobject p = makeParameter();
            const jlong key = in.flag() ? 0x200 : static_cast<jlong>(in.number());
            // Drawn before the lambda, like the other choices, so that all input for the call is
            // read before the race starts and the library runs.
            const int which = in.byte() % 3;
            Race race(in, p, nullptr);
            fuzz::call("Init fast", [&] {
                switch (which) {
                    case 0: SESSION(signInitFast)(e, nullptr, fl, session, m, p, key); break;
                    case 1: SESSION(decryptInitFast)(e, nullptr, fl, session, m, p, key); break;
                    default: SESSION(verifyInitFast)(e, nullptr, fl, session, m, p, key); break;
                }
            });
            break;
        }
        case 3:
        case 4: {
            Range input = range(in);
            jbyteArray out = fuzz::byteArray(in, 40);
            const jint outOff = in.rangeValue(out != nullptr ? e->GetArrayLength(out) : 0);
            using Fast = jint (*)(JNIEnv*, jclass, jlong, jlong, jbyteArray, jint, jint, jbyteArray, jint);
            // One table works because the six natives have the same signature; a function with
            // another one would not compile here. The index comes from the table's size, so an
            // added entry is picked up without further change, though it shifts what existing
            // corpus bytes select.
            static const Fast calls[] = {SESSION(digestFast),  SESSION(signFast),          SESSION(encryptFast),
                                         SESSION(decryptFast), SESSION(encryptUpdateFast), SESSION(decryptUpdateFast)};
            const Fast f = calls[in.byte() % (sizeof calls / sizeof calls[0])];
            fuzz::call("single-part fast",
                       [&] { f(e, nullptr, fl, session, input.array, input.off, input.len, out, outOff); });
            break;
        }
        case 5: {
            const jlong object = in.flag() ? 0x200 : static_cast<jlong>(in.number());
            const jint type = in.number();
            // Six value types, each through the session class and the object class: 0 to 5 are the
            // session's natives and 6 to 11 the object's, in the same order. Handle and attribute
            // type are drawn independently of the getter, so a getter can be asked for an
            // attribute of another type.
            const int which = in.byte() % 12;
            fuzz::call("typed read fast", [&] {
                switch (which) {
                    case 0: SESSION(getBoolAttributeValueFast)(e, nullptr, fl, session, object, type); break;
                    case 1: SESSION(getIntAttributeValueFast)(e, nullptr, fl, session, object, type); break;
                    case 2: SESSION(getStringAttributeValueFast)(e, nullptr, fl, session, object, type); break;
                    case 3: SESSION(getByteArrayAttributeValueFast)(e, nullptr, fl, session, object, type); break;
                    case 4: SESSION(getDateAttributeValueFast)(e, nullptr, fl, session, object, type); break;
                    case 5: SESSION(getBigIntegerAttributeValueFast)(e, nullptr, fl, session, object, type); break;
                    case 6: OBJECT(getBoolAttributeValueFast)(e, nullptr, fl, session, object, type); break;
                    case 7: OBJECT(getIntAttributeValueFast)(e, nullptr, fl, session, object, type); break;
                    case 8: OBJECT(getStringAttributeValueFast)(e, nullptr, fl, session, object, type); break;
                    case 9: OBJECT(getByteArrayAttributeValueFast)(e, nullptr, fl, session, object, type); break;
                    case 10: OBJECT(getDateAttributeValueFast)(e, nullptr, fl, session, object, type); break;
                    default: OBJECT(getBigIntegerAttributeValueFast)(e, nullptr, fl, session, object, type); break;
                }
            });
            break;
        }
        case 6: {
            Template t = makeTemplate();
            // The racer is given the values and not the types, so the types array stays as it was
            // built during the call.
            Race race(in, nullptr, t.values);
            fuzz::call("findObjectsInitFast",
                       [&] { SESSION(findObjectsInitFast)(e, nullptr, fl, session, t.types, t.values); });
            break;
        }
        case 7: {
            // Tries the native with and without the Java session object, independently of the raw
            // session handle beside it.
            jobject peer = in.flag() ? fuzz::sessionPeer() : nullptr;
            fuzz::call("findObjectFast", [&] { SESSION(findObjectFast)(e, nullptr, fl, session, peer); });
            break;
        }
        case 8: {
            jbyteArray out = fuzz::byteArray(in, 40);
            // The offset is drawn from the output array's own length, with 0 standing in for a
            // null array.
            const jint outOff = in.rangeValue(out != nullptr ? e->GetArrayLength(out) : 0);
            using Fast = jint (*)(JNIEnv*, jclass, jlong, jlong, jbyteArray, jint);
            static const Fast calls[] = {SESSION(digestFinalFast), SESSION(signFinalFast), SESSION(encryptFinalFast),
                                         SESSION(decryptFinalFast)};
            const Fast f = calls[in.byte() % (sizeof calls / sizeof calls[0])];
            fuzz::call("output-only fast", [&] { f(e, nullptr, fl, session, out, outOff); });
            break;
        }
        case 9: {
            // This case makes two library calls. The same input range feeds both, first as one of
            // the four input-only calls and then as the data of verifyFast.
            Range input = range(in);
            const int which = in.byte() % 4;
            fuzz::call("input-only fast", [&] {
                switch (which) {
                    case 0: SESSION(digestUpdateFast)(e, nullptr, fl, session, input.array, input.off, input.len); break;
                    case 1: SESSION(signUpdateFast)(e, nullptr, fl, session, input.array, input.off, input.len); break;
                    case 2: SESSION(verifyUpdateFast)(e, nullptr, fl, session, input.array, input.off, input.len); break;
                    default: SESSION(verifyFinalFast)(e, nullptr, fl, session, input.array, input.off, input.len); break;
                }
            });
            // Drawn after the first call, so its bytes follow the choice byte in the input.
            Range signature = range(in);
            fuzz::call("verifyFast", [&] {
                SESSION(verifyFast)(e, nullptr, fl, session, input.array, input.off, input.len, signature.array,
                                    signature.off, signature.len);
            });
            break;
        }
        default:
            fuzz::call("findObjectsFinalFast", [&] { SESSION(findObjectsFinalFast)(e, nullptr, fl, session); });
            break;
    }
}

// Each case builds its arguments first (in the step's own frame), then
// makes the one library call inside fuzz::call's frame.
void step(Input& in) {
    JNIEnv* e = env();
    // The peers come from the harness and are shared by the steps; unlike the fast path's handles
    // they are genuine Java objects. Methods that take a key are given the object peer.
    jobject slot = fuzz::slotPeer(), session = fuzz::sessionPeer(), object = fuzz::objectPeer();
    // Values 0 to 15 are the instance methods and 16 goes to the fast path, so byte 16 or 33 leads
    // into fastPathStep, which draws a second selector of its own.
    switch (in.byte() % 17) {
        case 0: {
            Template t = makeTemplate();
            Race race(in, nullptr, t.values);
            // createObject, copy, setAttributeValues and findObjectsInit take types and values
            // untyped, so the raw objects are passed and wrong classes reach the library. The
            // typed forms are for methods declared with int[] and Object[].
            fuzz::call("createObject", [&] { SESSION(createObject)(e, session, t.types, t.values); });
            break;
        }
        case 1: {
            Template t = makeTemplate();
            Race race(in, nullptr, t.values);
            fuzz::call("copy", [&] { OBJECT(copy)(e, object, t.types, t.values); });
            break;
        }
        case 2: {
            Template t = makeTemplate();
            Race race(in, nullptr, t.values);
            fuzz::call("setAttributeValues", [&] { OBJECT(setAttributeValues)(e, object, t.types, t.values); });
            break;
        }
        case 3: {
            Template t = makeTemplate();
            Race race(in, nullptr, t.values);
            fuzz::call("findObjectsInit", [&] { SESSION(findObjectsInit)(e, session, t.types, t.values); });
            break;
        }
        case 4: {
            // Mechanism and parameter are drawn independently, so a mechanism can meet a parameter
            // of a kind it does not take, and the encoder has to deal with the mismatch.
            const jint m = mechanismType(in);
            jobject p = makeParameter();
            Template t = makeTemplate();
            Race race(in, p, t.values);
            fuzz::call("generateKey",
                       [&] { SESSION(generateKey)(e, session, m, p, t.intTypes(), t.objectValues()); });
            break;
        }
        case 5: {
            const jint m = mechanismType(in);
            jobject p = makeParameter();
            Template pub = makeTemplate();
            Template priv = makeTemplate();
            jintArray pubTypes = pub.intTypes(), privTypes = priv.intTypes();
            jobjectArray pubValues = pub.objectValues(), privValues = priv.objectValues();
            // Race accepts one values object, so the public template is raced and the private one
            // stays unchanged.
            Race race(in, p, pubValues);
            fuzz::call("generateKeyPair", [&] {
                SESSION(generateKeyPair)(e, session, m, p, pubTypes, pubValues, privTypes, privValues);
            });
            break;
        }
        case 6: {
            const jint m = mechanismType(in);
            jobject p = makeParameter();
            jbyteArray wrapped = fuzz::byteArray(in, 40);
            const jint length = wrapped != nullptr ? e->GetArrayLength(wrapped) : 0;
            // Separate initialisers fix the order of the draws: offset first, then length. As
            // arguments of one call their order would be up to the compiler, and a saved input
            // could then mean different things in different builds.
            const jint off = in.rangeValue(length), len = in.rangeValue(length);
            Template t = makeTemplate();
            jintArray types = t.intTypes();
            jobjectArray values = t.objectValues();
            Race race(in, p, values);
            fuzz::call("unwrapKey",
                       [&] { SESSION(unwrapKey)(e, session, m, p, object, wrapped, off, len, types, values); });
            break;
        }
        case 7: {
            const jint m = mechanismType(in);
            jobject p = makeParameter();
            Template t = makeTemplate();
            jintArray types = t.intTypes();
            jobjectArray values = t.objectValues();
            Race race(in, p, values);
            fuzz::call("deriveKey", [&] { SESSION(deriveKey)(e, session, m, p, object, types, values); });
            break;
        }
        case 8: {
            const jint type = in.number();
            Template t = makeTemplate();
            jobjectArray values = t.objectValues();
            // Takes the first value of a template, which gives the single-attribute method the
            // same kinds of value as the template methods. The length test comes first because
            // reading element 0 of an empty array would raise an exception in the harness itself.
            jobject value = values != nullptr && e->GetArrayLength(values) > 0 ? e->GetObjectArrayElement(values, 0)
                                                                               : nullptr;
            fuzz::call("setAttributeValue", [&] { OBJECT(setAttributeValue)(e, object, type, value); });
            break;
        }
        case 9: {
            const jint m = mechanismType(in);
            jobject p = makeParameter();
            const int which = in.byte() % 5;
            Race race(in, p, nullptr);
            fuzz::call("operation init", [&] {
                switch (which) {
                    case 0: SESSION(encryptInit)(e, session, m, p, object); break;
                    case 1: SESSION(decryptInit)(e, session, m, p, object); break;
                    case 2: SESSION(signInit)(e, session, m, p, object); break;
                    case 3: SESSION(verifyInit)(e, session, m, p, object); break;
                    // Digesting needs no key, so this is the one call of the five without the
                    // object peer.
                    default: SESSION(digestInit)(e, session, m, p); break;
                }
            });
            break;
        }
        case 10: {
            const jint m = mechanismType(in);
            jobject p = makeParameter();
            jbyteArray out = fuzz::byteArray(in, 40);
            const jint off = in.rangeValue(out != nullptr ? e->GetArrayLength(out) : 0);
            Race race(in, p, nullptr);
            // The same object serves as both key arguments.
            fuzz::call("wrapKey", [&] { SESSION(wrapKey)(e, session, m, p, object, object, out, off); });
            break;
        }
        case 11: {
            const jboolean so = in.flag();
            // The PIN is built independently of the so flag, and may be null or of a class that is
            // neither String nor byte[].
            jobject pin = pinLike(in);
            fuzz::call("login", [&] { SESSION(login)(e, session, so, pin); });
            break;
        }
        case 12: {
            jobject pin = pinLike(in);
            jobject label = pinLike(in);
            fuzz::call("initToken", [&] { SLOT(initToken)(e, slot, pin, label); });
            break;
        }
        case 13: {
            jobject oldPin = pinLike(in);
            jobject newPin = pinLike(in);
            fuzz::call("setPIN", [&] { SESSION(setPIN)(e, session, oldPin, newPin); });
            break;
        }
        case 14: {
            Template t = makeTemplate();
            jintArray types = t.intTypes();
            // The flag is drawn first, so its input is consumed even when types is null. A true
            // flag with an array gives the matching count; otherwise the count is arbitrary and
            // may disagree with the array's length or be given beside a null array.
            const jint count = in.flag() && types != nullptr ? e->GetArrayLength(types) : in.number();
            fuzz::call("getAttributeValues", [&] { SESSION(getAttributeValues)(e, session, object, types, count); });
            break;
        }
        case 15: {
            // the message-based calls of the fuzz module's 3.0 interface, with any per-message parameter
            const jint m = mechanismType(in);
            jobject p = makeParameter();
            jbyteArray aad = fuzz::byteArray(in, 24);
            jbyteArray data = fuzz::byteArray(in, 40);
            const jint length = data != nullptr ? e->GetArrayLength(data) : 0;
            const jint off = in.rangeValue(length), len = in.rangeValue(length);
            jbyteArray out = fuzz::byteArray(in, 40);
            const jint outOff = in.rangeValue(out != nullptr ? e->GetArrayLength(out) : 0);
            const jint flags = in.number();
            // All arguments are drawn before this choice even though no call uses them all. The
            // input layout is therefore the same for the seven calls, and a mutation of this byte
            // alone changes the call while keeping its arguments.
            const int which = in.byte() % 7;
            Race race(in, p, nullptr);
            fuzz::call("message call", [&] {
                switch (which) {
                    case 0: SESSION(encryptMessage)(e, session, p, aad, data, off, len, out, outOff); break;
                    case 1: SESSION(decryptMessage)(e, session, p, aad, data, off, len, out, outOff); break;
                    case 2: SESSION(encryptMessageBegin)(e, session, p, aad); break;
                    case 3: SESSION(encryptMessageNext)(e, session, p, data, off, len, out, outOff, flags); break;
                    case 4: SESSION(decryptMessageNext)(e, session, p, data, off, len, out, outOff, flags); break;
                    case 5: SESSION(messageEncryptInit)(e, session, m, p, object); break;
                    // Reuses flags as the int argument and the two byte arrays as the remaining
                    // ones; the mechanism, parameter and ranges go unused here.
                    default: SESSION(loginUser)(e, session, flags, aad, data); break;
                }
            });
            break;
        }
        default:
            fastPathStep(in);
            break;
    }
}

// Turns the frame-bound reference from FindClass into one that lasts for the whole run. Array
// classes are named by descriptor, as in "[I" for int[], and ordinary classes by their path with
// slashes.
jclass globalClass(const char* name) {
    jclass c = env()->FindClass(name);
    if (c == nullptr) fuzz::broken("class missing", name);
    auto g = static_cast<jclass>(env()->NewGlobalRef(c));
    env()->DeleteLocalRef(c);
    return g;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Has to run first, since the lines after it use the harness's module control and JNI
    // environment.
    fuzz::setUp(argc, argv);
    // Leaves the input to the arguments. If the module drew its answers too, it would take them
    // from the same read position, and each library call would shift the bytes from which later
    // arguments are built.
    fuzz::module().answersFromInput = false;
    hooks = globalClass("com/zemtra/pkcs11/fuzzhooks/FuzzObjects");
    // The signature takes the input array and a start position and returns Object[], the pair that
    // makeTemplate unpacks.
    templateMethod = env()->GetStaticMethodID(hooks, "template", "([BI)[Ljava/lang/Object;");
    parameterMethod = env()->GetStaticMethodID(hooks, "parameter", "([BI)Ljava/lang/Object;");
    posField = env()->GetStaticFieldID(hooks, "pos", "I");
    startRaceMethod = env()->GetStaticMethodID(hooks, "startRace", "(Ljava/lang/Object;Ljava/lang/Object;)V");
    stopRaceMethod = env()->GetStaticMethodID(hooks, "stopRace", "()V");
    intArrayClass = globalClass("[I");
    objectArrayClass = globalClass("[Ljava/lang/Object;");
    // Checked at startup, so that a changed FuzzObjects shows up here by name and not as a crash
    // on a null ID inside some later step.
    if (templateMethod == nullptr || parameterMethod == nullptr || posField == nullptr || startRaceMethod == nullptr ||
        stopRaceMethod == nullptr) {
        fuzz::broken("FuzzObjects lacks its methods", "");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    // The outer frame holds javaInput across all steps, while each step gets an inner frame of its
    // own. Making the array inside a step's frame would leave the following step with a dead
    // reference.
    env()->PushLocalFrame(16);
    javaInput = env()->NewByteArray(static_cast<jsize>(size));
    // An exact copy of the native bytes, so one position means the same byte in C++ and in Java.
    env()->SetByteArrayRegion(javaInput, 0, static_cast<jsize>(size), reinterpret_cast<const jbyte*>(data));
    // At most eight steps per input, and none for an empty one. The end of input is tested between
    // steps, so a step that runs out of bytes halfway is still carried through.
    for (int i = 0; i < 8 && !in.done(); ++i) {
        env()->PushLocalFrame(64);
        step(in);
        // Releases the arguments this step built. Passing nullptr means that no reference is
        // carried out to the outer frame.
        env()->PopLocalFrame(nullptr);
    }
    env()->PopLocalFrame(nullptr);
    // The fuzzer owns data and may free it after the return, so the control block must not keep
    // pointing at it. With a size of 0, any later answer reads as zero bytes.
    fuzz::module().answer(nullptr, 0);
    return 0;
}
