// Typed attribute reads on both peer classes: kind checks, conversions,
// empty values, wrong lengths, two-step reads whose value changes between
// the steps, and the quiet and failing paths.
#include <cstdlib>
#include <ctime>

#include "opensession.h"

namespace {

constexpr jint cka(CK_ATTRIBUTE_TYPE t) { return static_cast<jint>(t); }
constexpr CK_OBJECT_HANDLE handle = 0x77;
const std::string tooLong = "attribute value too long for a Java array or string";

class Reads : public OpenSessionTest {
protected:
    void SetUp() override {
        OpenSessionTest::SetUp();
        object = objectPeer(session, static_cast<jlong>(handle));
    }
    void set(CK_ATTRIBUTE_TYPE type, const fake::Bytes& value) { fake().objects[handle][type] = value; }
    size_t fetches() { return fake().countOf("C_GetAttributeValue"); }

    // Each read through the object peer and through the session peer; both
    // must agree. Exceptions are left pending for the caller to check.
    jboolean readBool(jint type) { return twice<jboolean>(type, framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getBoolAttributeValue>, framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getBoolAttributeValue>); }
    jint readInt(jint type) { return twice<jint>(type, framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getIntAttributeValue>, framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getIntAttributeValue>); }

    jobject object = nullptr;

private:
    template <typename R, typename O, typename S>
    R twice(jint type, O onObject, S onSession) {
        R a = onObject(env, object, type);
        Pending first = takePending();
        R b = onSession(env, session, object, type);
        Pending second = takePending();
        EXPECT_EQ(a, b);
        EXPECT_EQ(first.code, second.code);
        EXPECT_EQ(first.message, second.message);
        if (first.any) {
            // Leave the first one's verdict for the caller.
            last = first;
        } else {
            last = Pending{};
        }
        return a;
    }

public:
    Pending last;
};

jstring readString(JNIEnv* env, jobject object, jint type) {
    return framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getStringAttributeValue>(env, object, type);
}
jbyteArray readBytes(JNIEnv* env, jobject object, jint type) {
    return framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getByteArrayAttributeValue>(env, object, type);
}
jobject readDate(JNIEnv* env, jobject object, jint type) {
    return framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getDateAttributeValue>(env, object, type);
}
jobject readBig(JNIEnv* env, jobject object, jint type) {
    return framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getBigIntegerAttributeValue>(env, object, type);
}

}  // namespace

// The kind is checked before anything else: no peer walk, no module call.
TEST_F(Reads, KindCheckComesFirst) {
    jobject orphan = objectPeer(nullptr, 5);  // its session is null
    const int typeInvalid = static_cast<int>(CKR_ATTRIBUTE_TYPE_INVALID);
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getIntAttributeValue>(env, orphan, cka(CKA_LABEL)), 0);
    expectCode(typeInvalid);
    EXPECT_FALSE(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getBoolAttributeValue>(env, orphan, cka(CKA_HW_FEATURE_TYPE)));
    expectCode(typeInvalid);
    EXPECT_EQ(readString(env, orphan, cka(CKA_VALUE)), nullptr);
    expectCode(typeInvalid);
    EXPECT_EQ(readDate(env, orphan, cka(CKA_LABEL)), nullptr);
    expectCode(typeInvalid);
    EXPECT_EQ(readBig(env, orphan, cka(CKA_VALUE)), nullptr);
    expectCode(typeInvalid);
    // The session methods check before the session peer, even a null one.
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getIntAttributeValue>(env, nullptr, object, cka(CKA_TOKEN)), 0);
    expectCode(typeInvalid);
    EXPECT_EQ(fetches(), 0u);

    // The byte-array read takes any type, also one of no kind.
    set(CKA_LABEL, textBytes("lbl"));
    // A vendor type reaches the module with its 32 bits, the upper ones zero.
    set(CKA_VENDOR_DEFINED + 3, {9});
    jbyteArray label = readBytes(env, object, cka(CKA_LABEL));
    expectNoException();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(bytesOf(label), std::vector<unsigned char>({'l', 'b', 'l'}));
    jbyteArray vendor = readBytes(env, object, cka(CKA_VENDOR_DEFINED + 3));
    expectNoException();
    ASSERT_NE(vendor, nullptr);
    EXPECT_EQ(bytesOf(vendor), std::vector<unsigned char>({9}));
    set(CKA_CHECK_VALUE, {1, 2, 3});
    EXPECT_EQ(bytesOf(readBytes(env, object, cka(CKA_CHECK_VALUE))), std::vector<unsigned char>({1, 2, 3}));
    expectNoException();
}

