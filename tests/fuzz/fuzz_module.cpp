// The fuzz module (see fuzz_module.h). It keeps no state of its own beyond
// the Control: handles, slots and sessions are whatever the input says.
#include "fuzz_module.h"
#include "p11_functions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace fuzzmod {
namespace {

// The single instance, which fuzzmod_control exports: the harness sets the input and the block
// extents in it, and the answers below move its pos forward.
Control control;

// --- answers -----------------------------------------------------------------

uint8_t byte() { return control.pos < control.size ? control.data[control.pos++] : 0; }

// Takes eight bytes, lowest first: 05 01 followed by six zeros gives 0x105. Bytes past the end of
// the input count as 0, so an exhausted input gives 0.
CK_ULONG word() {
    CK_ULONG v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<CK_ULONG>(byte()) << (8 * i);
    return v;
}

// Writes n bytes even when the input runs out; the rest are then zeros, so the target is left
// fully initialised.
void fill(void* to, size_t n) {
    auto* p = static_cast<unsigned char*>(to);
    for (size_t i = 0; i < n; ++i) p[i] = byte();
}

// Codes a module answers: mostly success, then the ones the library gives
// a meaning of its own, then anything.
CK_RV answerRv() {
    // Returns without taking a byte, so the input stays where it was for the caller's arguments.
    if (!control.answersFromInput) return CKR_OK;
    static const CK_RV codes[] = {
        CKR_BUFFER_TOO_SMALL, CKR_FUNCTION_FAILED, CKR_ATTRIBUTE_SENSITIVE, CKR_ATTRIBUTE_TYPE_INVALID,
        CKR_SIGNATURE_INVALID, CKR_NO_EVENT, CKR_FUNCTION_NOT_PARALLEL, CKR_CANT_LOCK,
        CKR_CRYPTOKI_NOT_INITIALIZED, CKR_CRYPTOKI_ALREADY_INITIALIZED, CKR_ARGUMENTS_BAD, CKR_GENERAL_ERROR,
        0xFFFFFFFFUL, 0x80000000UL, 0x100000000UL, ~0UL,
    };
    // 192 of the 256 values mean success. The next 48 are spread over the 16 codes, three values
    // each: 0xD1 gives 17 % 16 = 1, CKR_FUNCTION_FAILED. From 0xF0 on, eight more bytes form the
    // code. An exhausted input reads 0 and so answers CKR_OK.
    const uint8_t b = byte();
    if (b < 0xC0) return CKR_OK;
    if (b < 0xF0) return codes[(b - 0xC0) % (sizeof codes / sizeof codes[0])];
    return word();
}

// A length or count reported for a buffer of `room`: the interesting values
// around it and the large ones.
CK_ULONG answerLen(CK_ULONG room) {
    // With scripted answers off, the reported length is the room itself and no input is used.
    if (!control.answersFromInput) return room;
    switch (byte() % 14) {
        case 0: return room;
        case 1: return 0;
        case 2: return 1;
        // The type is unsigned: 16 gives 15, but a room of 0 wraps to the largest CK_ULONG, the
        // same value as CK_UNAVAILABLE_INFORMATION.
        case 3: return room - 1;
        case 4: return room + 1;
        case 5: return 0x80000000UL;
        case 6: return 0x7FFFFFFFUL;
        case 7: return 0x100000000UL;
        case 8: return 0x8000000000000000UL;
        case 9: return CK_UNAVAILABLE_INFORMATION;
        case 10: return byte();
        case 11: return room / 2;
        case 12: return word();
        // Sixteen below 2^32, so a 32-bit sum that adds 16 or more to it wraps round to a small
        // number.
        default: return 0xFFFFFFF0UL;
    }
}

// --- checks of what the module is handed ---------------------------------------

[[noreturn]] void fault(const char* what, const char* fn) {
    fprintf(stderr, "fuzz module: %s in %s\n", what, fn);
    fflush(stderr);
    abort();
}

// Takes the result of readAll, so that the bytes read there are put to use.
volatile unsigned char sink;

// Every byte an input claims is read.
void readAll(const void* p, CK_ULONG n, const char* fn) {
    // A zero length is accepted with any pointer, null included, and the pointer is not followed.
    if (n == 0) return;
    if (p == nullptr) fault("null pointer with a non-zero length", fn);
    // A Java array has at most 2^31 - 1 elements, so a longer input suggests a sign or arithmetic
    // error. Stopping here also avoids a very long loop.
    if (n > (1UL << 31)) fault("input length beyond 2^31", fn);
    // The reads go through a volatile pointer so that the compiler must perform them. A length
    // that runs past the caller's buffer can then be caught by AddressSanitizer in this loop.
    const auto* b = static_cast<const volatile unsigned char*>(p);
    unsigned char acc = 0;
    for (CK_ULONG i = 0; i < n; ++i) acc ^= b[i];
    sink = acc;
}

// Every byte of an output room is written: the module may use all of it.
// Large rooms get their first and last pages.
void writeAll(void* p, CK_ULONG n, const char* fn) {
    // A null pointer is taken as no buffer offered, not as a fault; callers that require one test
    // for it themselves.
    if (n == 0 || p == nullptr) return;
    if (n > (1UL << 31)) fault("output room beyond 2^31", fn);
    auto* b = static_cast<unsigned char*>(p);
    // Below 8192 bytes all the room is filled from the input. For 10000 bytes, 0 to 4095 come from
    // the input, 5904 to 9999 become 0x5A and the 1808 between stay untouched. At 8192 the two
    // parts just meet, so they do not overlap.
    const CK_ULONG head = n < 8192 ? n : 4096;
    fill(b, head);
    if (n > head) memset(b + n - 4096, 0x5A, 4096);
}

// The extent holding [p, p + n), or null: no extents known means no check.
const Extent* blockOf(const void* p, CK_ULONG n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < control.extentCount; ++i) {
        const Extent& e = control.extents[i];
        // The last test compares n with the bytes left in the extent, not p + n with its end, so a
        // huge n cannot overflow the sum. At offset 60 of a 100-byte extent, 40 bytes fit and 41
        // do not.
        if (b >= e.base && b <= e.base + e.size && n <= static_cast<CK_ULONG>(e.base + e.size - b)) return &e;
    }
    return nullptr;
}

