// Generic attribute reads (one attribute by its kind, or a whole list) and
// attribute writes, against the fake.
#include <cstdlib>
#include <ctime>

#include "opensession.h"

namespace {

constexpr jint cka(CK_ATTRIBUTE_TYPE t) { return static_cast<jint>(t); }
constexpr CK_OBJECT_HANDLE handle = 0x100000077ull;  // more than 32 bits

class Attrs : public OpenSessionTest {
protected:
    void SetUp() override {
        OpenSessionTest::SetUp();
        object = objectPeer(session, static_cast<jlong>(handle));
    }
    void set(CK_ATTRIBUTE_TYPE type, const fake::Bytes& value) { fake().objects[handle][type] = value; }
    size_t fetches() { return fake().countOf("C_GetAttributeValue"); }
    jobject generic(jint type) {
        return framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getAttributeValue>(env, session, object, type);
    }
    jobjectArray list(const std::vector<int>& types, jint count = -1) {
        return framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getAttributeValues>(
            env, session, object, jints(types), count < 0 ? static_cast<jint>(types.size()) : count);
    }
    std::string className(jobject o) {
        if (o == nullptr) return "null";
        jobject cls = env->GetObjectClass(o);
        jclass classClass = jclassOf("java/lang/Class");
        jmethodID getName = env->GetMethodID(classClass, "getName", "()Ljava/lang/String;");
        auto s = static_cast<jstring>(env->CallObjectMethod(cls, getName));
        expectNoException();
        std::string name = stringOf(s);
        for (jobject r : {cls, static_cast<jobject>(classClass), static_cast<jobject>(s)}) env->DeleteLocalRef(r);
        return name;
    }
    std::string show(jobject o) {
        if (o == nullptr) return "null";
        jclass objectClass = jclassOf("java/lang/Object");
        jmethodID toString = env->GetMethodID(objectClass, "toString", "()Ljava/lang/String;");
        auto s = static_cast<jstring>(env->CallObjectMethod(o, toString));
        expectNoException();
        std::string text = className(o) + ":" + stringOf(s);
        env->DeleteLocalRef(objectClass);
        env->DeleteLocalRef(s);
        return text;
    }
    // The value's text for comparisons (byte[] by content).
    std::string value(jobject o) {
        if (o != nullptr && env->IsInstanceOf(o, jclassOf("[B"))) {
            auto b = bytesOf(static_cast<jbyteArray>(o));
            return "bytes:" + std::string(b.begin(), b.end());
        }
        return show(o);
    }
    void setOn(jobject peer, jint type, jobject v) {
        framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_setAttributeValue>(env, peer, type, v);
    }
    fake::Attr lastWritten(size_t entry = 0) {
        auto call = fake().callsOf("C_SetAttributeValue").back();
        EXPECT_LT(entry, call.templates[0].size());
        return call.templates[0][entry];
    }
    jobject object = nullptr;
};

}  // namespace

TEST_F(Attrs, GenericReadDispatchesByKind) {
    set(CKA_TOKEN, {1});
    set(CKA_VALUE_LEN, ulongBytes(32));
    set(CKA_LABEL, textBytes("abc"));
    set(CKA_VALUE, {1, 2});
    set(CKA_MODULUS, {0x80});
    set(CKA_START_DATE, textBytes("20240229"));
    struct Case {
        CK_ATTRIBUTE_TYPE type;
        std::string cls;
    } cases[] = {
        {CKA_TOKEN, "java.lang.Boolean"},  {CKA_VALUE_LEN, "java.lang.Integer"},   {CKA_LABEL, "java.lang.String"},
        {CKA_VALUE, "[B"},                 {CKA_MODULUS, "java.math.BigInteger"}, {CKA_START_DATE, "java.util.Date"},
        {CKA_HW_FEATURE_TYPE, "java.lang.Integer"},
    };
    set(CKA_HW_FEATURE_TYPE, ulongBytes(3));
    for (const Case& c : cases) {
        jobject onSession = generic(cka(c.type));
        expectNoException();
        jobject onObject = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getAttributeValue>(env, object, cka(c.type));
        expectNoException();
        EXPECT_EQ(className(onSession), c.cls) << c.type;
        EXPECT_EQ(value(onSession), value(onObject)) << c.type;
    }
    EXPECT_EQ(show(generic(cka(CKA_MODULUS))), "java.math.BigInteger:128");
    EXPECT_EQ(show(generic(cka(CKA_VALUE_LEN))), "java.lang.Integer:32");

    // A type in no row (vendor-defined) comes back as its bytes.
    set(CKA_VENDOR_DEFINED | 0x123, {7, 8});
    EXPECT_EQ(value(generic(cka(CKA_VENDOR_DEFINED | 0x123))), "bytes:\x07\x08");
    expectNoException();
}

