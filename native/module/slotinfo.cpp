// Slot and token information records of the slot peer.
#include "kryvel.h"

#include "frame/exception.h"
#include "frame/guards.h"
#include "frame/monitor.h"
#include "frame/peers.h"
#include "frame/strings.h"
#include "module/records.h"

// Builds the Java information records for a slot and for the token in it. Both entry points take
// the same path: getParam finds the function list and slot id behind the peer, one serialised
// module call fills a zeroed struct, its padded text becomes Java strings, and newobj hands the
// values to the record's constructor. Each failed check returns null before the next step runs,
// and a module error is raised first. The two calls share no state.
extern "C" JNIEXPORT jobject JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_getInfo(JNIEnv* env, jobject self) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SLOT_ID slot = 0;
    if (!getParam(env, self, &fl, &slot, nullptr, nullptr)) return nullptr;

    CK_SLOT_INFO info{};
    CK_RV rv = serialisedCall(env, fl, [&] { return fl->C_GetSlotInfo(slot, &info); });
    if (rv != CKR_OK) {
        raiseRv(env, rv);
        return nullptr;
    }
    // The field's array size is the length passed on, so the text needs no terminating zero.
    LocalRef<jstring> description(env, trimmedField(env, info.slotDescription));
    if (!description) return nullptr;
    LocalRef<jstring> manufacturer(env, trimmedField(env, info.manufacturerID));
    if (!manufacturer) return nullptr;
    // Arguments follow the signature: two strings, then flags, hardware version, firmware version.
    // Hardware version 2.5 arrives as 2 * 256 + 5 = 517.
    return newobj(env, "com/zemtra/pkcs11/PKCS11SlotInfo", "(Ljava/lang/String;Ljava/lang/String;III)V",
                  description.get(), manufacturer.get(), low32(info.flags), packVersion(info.hardwareVersion),
                  packVersion(info.firmwareVersion));
}

extern "C" JNIEXPORT jobject JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_getTokenInfo(JNIEnv* env, jobject self) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SLOT_ID slot = 0;
    if (!getParam(env, self, &fl, &slot, nullptr, nullptr)) return nullptr;

    CK_TOKEN_INFO info{};
    CK_RV rv = serialisedCall(env, fl, [&] { return fl->C_GetTokenInfo(slot, &info); });
    if (rv != CKR_OK) {
        raiseRv(env, rv);
        return nullptr;
    }
    LocalRef<jstring> label(env, trimmedField(env, info.label));
    if (!label) return nullptr;
    LocalRef<jstring> manufacturer(env, trimmedField(env, info.manufacturerID));
    if (!manufacturer) return nullptr;
    LocalRef<jstring> model(env, trimmedField(env, info.model));
    if (!model) return nullptr;
    LocalRef<jstring> serial(env, trimmedField(env, info.serialNumber));
    if (!serial) return nullptr;
    // The clock is only meaningful when the token says it has one.
    bool hasClock = (info.flags & CKF_CLOCK_ON_TOKEN) != 0;
    LocalRef<jstring> utcTime(env, hasClock ? trimmedField(env, info.utcTime) : nullptr);
    // Null is a failure only if a clock was announced; without the hasClock test a token without a
    // clock would yield no record.
    if (hasClock && !utcTime) return nullptr;
    // The ints share one type, so a swapped pair would still match the signature: the maximum PIN
    // length goes before the minimum.
    return newobj(env, "com/zemtra/pkcs11/PKCS11TokenInfo",
                  "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;IIIIIIIIIIIIILjava/lang/String;)V",
                  label.get(), manufacturer.get(), model.get(), serial.get(), low32(info.flags),
                  low32(info.ulMaxSessionCount), low32(info.ulSessionCount), low32(info.ulMaxRwSessionCount),
                  low32(info.ulRwSessionCount), low32(info.ulMaxPinLen), low32(info.ulMinPinLen),
                  low32(info.ulTotalPublicMemory), low32(info.ulFreePublicMemory), low32(info.ulTotalPrivateMemory),
                  low32(info.ulFreePrivateMemory), packVersion(info.hardwareVersion),
                  packVersion(info.firmwareVersion), utcTime.get());
}
