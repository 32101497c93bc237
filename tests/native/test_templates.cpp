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
    const int valueInvalid = static_cast<int>(CKR_ATTRIBUTE_VALUE_INVALID);
    const int inconsistent = static_cast<int>(CKR_TEMPLATE_INCONSISTENT);
    // A type in no row takes its form from the value's class: one of no form is refused.
    EXPECT_EQ(refused({cka(CKA_VENDOR_DEFINED)}, {jlongObject(1)}).code, valueInvalid);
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


// A value with the top bit set keeps its 32 bits on the way to the module;
// -1 alone keeps all 64 bits set.
TEST_F(Templates, VendorValuesKeepTheirBits) {
    auto t = create({cka(CKA_CLASS), static_cast<jint>(0x80000123), cka(CKA_VALUE_LEN)},
                    {jinteger(static_cast<jint>(0x80000123)), jbool(true), jinteger(-1)});
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].bytes, ulongBytes(0x80000123));
    EXPECT_EQ(t[1].type, 0x80000123u);
    EXPECT_EQ(t[2].bytes, ulongBytes(~CK_ULONG{0}));
}

// The array kinds: a mechanism list and a nested template, laid into the
// same block and aligned for the module, which reads them as structures.
TEST_F(Templates, MechanismListsAndNestedTemplates) {
    jobject nested = jtemplate({cka(CKA_CLASS), -1, cka(CKA_EXTRACTABLE), cka(CKA_LABEL)},
                               {jinteger(CKO_SECRET_KEY), jstr("skipped"), jbool(true), jstr("k")});
    auto t = create({cka(CKA_TOKEN), cka(CKA_ALLOWED_MECHANISMS), cka(CKA_WRAP_TEMPLATE)},
                    {jbool(false), jints({static_cast<int>(CKM_AES_CBC_PAD), static_cast<int>(0x80000123)}), nested});
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[1].bytes, ulongWords({CKM_AES_CBC_PAD, 0x80000123}));
    EXPECT_EQ(t[1].valueOffset % 8, 0);
    EXPECT_GT(t[1].valueOffset, t[0].valueOffset);
    EXPECT_EQ(t[2].len, 3 * sizeof(CK_ATTRIBUTE));  // the skipped entry takes no place
    EXPECT_EQ(t[2].valueOffset % 8, 0);
    ASSERT_EQ(t[2].nested.size(), 3u);
    EXPECT_EQ(t[2].nested[0].type, CKA_CLASS);
    EXPECT_EQ(t[2].nested[0].bytes, ulongBytes(CKO_SECRET_KEY));
    EXPECT_EQ(t[2].nested[1].type, CKA_EXTRACTABLE);
    EXPECT_EQ(t[2].nested[1].bytes, fake::Bytes{1});
    EXPECT_EQ(t[2].nested[2].bytes, textBytes("k"));
    // The nested values lie in the block, behind the nested entries.
    const long long entriesEnd = t[2].valueOffset + 4 * static_cast<long long>(sizeof(CK_ATTRIBUTE));
    for (const fake::Attr& a : t[2].nested) EXPECT_GE(a.valueOffset, entriesEnd);

    // Empty forms.
    EXPECT_EQ(one(CKA_ALLOWED_MECHANISMS, jints({})).len, 0u);
    EXPECT_EQ(one(CKA_ALLOWED_MECHANISMS, nullptr).len, 0u);
    EXPECT_EQ(one(CKA_UNWRAP_TEMPLATE, jtemplate({}, {})).len, 0u);
    EXPECT_EQ(one(CKA_DERIVE_TEMPLATE, newObject("com/zemtra/pkcs11/PKCS11Template", "()V")).len, 0u);
}

TEST_F(Templates, NestedTemplateRefusals) {
    const int valueInvalid = static_cast<int>(CKR_ATTRIBUTE_VALUE_INVALID);
    // A template inside a nested template, whatever the type says.
    jobject inner = jtemplate({cka(CKA_TOKEN)}, {jbool(true)});
    EXPECT_EQ(refused({cka(CKA_WRAP_TEMPLATE)}, {jtemplate({cka(CKA_UNWRAP_TEMPLATE)}, {inner})}).code, valueInvalid);
    EXPECT_EQ(refused({cka(CKA_WRAP_TEMPLATE)}, {jtemplate({cka(CKA_VENDOR_DEFINED)}, {inner})}).code, valueInvalid);
    // One that holds itself: refused, sizing and encoding do not recurse.
    JNIEnv* e = env;
    jobjectArray values = jobjects({nullptr});
    jobject self = newObject("com/zemtra/pkcs11/PKCS11Template", "([I[Ljava/lang/Object;)V",
                             jints({cka(CKA_WRAP_TEMPLATE)}), values);
    e->SetObjectArrayElement(values, 0, self);
    EXPECT_EQ(refused({cka(CKA_WRAP_TEMPLATE)}, {self}).code, valueInvalid);
    // Wrong classes for the array kinds, and a bad value inside.
    EXPECT_EQ(refused({cka(CKA_ALLOWED_MECHANISMS)}, {jbytes({1})}).code, valueInvalid);
    EXPECT_EQ(refused({cka(CKA_WRAP_TEMPLATE)}, {jints({1})}).code, valueInvalid);
    EXPECT_EQ(refused({cka(CKA_WRAP_TEMPLATE)}, {jtemplate({cka(CKA_TOKEN)}, {jinteger(1)})}).code, valueInvalid);
    EXPECT_EQ(refused({cka(CKA_WRAP_TEMPLATE)}, {jtemplate({cka(CKA_TOKEN), cka(CKA_SIGN)}, {jbool(true)})}).code,
              static_cast<int>(CKR_TEMPLATE_INCONSISTENT));
}