TEST_F(Reads, BooleansAndIntegers) {
    set(CKA_TOKEN, {1});
    set(CKA_PRIVATE, {0});
    set(CKA_SIGN, {});                          // wrong length
    set(CKA_DERIVE, {1, 0});                    // longer than the buffer: the module's code
    set(CKA_VALUE_LEN, ulongBytes(0xFFFFFFFFu));
    set(CKA_CLASS, ulongBytes((CK_ULONG{1} << 32) + 1));
    set(CKA_HW_FEATURE_TYPE, ulongBytes(3));
    set(CKA_KEY_TYPE, {1, 0, 0, 0});            // wrong length
    const int valueInvalid = static_cast<int>(CKR_ATTRIBUTE_VALUE_INVALID);

    EXPECT_TRUE(readBool(cka(CKA_TOKEN)));
    EXPECT_FALSE(last.any);
    EXPECT_FALSE(readBool(cka(CKA_PRIVATE)));
    EXPECT_FALSE(last.any);
    readBool(cka(CKA_SIGN));
    EXPECT_EQ(last.code, valueInvalid);
    readBool(cka(CKA_DERIVE));
    EXPECT_EQ(last.code, static_cast<int>(CKR_BUFFER_TOO_SMALL));
    EXPECT_EQ(readInt(cka(CKA_VALUE_LEN)), -1);  // low 32 bits
    EXPECT_FALSE(last.any);
    EXPECT_EQ(readInt(cka(CKA_CLASS)), 1);
    EXPECT_EQ(readInt(cka(CKA_HW_FEATURE_TYPE)), 3);
    readInt(cka(CKA_KEY_TYPE));
    EXPECT_EQ(last.code, valueInvalid);

    // One fetch each, with a buffer of the value's size.
    auto c = fake().callsOf("C_GetAttributeValue");
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c[0].templates[0][0].len, 1u);
    EXPECT_FALSE(c[0].templates[0][0].valueNull);
}

// Text a module hands back is decoded by the library, not the JVM: modified
// UTF-8 as ever, a 4-byte UTF-8 sequence (what another client stores for a
// character beyond U+FFFF) as that character, and each byte that starts no
// well-formed sequence as U+FFFD.
TEST_F(Reads, StringBytesAreDecodedByTheLibrary) {
    const std::u16string fffd(1, u'\uFFFD');
    const std::u16string key = u"\U0001F511";
    const struct {
        fake::Bytes stored;
        std::u16string read;
    } cases[] = {
        {{'a', 'b', 'c'}, u"abc"},
        {{0xC3, 0xA9, 0xE2, 0x82, 0xAC}, u"\u00E9\u20AC"},
        {{0xC0, 0x80, 'z'}, std::u16string(1, u'\0') + u"z"},  // modified UTF-8's U+0000
        {{0xED, 0xA0, 0xBD, 0xED, 0xB4, 0x91}, key},                // its surrogate pair
        {{0xED, 0xA0, 0xBD}, std::u16string(1, static_cast<char16_t>(0xD83D))},  // a lone surrogate, as stored
        {{0xF0, 0x9F, 0x94, 0x91}, key},
        {{'a', 0xF0, 0x9F, 0x94, 0x91, 'b'}, u"a" + key + u"b"},
        {{0x80}, fffd},
        {{0xFF, 0xFE}, fffd + fffd},
        {{'a', 0xC3, 'b'}, u"a" + fffd + u"b"},
        {{0xC3}, fffd},                                             // cut short by the end
        {{0xE2, 0x82}, fffd + fffd},
        {{0xF0, 0x9F, 0x94}, fffd + fffd + fffd},
        {{0xC1, 0x81}, fffd + fffd},                                // overlong
        {{0xE0, 0x80, 0x80}, fffd + fffd + fffd},
        {{0xF0, 0x80, 0x80, 0x80}, fffd + fffd + fffd + fffd},
        {{0xF4, 0x90, 0x80, 0x80}, fffd + fffd + fffd + fffd},      // beyond U+10FFFF
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, fffd + fffd + fffd + fffd + fffd},
        {{'x', 0, 0xF0}, u"x"},                                     // the first NUL still ends it
    };
    for (const auto& c : cases) {
        set(CKA_LABEL, c.stored);
        jstring s = readString(env, object, cka(CKA_LABEL));
        expectNoException();
        ASSERT_NE(s, nullptr);
        std::u16string got(static_cast<size_t>(env->GetStringLength(s)), u'\0');
        env->GetStringRegion(s, 0, static_cast<jsize>(got.size()), reinterpret_cast<jchar*>(got.data()));
        EXPECT_EQ(got, c.read) << "stored " << ::testing::PrintToString(c.stored);
    }
}