// A null object or one of handle 0: the typed reads' neutral values, boxed.
TEST_F(Attrs, GenericReadOfAMissingObjectIsQuiet) {
    for (jobject missing : {static_cast<jobject>(nullptr), objectPeer(session, 0)}) {
        struct Case {
            CK_ATTRIBUTE_TYPE type;
            std::string expected;
        } cases[] = {{CKA_TOKEN, "java.lang.Boolean:false"}, {CKA_CLASS, "java.lang.Integer:0"},
                     {CKA_LABEL, "null"}, {CKA_VALUE, "null"}, {CKA_END_DATE, "null"}, {CKA_PRIME, "null"}};
        for (const Case& c : cases) {
            jobject v = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getAttributeValue>(env, session, missing, cka(c.type));
            expectNoException();
            EXPECT_EQ(show(v), c.expected) << c.type;
        }
    }
    EXPECT_EQ(fetches(), 0u);
}

TEST_F(Attrs, ListReadFetchesFixedValuesAtOnce) {
    set(CKA_LABEL, textBytes("label"));
    set(CKA_TOKEN, {1});
    set(CKA_VALUE, {9, 8, 7});
    jobjectArray a = list({CKA_LABEL, CKA_TOKEN, CKA_VALUE});
    expectNoException();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(fetches(), 3u);  // the list call, then the label and the value
    EXPECT_EQ(show(env->GetObjectArrayElement(a, 0)), "java.lang.String:label");
    EXPECT_EQ(show(env->GetObjectArrayElement(a, 1)), "java.lang.Boolean:true");
    EXPECT_EQ(value(env->GetObjectArrayElement(a, 2)), "bytes:\x09\x08\x07");
    auto first = fake().callsOf("C_GetAttributeValue")[0];
    EXPECT_EQ(first.args[1], handle);
    ASSERT_EQ(first.templates[0].size(), 3u);
    EXPECT_TRUE(first.templates[0][0].valueNull);   // a string: only its length
    EXPECT_FALSE(first.templates[0][1].valueNull);  // a boolean: fetched at once
    EXPECT_EQ(first.templates[0][1].len, 1u);

    set(CKA_LABEL, {});
    a = list({CKA_LABEL, CKA_TOKEN, CKA_VALUE});
    expectNoException();
    EXPECT_EQ(fetches(), 5u);  // two more: an empty label needs no fetch of its own
}

// The element rules of the list read differ from the single reads on purpose.
TEST_F(Attrs, ListElementsOfEmptyValues) {
    for (CK_ATTRIBUTE_TYPE t : {CKA_LABEL, CKA_MODULUS, CKA_ID, CKA_START_DATE}) set(t, {});
    jobjectArray a = list({CKA_LABEL, CKA_MODULUS, CKA_ID, CKA_START_DATE});
    expectNoException();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(show(env->GetObjectArrayElement(a, 0)), "null");
    EXPECT_EQ(show(generic(cka(CKA_LABEL))), "java.lang.String:");
    EXPECT_EQ(show(env->GetObjectArrayElement(a, 1)), "null");
    EXPECT_EQ(show(generic(cka(CKA_MODULUS))), "java.math.BigInteger:0");
    EXPECT_EQ(value(env->GetObjectArrayElement(a, 2)), "bytes:");
    EXPECT_EQ(value(generic(cka(CKA_ID))), "bytes:");
    EXPECT_EQ(show(env->GetObjectArrayElement(a, 3)), "null");
    EXPECT_EQ(show(generic(cka(CKA_START_DATE))), "null");
    expectNoException();
}

