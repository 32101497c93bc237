// The mechanism list of a slot's token and the information of one mechanism.
#include "kryvel.h"

#include <algorithm>
#include <vector>

#include "frame/convert.h"
#include "frame/exception.h"
#include "frame/guards.h"
#include "frame/monitor.h"
#include "frame/peers.h"
#include "frame/scratch.h"
#include "module/records.h"

namespace {

// Keep the first occurrence of each type, in the module's order; types are
// compared as whole 64-bit values. The kept types move to the front of
// `list`; `sorted` (room for count types) is working space. Sorting keeps
// this n log n: a module answering an endless list does not stall the call.
// Returns the number of distinct types.
CK_ULONG removeRepetitions(CK_MECHANISM_TYPE* list, CK_ULONG count, CK_MECHANISM_TYPE* sorted) {
    std::copy(list, list + count, sorted);
    std::sort(sorted, sorted + count);
    CK_MECHANISM_TYPE* end = std::unique(sorted, sorted + count);
    std::vector<bool> kept(static_cast<size_t>(end - sorted), false);
    CK_ULONG n = 0;
    for (CK_ULONG i = 0; i < count; i++) {
        const auto at = static_cast<size_t>(std::lower_bound(sorted, end, list[i]) - sorted);
        if (kept[at]) continue;
        kept[at] = true;
        list[n++] = list[i];
    }
    return n;
}

}  // namespace

extern "C" JNIEXPORT jintArray JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_getMechanismList(JNIEnv* env, jobject self) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SLOT_ID slot = 0;
    if (!getParam(env, self, &fl, &slot, nullptr, nullptr)) return nullptr;

    CK_ULONG count = 0;
    CK_RV rv = serialisedCall(env, fl, [&] { return fl->C_GetMechanismList(slot, nullptr, &count); });
    if (rv != CKR_OK) {
        raiseRv(env, rv);
        return nullptr;
    }
    // Two lists of count types: the module's (which ends up without
    // repetitions), and the working space of their removal.
    const CK_ULONG reserved = count;
    Scratch<CK_MECHANISM_TYPE, 128> list(count);
    Scratch<CK_MECHANISM_TYPE, 128> sorted(count);
    if (list.get() == nullptr || sorted.get() == nullptr) {
        raiseMessage(env, "getMechanismList(): alloca() failed");
        return nullptr;
    }
    rv = serialisedCall(env, fl, [&] { return fl->C_GetMechanismList(slot, list.get(), &count); });
    if (rv != CKR_OK) {
        raiseRv(env, rv);
        return nullptr;
    }
    if (count > reserved) count = reserved;  // never read past what was reserved
    CK_ULONG n = removeRepetitions(list.get(), count, sorted.get());
    if (n > static_cast<CK_ULONG>(INT32_MAX)) {
        raiseMessage(env, "getMechanismList(): NewIntArray() failed");
        return nullptr;
    }

    LocalRef<jintArray> array(env, env->NewIntArray(static_cast<jsize>(n)));
    if (!array) {
        raiseAllocationFailure(env, "getMechanismList(): NewIntArray() failed");
        return nullptr;
    }
    {
        IntElements elems(env, array.get(), ArrayUse::Output);
        if (elems.get() == nullptr) {
            raiseMessage(env, "GetIntArrayElements() failed");
            return nullptr;
        }
        for (CK_ULONG i = 0; i < n; i++) elems.get()[i] = low32(list.get()[i]);
    }
    return array.release();
}

extern "C" JNIEXPORT jobject JNICALL
Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_getMechanismInfo(JNIEnv* env, jobject self, jint type) {
    CK_FUNCTION_LIST_PTR fl = nullptr;
    CK_SLOT_ID slot = 0;
    if (!getParam(env, self, &fl, &slot, nullptr, nullptr)) return nullptr;

    // Widened with its sign: a vendor type given as a negative int keeps its upper bits set.
    CK_MECHANISM_TYPE mechanism = toCkUlong(type);
    CK_MECHANISM_INFO info{};
    CK_RV rv = serialisedCall(env, fl, [&] { return fl->C_GetMechanismInfo(slot, mechanism, &info); });
    if (rv != CKR_OK) {
        raiseRv(env, rv);
        return nullptr;
    }
    return newobj(env, "com/zemtra/pkcs11/PKCS11MechanismInfo", "(III)V", low32(info.ulMinKeySize),
                  low32(info.ulMaxKeySize), low32(info.flags));
}
