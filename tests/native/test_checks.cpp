// The library's own argument checks: the code a module would give, and a
// message that says the library found the fault and what it was.
#include <functional>
#include <string>

#include "crypto_support.h"
#include "javavalues.h"

namespace {

// The fake's attribute table and the peer from object() must use this same handle, or the typed
// reads would not find the values the first test stores.
constexpr CK_OBJECT_HANDLE objectHandle = 0x77;

// Each helper makes one native call through framed and checks nothing itself, so an exception the
// library raises is still pending when the helper returns. The test must collect it with
// takePending before it goes on with JNI calls.
class Checks : public SessionTest {
protected:
    jobject object() { return objectPeer(session, static_cast<jlong>(objectHandle)); }
    // The two lists go over as they are, without a check that their lengths agree, because one
    // case passes two types with one value.
    void createObject(std::vector<int> types, std::vector<jobject> values) {
        framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_createObject>(env, session, tv::jints(types),
                                                                     tv::jobjects(values));
    }
    // The parameter is a plain jobject so that a case can hand in an object of any class. The cast
    // to jint turns a mechanism such as 0x80001234 negative, and the message must still show it as
    // 0x80001234.
    void encryptInit(CK_MECHANISM_TYPE m, jobject parameter) {
        framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encryptInit>(env, session, static_cast<jint>(m), parameter, key);
    }
    // No encryptInit comes first, so a bad input range has to be refused on its own account. The
    // output is a 64-byte array written from offset 0, which leaves the input range as the part
    // each case varies.
    void encrypt(jobject in, jint off, jint len) {
        jbyteArray out = jbytes(ByteVec(64));
        framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_encrypt>(env, session, static_cast<jbyteArray>(in), off, len,
                                                               out, 0);
    }
};

// One faulty call and the complete message it must raise. The label what appears in failure
// output, since all cases share the same expectations.
struct Case {
    const char* what;
    std::function<void()> call;
    std::string message;
};

}  // namespace

