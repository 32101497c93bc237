// Attribute templates: the block layout the module receives, the value
// forms, the refusals, and values that change between sizing and encoding.
#include <cstdlib>
#include <ctime>

#include "opensession.h"

namespace {

constexpr jint cka(CK_ATTRIBUTE_TYPE t) { return static_cast<jint>(t); }

class Templates : public OpenSessionTest {
protected:
    // createObject with the template; the template the module saw.
    std::vector<fake::Attr> create(jobject types, jobject values) {
        fake().calls.clear();
        jobject peer = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_createObject>(env, session, types, values);
        Pending p = takePending();
        EXPECT_FALSE(p.any) << p.className << " " << p.code << " " << p.message;
        EXPECT_NE(peer, nullptr);
        auto calls = fake().callsOf("C_CreateObject");
        EXPECT_EQ(calls.size(), 1u);
        if (calls.empty()) return {};
        EXPECT_EQ(calls[0].args[1], calls[0].templates[0].size()) << "count";
        return calls[0].templates[0];
    }
    std::vector<fake::Attr> create(const std::vector<int>& types, const std::vector<jobject>& values) {
        return create(jints(types), jobjects(values));
    }
    // One attribute of the given type and value: its bytes as encoded.
    fake::Attr one(CK_ATTRIBUTE_TYPE type, jobject value) {
        auto t = create({cka(type)}, {value});
        EXPECT_EQ(t.size(), 1u);
        return t.empty() ? fake::Attr{} : t[0];
    }
    // createObject must fail before calling the module.
    Pending refused(jobject types, jobject values) {
        fake().calls.clear();
        jobject peer = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_createObject>(env, session, types, values);
        EXPECT_EQ(peer, nullptr);
        EXPECT_EQ(fake().countOf("C_CreateObject"), 0u) << "the module was called";
        Pending p = takePending();
        EXPECT_TRUE(p.isPKCS11()) << p.className << " " << p.message;
        return p;
    }
    Pending refused(const std::vector<int>& types, const std::vector<jobject>& values) {
        return refused(jints(types), jobjects(values));
    }
};

}  // namespace

// Entries from the block's start, one per non-skipped type; values packed
// from 24 x n on, each right after the one before, with no alignment.
TEST_F(Templates, EntriesThenValuesPackedBackToBack) {
    auto t = create({cka(CKA_CLASS), -1, cka(CKA_TOKEN)}, {jinteger(4), jstr("skipped"), jbool(true)});
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].type, CKA_CLASS);
    EXPECT_EQ(t[0].valueOffset, 72);
    EXPECT_EQ(t[0].bytes, ulongBytes(4));
    EXPECT_EQ(t[1].type, CKA_TOKEN);
    EXPECT_EQ(t[1].valueOffset, 80);
    EXPECT_EQ(t[1].bytes, fake::Bytes({1}));

    // A boolean first puts the integer after it at an odd offset; -1 is
    // widened with its sign to all 64 bits.
    t = create({cka(CKA_TOKEN), cka(CKA_VALUE_LEN), cka(CKA_LABEL)}, {jbool(false), jinteger(-1), jstr("ab")});
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].valueOffset, 72);
    EXPECT_EQ(t[0].bytes, fake::Bytes({0}));
    EXPECT_EQ(t[1].valueOffset, 73);
    EXPECT_EQ(t[1].len, 8u);
    EXPECT_EQ(t[1].bytes, ulongBytes(~CK_ULONG{0}));
    EXPECT_EQ(t[2].valueOffset, 81);
    EXPECT_EQ(t[2].bytes, textBytes("ab"));

    // An attribute type is widened with its sign too.
    t = create({cka(CKA_VALUE_BITS)}, {jinteger(0x7fffffff)});
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].bytes, ulongBytes(0x7fffffff));
}

TEST_F(Templates, EmptyAndSkippedTemplates) {
    // A null types or values array: a null template with count 0.
    for (auto [types, values] : {std::pair<jobject, jobject>{nullptr, jobjects({jbool(true)})},
                                 std::pair<jobject, jobject>{jints({1}), nullptr}}) {
        fake().calls.clear();
        EXPECT_NE(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_createObject>(env, session, types, values), nullptr);
        expectNoException();
        auto c = fake().callsOf("C_CreateObject");
        ASSERT_EQ(c.size(), 1u);
        EXPECT_TRUE(c[0].templateNull[0]);
        EXPECT_EQ(c[0].args[1], 0u);
    }
    // Only skipped types: a non-null template with count 0.
    fake().calls.clear();
    create({-1, -1}, {jbool(true), nullptr});
    auto c = fake().callsOf("C_CreateObject");
    ASSERT_EQ(c.size(), 1u);
    EXPECT_FALSE(c[0].templateNull[0]);
    EXPECT_EQ(c[0].args[1], 0u);
}