TEST_F(Reads, Strings) {
    const struct {
        fake::Bytes stored;
        std::string read;
    } cases[] = {
        {textBytes("label  "), "label  "},          // whole: trailing blanks stay
        {{}, ""},                                   // empty
        {{'a', 'b', 0, 'c'}, "ab"},                 // a NUL ends it
        {fake::Bytes(5000, 'x'), std::string(5000, 'x')},  // beyond the stack buffer
    };
    for (const auto& c : cases) {
        set(CKA_LABEL, c.stored);
        fake().calls.clear();
        jstring s = readString(env, object, cka(CKA_LABEL));
        expectNoException();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(stringOf(s), c.read);
        EXPECT_EQ(fetches(), c.stored.empty() ? 1u : 2u);
    }
    jstring s = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getStringAttributeValue>(env, session, object,
                                                                                        cka(CKA_LABEL));
    expectNoException();
    EXPECT_EQ(stringOf(s).size(), 5000u);
}

TEST_F(Reads, ByteArraysAndBigIntegers) {
    set(CKA_VALUE, {1, 2, 3});
    set(CKA_ID, {});
    EXPECT_EQ(bytesOf(readBytes(env, object, cka(CKA_VALUE))), std::vector<unsigned char>({1, 2, 3}));
    expectNoException();
    fake().calls.clear();
    jbyteArray empty = readBytes(env, object, cka(CKA_ID));
    expectNoException();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(env->GetArrayLength(empty), 0);
    EXPECT_EQ(fetches(), 1u);

    const struct {
        fake::Bytes stored;
        const char* value;
    } numbers[] = {
        {{0x80}, "128"},  // unsigned, never negative
        {{0x01, 0x00, 0x00}, "65536"},
        {{0x00, 0xff}, "255"},
        {{}, "0"},
    };
    for (const auto& n : numbers) {
        set(CKA_MODULUS, n.stored);
        jobject big = readBig(env, object, cka(CKA_MODULUS));
        expectNoException();
        ASSERT_NE(big, nullptr);
        EXPECT_EQ(bigString(big), n.value);
        big = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getBigIntegerAttributeValue>(env, session, object,
                                                                                          cka(CKA_MODULUS));
        expectNoException();
        EXPECT_EQ(bigString(big), n.value);
    }
}