// Every case runs against the same session and the same two stored attributes. The message is
// compared whole, so any change to the library's wording has to be made here too.
TEST_F(Checks, NameTheFaultAndKeepTheCode) {
    // The loop below reads the expected numeric code out of these prefixes, so the code must be
    // the first "0x" in the message and have eight digits. A later number such as 0x80001234 in
    // the detail text is then not mistaken for it.
    const std::string typeInvalid = "CKR_ATTRIBUTE_TYPE_INVALID (0x00000012): library check: ";
    const std::string valueInvalid = "CKR_ATTRIBUTE_VALUE_INVALID (0x00000013): library check: ";
    const std::string paramInvalid = "CKR_MECHANISM_PARAM_INVALID (0x00000071): library check: ";
    const std::string dataInvalid = "CKR_DATA_INVALID (0x00000020): library check: ";
    const std::string tooSmall = "CKR_BUFFER_TOO_SMALL (0x00000150): library check: ";
    const std::string inconsistent = "CKR_TEMPLATE_INCONSISTENT (0x000000D1): library check: ";
    // Four bytes where the library expects an integer of eight, so the typed integer read must
    // reject the length instead of returning 16.
    fake().objects[objectHandle][CKA_VALUE_LEN] = {16, 0, 0, 0};
    // Eight characters is the right length for a date, but the month reads "ab", so the fault lies
    // in the content alone.
    fake().objects[objectHandle][CKA_START_DATE] = fake::Bytes{'2', '0', '2', '4', 'a', 'b', '0', '1'};

    // The lambdas build their Java arguments only when called, so setting up the table creates
    // none of those objects. They capture this and must run while the fixture is alive.
    const Case cases[] = {
        {"a write of the wrong class",
         [this] {
             framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_setAttributeValue>(env, object(), CKA_LABEL,
                                                                              tv::jinteger(5));
         },
         valueInvalid + "CKA_LABEL takes a String or byte[], got java.lang.Integer"},
        {"a template value of the wrong class",
         [this] { createObject({CKA_TOKEN}, {jstr("yes")}); },
         valueInvalid + "CKA_TOKEN takes a Boolean, got java.lang.String"},
        {"a template big integer of the wrong class",
         [this] { createObject({CKA_CLASS, CKA_MODULUS}, {tv::jinteger(3), tv::jbool(true)}); },
         valueInvalid + "CKA_MODULUS takes a BigInteger or byte[], got java.lang.Boolean"},
        {"a date beyond four-digit years",
         [this] { createObject({CKA_START_DATE}, {tv::jdate(400000000000000LL)}); },
         valueInvalid + "CKA_START_DATE takes a Date of the years 0 to 9999"},
        {"a template type the library does not know (no name: its number), of a class of no form",
         [this] { createObject({static_cast<int>(0x80001234)}, {tv::jlongObject(1)}); },
         valueInvalid +
             "attribute 0x80001234 takes a Boolean, Integer, String, byte[], BigInteger, Date, int[] or "
             "PKCS11Template, got java.lang.Long"},
        {"a template inside a nested template",
         [this] {
             // The outer template may hold a template, but the one inside it may not. The message
             // therefore names the inner attribute, CKA_DERIVE_TEMPLATE, not CKA_WRAP_TEMPLATE.
             createObject({CKA_WRAP_TEMPLATE},
                          {tv::jtemplate({CKA_DERIVE_TEMPLATE}, {tv::jtemplate({CKA_TOKEN}, {tv::jbool(true)})})});
         },
         valueInvalid + "CKA_DERIVE_TEMPLATE lies in a nested template, which may not hold a PKCS11Template"},
        {"a mechanism list of the wrong class",
         [this] { createObject({CKA_ALLOWED_MECHANISMS}, {jbytes({1})}); },
         valueInvalid + "CKA_ALLOWED_MECHANISMS takes an int[] of mechanism types, got byte[]"},
        {"types and values of different lengths",
         [this] { createObject({CKA_TOKEN, CKA_PRIVATE}, {tv::jbool(true)}); },
         inconsistent + "a template takes as many types as values, got 2 and 1"},
        {"a template that is not two arrays",
         [this] {
             framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_createObject>(env, session, jstr("x"),
                                                                          tv::jobjects({}));
         },
         inconsistent + "a template takes an int[] of types and an Object[] of values, got java.lang.String and "
                        "java.lang.Object[]"},
        {"a typed read of another kind",
         [this] {
             framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getBoolAttributeValue>(env, object(), CKA_LABEL);
         },
         typeInvalid + "CKA_LABEL holds a string, not a boolean"},
        {"a typed write of another kind",
         [this] {
             // The integer 1 is not accepted as true: the kind of the attribute decides, and the
             // code blames the type, not the value.
             framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_setIntAttributeValue>(env, object(), CKA_TOKEN, 1);
         },
         typeInvalid + "CKA_TOKEN holds a boolean, not an integer"},
        {"a value the module gave in the wrong length",
         [this] {
             framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getIntAttributeValue>(env, object(), CKA_VALUE_LEN);
         },
         valueInvalid + "CKA_VALUE_LEN came back as 4 bytes; an integer has 8"},
        {"a date the module gave in no date form",
         [this] {
             framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getDateAttributeValue>(env, object(), CKA_START_DATE);
         },
         valueInvalid + "CKA_START_DATE came back as 8 bytes that are not a date"},
        {"a mechanism parameter of the wrong class",
         [this] { encryptInit(CKM_DES_CBC, tv::jinteger(1)); },
         paramInvalid + "CKM_DES_CBC takes a byte[], got java.lang.Integer"},
        {"a parameter object of the wrong class",
         [this] { encryptInit(CKM_RC2_CBC, jstr("x")); },
         paramInvalid + "CKM_RC2_CBC takes a com.zemtra.pkcs11.PKCS11MechPar_RC2_CBC, got java.lang.String"},
        {"a parameter for a mechanism without one (no name: its number)",
         [this] { encryptInit(0x80001234, jbytes({1})); },
         paramInvalid + "mechanism 0x80001234 takes no parameter, got byte[]"},
        {"a parameter field past its array",
         [this] { encryptInit(CKM_ECDH1_DERIVE, ecdh1(1, 6, jbytes(run(5, 0)), 3, jbytes({1, 2, 3}))); },
         paramInvalid + "CKM_ECDH1_DERIVE: sharedDataLen 6 lies outside 0 to 5, the length of sharedData"},
        {"a nested parameter object missing",
         [this] { encryptInit(CKM_SSL3_MASTER_KEY_DERIVE, masterKeyParams(nullptr, version(3, 0))); },
         paramInvalid + "CKM_SSL3_MASTER_KEY_DERIVE: random_data is null"},
        {"a bit count beyond its array",
         [this] {
             // An iv of 12 bytes has 12 * 8 = 96 bits, so 97 is the smallest count that lies out
             // of range.
             encryptInit(CKM_AES_GCM, newObject("com/zemtra/pkcs11/CK_GCM_PARAMS", "([BI[BI)V", jbytes(run(12, 0)), 97,
                                                nullptr, 128));
         },
         paramInvalid + "CKM_AES_GCM: ivBits 97 lies outside 0 to 96, the bits of iv"},
        {"a fixed-size array of another size",
         [this] {
             encryptInit(CKM_AES_CTR, newObject("com/zemtra/pkcs11/CK_AES_CTR_PARAMS", "(I[B)V", 32, jbytes(run(8, 0))));
         },
         paramInvalid + "CKM_AES_CTR: cb takes 16 bytes, got 8"},
        {"a byte range without an array",
         [this] { encrypt(nullptr, 0, 0); },
         dataInvalid + "a byte range takes a byte[], got null"},
        {"a byte range with a negative offset",
         [this] { encrypt(jbytes(ByteVec(8)), -1, 2); },
         dataInvalid + "a byte range takes an offset and a length of 0 or more, got -1 and 2"},
        {"a byte range past its array",
         [this] { encrypt(jbytes(ByteVec(8)), 4, 5); },
         tooSmall + "a byte range of offset 4 and length 5 ends past an array of 8 bytes"},
    };
    for (const Case& c : cases) {
        // Cleared before the call so that the counts below belong to this case alone.
        fake().calls.clear();
        c.call();
        // Taken before the next case, whose JNI calls must not start with an exception pending.
        Pending p = takePending();
        EXPECT_TRUE(p.isPKCS11()) << c.what << ": " << p.className;
        EXPECT_EQ(p.message, c.message) << c.what;
        // Skips "0x" and parses the next eight digits as hex: "0x00000150" gives 0x150, or 336.
        // The exception's numeric code must agree with the one in its text.
        EXPECT_EQ(p.code, std::stoi(c.message.substr(c.message.find("0x") + 2, 8), nullptr, 16)) << c.what;
        // The counts are unsigned, so a sum of 0 means that none of the four functions was
        // reached. Attribute reads are left out because the wrong length and the bad date show
        // only in what the module returns.
        EXPECT_EQ(fake().countOf("C_CreateObject") + fake().countOf("C_EncryptInit") + fake().countOf("C_Encrypt") +
                      fake().countOf("C_SetAttributeValue"),
                  0u)
            << c.what << ": the module was called";
    }
}