// The kind of the attribute decides the form; the Java class only has to fit it.
TEST_F(Templates, ValueFormsByKind) {
    EXPECT_EQ(one(CKA_LABEL, jstr("abc")).bytes, textBytes("abc"));
    EXPECT_EQ(one(CKA_LABEL, jbytes({0, 1, 2})).bytes, fake::Bytes({0, 1, 2}));
    EXPECT_EQ(one(CKA_LABEL, jstr("\xc3\xa9")).bytes, fake::Bytes({0xc3, 0xa9}));  // modified UTF-8 bytes
    EXPECT_EQ(one(CKA_VALUE, jbytes({9, 8})).bytes, fake::Bytes({9, 8}));
    EXPECT_EQ(one(CKA_MODULUS, jbytes({0, 0, 5})).bytes, fake::Bytes({0, 0, 5}));  // a byte[] unchanged
    EXPECT_EQ(one(CKA_SENSITIVE, jbool(true)).bytes, fake::Bytes({1}));

    // Null gives an empty value, pointing into the value area, for the
    // string, byte-array, date and big-integer kinds.
    for (CK_ATTRIBUTE_TYPE type : {CKA_LABEL, CKA_VALUE, CKA_START_DATE, CKA_MODULUS}) {
        fake::Attr a = one(type, nullptr);
        EXPECT_EQ(a.len, 0u) << type;
        EXPECT_FALSE(a.valueNull) << type;
        EXPECT_EQ(a.valueOffset, 24) << type;
    }
}

TEST_F(Templates, BigIntegersAreUnsignedMagnitudes) {
    const struct {
        const char* value;
        fake::Bytes bytes;
    } cases[] = {
        {"0", {0x00}},
        {"127", {0x7f}},
        {"128", {0x80}},
        {"255", {0xff}},
        {"65536", {0x01, 0x00, 0x00}},
        {"-1", {0xff}},             // negative numbers keep their two's complement
        {"-129", {0xff, 0x7f}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(one(CKA_MODULUS, jbig(c.value)).bytes, c.bytes) << c.value;
    }
}

// The UTC day of the instant, whatever the local time zone.
TEST_F(Templates, DatesAreTheUtcDay) {
    setenv("TZ", "XST-14", 1);  // far east of UTC: a local day ahead
    tzset();
    const struct {
        long long millis;
        const char* day;
    } cases[] = {
        {946684799000LL, "19991231"},    // 1999-12-31T23:59:59Z
        {946684800000LL, "20000101"},
        {-1, "19700101"},                // truncated toward zero: still 1970
        {-1001, "19691231"},
        {-86400000LL * 719528, "00000101"},  // year 0 still has four digits
        {253402300799000LL, "99991231"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(one(CKA_START_DATE, jdate(c.millis)).bytes, textBytes(c.day)) << c.millis;
    }
}

// Years beyond four digits, and instants the calendar cannot hold, are
// refused rather than cut to 8 characters.
TEST_F(Templates, DatesBeyondFourDigitYearsAreRefused) {
    for (long long millis : {253402300800000LL, -62167219201000LL, 9223372036854775807LL,
                             static_cast<long long>(-9223372036854775807LL - 1)}) {
        EXPECT_EQ(refused({cka(CKA_END_DATE)}, {jdate(millis)}).code, static_cast<int>(CKR_ATTRIBUTE_VALUE_INVALID))
            << millis;
    }
}

TEST_F(Templates, RefusalsAndTheirCodes) {
    const int typeInvalid = static_cast<int>(CKR_ATTRIBUTE_TYPE_INVALID);
    const int valueInvalid = static_cast<int>(CKR_ATTRIBUTE_VALUE_INVALID);
    const int inconsistent = static_cast<int>(CKR_TEMPLATE_INCONSISTENT);
    // Unknown types: vendor-defined, and a standard type of no kind.
    EXPECT_EQ(refused({cka(CKA_VENDOR_DEFINED)}, {jbytes({1})}).code, typeInvalid);
    EXPECT_EQ(refused({cka(CKA_CHECK_VALUE)}, {jbytes({1})}).code, typeInvalid);
    // Wrong classes, and null for the boolean and integer kinds.
    EXPECT_EQ(refused({cka(CKA_LABEL)}, {jinteger(1)}).code, valueInvalid);
    EXPECT_EQ(refused({cka(CKA_TOKEN)}, {nullptr}).code, valueInvalid);
    EXPECT_EQ(refused({cka(CKA_CLASS)}, {nullptr}).code, valueInvalid);
    EXPECT_EQ(refused({cka(CKA_CLASS)}, {jlongObject(4)}).code, valueInvalid);
    EXPECT_EQ(refused({cka(CKA_TOKEN)}, {jinteger(1)}).code, valueInvalid);
    EXPECT_EQ(refused({cka(CKA_VALUE)}, {jstr("x")}).code, valueInvalid);
    EXPECT_EQ(refused({cka(CKA_START_DATE)}, {jstr("20070101")}).code, valueInvalid);
    EXPECT_EQ(refused({cka(CKA_MODULUS)}, {jinteger(5)}).code, valueInvalid);
    // A fault after good entries still stops the call.
    EXPECT_EQ(refused({cka(CKA_TOKEN), cka(CKA_LABEL)}, {jbool(true), jinteger(1)}).code, valueInvalid);
    // Mismatched arrays.
    EXPECT_EQ(refused({1, 2}, {jbool(true), jbool(true), jbool(true)}).code, inconsistent);
    EXPECT_EQ(refused(jobjects({jinteger(1)}), jobjects({jbool(true)})).code, inconsistent);
    EXPECT_EQ(refused(jints({1}), jints({1})).code, inconsistent);

    // Any object array will do for the values.
    auto t = create(jints({cka(CKA_LABEL)}), jobjects({jstr("s")}, "java/lang/String"));
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].bytes, textBytes("s"));
}