TEST_F(Attrs, ListReadDatesAndUnknownTypes) {
    set(CKA_START_DATE, textBytes("20071231"));
    set(CKA_END_DATE, textBytes("20240701"));
    set(CKA_VENDOR_DEFINED | 5, {1, 2, 3});  // in no row, but the module has it
    jobjectArray a = list({CKA_START_DATE, cka(CKA_VENDOR_DEFINED | 5), CKA_END_DATE});
    expectNoException();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(show(env->GetObjectArrayElement(a, 0)), show(generic(cka(CKA_START_DATE))));
    EXPECT_EQ(show(env->GetObjectArrayElement(a, 2)), show(generic(cka(CKA_END_DATE))));
    EXPECT_EQ(value(env->GetObjectArrayElement(a, 1)), "bytes:\x01\x02\x03");  // its bytes, fetched alone
    EXPECT_TRUE(fake().callsOf("C_GetAttributeValue")[0].templates[0][1].valueNull);

    // A type the module does not know fails the whole list.
    EXPECT_EQ(list({CKA_START_DATE, CKA_KEY_GEN_MECHANISM}), nullptr);
    expectCode(CKR_ATTRIBUTE_TYPE_INVALID);
}

TEST_F(Attrs, ListReadFailures) {
    set(CKA_LABEL, textBytes("x"));
    set(CKA_VALUE, {1});
    fake().sensitive[handle] = {CKA_VALUE};
    EXPECT_EQ(list({CKA_LABEL, CKA_VALUE}), nullptr);
    expectCode(CKR_ATTRIBUTE_SENSITIVE);

    // Wrong lengths of fixed-size values.
    set(CKA_TOKEN, {});
    EXPECT_EQ(list({CKA_TOKEN}), nullptr);
    expectCode(CKR_ATTRIBUTE_VALUE_INVALID);
    set(CKA_START_DATE, textBytes("2007AB01"));
    EXPECT_EQ(list({CKA_START_DATE}), nullptr);
    expectCode(CKR_ATTRIBUTE_VALUE_INVALID);

    // A value that grew between the list call and its own fetch.
    set(CKA_LABEL, textBytes("longer label"));
    fake().sizeQueryLen[CKA_LABEL] = 3;
    EXPECT_EQ(list({CKA_LABEL}), nullptr);
    expectCode(CKR_BUFFER_TOO_SMALL);
}

TEST_F(Attrs, ListReadArguments) {
    size_t before = fetches();
    // count outside the types array, or no types: refused before anything is read.
    EXPECT_EQ(list({CKA_LABEL}, 2), nullptr);
    Pending p = takePending();
    EXPECT_TRUE(p.isPKCS11());
    EXPECT_FALSE(p.message.empty());
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getAttributeValues>(env, session, object, jints({1}), -1),
              nullptr);
    EXPECT_TRUE(takePending().isPKCS11());
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getAttributeValues>(env, session, object, nullptr, 0),
              nullptr);
    expectMessage("can't access attribute types array");
    EXPECT_EQ(fetches(), before);

    // A null object: null, quietly.
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getAttributeValues>(env, session, nullptr, jints({1}), 1),
              nullptr);
    expectNoException();
    EXPECT_EQ(fetches(), before);

    // count 0 still asks the module, and gives an empty array.
    jobjectArray empty = list({CKA_LABEL}, 0);
    expectNoException();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(env->GetArrayLength(empty), 0);
    EXPECT_EQ(fetches(), before + 1);

    // The first count types only; a long list lives off the stack.
    std::vector<int> many(500, static_cast<int>(CKA_TOKEN));
    set(CKA_TOKEN, {0});
    jobjectArray big = list(many, 400);
    expectNoException();
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(env->GetArrayLength(big), 400);
    EXPECT_EQ(fake().callsOf("C_GetAttributeValue").back().templates[0].size(), 400u);
}

TEST_F(Attrs, WritesByKind) {
    struct Case {
        CK_ATTRIBUTE_TYPE type;
        jobject value;
        fake::Bytes written;
    } cases[] = {
        {CKA_TOKEN, jbool(true), {1}},
        {CKA_VALUE_LEN, jinteger(-1), fake::Bytes(8, 0xFF)},
        {CKA_LABEL, jstr("name"), textBytes("name")},
        {CKA_LABEL, jbytes({'r', 'a', 'w'}), textBytes("raw")},
        {CKA_LABEL, nullptr, {}},
        {CKA_VALUE, jbytes({0, 1}), {0, 1}},
        {CKA_VALUE, nullptr, {}},
        {CKA_MODULUS, jbytes({0x00, 0x80}), {0x00, 0x80}},  // bytes unchanged, no sign handling
        {CKA_MODULUS, jbig("255"), {0xFF}},
        {CKA_MODULUS, nullptr, {}},
        {CKA_START_DATE, jdate(86400000LL * 365), textBytes("19710101")},
        {CKA_END_DATE, nullptr, {}},
    };
    for (const Case& c : cases) {
        setOn(object, cka(c.type), c.value);
        expectNoException();
        fake::Attr a = lastWritten();
        EXPECT_EQ(a.type, c.type);
        EXPECT_EQ(a.len, c.written.size()) << c.type;
        EXPECT_EQ(a.bytes, c.written) << c.type;
    }
    auto call = fake().callsOf("C_SetAttributeValue").back();
    EXPECT_EQ(call.args[0], 0x100u);
    EXPECT_EQ(call.args[1], handle);
    EXPECT_EQ(call.args[2], 1u);
}

