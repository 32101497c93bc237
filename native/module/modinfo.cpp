// The module peer's own services: module information with the library's
// banner, the slot list, and slot events.
#include "kryvel.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "frame/exception.h"
#include "frame/guards.h"
#include "frame/jnilookup.h"
#include "frame/modtable.h"
#include "frame/monitor.h"
#include "frame/peers.h"
#include "frame/scratch.h"
#include "frame/strings.h"
#include "module/records.h"

namespace {

// The library's identification: the two words, a percent sign, and the build
// date and time as the preprocessor writes them.
constexpr char versionBanner[] = "ZEMTRA kryvel % (" __DATE__ "  " __TIME__ ")";

jobject newSlotPeer(JNIEnv* env, jobject module, CK_SLOT_ID slot) {
    return newobj(env, jnames::nativeSlot, "(Lcom/zemtra/pkcs11/nat/NativePKCS11;J)V", module,
                  static_cast<jlong>(slot));
}

// Whether the calling Java thread has been interrupted; the flag is kept.
// False also when the question cannot be asked (the JVM's error pending).
bool interrupted(JNIEnv* env) {
    jclass threadClass = knownClass(env, "java/lang/Thread");
    if (threadClass == nullptr) return false;
    jmethodID current = staticMethodOf(env, threadClass, "currentThread", "()Ljava/lang/Thread;");
    if (current == nullptr) return false;
    LocalRef<jobject> thread(env, env->CallStaticObjectMethod(threadClass, current));
    if (env->ExceptionCheck() || !thread) return false;
    jmethodID isInterrupted = methodOf(env, threadClass, "isInterrupted", "()Z");
    if (isInterrupted == nullptr) return false;
    const jboolean yes = env->CallBooleanMethod(thread.get(), isInterrupted);
    return !env->ExceptionCheck() && yes == JNI_TRUE;
}

// A blocking wait on a module that cannot lock for itself. The monitor is
// held for one CKF_DONT_BLOCK poll at a time, never for the wait, so the
// process's other serialised calls go on, and libFinalize, whose C_Finalize
// is what ends a blocking wait, can get in. Between polls the thread sleeps,
// 10 ms at first, doubling up to a second. The wait ends with the event's
// slot; with CKR_CRYPTOKI_NOT_INITIALIZED once the module is finalised, as a
// blocking wait ends; with any other failure raised; or, when the thread is
// interrupted, with null and nothing raised, its interrupt flag kept.
jobject pollForSlotEvent(JNIEnv* env, jobject self, CK_FUNCTION_LIST_PTR fl) {
    constexpr auto longestPause = std::chrono::milliseconds(1000);
    auto pause = std::chrono::milliseconds(10);
    for (;;) {
        CK_SLOT_ID slot = 0;
        const CK_RV rv =
            serialisedCall(env, fl, [&] { return fl->C_WaitForSlotEvent(CKF_DONT_BLOCK, &slot, nullptr); });
        if (rv == CKR_OK) return newSlotPeer(env, self, slot);
        if (rv != CKR_NO_EVENT) {
            raiseRv(env, rv);
            return nullptr;
        }
        const DllEntrySnapshot entry = tableLookup(fl);
        if (!entry.found || !entry.initialized) {
            raiseRv(env, CKR_CRYPTOKI_NOT_INITIALIZED);
            return nullptr;
        }
        if (interrupted(env) || env->ExceptionCheck()) return nullptr;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, longestPause);
    }
}

constexpr const char* slotListTooLongMessage = "getSlotList(): no room in the JVM for the slot list";

}  // namespace

