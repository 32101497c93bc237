// The kinds of Java value the library encodes, one row per kind, in one
// table (paramkinds.cpp). A row names the Java class its values are tested
// by, the bytes an instance takes in an encoding block, and, for the kinds
// a mechanism parameter may be, the kind's number in mechpartypes, its
// encoder, the length it gives the module, the room only the module writes
// into, and what is copied back after the call.
//
// Sizing tests the rows' classes in table order, each class once (its first
// row), and counts by the row it matches; encodeMechanism takes the row of
// the mechanism's kind and tests the parameter against that row's class.
// Kinds sharing a class share its size (checked when compiled), so sizing
// by class and encoding by kind read one description. A new kind is a new
// row plus its functions. (The value kinds of attribute types, chosen by
// the type rather than the class, have their rows in marshal/values.cpp.)
#ifndef KRYVEL_MARSHAL_PARAMKINDS_H
#define KRYVEL_MARSHAL_PARAMKINDS_H

#include <jni.h>

#include <cstddef>
#include <cstdint>

#include "frame/cryptoki.h"
#include "marshal/block.h"

// The numbers are those mechpartypes has always used.
enum class ParamKind : int {
    // A class only attribute values take: no mechanism has this kind.
    Unnumbered = -1,
    None = 0,
    MacLength = 1,
    ExtractBitIndex = 2,
    InitVector = 3,
    KeyDerivationString = 4,
    DhPublicValue = 5,
    KeyHandle = 6,
    Rc2 = 7,
    Rc2Cbc = 8,
    Rc2MacGeneral = 9,
    Rc5 = 10,
    Rc5Cbc = 11,
    Rc5MacGeneral = 12,
    PasswordBased = 13,
    ModuleIV = 14,
    KeaDerive = 15,
    KeyWrapSetOaep = 16,
    PreMasterVersion = 17,
    SkipjackPrivateWrap = 18,
    SkipjackRelayx = 19,
    Unassigned20 = 20,
    Ssl3MasterKey = 21,
    TlsMasterKey = 22,
    Ssl3MasterKeyDh = 23,
    TlsMasterKeyDh = 24,
    Ssl3KeyMaterial = 25,
    TlsKeyMaterial = 26,
    Unassigned27 = 27,
    TlsPrf = 28,
    Ecdh1Derive = 29,
    EcmqvDerive = 30,
    RsaOaep = 31,
    Pbkdf2 = 32,
    // The kinds of the newer mechanisms.
    Gcm = 33,
    Ccm = 34,
    AesCtr = 35,
    RsaPss = 36,
    AesCbcEncryptData = 37,
    DesCbcEncryptData = 38,
    EdDsa = 39,
    KeyWrapIV = 40,
    // The kinds of PKCS#11 3.0: two per-message parameters (no mechanism
    // has their kinds; a message call picks one by the parameter's class)
    // and three mechanism parameters.
    GcmMessage = 41,
    ChaCha20 = 42,
    ChaChaPoly = 43,
    ChaChaPolyMessage = 44,
    Hkdf = 45,
};
// Every number below this has a row; a new last kind moves it.
constexpr int paramKindCount = static_cast<int>(ParamKind::Hkdf) + 1;

class MechanismBlock;

// Writes the parameter structure at `out` and sets *len; 1, or 0 with an
// exception raised or pending. `cls` is the row's class when the parameter
// is an instance of it, null for a null parameter or a row without class.
using KindEncoder = int (*)(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len,
                            MechanismBlock& block);

// Copies the module's results into the Java parameter: 1, or 0 with an
// exception raised. `owner` is the peer the call was made on.
using KindCopyBack = int (*)(JNIEnv* env, jobject owner, jobject parameter, const MechanismBlock& block);

// The bytes of an instance (`cls` its row's class) whose count is not a sum
// of fields; 0 when it cannot be had. Sizing raises nothing.
using SizeCount = int64_t (*)(JNIEnv* env, jobject value, jclass cls);

// How many bytes the encoders write for an instance: `fixed` plus the
// lengths of the byte[] fields `areas` (looked up in the row's class), or,
// when `count` is set, what it counts.
struct SizeRule {
    int64_t fixed;
    const char* areas[3];
    SizeCount count;
};

// Which call's success makes the row's copy-back run. Message: an
// encryption call of message-based encryption, whose per-message parameter
// the row is.
enum class CopyBackAfter { Nothing, InitOrGenerate, Derive, Message };

// What a null parameter is to a kind with a class.
enum class NullParameter {
    Refused,      // the wrong class
    Encoded,      // the encoder takes it (an empty value)
    NoParameter,  // pParameter null, length 0
};

struct ParamKindRow {
    ParamKind kind;
    // The class instances are tested by; null when the kind takes no object
    // (its encoder decides alone).
    const char* javaClass;
    // A class that older copies of the Java classes lack: not finding it
    // means "not an instance", and the lookup's error is cleared.
    bool classMayBeMissing;
    SizeRule size;
    NullParameter ifNull;
    // Null: the kind is not encoded and `refusal` is raised (message form).
    KindEncoder encode;
    const char* refusal;
    // ulParameterLen after encoding a parameter: sizeof the structure; 0
    // where it is the number of bytes written.
    size_t structSize;
    // Bytes the module may write beyond what the Java object sized.
    size_t moduleRoom;
    CopyBackAfter copyAfter;
    KindCopyBack copyBack;
};

// The row of a kind; kinds without a row of their own share the row that
// raises "unknown mechanism parameter type!".
const ParamKindRow& paramKindRow(ParamKind kind);

// The rows sizing tests, one per class, in the order they are tested.
struct SizingRows {
    const ParamKindRow* const* first;
    size_t count;
    const ParamKindRow* const* begin() const { return first; }
    const ParamKindRow* const* end() const { return first + count; }
};
SizingRows sizingRows();

// The rows of the per-message parameters (copied back after Message), in
// the order a message call tests their classes.
SizingRows messageRows();

// The one lookup of a row's class (a borrowed global reference), asked with
// no exception pending. A class that may be missing gives null with its
// lookup's error cleared; any other class not found gives null with the
// JVM's error pending.
jclass rowClass(JNIEnv* env, const char* javaClass, bool mayBeMissing);

#endif