TEST_F(Attrs, WriteRefusals) {
    struct Case {
        CK_ATTRIBUTE_TYPE type;
        jobject value;
        int code;
    } cases[] = {
        {0x80000001ul, jlongObject(1), CKR_ATTRIBUTE_VALUE_INVALID},  // in no row: a class of no form
        {CKA_TOKEN, nullptr, CKR_ATTRIBUTE_VALUE_INVALID},
        {CKA_TOKEN, jinteger(1), CKR_ATTRIBUTE_VALUE_INVALID},
        {CKA_CLASS, nullptr, CKR_ATTRIBUTE_VALUE_INVALID},
        {CKA_CLASS, jbool(true), CKR_ATTRIBUTE_VALUE_INVALID},
        {CKA_VALUE, jstr("text"), CKR_ATTRIBUTE_VALUE_INVALID},
        {CKA_START_DATE, jinteger(1), CKR_ATTRIBUTE_VALUE_INVALID},
    };
    for (const Case& c : cases) {
        setOn(object, static_cast<jint>(c.type), c.value);
        expectCode(c.code);
    }
    EXPECT_EQ(fake().countOf("C_SetAttributeValue"), 0u);

    // The kind is checked before the peer is resolved.
    jobject orphan = objectPeer(nullptr, 1);
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_setBoolAttributeValue>(env, orphan, cka(CKA_LABEL), JNI_TRUE);
    expectCode(CKR_ATTRIBUTE_TYPE_INVALID);
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_setIntAttributeValue>(env, orphan, cka(CKA_TOKEN), 1);
    expectCode(CKR_ATTRIBUTE_TYPE_INVALID);
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_setBoolAttributeValue>(env, orphan, cka(CKA_TOKEN), JNI_TRUE);
    expectMessage("obj is null");

    fake().stickyRv["C_SetAttributeValue"] = CKR_ATTRIBUTE_READ_ONLY;
    setOn(object, cka(CKA_LABEL), jstr("x"));
    expectCode(CKR_ATTRIBUTE_READ_ONLY);
}

TEST_F(Attrs, PlainBooleanAndIntegerWrites) {
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_setBoolAttributeValue>(env, object, cka(CKA_SIGN), JNI_TRUE);
    expectNoException();
    EXPECT_EQ(lastWritten().bytes, fake::Bytes{1});
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_setIntAttributeValue>(env, object, cka(CKA_VALUE_LEN), -1);
    expectNoException();
    EXPECT_EQ(lastWritten().bytes, fake::Bytes(8, 0xFF));
    EXPECT_EQ(lastWritten().len, 8u);
}

TEST_F(Attrs, TemplateWrites) {
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_setAttributeValues>(env, object, nullptr, nullptr);
    expectNoException();
    auto call = fake().callsOf("C_SetAttributeValue").back();
    EXPECT_TRUE(call.templateNull[0]);
    EXPECT_EQ(call.args[2], 0u);

    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_setAttributeValues>(
        env, object, jints({static_cast<int>(CKA_LABEL), static_cast<int>(CKA_TOKEN)}), jobjects({jstr("t"), jbool(false)}));
    expectNoException();
    call = fake().callsOf("C_SetAttributeValue").back();
    ASSERT_EQ(call.templates[0].size(), 2u);
    EXPECT_EQ(call.templates[0][0].bytes, textBytes("t"));
    EXPECT_EQ(call.templates[0][1].bytes, fake::Bytes{0});

    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_setAttributeValues>(env, object, jints({static_cast<int>(CKA_LABEL)}),
                                                                     jobjects({}));
    expectCode(CKR_TEMPLATE_INCONSISTENT);
}