extern "C" JNIEXPORT jobject JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11_getInfo(JNIEnv* env, jobject self) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    if (!getParam(env, self, &fl, nullptr, nullptr, nullptr)) return nullptr;

    CK_INFO info{};
    CK_RV rv = serialisedCall(env, fl, [&] { return fl->C_GetInfo(&info); });
    if (rv != CKR_OK) {
        raiseRv(env, rv);
        return nullptr;
    }
    LocalRef<jstring> manufacturer(env, trimmedField(env, info.manufacturerID));
    if (!manufacturer) return nullptr;
    LocalRef<jstring> description(env, trimmedField(env, info.libraryDescription));
    if (!description) return nullptr;
    LocalRef<jstring> banner(env, makeString(env, reinterpret_cast<const CK_BYTE*>(versionBanner),
                                             strlen(versionBanner), StringMode::Whole));
    if (!banner) return nullptr;
    return newobj(env, "com/zemtra/pkcs11/nat/NativePKCS11Info",
                  "(ILjava/lang/String;ILjava/lang/String;ILjava/lang/String;)V",
                  packVersion(info.cryptokiVersion), manufacturer.get(), low32(info.flags), description.get(),
                  packVersion(info.libraryVersion), banner.get());
}

extern "C" JNIEXPORT jobjectArray JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11_getSlotList(JNIEnv* env, jobject self, jboolean tokenPresent) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    if (!getParam(env, self, &fl, nullptr, nullptr, nullptr)) return nullptr;

    CK_BBOOL present = tokenPresent ? CK_TRUE : CK_FALSE;
    CK_ULONG count = 0;
    CK_RV rv = serialisedCall(env, fl, [&] { return fl->C_GetSlotList(present, nullptr, &count); });
    if (rv != CKR_OK) {
        raiseRv(env, rv);
        return nullptr;
    }
    const CK_ULONG reserved = count;
    Scratch<CK_SLOT_ID, 64> slots(count);
    if (slots.get() == nullptr) {
        raiseMessage(env, "alloca() failed");
        return nullptr;
    }
    rv = serialisedCall(env, fl, [&] { return fl->C_GetSlotList(present, slots.get(), &count); });
    if (rv != CKR_OK) {
        raiseRv(env, rv);
        return nullptr;
    }
    if (count > reserved) count = reserved;  // never read past what was reserved
    if (count > static_cast<CK_ULONG>(INT32_MAX)) {
        raiseMessage(env, "alloca() failed");
        return nullptr;
    }

    LocalRef<jclass> elementClass(env, findClass(env, "com/zemtra/pkcs11/PKCS11Slot"));
    if (!elementClass) return nullptr;
    // A count beyond what the JVM can hold fails as the library's message,
    // not as the JVM's OutOfMemoryError.
    LocalRef<jobjectArray> array(env, env->NewObjectArray(static_cast<jsize>(count), elementClass.get(), nullptr));
    if (!array) {
        raiseAllocationFailure(env, slotListTooLongMessage);
        return nullptr;
    }
    for (CK_ULONG i = 0; i < count; i++) {
        LocalRef<jobject> slot(env, newSlotPeer(env, self, slots.get()[i]));
        if (!slot) {
            if (env->ExceptionCheck()) raiseAllocationFailure(env, slotListTooLongMessage);
            return nullptr;
        }
        env->SetObjectArrayElement(array.get(), static_cast<jsize>(i), slot.get());
    }
    return array.release();
}

extern "C" JNIEXPORT jobject JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11_waitForSlotEvent(JNIEnv* env, jobject self, jboolean block) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    if (!getParam(env, self, &fl, nullptr, nullptr, nullptr)) return nullptr;
    if (fl->version.minor == 0) {
        raiseMessage(env, "Function only available in Cryptoki 2.01!");
        return nullptr;
    }
    if (block && manualSynchRequired(fl)) return pollForSlotEvent(env, self, fl);
    // A self-locking module is trusted with the true blocking call.
    CK_FLAGS flags = block ? 0 : CKF_DONT_BLOCK;
    CK_SLOT_ID slot = 0;
    CK_RV rv = serialisedCall(env, fl, [&] { return fl->C_WaitForSlotEvent(flags, &slot, nullptr); });
    if (!block && rv == CKR_NO_EVENT) return nullptr;
    if (rv != CKR_OK) {
        raiseRv(env, rv);
        return nullptr;
    }
    return newSlotPeer(env, self, slot);
}