// Tells the two meanings of a null from blockOf apart: with extents recorded it means outside
// them, with none recorded there was nothing to compare against.
bool checkingBlocks() { return control.extentCount > 0; }

// Null is accepted only with length 0. A null e skips the range test, and the bytes are still
// read. With an extent given, even an empty range must point into it or to its end.
void inBlock(const Extent* e, const void* p, CK_ULONG n, const char* what, const char* fn) {
    if (n == 0 && p == nullptr) return;
    if (p == nullptr) fault(what, fn);
    const auto* b = static_cast<const unsigned char*>(p);
    if (e != nullptr && (b < e->base || b > e->base + e->size || n > static_cast<CK_ULONG>(e->base + e->size - b))) {
        fault(what, fn);
    }
    readAll(p, n, fn);
}

// Copies with memcpy, so the offset need not be aligned. Nothing is checked here: the caller must
// already know that base holds offset + 8 bytes.
CK_ULONG wordAt(const void* base, size_t offset) {
    CK_ULONG v;
    memcpy(&v, static_cast<const unsigned char*>(base) + offset, sizeof v);
    return v;
}
// Reads the pointer as a CK_ULONG, which needs both to have the same size, as on 64-bit Linux.
unsigned char* pointerAt(const void* base, size_t offset) {
    return reinterpret_cast<unsigned char*>(wordAt(base, offset));
}

// An input template: every value inside an encoding block (the entries
// themselves may live beside it, as a one-entry write keeps its entry).
void checkTemplate(CK_ATTRIBUTE_PTR t, CK_ULONG count, const char* fn) {
    // Comes before the null test, so an empty template may be a null pointer.
    if (count == 0) return;
    if (t == nullptr) fault("null template with entries", fn);
    // Bounds the count before it is multiplied: 2^24 entries of 24 bytes are about 403 million
    // bytes, which neither overflows nor passes the 2^31 limit in readAll.
    if (count > (1UL << 24)) fault("template count beyond reason", fn);
    readAll(t, count * sizeof(CK_ATTRIBUTE), fn);
    for (CK_ULONG i = 0; i < count; ++i) {
        // An attribute with no value has no address to look up, so blockOf would find no extent
        // for it and the check below would fault.
        if (t[i].ulValueLen == 0 && t[i].pValue == nullptr) continue;
        // Looked up per value, so the values of one template may lie in different blocks.
        const Extent* e = checkingBlocks() ? blockOf(t[i].pValue, t[i].ulValueLen) : nullptr;
        if (checkingBlocks() && e == nullptr) fault("template value outside the encoding blocks", fn);
        inBlock(e, t[i].pValue, t[i].ulValueLen, "template value outside its block", fn);
    }
}

// Pointer and length words of the standard parameter structures, by offset
// from pParameter.
struct PointerField {
    size_t pointerAt;
    size_t lengthAt;  // offset of the length word
};
// One row of the table below. Only the first fieldCount entries of fields are meaningful; the
// others are zeros and must not be followed, since offset 0 is a valid place for a pointer.
struct ParameterLayout {
    CK_MECHANISM_TYPE mechanism;
    size_t size;  // the structure's size
    PointerField fields[6];
    size_t fieldCount;
};