// A date is written as its UTC day and read as 00:00 UTC of the stored day,
// so a date read and written back keeps its day in every time zone (east of
// UTC it used to move one day earlier each time), winter and summer.
TEST_F(Attrs, DateRoundTripInEveryZone) {
    const char* zones[] = {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3" /* Europe/Berlin */,
                           "PST8PDT,M3.2.0,M11.1.0" /* America/Los_Angeles */, "JST-9" /* Asia/Tokyo */};
    const struct {
        const char* stored;
        long long midnightUtc;
    } days[] = {{"20260115", 1768435200000LL}, {"20260630", 1782777600000LL}};
    const std::string saved = getenv("TZ") != nullptr ? getenv("TZ") : "";
    for (const char* zone : zones) {
        setenv("TZ", zone, 1);
        tzset();
        for (const auto& d : days) {
            set(CKA_START_DATE, textBytes(d.stored));
            jobject read = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getDateAttributeValue>(env, object,
                                                                                            cka(CKA_START_DATE));
            expectNoException();
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(dateMillis(read), d.midnightUtc) << zone << " " << d.stored;
            setOn(object, cka(CKA_START_DATE), read);
            expectNoException();
            EXPECT_EQ(lastWritten().bytes, textBytes(d.stored)) << zone;
            // The list read converts the same way.
            jobjectArray a = list({CKA_START_DATE});
            expectNoException();
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(dateMillis(env->GetObjectArrayElement(a, 0)), d.midnightUtc) << zone;
        }
    }
    // Writing takes the UTC day of the instant, late in the day too.
    setOn(object, cka(CKA_START_DATE), jdate(1719792000000LL + 23 * 3600 * 1000LL));  // 2024-07-01 23:00 UTC
    expectNoException();
    EXPECT_EQ(lastWritten().bytes, textBytes("20240701"));
    if (saved.empty()) {
        unsetenv("TZ");
    } else {
        setenv("TZ", saved.c_str(), 1);
    }
    tzset();
}

// A long list of variable-length values: each fetch walks the peer chain
// anew, and the walk gives back the references it makes.
TEST_F(Attrs, ListReadDoesNotPileUpLocalReferences) {
    set(CKA_LABEL, textBytes("label"));
    std::vector<int> labels(60, static_cast<int>(CKA_LABEL));
    ASSERT_EQ(env->PushLocalFrame(64), 0);
    std::string warnings;
    {
        CaptureStderr out(1);  // the JVM's checks write to standard output
        jobjectArray a = list(labels);
        expectNoException();
        EXPECT_NE(a, nullptr);
        warnings = out.text();
    }
    env->PopLocalFrame(nullptr);
    EXPECT_EQ(warnings.find("exceeds capacity"), std::string::npos) << warnings;
    EXPECT_EQ(fetches(), 61u);
}


// A value read and written back is unchanged: a vendor-defined class reads
// as its low 32 bits and is written with those bits again, -1 as all ones.
TEST_F(Attrs, VendorValuesReadAndWrittenBack) {
    for (CK_ULONG stored : {CK_ULONG{0x80000123}, ~CK_ULONG{0}}) {
        set(CKA_CLASS, ulongBytes(stored));
        jint read = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getIntAttributeValue>(env, object, cka(CKA_CLASS));
        expectNoException();
        EXPECT_EQ(read, static_cast<jint>(static_cast<uint32_t>(stored)));
        framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_setIntAttributeValue>(env, object, cka(CKA_CLASS), read);
        expectNoException();
        EXPECT_EQ(lastWritten().bytes, ulongBytes(stored));
        setOn(object, cka(CKA_CLASS), generic(cka(CKA_CLASS)));
        expectNoException();
        EXPECT_EQ(lastWritten().bytes, ulongBytes(stored));
    }
    // The vendor type itself reaches the module with its upper bits zero.
    setOn(object, static_cast<jint>(0x80000123), jbool(true));
    expectNoException();
    EXPECT_EQ(lastWritten().type, 0x80000123u);
}