TEST_F(Templates, LibraryMessages) {
    Pending p = refused({cka(CKA_MODULUS)}, {newObject("com/zemtra/pkcs11/testhooks/NullBytesBigInteger", "()V")});
    EXPECT_EQ(p.message, "toByteArray() returned null");

    // A template too large to reserve: the encoder gets no block.
    jbyteArray big = jfilled(1 << 24);
    std::vector<jobject> values(130, big);  // 130 x 16 MiB > 2^31
    std::vector<int> types(values.size(), cka(CKA_VALUE));
    EXPECT_EQ(refused(types, values).message, "memory allocation for temporary template failed!");
}

// Another thread may replace a value between the sizing and the encoding
// pass. A value that grew fails before the module is called, and nothing is
// written past the block; one that shrank is encoded as it now is.
TEST_F(Templates, ValueThatGrewAfterSizingFailsCleanly) {
    const std::string overflow = "value changed during encoding: no space left in the encoding block!";
    const char* swap = "com/zemtra/pkcs11/testhooks/SwapOnSizing";
    const char* swapSig = "(J[Ljava/lang/Object;ILjava/lang/Object;)V";

    // The last value's sizing replaces the first by a longer one: in a block
    // on the stack, at its very end, and in a block on the heap.
    const std::pair<jobject, jobject> grown[] = {
        {jfilled(4), jfilled(4096)},
        {jfilled(4), jfilled(5)},
        {jfilled(4), jstr("abcde")},
        {jfilled(2000), jfilled(4096)},
    };
    for (auto [sized, longer] : grown) {
        jobjectArray values = jobjects({sized, nullptr});
        env->SetObjectArrayElement(values, 1, newObject(swap, swapSig, static_cast<jlong>(0), values, 0, longer));
        EXPECT_EQ(refused(jints({cka(CKA_LABEL), cka(CKA_MODULUS)}), values).message, overflow);
    }

    // Grown by exactly the slack of the skipped entry's value: still fits.
    jobjectArray values = jobjects({jbytes({1, 2, 3, 4}), jbool(true), nullptr});
    env->SetObjectArrayElement(values, 2, newObject(swap, swapSig, static_cast<jlong>(0), values, 0,
                                                    static_cast<jobject>(jfilled(5))));
    auto t = create(jints({cka(CKA_VALUE), -1, cka(CKA_MODULUS)}), values);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].bytes, fake::Bytes(5, 0xAB));
    EXPECT_EQ(t[1].valueOffset, 72 + 5);

    // Shrunk: encoded as it now is.
    values = jobjects({jfilled(64), nullptr});
    env->SetObjectArrayElement(values, 1, newObject(swap, swapSig, static_cast<jlong>(65536), values, 0,
                                                    static_cast<jobject>(jbytes({7}))));
    t = create(jints({cka(CKA_VALUE), cka(CKA_MODULUS)}), values);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].bytes, fake::Bytes({7}));
    EXPECT_EQ(t[1].valueOffset, 48 + 1);
    EXPECT_EQ(t[1].bytes, fake::Bytes({1, 0, 0}));

    // A number longer than its sizing said.
    jobject understated = newObject("com/zemtra/pkcs11/testhooks/UnderstatedBigInteger", "([B)V",
                                    jfilled(300, 0x11));
    EXPECT_EQ(refused({cka(CKA_MODULUS)}, {understated}).message, overflow);
}