// Offsets count 8-byte words and pointers. For CKM_ECDH1_DERIVE, the length at 8 belongs to the
// pointer at 16 and the length at 24 to the pointer at 32, in a structure of 40 bytes. Two
// pointers may share a length, as the first two of CKM_KEA_KEY_DERIVE do. A length that itself
// lies behind a pointer cannot be expressed here; checkMechanism handles those cases in code.
const ParameterLayout layouts[] = {
    {CKM_RC5_CBC, 32, {{16, 24}}, 1},
    {CKM_RC5_CBC_PAD, 32, {{16, 24}}, 1},
    {CKM_ECDH1_DERIVE, 40, {{16, 8}, {32, 24}}, 2},
    {CKM_ECDH1_COFACTOR_DERIVE, 40, {{16, 8}, {32, 24}}, 2},
    {CKM_ECMQV_DERIVE, 80, {{16, 8}, {32, 24}, {64, 56}}, 3},
    {CKM_RSA_PKCS_OAEP, 40, {{24, 32}}, 1},
    {CKM_CONCATENATE_BASE_AND_DATA, 16, {{0, 8}}, 1},
    {CKM_CONCATENATE_DATA_AND_BASE, 16, {{0, 8}}, 1},
    {CKM_XOR_BASE_AND_DATA, 16, {{0, 8}}, 1},
    {CKM_KEA_KEY_DERIVE, 48, {{16, 8}, {24, 8}, {40, 32}}, 3},
    {CKM_KEY_WRAP_SET_OAEP, 24, {{8, 16}}, 1},
    {CKM_SSL3_MASTER_KEY_DERIVE, 40, {{0, 8}, {16, 24}}, 2},
    {CKM_TLS_MASTER_KEY_DERIVE, 40, {{0, 8}, {16, 24}}, 2},
    {CKM_SSL3_MASTER_KEY_DERIVE_DH, 40, {{0, 8}, {16, 24}}, 2},
    {CKM_TLS_MASTER_KEY_DERIVE_DH, 40, {{0, 8}, {16, 24}}, 2},
    {CKM_SSL3_KEY_AND_MAC_DERIVE, 72, {{32, 40}, {48, 56}}, 2},
    {CKM_TLS_KEY_AND_MAC_DERIVE, 72, {{32, 40}, {48, 56}}, 2},
    {CKM_TLS_PRF, 48, {{0, 8}, {16, 24}}, 2},
    {CKM_AES_GCM, 48, {{0, 8}, {24, 32}}, 2},
    {CKM_AES_CCM, 48, {{8, 16}, {24, 32}}, 2},
    {CKM_AES_ECB_ENCRYPT_DATA, 16, {{0, 8}}, 1},
    {CKM_DES_ECB_ENCRYPT_DATA, 16, {{0, 8}}, 1},
    {CKM_DES3_ECB_ENCRYPT_DATA, 16, {{0, 8}}, 1},
    {CKM_AES_CBC_ENCRYPT_DATA, 32, {{16, 24}}, 1},
    {CKM_DES_CBC_ENCRYPT_DATA, 24, {{8, 16}}, 1},
    {CKM_DES3_CBC_ENCRYPT_DATA, 24, {{8, 16}}, 1},
    {CKM_EDDSA, 24, {{16, 8}}, 1},
    {CKM_PKCS5_PBKD2, 72, {{8, 16}, {40, 48}}, 2},
};

bool isPbe(CK_MECHANISM_TYPE m) {
    // The range test accepts each number between the two ends, so it relies on the PBE mechanisms
    // being numbered together; the PBA mechanism is outside that range and is named separately.
    return (m >= CKM_PBE_MD2_DES_CBC && m <= CKM_PBE_SHA1_RC2_40_CBC) || m == CKM_PBA_SHA1_WITH_SHA1_HMAC;
}

// The results a module writes through a parameter on success: a generated
// IV, the client version, key handles and IVs, the PRF output.
void writeResults(CK_MECHANISM_PTR m, const Extent* e, const char* fn) {
    unsigned char* p = static_cast<unsigned char*>(m->pParameter);
    const CK_ULONG len = m->ulParameterLen;
    if (p == nullptr) return;
    // The PBE structure is six words, 48 bytes, and begins with the pointer to the IV. A null
    // pointer there means that no IV is written.
    if (isPbe(m->mechanism) && len >= 48) {
        unsigned char* iv = pointerAt(p, 0);
        if (iv != nullptr) {
            inBlock(e, iv, 8, "PBE IV outside the block", fn);
            fill(iv, 8);
        }
    }
    switch (m->mechanism) {
        case CKM_SSL3_MASTER_KEY_DERIVE:
        case CKM_TLS_MASTER_KEY_DERIVE:
        case CKM_SSL3_MASTER_KEY_DERIVE_DH:
        case CKM_TLS_MASTER_KEY_DERIVE_DH:
            // The version pointer is the last word of the 40-byte structure, and a CK_VERSION is
            // two bytes, major and minor.
            if (len >= 40 && pointerAt(p, 32) != nullptr) {
                inBlock(e, pointerAt(p, 32), 2, "version outside the block", fn);
                fill(pointerAt(p, 32), 2);
            }
            break;
        case CKM_SSL3_KEY_AND_MAC_DERIVE:
        case CKM_TLS_KEY_AND_MAC_DERIVE:
            if (len >= 72 && pointerAt(p, 64) != nullptr) {
                unsigned char* out = pointerAt(p, 64);
                // The returned structure is 48 bytes: four 8-byte key handles, then two IV
                // pointers.
                inBlock(e, out, 48, "key material outside the block", fn);
                // Stops at the handles. The pointers at 32 and 40 were set by the caller and are
                // followed next; filling all 48 bytes would replace them with input.
                fill(out, 32);
                // The structure gives the IV size in bits: 128 becomes 16 bytes.
                const CK_ULONG ivLen = wordAt(p, 16) / 8;
                for (size_t at : {size_t{32}, size_t{40}}) {
                    unsigned char* iv = pointerAt(out, at);
                    if (iv == nullptr) continue;
                    inBlock(e, iv, ivLen, "key material IV outside the block", fn);
                    fill(iv, ivLen);
                }
            }
            break;
        case CKM_TLS_PRF:
            if (len >= 48) {
                auto* outLen = reinterpret_cast<CK_ULONG*>(pointerAt(p, 40));
                if (outLen == nullptr) fault("TLS PRF without an output length", fn);
                // Kept before *outLen is overwritten, because the size of the buffer is what the
                // caller offered and not the length reported afterwards, which may be larger.
                const CK_ULONG room = *outLen;
                unsigned char* out = pointerAt(p, 32);
                inBlock(e, out, room, "PRF output outside the block", fn);
                writeAll(out, room, fn);
                *outLen = answerLen(room);
            }
            break;
        default: break;
    }
}