// The value may change between the size query and the fetch.
TEST_F(Reads, TwoStepReadsWhoseValueChanges) {
    set(CKA_LABEL, textBytes("abc"));
    set(CKA_VALUE, {1, 2, 3});
    set(CKA_MODULUS, {5});

    // Shorter than the size query said: a shorter string; an array of the
    // first length whose tail stays zero.
    fake().sizeQueryLen[CKA_LABEL] = 10;
    fake().sizeQueryLen[CKA_VALUE] = 6;
    fake().sizeQueryLen[CKA_MODULUS] = 2;
    EXPECT_EQ(stringOf(readString(env, object, cka(CKA_LABEL))), "abc");
    expectNoException();
    EXPECT_EQ(bytesOf(readBytes(env, object, cka(CKA_VALUE))), std::vector<unsigned char>({1, 2, 3, 0, 0, 0}));
    expectNoException();
    EXPECT_EQ(bigString(readBig(env, object, cka(CKA_MODULUS))), "1280");  // 0x0500
    expectNoException();

    // Longer: the module's own code.
    fake().sizeQueryLen[CKA_LABEL] = 2;
    fake().sizeQueryLen[CKA_VALUE] = 1;
    EXPECT_EQ(readString(env, object, cka(CKA_LABEL)), nullptr);
    expectCode(static_cast<int>(CKR_BUFFER_TOO_SMALL));
    EXPECT_EQ(readBytes(env, object, cka(CKA_VALUE)), nullptr);
    expectCode(static_cast<int>(CKR_BUFFER_TOO_SMALL));
}

// A reported length no Java array or string can hold is refused after the
// size query; nothing is reserved for it.
TEST_F(Reads, LengthsBeyondJavaAreRefused) {
    set(CKA_LABEL, textBytes("abc"));
    set(CKA_VALUE, {1});
    set(CKA_MODULUS, {1});
    for (CK_ULONG len : {CK_ULONG{1} << 31, (CK_ULONG{1} << 32) + 3, CK_UNAVAILABLE_INFORMATION}) {
        fake().sizeQueryLen[CKA_LABEL] = len;
        fake().sizeQueryLen[CKA_VALUE] = len;
        fake().sizeQueryLen[CKA_MODULUS] = len;
        fake().calls.clear();
        EXPECT_EQ(readString(env, object, cka(CKA_LABEL)), nullptr);
        expectMessage(tooLong);
        EXPECT_EQ(readBytes(env, object, cka(CKA_VALUE)), nullptr);
        expectMessage(tooLong);
        EXPECT_EQ(readBig(env, object, cka(CKA_MODULUS)), nullptr);
        expectMessage(tooLong);
        EXPECT_EQ(fetches(), 3u) << "only the size queries";
    }
}

// A length a Java array can take but the JVM cannot make (its array limit,
// or more than its heap) fails as the library's own "NewByteArray() failed",
// not as the JVM's OutOfMemoryError; the generic reads and the operation
// state alike.
TEST_F(Reads, LengthsTheJvmCannotAllocateRaiseTheLibrarysMessage) {
    set(CKA_VALUE, {1});
    set(CKA_MODULUS, {1});
    for (CK_ULONG len : {CK_ULONG{0x7FFFFFFF}}) {
        fake().sizeQueryLen[CKA_VALUE] = len;
        fake().sizeQueryLen[CKA_MODULUS] = len;
        EXPECT_EQ(readBytes(env, object, cka(CKA_VALUE)), nullptr);
        expectMessage("NewByteArray() failed");
        EXPECT_EQ(readBig(env, object, cka(CKA_MODULUS)), nullptr);
        expectMessage("NewByteArray() failed");
        EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getAttributeValue>(env, session, object,
                                                                                   cka(CKA_VALUE)),
                  nullptr);
        expectMessage("NewByteArray() failed");

        fake().outputs["C_GetOperationState"] = {{}, static_cast<long long>(len)};
        EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getOperationState>(env, session), nullptr);
        expectMessage("getOperationState(): NewByteArray() failed");
    }
}