// A type in no row (vendor-defined, or newer than the table) is written in
// the form of its value's Java class.
TEST_F(Templates, TypesInNoRowTakeTheFormOfTheValuesClass) {
    const CK_ATTRIBUTE_TYPE vendor = CKA_VENDOR_DEFINED | 0x123;
    const struct {
        jobject value;
        fake::Bytes bytes;
    } cases[] = {
        {jbool(true), {1}},
        {jinteger(static_cast<jint>(0x80000001)), ulongBytes(0x80000001)},
        {jinteger(-1), ulongBytes(~CK_ULONG{0})},
        {jstr("ab"), textBytes("ab")},
        {jbytes({0, 0x80}), {0, 0x80}},
        {jbig("65536"), {1, 0, 0}},
        {jdate(0), textBytes("19700101")},
        {jints({1, static_cast<int>(0x80000002)}), ulongWords({1, 0x80000002})},
        {nullptr, {}},
    };
    for (const auto& c : cases) {
        fake::Attr a = one(vendor, c.value);
        EXPECT_EQ(a.type, vendor);
        EXPECT_EQ(a.bytes, c.bytes) << a.len;
    }
    // A vendor-defined array attribute holding a template.
    fake::Attr t = one(vendor | CKF_ARRAY_ATTRIBUTE, jtemplate({cka(CKA_TOKEN)}, {jbool(true)}));
    EXPECT_EQ(t.len, sizeof(CK_ATTRIBUTE));
    ASSERT_EQ(t.nested.size(), 1u);
    EXPECT_EQ(t.nested[0].bytes, fake::Bytes{1});
    // A known type keeps its strict checks.
    EXPECT_EQ(refused({cka(CKA_TOKEN)}, {jstr("true")}).code, static_cast<int>(CKR_ATTRIBUTE_VALUE_INVALID));
}

// Runs only in the process with an older copy of the classes, without
// PKCS11Template: templates, writes and reads that do not need the
// class work as before, and its lookup error never stays pending for them.
using OldClassPath = Templates;

TEST_F(OldClassPath, WorksWithoutPKCS11Template) {
    if (getenv("KRYVEL_OLDER_CLASSES") == nullptr) GTEST_SKIP() << "needs its own JVM";
    auto t = create({cka(CKA_LABEL), static_cast<jint>(CKA_VENDOR_DEFINED | 1), cka(CKA_ALLOWED_MECHANISMS)},
                    {jstr("old"), jinteger(7), jints({static_cast<int>(CKM_AES_CBC_PAD)})});
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[1].bytes, ulongBytes(7));
    EXPECT_EQ(t[2].bytes, ulongBytes(CKM_AES_CBC_PAD));
    // A class of no form for a type in no row: refused with the code, not the lookup error.
    EXPECT_EQ(refused({static_cast<jint>(CKA_VENDOR_DEFINED | 1)}, {jlongObject(1)}).code,
              static_cast<int>(CKR_ATTRIBUTE_VALUE_INVALID));
    EXPECT_EQ(refused({cka(CKA_WRAP_TEMPLATE)}, {jbytes({1})}).code, static_cast<int>(CKR_ATTRIBUTE_VALUE_INVALID));

    // Without the class, a template is read as a type in no row: its bytes
    // (the entries as the module filled them in), alone and in a list.
    jobject object = objectPeer(session, 0x77);
    fake().nestedTemplates[0x77][CKA_WRAP_TEMPLATE] = {{CKA_TOKEN, {1}}};
    jobject raw = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getAttributeValue>(env, object, cka(CKA_WRAP_TEMPLATE));
    expectNoException();
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(bytesOf(static_cast<jbyteArray>(raw)).size(), sizeof(CK_ATTRIBUTE));
    fake().objects[0x77][CKA_LABEL] = textBytes("still");
    jobjectArray list = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getAttributeValues>(
        env, session, object, jints({cka(CKA_LABEL), cka(CKA_WRAP_TEMPLATE)}), 2);
    expectNoException();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(bytesOf(static_cast<jbyteArray>(env->GetObjectArrayElement(list, 1))).size(), sizeof(CK_ATTRIBUTE));
    EXPECT_EQ(stringOf(static_cast<jstring>(
                  framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getAttributeValue>(env, object, cka(CKA_LABEL)))),
              "still");
    expectNoException();
}