// A mechanism: the structure and its parameter inside one block, every
// pointer of a known parameter structure inside it too.
const Extent* checkMechanism(CK_MECHANISM_PTR m, const char* fn) {
    // A null mechanism is passed over without a fault, and the null returned then looks the same
    // as for no recorded extents; callers must test m itself before they use writeResults.
    if (m == nullptr) return nullptr;
    // The extent is found from the structure and then used for the parameter and its data, so data
    // in another block than the structure is a fault.
    const Extent* e = checkingBlocks() ? blockOf(m, sizeof(CK_MECHANISM)) : nullptr;
    if (checkingBlocks() && e == nullptr) fault("mechanism outside the encoding block", fn);
    readAll(m, sizeof(CK_MECHANISM), fn);
    inBlock(e, m->pParameter, m->ulParameterLen, "parameter outside its block", fn);
    const unsigned char* p = static_cast<const unsigned char*>(m->pParameter);
    if (p == nullptr) return e;
    for (const ParameterLayout& l : layouts) {
        // A parameter shorter than the row's structure is not followed, because its pointer words
        // would lie partly past its end. A CKM_AES_GCM parameter of 40 bytes is skipped; one of 48
        // has its data at 0 and 24 checked with the lengths at 8 and 32.
        if (l.mechanism != m->mechanism || m->ulParameterLen < l.size) continue;
        for (size_t i = 0; i < l.fieldCount; ++i) {
            inBlock(e, pointerAt(p, l.fields[i].pointerAt), wordAt(p, l.fields[i].lengthAt),
                    "parameter data outside the block", fn);
        }
    }
    // Password and salt are inputs and are checked here, before an answer is chosen; the IV is an
    // output and is left to writeResults.
    if (isPbe(m->mechanism) && m->ulParameterLen >= 48) {
        inBlock(e, pointerAt(p, 8), wordAt(p, 16), "PBE password outside the block", fn);
        inBlock(e, pointerAt(p, 24), wordAt(p, 32), "PBE salt outside the block", fn);
    }
    // PBKDF2's password length lies behind a pointer of its own.
    if (m->mechanism == CKM_PKCS5_PBKD2 && m->ulParameterLen >= 72) {
        const auto* passwordLen = reinterpret_cast<const CK_ULONG*>(pointerAt(p, 64));
        // The length word only has to be readable, wherever it lies; the password it measures must
        // be inside the block. A null pointer is passed with size 0, which readAll accepts.
        readAll(passwordLen, passwordLen != nullptr ? sizeof(CK_ULONG) : 0, fn);
        if (passwordLen != nullptr) inBlock(e, pointerAt(p, 56), *passwordLen, "PBKDF2 password outside the block", fn);
    }
    // Checks the output buffer although nothing is written yet, so a bad range is found even when
    // the call goes on to answer an error.
    if (m->mechanism == CKM_TLS_PRF && m->ulParameterLen >= 48) {
        const auto* outLen = reinterpret_cast<const CK_ULONG*>(pointerAt(p, 40));
        if (outLen != nullptr) inBlock(e, pointerAt(p, 32), *outLen, "PRF output outside the block", fn);
    }
    return e;
}

// --- answers of every shape ----------------------------------------------------

CK_RV finish(CK_RV rv) {
    // The other last... fields keep their old values, so they describe the latest call only while
    // lastWasOutput is true.
    control.lastWasOutput = false;
    return rv;
}