// A check after another failure of the same path leaves the first pending.
TEST_F(Checks, FirstFailureStillWins) {
    // Created before the throw, since JNI does not allow new objects to be made while an exception
    // is pending.
    jobject wrong = tv::jinteger(1);
    env->ThrowNew(jclassOf("java/lang/IllegalStateException"), "first");
    // The same wrong parameter raises CKR_MECHANISM_PARAM_INVALID in the table above; here it must
    // not replace the exception already pending.
    encryptInit(CKM_DES_CBC, wrong);
    Pending p = takePending();
    EXPECT_EQ(p.className, "java.lang.IllegalStateException");
    EXPECT_EQ(p.message, "first");
}

// Runs only in the process whose PKCS11Exception has just the code and the
// message constructors: the code form, and nothing else left pending.
TEST_F(Checks, TwoConstructorExceptionGetsTheCodeForm) {
    // GTEST_SKIP returns from the test, so without the variable nothing below runs.
    if (getenv("KRYVEL_TWO_CONSTRUCTOR_EXCEPTION") == nullptr) GTEST_SKIP() << "needs its own JVM";
    // The same call as the first case of the table, so the expected text differs only by the
    // missing "library check" part.
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_setAttributeValue>(env, object(), CKA_LABEL, tv::jinteger(5));
    Pending p = takePending();
    EXPECT_TRUE(p.isPKCS11()) << p.className;
    EXPECT_EQ(p.code, 0x13);
    EXPECT_EQ(p.message, "CKR_ATTRIBUTE_VALUE_INVALID (0x00000013)");
    // A failed constructor lookup through JNI leaves a NoSuchMethodError pending, which must not
    // survive the fallback.
    EXPECT_FALSE(env->ExceptionCheck());
}

// Runs only in the process whose CKA and CKM have no name(int): numbers in
// place of names.
TEST_F(Checks, ClassesWithoutNamesGiveNumbers) {
    if (getenv("KRYVEL_NAMELESS_CONSTANTS") == nullptr) GTEST_SKIP() << "needs its own JVM";
    // Without a name the message puts the word "attribute" and eight hex digits in its place:
    // CKA_LABEL is 3, so 0x00000003.
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_setAttributeValue>(env, object(), CKA_LABEL, tv::jinteger(5));
    EXPECT_EQ(takePending().message,
              "CKR_ATTRIBUTE_VALUE_INVALID (0x00000013): library check: attribute 0x00000003 takes a String or "
              "byte[], got java.lang.Integer");
    // Mechanism names are looked up in a class of their own, so they need a check besides the
    // attribute's. The first exception has been taken by now, so this call can raise its own.
    encryptInit(CKM_DES_CBC, tv::jinteger(1));
    EXPECT_EQ(takePending().message,
              "CKR_MECHANISM_PARAM_INVALID (0x00000071): library check: mechanism 0x00000122 takes a byte[], got "
              "java.lang.Integer");
    EXPECT_FALSE(env->ExceptionCheck());
}