// Typed reads and the plain writes of a type in no row take the method's form.
TEST_F(Attrs, TypesInNoRowReadAndWrittenInTheMethodsForm) {
    const jint vendor = static_cast<jint>(CKA_VENDOR_DEFINED | 0x42);
    set(CKA_VENDOR_DEFINED | 0x42, {1});
    EXPECT_TRUE(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getBoolAttributeValue>(env, object, vendor));
    expectNoException();
    set(CKA_VENDOR_DEFINED | 0x42, ulongBytes(0x80000007));
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getIntAttributeValue>(env, session, object, vendor),
              static_cast<jint>(0x80000007));
    expectNoException();
    set(CKA_VENDOR_DEFINED | 0x42, textBytes("text"));
    EXPECT_EQ(show(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getStringAttributeValue>(env, object, vendor)),
              "java.lang.String:text");
    set(CKA_VENDOR_DEFINED | 0x42, {0x80});
    EXPECT_EQ(show(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getBigIntegerAttributeValue>(env, object, vendor)),
              "java.math.BigInteger:128");
    set(CKA_VENDOR_DEFINED | 0x42, textBytes("20260630"));
    EXPECT_EQ(dateMillis(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getDateAttributeValue>(env, object, vendor)),
              1782777600000LL);
    expectNoException();

    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_setBoolAttributeValue>(env, object, vendor, JNI_TRUE);
    expectNoException();
    EXPECT_EQ(lastWritten().bytes, fake::Bytes{1});
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_setIntAttributeValue>(env, object, vendor, static_cast<jint>(0x80000001));
    expectNoException();
    EXPECT_EQ(lastWritten().bytes, ulongBytes(0x80000001));
    // Known types keep their kind check.
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_getIntAttributeValue>(env, object, cka(CKA_TRUSTED)), 0);
    expectCode(CKR_ATTRIBUTE_TYPE_INVALID);
}

TEST_F(Attrs, MechanismListsBothWays) {
    set(CKA_ALLOWED_MECHANISMS, ulongWords({CKM_AES_CBC_PAD, 0x80000123}));
    jobject read = generic(cka(CKA_ALLOWED_MECHANISMS));
    expectNoException();
    ASSERT_EQ(className(read), "[I");
    EXPECT_EQ(intsOf(static_cast<jintArray>(read)),
              std::vector<int>({static_cast<int>(CKM_AES_CBC_PAD), static_cast<int>(0x80000123)}));
    setOn(object, cka(CKA_ALLOWED_MECHANISMS), read);
    expectNoException();
    EXPECT_EQ(lastWritten().bytes, ulongWords({CKM_AES_CBC_PAD, 0x80000123}));

    set(CKA_ALLOWED_MECHANISMS, {});
    EXPECT_EQ(intsOf(static_cast<jintArray>(generic(cka(CKA_ALLOWED_MECHANISMS)))), std::vector<int>{});
    set(CKA_ALLOWED_MECHANISMS, {1, 2, 3});  // not whole words
    EXPECT_EQ(generic(cka(CKA_ALLOWED_MECHANISMS)), nullptr);
    expectCode(CKR_ATTRIBUTE_VALUE_INVALID);
}