// A byte output: the whole room written, a length and a code reported.
CK_RV produceBytes(CK_BYTE_PTR out, CK_ULONG_PTR outLen, const char* fn) {
    if (outLen == nullptr) fault("null output length", fn);
    // Read before the reported length replaces it. With a null buffer the caller only asks for the
    // size, and the room plays no part.
    const CK_ULONG room = *outLen;
    if (out != nullptr) writeAll(out, room, fn);
    // Chosen after the buffer is written, so the bytes change even when the call fails. The input
    // is used in the order content, code, length; changing that order changes what a saved input
    // means.
    const CK_RV rv = answerRv();
    *outLen = answerLen(out != nullptr ? room : byte());
    control.lastWasOutput = true;
    control.lastRv = rv;
    // Kept beside the reported length, so that a fuzz target can compare the two; a size query
    // counts as room 0.
    control.lastRoom = out != nullptr ? room : 0;
    control.lastReported = *outLen;
    return rv;
}

// A list of words (slots, mechanisms, objects): as many as fit.
template <typename T>
CK_RV produceList(T* list, CK_ULONG_PTR count, const char* fn) {
    if (count == nullptr) fault("null count", fn);
    // A size query has no room of its own, so 0 to 7 entries are made up as the base for the
    // reported count.
    const CK_ULONG room = list != nullptr ? *count : byte() % 8;
    // The room is counted in entries and written in bytes: four 8-byte slots are 32 bytes. The
    // count reported below may still be larger than the room, which the library has to cope with.
    if (list != nullptr) writeAll(list, room * sizeof(T), fn);
    const CK_RV rv = answerRv();
    *count = answerLen(room);
    return finish(rv);
}

// The whole record is raw input, so text fields need not be printable or blank-padded. It is
// filled even when the code that follows is an error.
template <typename T>
CK_RV produceRecord(T* record, const char* fn) {
    if (record == nullptr) fault("null record", fn);
    fill(record, sizeof(T));
    return finish(answerRv());
}

CK_RV plain() { return finish(answerRv()); }

// The word is stored before the code is chosen, so a failing call also leaves a value behind.
CK_RV produceHandle(CK_ULONG* handle, const char* fn) {
    if (handle == nullptr) fault("null handle pointer", fn);
    *handle = word();
    return finish(answerRv());
}

// --- the functions of a shape of the function table, one template each ----

template <const char* Name>
CK_RV initWithKey(CK_SESSION_HANDLE, CK_MECHANISM_PTR m, CK_OBJECT_HANDLE) {
    checkMechanism(m, Name);
    return plain();
}
// The input is read in full before the output is written, which matters when both are the same
// buffer: writeAll would overwrite the data first. Name is a template argument, so each table
// entry is a function of its own that can name itself in a fault.
template <const char* Name>
CK_RV inOut(CK_SESSION_HANDLE, CK_BYTE_PTR in, CK_ULONG inLen, CK_BYTE_PTR out, CK_ULONG_PTR outLen) {
    readAll(in, inLen, Name);
    return produceBytes(out, outLen, Name);
}
template <const char* Name>
CK_RV outOnly(CK_SESSION_HANDLE, CK_BYTE_PTR out, CK_ULONG_PTR outLen) {
    return produceBytes(out, outLen, Name);
}
template <const char* Name>
CK_RV inOnly(CK_SESSION_HANDLE, CK_BYTE_PTR in, CK_ULONG len) {
    readAll(in, len, Name);
    return plain();
}
template <const char* Name>
CK_RV handleOnly(CK_ULONG) { return plain(); }
template <const char* Name>
CK_RV legacy(CK_SESSION_HANDLE) { return plain(); }
// The parameter is checked only as plain bytes: it comes without a mechanism, so no row of layouts
// can be chosen for it.
template <const char* Name>
CK_RV message(CK_SESSION_HANDLE, CK_VOID_PTR param, CK_ULONG paramLen, CK_BYTE_PTR aad, CK_ULONG aadLen,
              CK_BYTE_PTR in, CK_ULONG inLen, CK_BYTE_PTR out, CK_ULONG_PTR outLen) {
    readAll(param, paramLen, Name);
    readAll(aad, aadLen, Name);
    readAll(in, inLen, Name);
    return produceBytes(out, outLen, Name);
}
template <const char* Name>
CK_RV messageBegin(CK_SESSION_HANDLE, CK_VOID_PTR param, CK_ULONG paramLen, CK_BYTE_PTR aad, CK_ULONG aadLen) {
    readAll(param, paramLen, Name);
    readAll(aad, aadLen, Name);
    return plain();
}
template <const char* Name>
CK_RV messageNext(CK_SESSION_HANDLE, CK_VOID_PTR param, CK_ULONG paramLen, CK_BYTE_PTR in, CK_ULONG inLen,
                  CK_BYTE_PTR out, CK_ULONG_PTR outLen, CK_FLAGS) {
    readAll(param, paramLen, Name);
    readAll(in, inLen, Name);
    return produceBytes(out, outLen, Name);
}
// Rest takes on whatever further parameters the table entry has, so one template fits many
// signatures; the arguments are ignored.
template <const char* Name, typename... Rest>
CK_RV unsupported(CK_SESSION_HANDLE, Rest...) { return plain(); }