TEST_F(Reads, DatesInUtc) {
    setenv("TZ", "UTC0", 1);
    tzset();
    const struct {
        const char* chars;
        long long millis;
    } cases[] = {
        {"20071231", 1199059200000LL},
        {"20070230", 1172793600000LL},  // normalised: 2 March 2007
        {"19700101", 0},
    };
    for (const auto& c : cases) {
        set(CKA_START_DATE, textBytes(c.chars));
        jobject d = readDate(env, object, cka(CKA_START_DATE));
        expectNoException();
        ASSERT_NE(d, nullptr) << c.chars;
        EXPECT_EQ(dateMillis(d), c.millis) << c.chars;
    }
    // Empty: null and nothing raised.
    set(CKA_END_DATE, {});
    EXPECT_EQ(readDate(env, object, cka(CKA_END_DATE)), nullptr);
    expectNoException();
    // Not three numbers, or not 8 characters.
    for (const char* bad : {"2007AB01", "2007123", "ABCDEFGH"}) {
        set(CKA_END_DATE, textBytes(bad));
        EXPECT_EQ(readDate(env, object, cka(CKA_END_DATE)), nullptr) << bad;
        expectCode(static_cast<int>(CKR_ATTRIBUTE_VALUE_INVALID));
    }
}

// 00:00 UTC of the stored day, whatever the process's zone and its daylight
// saving time.
TEST_F(Reads, DatesAtMidnightUtcUnderDaylightSaving) {
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    set(CKA_START_DATE, textBytes("20070701"));
    set(CKA_END_DATE, textBytes("20071231"));
    jobject summer = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getDateAttributeValue>(env, session, object,
                                                                                        cka(CKA_START_DATE));
    expectNoException();
    ASSERT_NE(summer, nullptr);
    EXPECT_EQ(dateMillis(summer), 1183248000000LL);  // 2007-07-01T00:00Z
    jobject winter = readDate(env, object, cka(CKA_END_DATE));
    expectNoException();
    ASSERT_NE(winter, nullptr);
    EXPECT_EQ(dateMillis(winter), 1199059200000LL);  // 2007-12-31T00:00Z
}

TEST_F(Reads, QuietAndFailingPaths) {
    set(CKA_TOKEN, {1});
    // Session methods: no object, or handle 0, is a quiet end without a call.
    for (jobject none : {static_cast<jobject>(nullptr), objectPeer(session, 0)}) {
        EXPECT_FALSE(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getBoolAttributeValue>(env, session, none, cka(CKA_TOKEN)));
        expectNoException();
        EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getByteArrayAttributeValue>(env, session, none, cka(CKA_TOKEN)), nullptr);
        expectNoException();
        EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getDateAttributeValue>(env, session, none, cka(CKA_START_DATE)), nullptr);
        expectNoException();
    }
    EXPECT_EQ(fetches(), 0u);

    // The object method does not test handle 0: the module answers.
    fake().stickyRv["C_GetAttributeValue"] = CKR_OBJECT_HANDLE_INVALID;
    EXPECT_FALSE(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getBoolAttributeValue>(env, objectPeer(session, 0), cka(CKA_TOKEN)));
    expectCode(static_cast<int>(CKR_OBJECT_HANDLE_INVALID));
    auto c = fake().callsOf("C_GetAttributeValue");
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].args, std::vector<CK_ULONG>({0x100, 0, 1}));
    fake().stickyRv.clear();

    // A module error on the size query.
    fake().sensitive[handle] = {CKA_VALUE};
    EXPECT_EQ(readBytes(env, object, cka(CKA_VALUE)), nullptr);
    expectCode(static_cast<int>(CKR_ATTRIBUTE_SENSITIVE));
    EXPECT_EQ(readBig(env, object, cka(CKA_PRIME_1)), nullptr);  // absent: the module's 0x12
    expectCode(static_cast<int>(CKR_ATTRIBUTE_TYPE_INVALID));

    // Peers that cannot be resolved.
    EXPECT_FALSE(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getBoolAttributeValue>(env, objectPeer(nullptr, 5), cka(CKA_TOKEN)));
    expectMessage("obj is null");
    EXPECT_FALSE(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getBoolAttributeValue>(env, nullptr, object, cka(CKA_TOKEN)));
    expectMessage("session is null");
}