// A nested template is read in three fetches: the outer length, the nested
// types and lengths, the values.
TEST_F(Attrs, NestedTemplatesBothWays) {
    const jint vendor = static_cast<jint>(0x80000001);
    fake().nestedTemplates[handle][CKA_WRAP_TEMPLATE] = {{CKA_CLASS, ulongBytes(CKO_SECRET_KEY)},
                                                         {CKA_EXTRACTABLE, {1}},
                                                         {CKA_LABEL, textBytes("wrapped")},
                                                         {CKA_ALLOWED_MECHANISMS, ulongWords({CKM_AES_ECB})},
                                                         {0x80000001, {9, 9}}};
    size_t before = fetches();
    jobject read = generic(cka(CKA_WRAP_TEMPLATE));
    expectNoException();
    ASSERT_EQ(className(read), "com.zemtra.pkcs11.PKCS11Template");
    EXPECT_EQ(fetches(), before + 3);
    auto calls = fake().callsOf("C_GetAttributeValue");
    EXPECT_TRUE(calls[calls.size() - 3].templates[0][0].valueNull);
    EXPECT_EQ(calls[calls.size() - 2].templates[0][0].len, 5 * sizeof(CK_ATTRIBUTE));
    auto types = static_cast<jintArray>(objectField(read, "types", "[I"));
    EXPECT_EQ(intsOf(types), std::vector<int>({cka(CKA_CLASS), cka(CKA_EXTRACTABLE), cka(CKA_LABEL),
                                               cka(CKA_ALLOWED_MECHANISMS), vendor}));
    auto values = static_cast<jobjectArray>(objectField(read, "values", "[Ljava/lang/Object;"));
    ASSERT_EQ(env->GetArrayLength(values), 5);
    EXPECT_EQ(show(env->GetObjectArrayElement(values, 0)), "java.lang.Integer:4");
    EXPECT_EQ(show(env->GetObjectArrayElement(values, 1)), "java.lang.Boolean:true");
    EXPECT_EQ(show(env->GetObjectArrayElement(values, 2)), "java.lang.String:wrapped");
    EXPECT_EQ(className(env->GetObjectArrayElement(values, 3)), "[I");
    EXPECT_EQ(value(env->GetObjectArrayElement(values, 4)), "bytes:\x09\x09");

    // Written back, the module stores the same nested template.
    auto stored = fake().nestedTemplates[handle][CKA_WRAP_TEMPLATE];
    fake().nestedTemplates[handle].clear();
    setOn(object, cka(CKA_WRAP_TEMPLATE), read);
    expectNoException();
    EXPECT_EQ(fake().nestedTemplates[handle][CKA_WRAP_TEMPLATE], stored);

    // In a list read, and empty.
    fake().nestedTemplates[handle][CKA_DERIVE_TEMPLATE] = {};
    jobjectArray a = list({CKA_WRAP_TEMPLATE, CKA_DERIVE_TEMPLATE});
    expectNoException();
    ASSERT_NE(a, nullptr);
    jobject first = env->GetObjectArrayElement(a, 0);
    EXPECT_EQ(intsOf(static_cast<jintArray>(objectField(first, "types", "[I"))).size(), 5u);
    jobject empty = env->GetObjectArrayElement(a, 1);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(intsOf(static_cast<jintArray>(objectField(empty, "types", "[I"))).size(), 0u);

    // A length that is not whole entries.
    set(CKA_UNWRAP_TEMPLATE, fake::Bytes(25));
    EXPECT_EQ(generic(cka(CKA_UNWRAP_TEMPLATE)), nullptr);
    expectCode(CKR_ATTRIBUTE_VALUE_INVALID);
}

namespace {
// Leaves a pattern on the stack below the caller, where the next call's
// frames will lie.
__attribute__((noinline)) void scribbleStack() {
    volatile unsigned char junk[32768];
    for (size_t i = 0; i < sizeof junk; ++i) junk[i] = 0xAA;
}
}  // namespace

// A nested template read as raw bytes: the module takes the room it is
// offered for entries and writes through their pointers, so the room must be
// zeroed (null pointers: the module gives only types and lengths).
TEST_F(Attrs, ArrayAttributesReadAsBytesOfferZeroedRoom) {
    fake().nestedTemplates[handle][CKA_WRAP_TEMPLATE] = {{CKA_TOKEN, {1}}, {CKA_LABEL, textBytes("label")}};
    scribbleStack();
    jbyteArray raw = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getByteArrayAttributeValue>(
        env, session, object, cka(CKA_WRAP_TEMPLATE));
    expectNoException();
    ASSERT_NE(raw, nullptr);
    auto bytes = bytesOf(raw);
    ASSERT_EQ(bytes.size(), 2 * sizeof(CK_ATTRIBUTE));
    const fake::Bytes entry0(bytes.begin(), bytes.begin() + 24);
    fake::Bytes expected = ulongBytes(CKA_TOKEN);
    for (CK_ULONG w : {CK_ULONG{0}, CK_ULONG{1}}) {
        fake::Bytes b = ulongBytes(w);
        expected.insert(expected.end(), b.begin(), b.end());
    }
    EXPECT_EQ(entry0, expected);  // its type, a null pointer, its length
    scribbleStack();
    jobjectArray a = list({cka(CKA_VENDOR_DEFINED | CKF_ARRAY_ATTRIBUTE | 1), CKA_TOKEN});
    takePending();  // the fake knows no such type: only the room matters here
    (void)a;
    fake().nestedTemplates[handle][CKA_VENDOR_DEFINED | CKF_ARRAY_ATTRIBUTE | 1] = {{CKA_TOKEN, {1}}};
    set(CKA_TOKEN, {1});
    scribbleStack();
    a = list({cka(CKA_VENDOR_DEFINED | CKF_ARRAY_ATTRIBUTE | 1), CKA_TOKEN});
    expectNoException();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(bytesOf(static_cast<jbyteArray>(env->GetObjectArrayElement(a, 0))).size(), sizeof(CK_ATTRIBUTE));
}