// --- the functions of their own ----------------------------------------------

CK_RV C_Initialize(void*) { return finish(answerRv()); }
CK_RV C_Finalize(void*) { return plain(); }
CK_RV C_GetInfo(CK_INFO_PTR info) { return produceRecord(info, "C_GetInfo"); }
CK_RV C_GetSlotList(CK_BBOOL, CK_SLOT_ID_PTR list, CK_ULONG_PTR count) {
    return produceList(list, count, "C_GetSlotList");
}
CK_RV C_GetSlotInfo(CK_SLOT_ID, CK_SLOT_INFO_PTR info) { return produceRecord(info, "C_GetSlotInfo"); }
CK_RV C_GetTokenInfo(CK_SLOT_ID, CK_TOKEN_INFO_PTR info) { return produceRecord(info, "C_GetTokenInfo"); }
CK_RV C_GetMechanismList(CK_SLOT_ID, CK_MECHANISM_TYPE_PTR list, CK_ULONG_PTR count) {
    return produceList(list, count, "C_GetMechanismList");
}
CK_RV C_GetMechanismInfo(CK_SLOT_ID, CK_MECHANISM_TYPE, CK_MECHANISM_INFO_PTR info) {
    return produceRecord(info, "C_GetMechanismInfo");
}
CK_RV C_InitToken(CK_SLOT_ID, CK_UTF8CHAR_PTR pin, CK_ULONG pinLen, CK_UTF8CHAR_PTR label) {
    readAll(pin, pinLen, "C_InitToken");
    // PKCS#11 gives the label no length argument: it is 32 bytes, blank-padded and not terminated,
    // so a shorter buffer shows up in this read.
    readAll(label, 32, "C_InitToken");
    return plain();
}
CK_RV C_InitPIN(CK_SESSION_HANDLE, CK_UTF8CHAR_PTR pin, CK_ULONG len) {
    readAll(pin, len, "C_InitPIN");
    return plain();
}
CK_RV C_SetPIN(CK_SESSION_HANDLE, CK_UTF8CHAR_PTR oldPin, CK_ULONG oldLen, CK_UTF8CHAR_PTR newPin, CK_ULONG newLen) {
    readAll(oldPin, oldLen, "C_SetPIN");
    readAll(newPin, newLen, "C_SetPIN");
    return plain();
}
CK_RV C_OpenSession(CK_SLOT_ID, CK_FLAGS, void*, CK_NOTIFY, CK_SESSION_HANDLE_PTR session) {
    return produceHandle(session, "C_OpenSession");
}
CK_RV C_GetSessionInfo(CK_SESSION_HANDLE, CK_SESSION_INFO_PTR info) { return produceRecord(info, "C_GetSessionInfo"); }
CK_RV C_SetOperationState(CK_SESSION_HANDLE, CK_BYTE_PTR state, CK_ULONG len, CK_OBJECT_HANDLE, CK_OBJECT_HANDLE) {
    readAll(state, len, "C_SetOperationState");
    return plain();
}
CK_RV C_Login(CK_SESSION_HANDLE, CK_USER_TYPE, CK_UTF8CHAR_PTR pin, CK_ULONG len) {
    readAll(pin, len, "C_Login");
    return plain();
}

CK_RV C_CreateObject(CK_SESSION_HANDLE, CK_ATTRIBUTE_PTR t, CK_ULONG count, CK_OBJECT_HANDLE_PTR object) {
    checkTemplate(t, count, "C_CreateObject");
    return produceHandle(object, "C_CreateObject");
}
CK_RV C_CopyObject(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR t, CK_ULONG count,
                   CK_OBJECT_HANDLE_PTR object) {
    checkTemplate(t, count, "C_CopyObject");
    return produceHandle(object, "C_CopyObject");
}
CK_RV C_DestroyObject(CK_SESSION_HANDLE, CK_OBJECT_HANDLE) { return plain(); }
CK_RV C_GetObjectSize(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ULONG_PTR size) {
    // The size is a CK_ULONG like a handle, so any word from the input serves as the answer.
    return produceHandle(size, "C_GetObjectSize");
}

