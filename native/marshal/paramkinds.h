// The parameter kinds of mechanisms, one row per kind: the Java class its
// parameter must have, its encoder, the size of its structure, the room the
// module writes into beyond the areas the Java object sized, and what is
// copied back after the call. Sizing, encoding, copy-back and derivation
// read the same row, so a new kind is a new row.
#ifndef KRYVEL_MARSHAL_PARAMKINDS_H
#define KRYVEL_MARSHAL_PARAMKINDS_H

#include <jni.h>

#include <cstddef>

#include "frame/cryptoki.h"
#include "marshal/block.h"

// The numbers are those mechpartypes has always used.
enum class ParamKind : int {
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
};

class MechanismBlock;

// Writes the parameter structure at `out` and sets *len; 1, or 0 with an
// exception raised or pending. `cls` is the row's class when it has one
// (the parameter is then known to be an instance of it), null otherwise.
using KindEncoder = int (*)(JNIEnv* env, jobject parameter, jclass cls, Cursor& out, CK_ULONG* len,
                            MechanismBlock& block);

// Copies the module's results into the Java parameter: 1, or 0 with an
// exception raised. `owner` is the peer the call was made on.
using KindCopyBack = int (*)(JNIEnv* env, jobject owner, jobject parameter, const MechanismBlock& block);

// Which call's success makes the row's copy-back run.
enum class CopyBackAfter { Nothing, InitOrGenerate, Derive };

struct ParamKindRow {
    ParamKind kind;
    // The class the parameter must be an instance of (null refused unless
    // nullAllowed), or null when the encoder decides alone.
    const char* javaClass;
    bool nullAllowed;
    // A class that older copies of the Java classes lack: not finding it
    // means "not an instance", and the lookup's error is cleared.
    bool classMayBeMissing;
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

#endif