// Sizes and values that need not agree with an earlier call: each entry
// gets a length of its own, and the values fill whatever room is offered.
CK_RV C_GetAttributeValue(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR t, CK_ULONG count) {
    const char* fn = "C_GetAttributeValue";
    if (count > 0 && t == nullptr) fault("null template with entries", fn);
    if (count > (1UL << 24)) fault("template count beyond reason", fn);
    // Reads the entries themselves, and must follow the limit on count, which keeps the product
    // small.
    readAll(t, count * sizeof(CK_ATTRIBUTE), fn);
    for (CK_ULONG i = 0; i < count; ++i) {
        if (t[i].pValue == nullptr) {
            // A size query: a length around 0 to 39 is made up. The later call with a buffer draws
            // its own, so 20 may be answered first and 0x80000000 afterwards.
            t[i].ulValueLen = answerLen(byte() % 40);
        } else {
            // Saved first, because ulValueLen is both the room offered and the length answered.
            const CK_ULONG room = t[i].ulValueLen;
            writeAll(t[i].pValue, room, fn);
            t[i].ulValueLen = answerLen(room);
        }
    }
    return plain();
}
CK_RV C_SetAttributeValue(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR t, CK_ULONG count) {
    checkTemplate(t, count, "C_SetAttributeValue");
    return plain();
}
CK_RV C_FindObjectsInit(CK_SESSION_HANDLE, CK_ATTRIBUTE_PTR t, CK_ULONG count) {
    checkTemplate(t, count, "C_FindObjectsInit");
    return plain();
}
CK_RV C_FindObjects(CK_SESSION_HANDLE, CK_OBJECT_HANDLE_PTR objects, CK_ULONG max, CK_ULONG_PTR count) {
    const char* fn = "C_FindObjects";
    if (count == nullptr || objects == nullptr) fault("null output", fn);
    // All max entries are written whatever count is reported, and that count may be larger than
    // max, so the library must not trust it as an index limit.
    writeAll(objects, max * sizeof(CK_OBJECT_HANDLE), fn);
    const CK_RV rv = answerRv();
    *count = answerLen(max);
    return finish(rv);
}

CK_RV C_DigestInit(CK_SESSION_HANDLE, CK_MECHANISM_PTR m) {
    checkMechanism(m, "C_DigestInit");
    return plain();
}
CK_RV C_DigestKey(CK_SESSION_HANDLE, CK_OBJECT_HANDLE) { return plain(); }
CK_RV C_Verify(CK_SESSION_HANDLE, CK_BYTE_PTR data, CK_ULONG dataLen, CK_BYTE_PTR sig, CK_ULONG sigLen) {
    // The signature is read but not compared; whether it counts as valid is decided by the input
    // through answerRv.
    readAll(data, dataLen, "C_Verify");
    readAll(sig, sigLen, "C_Verify");
    return plain();
}

// The key calls: mechanism and templates checked, the parameter's results
// written on success.
CK_RV keyResult(CK_MECHANISM_PTR m, const Extent* e, CK_OBJECT_HANDLE_PTR key, const char* fn) {
    // Shared by the generate, unwrap and derive calls. The extent must be the one checkMechanism
    // returned for this same mechanism, since the results are checked against it.
    if (key == nullptr) fault("null key pointer", fn);
    *key = word();
    const CK_RV rv = answerRv();
    // Nothing is written through the parameter on failure. The test of m is needed because
    // checkMechanism lets a null mechanism pass.
    if (rv == CKR_OK && m != nullptr) writeResults(m, e, fn);
    return finish(rv);
}
CK_RV C_GenerateKey(CK_SESSION_HANDLE, CK_MECHANISM_PTR m, CK_ATTRIBUTE_PTR t, CK_ULONG count,
                    CK_OBJECT_HANDLE_PTR key) {
    const Extent* e = checkMechanism(m, "C_GenerateKey");
    checkTemplate(t, count, "C_GenerateKey");
    return keyResult(m, e, key, "C_GenerateKey");
}
CK_RV C_GenerateKeyPair(CK_SESSION_HANDLE, CK_MECHANISM_PTR m, CK_ATTRIBUTE_PTR pub, CK_ULONG pubCount,
                        CK_ATTRIBUTE_PTR priv, CK_ULONG privCount, CK_OBJECT_HANDLE_PTR pubKey,
                        CK_OBJECT_HANDLE_PTR privKey) {
    const char* fn = "C_GenerateKeyPair";
    // The extent is not kept, because this call writes no results through the parameter; both keys
    // come back through their own pointers.
    checkMechanism(m, fn);
    checkTemplate(pub, pubCount, fn);
    checkTemplate(priv, privCount, fn);
    if (pubKey == nullptr || privKey == nullptr) fault("null key pointer", fn);
    *pubKey = word();
    *privKey = word();
    return plain();
}
CK_RV C_WrapKey(CK_SESSION_HANDLE, CK_MECHANISM_PTR m, CK_OBJECT_HANDLE, CK_OBJECT_HANDLE, CK_BYTE_PTR out,
                CK_ULONG_PTR outLen) {
    checkMechanism(m, "C_WrapKey");
    return produceBytes(out, outLen, "C_WrapKey");
}
CK_RV C_UnwrapKey(CK_SESSION_HANDLE, CK_MECHANISM_PTR m, CK_OBJECT_HANDLE, CK_BYTE_PTR wrapped, CK_ULONG wrappedLen,
                  CK_ATTRIBUTE_PTR t, CK_ULONG count, CK_OBJECT_HANDLE_PTR key) {
    const Extent* e = checkMechanism(m, "C_UnwrapKey");
    readAll(wrapped, wrappedLen, "C_UnwrapKey");
    checkTemplate(t, count, "C_UnwrapKey");
    return keyResult(m, e, key, "C_UnwrapKey");
}
CK_RV C_DeriveKey(CK_SESSION_HANDLE, CK_MECHANISM_PTR m, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR t, CK_ULONG count,
                  CK_OBJECT_HANDLE_PTR key) {
    const Extent* e = checkMechanism(m, "C_DeriveKey");
    checkTemplate(t, count, "C_DeriveKey");
    // The key-material derivations return their handles in the parameter.
    if (key == nullptr && m != nullptr &&
        (m->mechanism == CKM_SSL3_KEY_AND_MAC_DERIVE || m->mechanism == CKM_TLS_KEY_AND_MAC_DERIVE)) {
        // No handle is stored on this path, so the first byte used is the one for the code; on
        // success writeResults fills in the key handles and IVs.
        const CK_RV rv = answerRv();
        if (rv == CKR_OK) writeResults(m, e, "C_DeriveKey");
        return finish(rv);
    }
    // For other mechanisms a null key pointer gets here and is a fault in keyResult.
    return keyResult(m, e, key, "C_DeriveKey");
}
CK_RV C_GenerateRandom(CK_SESSION_HANDLE, CK_BYTE_PTR out, CK_ULONG len) {
    writeAll(out, len, "C_GenerateRandom");
    return plain();
}
CK_RV C_WaitForSlotEvent(CK_FLAGS, CK_SLOT_ID_PTR slot, void*) {
    // The slot is stored whatever code follows, so a caller that gets CKR_NO_EVENT still finds a
    // number in it.
    if (slot == nullptr) fault("null slot pointer", "C_WaitForSlotEvent");
    *slot = word();
    return plain();
}

CK_RV C_LoginUser(CK_SESSION_HANDLE, CK_USER_TYPE, CK_UTF8CHAR_PTR pin, CK_ULONG pinLen, CK_UTF8CHAR_PTR name,
                  CK_ULONG nameLen) {
    readAll(pin, pinLen, "C_LoginUser");
    readAll(name, nameLen, "C_LoginUser");
    return plain();
}
CK_RV C_SessionCancel(CK_SESSION_HANDLE, CK_FLAGS) { return plain(); }

// Declared ahead because the function tables need these names, while the definitions need the
// tables.
CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list);
CK_RV C_GetInterfaceList(CK_INTERFACE_PTR list, CK_ULONG_PTR count);
CK_RV C_GetInterface(CK_UTF8CHAR_PTR name, CK_VERSION_PTR version, CK_INTERFACE_PTR_PTR found, CK_FLAGS flags);
                        
                        // Has static lifetime, so the pointer that C_GetFunctionList hands out
                        // stays valid while the module is loaded.
                        CK_FUNCTION_LIST functionList = KRYVEL_P11_FUNCTION_LIST();
                        
                        CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
    if (list == nullptr) return CKR_ARGUMENTS_BAD;
    *list = &functionList;
    return CKR_OK;
}

// The 3.0 interface: the same functions, and the message-based ones.
CK_FUNCTION_LIST_3_0 functionList3 = KRYVEL_P11_FUNCTION_LIST_3_0();
// An array and not a literal, because CK_INTERFACE holds a pointer to characters that are not
// const.
CK_CHAR interfaceName[] = "PKCS 11";
CK_INTERFACE interface3 = {interfaceName, &functionList3, 0};

// With a null list only the count is answered, and it is 1 in both cases. Unlike the other calls,
// the interface functions take nothing from the input, so looking them up does not shift later
// answers.
CK_RV C_GetInterfaceList(CK_INTERFACE_PTR list, CK_ULONG_PTR count) {
    if (count == nullptr) return CKR_ARGUMENTS_BAD;
    if (list != nullptr) list[0] = interface3;
    *count = 1;
    return CKR_OK;
}

// Name, version and flags are ignored: whatever is asked for, the answer is the 3.0 interface.
CK_RV C_GetInterface(CK_UTF8CHAR_PTR, CK_VERSION_PTR, CK_INTERFACE_PTR_PTR found, CK_FLAGS) {
    if (found == nullptr) return CKR_ARGUMENTS_BAD;
    *found = &interface3;
    return CKR_OK;
}

}  // namespace
}  // namespace fuzzmod

// The function of the same name above is in an unnamed namespace and so not visible outside; this
// wrapper gives the plain C symbol that a loader looks up.
extern "C" __attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
    return fuzzmod::C_GetFunctionList(list);
}

extern "C" __attribute__((visibility("default"))) CK_RV C_GetInterface(CK_UTF8CHAR_PTR name, CK_VERSION_PTR version,
                                                                        CK_INTERFACE_PTR_PTR found, CK_FLAGS flags) {
    return fuzzmod::C_GetInterface(name, version, found, flags);
}

// Hands out the address of the module's own Control, not a copy, so what the harness sets there
// takes effect at once. The caller does not own it, and it is valid only while the module stays
// loaded.
extern "C" __attribute__((visibility("default"))) fuzzmod::Control* fuzzmod_control() { return &fuzzmod::control; }
