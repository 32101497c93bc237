// Session state, login and PINs.
#include <atomic>
#include <cstring>

#include "opensession.h"

namespace {

using SessionState = OpenSessionTest;

// The PIN is a plain jobject so that tests can pass a String, byte[], char[], null or an object of
// the wrong class through the same path. The exported function has to tell them apart itself, and
// the caller checks the result.
void login(JNIEnv* env, jobject session, bool so, jobject pin) {
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_login>(env, session, so ? JNI_TRUE : JNI_FALSE, pin);
}

}  // namespace

TEST_F(SessionState, CloseLogoutCancelAndInfo) {
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_close>(env, session);
    expectNoException();
    EXPECT_EQ(longField(session, "sessionID64"), 0x100);  // the peer keeps its handle
    // Logout is called on the peer just closed. It still reaches the module with 0x100, because
    // closing leaves the handle in the peer and the library does not refuse it on its own.
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_logout>(env, session);
    expectNoException();
    EXPECT_EQ(fake().callsOf("C_CloseSession").at(0).args, std::vector<CK_ULONG>({0x100}));
    EXPECT_EQ(fake().callsOf("C_Logout").at(0).args, std::vector<CK_ULONG>({0x100}));

    // State, flags and device error get three different values, so a mix-up of fields in the Java
    // object would show.
    fake().sessionInfo.state = CKS_RW_USER_FUNCTIONS;
    fake().sessionInfo.flags = CKF_RW_SESSION | CKF_SERIAL_SESSION;
    fake().sessionInfo.ulDeviceError = 0x1FFFFFFFFULL;  // low 32 bits: -1
    jobject info = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getInfo>(env, session);
    expectNoException();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(intField(info, "state"), static_cast<int>(CKS_RW_USER_FUNCTIONS));
    EXPECT_EQ(intField(info, "flags"), static_cast<int>(CKF_RW_SESSION | CKF_SERIAL_SESSION));
    EXPECT_EQ(intField(info, "deviceError"), -1);

    // A sticky result answers every later call of that function, so from here to the end of the
    // test all four fail with the same code.
    for (const char* fn : {"C_CloseSession", "C_Logout", "C_CancelFunction", "C_GetSessionInfo"}) {
        fake().stickyRv[fn] = CKR_SESSION_HANDLE_INVALID;
    }
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_close>(env, session);
    expectCode(static_cast<int>(CKR_SESSION_HANDLE_INVALID));
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_logout>(env, session);
    expectCode(static_cast<int>(CKR_SESSION_HANDLE_INVALID));
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_cancelFunction>(env, session);
    expectCode(static_cast<int>(CKR_SESSION_HANDLE_INVALID));
    // A failed query gives null as well as the exception, not a half-filled info object.
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getInfo>(env, session), nullptr);
    expectCode(static_cast<int>(CKR_SESSION_HANDLE_INVALID));
}

// getFunctionStatus folds two things into one boolean: CKR_OK gives true,
// CKR_FUNCTION_NOT_PARALLEL gives a quiet false, and another error gives false with an exception.
// Each step therefore checks the exception too, since false alone does not say which case
// occurred.
TEST_F(SessionState, LegacyParallelCalls) {
    // The fake answers CKR_FUNCTION_NOT_PARALLEL, as the standard has it.
    EXPECT_FALSE(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getFunctionStatus>(env, session));
    expectNoException();
    // The same code that getFunctionStatus takes as a plain "no" is an error for cancelFunction.
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_cancelFunction>(env, session);
    expectCode(static_cast<int>(CKR_FUNCTION_NOT_PARALLEL));
    fake().stickyRv["C_GetFunctionStatus"] = CKR_OK;
    EXPECT_TRUE(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getFunctionStatus>(env, session));
    expectNoException();
    fake().stickyRv["C_GetFunctionStatus"] = CKR_SESSION_CLOSED;
    EXPECT_FALSE(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getFunctionStatus>(env, session));
    expectCode(static_cast<int>(CKR_SESSION_CLOSED));
}

TEST_F(SessionState, LoginPins) {
    const std::string fifty(50, 'p');
    // Each row holds the call's input and what the module must receive. The length argument is not
    // listed, as it follows from the size of bytes: the one character U+00E9 must arrive with
    // length 2. Fifty bytes is the longest PIN accepted.
    const struct {
        bool so;
        jobject pin;
        CK_ULONG userType;
        bool pinNull;
        fake::Bytes bytes;
    } cases[] = {
        {true, jstr("1234"), CKU_SO, false, textBytes("1234")},
        {false, jstr("1234"), CKU_USER, false, textBytes("1234")},
        {false, jbytes({0, 0xff}), CKU_USER, false, {0, 0xff}},
        {false, jstr(fifty), CKU_USER, false, textBytes(fifty)},
        {false, jstr("\xc3\xa9"), CKU_USER, false, {0xc3, 0xa9}},  // its UTF-8 length
        {false, nullptr, CKU_USER, true, {}},                        // protected path
        {false, jstr(""), CKU_USER, false, {}},
        {false, jbytes({}), CKU_USER, false, {}},
    };
    for (const auto& c : cases) {
        // Clearing the record first leaves just this row's login in it, so the count of 1 and
        // index 0 refer to the current case.
        fake().calls.clear();
        login(env, session, c.so, c.pin);
        expectNoException();
        auto calls = fake().callsOf("C_Login");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args, std::vector<CK_ULONG>({0x100, c.userType, c.bytes.size()}));
        // Null and empty both arrive with length 0 and differ only in the pointer: a null PIN must
        // give a null pointer, an empty String or byte[] a non-null one.
        EXPECT_EQ(calls[0].inNull[0], c.pinNull);
        EXPECT_EQ(calls[0].in[0], c.bytes);
    }

    // A char[] gives exactly the bytes a String of the same characters gives
    // (modified UTF-8: U+0000 as C0 80, a supplementary character as two
    // three-byte halves); at most 50 of them.
    for (const std::u16string& text : {std::u16string(u"1234"), std::u16string(u"\u00e9\u20ac"),
                                       std::u16string(u"a\0b", 3), std::u16string(u"\U0001F511"),
                                       std::u16string(25, u'\u00e9'), std::u16string()}) {
        // Both objects are built from the same UTF-16 units, so the String's bytes serve as the
        // expected value for the char[].
        jcharArray chars = jchars(text);
        jstring same = env->NewString(reinterpret_cast<const jchar*>(text.data()), static_cast<jsize>(text.size()));
        login(env, session, false, same);
        expectNoException();
        // Copied out before the second login, after which the last recorded call is the char[]
        // one.
        fake::Bytes fromString = fake().callsOf("C_Login").back().in[0];
        login(env, session, false, chars);
        expectNoException();
        EXPECT_EQ(fake().callsOf("C_Login").back().in[0], fromString) << text.size();
        EXPECT_FALSE(fake().callsOf("C_Login").back().inNull[0]);
    }
    // The last text is empty, so this is the empty char[]: no bytes, yet by the check in the loop
    // not a null pointer.
    EXPECT_EQ(fake().callsOf("C_Login").back().in[0], fake::Bytes{});
    // Index 0 is the login left over from the table's last row, and each text adds two calls:
    // "1234" has 1 and 2, the next text 3 and 4, so 5 and 6 belong to a, U+0000, b. Index 6 is its
    // char[] form.
    EXPECT_EQ(fake().callsOf("C_Login")[6].in[0], fake::Bytes({0x61, 0xC0, 0x80, 0x62}));

    // Refused before the module: too long, or neither String nor byte[].
    fake().calls.clear();
    login(env, session, false, jchars(std::u16string(51, u'1')));
    expectMessage("copyStringBytes(): buffer too small for string!");
    // The limit counts encoded bytes, not characters: 25 times two bytes plus one makes 51, though
    // the text has only 26 characters.
    login(env, session, false, jchars(std::u16string(25, u'\u00e9') + u"x"));
    expectMessage("copyStringBytes(): buffer too small for string!");
    login(env, session, false, jstr(fifty + "p"));
    expectMessage("copyStringBytes(): buffer too small for string!");
    // A byte[] takes a copying path of its own, hence the different message for the same limit of
    // 50.
    login(env, session, false, jbytes(std::vector<unsigned char>(51, 1)));
    expectMessage("copyBytes(): buffer too small!");
    login(env, session, false, jinteger(1234));
    expectMessage("Object must be String or byte[]!");
    EXPECT_EQ(fake().countOf("C_Login"), 0u);

    fake().stickyRv["C_Login"] = CKR_PIN_INCORRECT;
    login(env, session, false, jstr("0000"));
    expectCode(static_cast<int>(CKR_PIN_INCORRECT));
}

// login(int, Object) reaches the module with the user type as given: the
// context-specific login of keys that always ask for authentication, and
// vendor-defined types with their 32 bits.
TEST_F(SessionState, LoginWithAnyUserType) {
    // 0x80000123 becomes a negative jint on the way in. The module must still get 0x80000123; a
    // sign-extended value would have its upper half set where CK_ULONG has 64 bits.
    for (CK_ULONG type : {CKU_SO, CKU_USER, CKU_CONTEXT_SPECIFIC, CK_ULONG{0x80000123}}) {
        framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_loginUserType>(env, session, static_cast<jint>(type), jstr("1234"));
        if (type == 0x80000123) {
            expectCode(static_cast<int>(CKR_USER_TYPE_INVALID));  // the fake's answer to a type it does not know
        } else {
            expectNoException();
        }
        // Checked for the refused type as well: the module, not the library, turns it down, so the
        // call is on record with all its arguments.
        auto call = fake().callsOf("C_Login").back();
        EXPECT_EQ(call.args, std::vector<CK_ULONG>({0x100, type, 4}));
        EXPECT_EQ(call.in[0], textBytes("1234"));
    }
    // A null PIN is passed on as a null pointer here too, just as in the plain login.
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_loginUserType>(env, session, CKU_CONTEXT_SPECIFIC, nullptr);
    expectNoException();
    EXPECT_TRUE(fake().callsOf("C_Login").back().inNull[0]);
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_loginUserType>(env, session, CKU_USER, jinteger(1));
    expectMessage("Object must be String or byte[]!");
}

// login(int, Object) takes the longer PINs tokens allow, up to 1024 bytes in
// every form (the boolean login keeps its 50, LoginPins); one byte more is
// refused before the module, a character's UTF-8 length counted.
TEST_F(SessionState, LoginWithAUserTypeTakesPinsUpTo1KiB) {
    auto loginUser = [&](jobject pin) {
        framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_loginUserType>(env, session, CKU_USER, pin);
    };
    for (size_t n : {51, 60, 255, 1024}) {
        const std::string text(n, 'p');
        for (jobject pin : {static_cast<jobject>(jstr(text)), static_cast<jobject>(jchars(std::u16string(n, u'p'))),
                            static_cast<jobject>(jbytes(std::vector<unsigned char>(n, 'p')))}) {
            loginUser(pin);
            expectNoException();
            auto call = fake().callsOf("C_Login").back();
            EXPECT_EQ(call.args, std::vector<CK_ULONG>({0x100, CKU_USER, n}));
            EXPECT_EQ(call.in[0], textBytes(text));
        }
    }
    fake().calls.clear();
    loginUser(jstr(std::string(1025, 'p')));
    expectMessage("copyStringBytes(): buffer too small for string!");
    loginUser(jchars(std::u16string(1025, u'p')));
    expectMessage("copyStringBytes(): buffer too small for string!");
    loginUser(jchars(std::u16string(1023, u'p') + u"\u00e9"));  // 1025 bytes in 1024 characters
    expectMessage("copyStringBytes(): buffer too small for string!");
    loginUser(jbytes(std::vector<unsigned char>(1025, 'p')));
    expectMessage("copyBytes(): buffer too small!");
    EXPECT_EQ(fake().countOf("C_Login"), 0u);
}

TEST_F(SessionState, InitAndSetPin) {
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_initPIN>(env, session, jstr("5678"));
    expectNoException();
    auto init = fake().callsOf("C_InitPIN");
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0].args, std::vector<CK_ULONG>({0x100, 4}));
    EXPECT_EQ(init[0].in[0], textBytes("5678"));
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_initPIN>(env, session, nullptr);
    expectNoException();
    EXPECT_TRUE(fake().callsOf("C_InitPIN").back().inNull[0]);

    // The two PINs differ in class and in length (3 and 4), so swapped arguments or a conversion
    // shared by mistake would show in the checks below.
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_setPIN>(env, session, jstr("old"), jbytes({'n', 'e', 'w', '!'}));
    expectNoException();
    auto set = fake().callsOf("C_SetPIN");
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].args, std::vector<CK_ULONG>({0x100, 3, 4}));
    EXPECT_EQ(set[0].in[0], textBytes("old"));
    EXPECT_EQ(set[0].in[1], textBytes("new!"));

    // The old PIN is converted and checked before the new one is looked at.
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_setPIN>(env, session, jinteger(1), jstr(std::string(60, 'x')));
    // Both arguments are bad here: the old one has the wrong class, the new one is 60 characters
    // long. Getting the class message instead of the length message proves the order.
    expectMessage("Object must be String or byte[]!");
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_setPIN>(env, session, jstr("old"), jinteger(1));
    expectMessage("Object must be String or byte[]!");
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_initPIN>(env, session, jinteger(1));
    expectMessage("Object must be String or byte[]!");
    // The one C_SetPIN and the two C_InitPIN calls are those that succeeded above, so none of the
    // three refused calls got to the module.
    EXPECT_EQ(fake().countOf("C_SetPIN"), 1u);
    EXPECT_EQ(fake().countOf("C_InitPIN"), 2u);

    fake().stickyRv["C_SetPIN"] = CKR_PIN_INVALID;
    fake().stickyRv["C_InitPIN"] = CKR_USER_NOT_LOGGED_IN;
    // Two null PINs are no error for the library: the exception carries the module's code, so the
    // call went through.
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_setPIN>(env, session, nullptr, nullptr);
    expectCode(static_cast<int>(CKR_PIN_INVALID));
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_initPIN>(env, session, jstr("1"));
    expectCode(static_cast<int>(CKR_USER_NOT_LOGGED_IN));
}

TEST_F(SessionState, GetOperationState) {
    fake().outputs["C_GetOperationState"].bytes = {1, 2, 3, 4};
    jbyteArray state = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getOperationState>(env, session);
    expectNoException();
    EXPECT_EQ(bytesOf(state), std::vector<unsigned char>({1, 2, 3, 4}));
    // The state is fetched in two calls: the first passes no buffer and only learns the size, the
    // second passes a buffer of exactly that size.
    auto c = fake().callsOf("C_GetOperationState");
    ASSERT_EQ(c.size(), 2u);
    EXPECT_TRUE(c[0].outNull);
    EXPECT_FALSE(c[1].outNull);
    EXPECT_EQ(c[1].outCapacity, 4u);

    // Fewer bytes written than the size query said: the array keeps the
    // first length and its tail stays 0.
    fake().outputs["C_GetOperationState"] = {{9, 9}, 5};
    state = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getOperationState>(env, session);
    expectNoException();
    EXPECT_EQ(bytesOf(state), std::vector<unsigned char>({9, 9, 0, 0, 0}));

    // Empty: a second call with a zero-length buffer, and an empty array.
    fake().outputs["C_GetOperationState"] = {{}, -1};
    fake().calls.clear();
    state = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getOperationState>(env, session);
    expectNoException();
    ASSERT_NE(state, nullptr);
    // An empty state must come back as an array of length 0, since null is what the failing calls
    // below return.
    EXPECT_EQ(env->GetArrayLength(state), 0);
    EXPECT_EQ(fake().countOf("C_GetOperationState"), 2u);

    // A length no Java array can hold is refused after the size query.
    fake().outputs["C_GetOperationState"] = {{}, 1LL << 31};
    // 1 << 31 is 2147483648, one more than the largest jint. The record is cleared so that the
    // count of 1 proves the second call was never made.
    fake().calls.clear();
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getOperationState>(env, session), nullptr);
    expectMessage("getOperationState(): state too long for a Java array");
    EXPECT_EQ(fake().countOf("C_GetOperationState"), 1u);

    // One-shot results are used up call by call: the size query succeeds and the call that fetches
    // the bytes fails. Null must be returned although the size was already known.
    fake().oneShotRv["C_GetOperationState"] = {CKR_OK, CKR_STATE_UNSAVEABLE};
    fake().outputs["C_GetOperationState"] = {{1}, -1};
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getOperationState>(env, session), nullptr);
    expectCode(static_cast<int>(CKR_STATE_UNSAVEABLE));
    // Now the size query itself fails, and its code must come through in the same way.
    fake().stickyRv["C_GetOperationState"] = CKR_FUNCTION_NOT_SUPPORTED;
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_getOperationState>(env, session), nullptr);
    expectCode(static_cast<int>(CKR_FUNCTION_NOT_SUPPORTED));
}

TEST_F(SessionState, SetOperationState) {
    // A null key peer is allowed and becomes handle 0, unlike a peer that exists and holds handle
    // 0, which ends the call early further down.
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_setOperationState>(env, session, jbytes({5, 6}), nullptr, nullptr);
    expectNoException();
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_setOperationState>(env, session, jbytes({7}), objectPeer(session, 0x21),
                                                                     objectPeer(session, 0x22));
    expectNoException();
    auto c = fake().callsOf("C_SetOperationState");
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].args, std::vector<CK_ULONG>({0x100, 2, 0, 0}));
    EXPECT_EQ(c[0].in[0], fake::Bytes({5, 6}));
    // The different handles 0x21 and 0x22 pin the order of the two keys in the module call.
    EXPECT_EQ(c[1].args, std::vector<CK_ULONG>({0x100, 1, 0x21, 0x22}));

    // A key peer with handle 0: a quiet end before the session peer is
    // resolved (here it could not be) and before the state is looked at.
    jobject broken = sessionPeer(nullptr, 0x100);
    // Three things are wrong at once: the session peer has no slot, the state is null and a key
    // has handle 0. That no exception comes shows the key check runs first; the next call repeats
    // this with the other key.
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_setOperationState>(env, broken, nullptr, objectPeer(session, 0), nullptr);
    expectNoException();
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_setOperationState>(env, broken, nullptr, nullptr, objectPeer(session, 0));
    expectNoException();
    EXPECT_EQ(fake().countOf("C_SetOperationState"), 2u);

    // A null state array is refused, never dereferenced.
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_setOperationState>(env, session, nullptr, nullptr, nullptr);
    expectCode(static_cast<int>(CKR_DATA_INVALID));
    // ... after the peer, whose fault comes first.
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_setOperationState>(env, broken, nullptr, nullptr, nullptr);
    // With the calls above this fixes the whole order: key handles of 0, then the session peer,
    // then the null state. Moving one of these checks changes which outcome Java code sees.
    expectMessage("obj is null");
    EXPECT_EQ(fake().countOf("C_SetOperationState"), 2u);

    fake().stickyRv["C_SetOperationState"] = CKR_SAVED_STATE_INVALID;
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_setOperationState>(env, session, jbytes({1}), nullptr, nullptr);
    expectCode(static_cast<int>(CKR_SAVED_STATE_INVALID));
}

// The library's copy of a PIN is wiped once the module call is over, also
// when the module failed. A first call shows where the copy lies (in the
// frame of the exported function); a second call from the same frame puts
// it there again, and the bytes are copied out at once after it returns,
// before any other call can reuse that stack.
TEST_F(SessionState, PinCopiesAreWipedAfterTheCall) {
    const std::string pin = "secret-pin-4711";
    jstring pinString = jstr(pin);
    jbyteArray pinBytes = jbytes(std::vector<unsigned char>(pin.begin(), pin.end()));
    jcharArray pinChars = jchars(std::u16string(pin.begin(), pin.end()));
    // The arrays below need a constant size, so the length is written out and the next line keeps
    // it in step with the PIN. A different length would stop the test before memory is read with
    // the wrong size.
    constexpr size_t n = 15;
    ASSERT_EQ(pin.size(), n);
    const unsigned char zeros[n] = {};
    for (CK_RV rv : {CKR_OK, CKR_PIN_INCORRECT}) {
        fake().stickyRv["C_Login"] = rv;
        fake().stickyRv["C_InitPIN"] = rv;
        fake().stickyRv["C_SetPIN"] = rv;
        // One row for each PIN copy: 0 for login, 1 for initPIN, 2 and 3 for the old and the new
        // PIN of setPIN. The three calls use a String, a byte[] and a char[], so each way of
        // converting a PIN is covered.
        unsigned char after[4][n];

        {
            LocalFrame frame(env);  // the same frame as the call below: the buffer lies where it will lie then
            unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_login>(env, session, JNI_FALSE, pinString);
        }
        // In the CKR_PIN_INCORRECT round the call leaves an exception pending, which must be gone
        // before the next JNI call.
        takePending();
        // The fake records the address of the buffer it was given. The volatile pointer makes the
        // compiler really read that memory in the loop below.
        auto* at = static_cast<const volatile unsigned char*>(fake().callsOf("C_Login").back().inAddress[0]);
        {
            LocalFrame frame(env);
            unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_login>(env, session, JNI_FALSE, pinString);
            // The copy loop stays inside the block and calls nothing: the destructor of
            // LocalFrame, or another call, could write over the stack area being examined.
            for (size_t i = 0; i < n; ++i) after[0][i] = at[i];
        }
        takePending();

        {
            LocalFrame frame(env);
            unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_initPIN>(env, session, pinBytes);
        }
        takePending();
        at = static_cast<const volatile unsigned char*>(fake().callsOf("C_InitPIN").back().inAddress[0]);
        {
            LocalFrame frame(env);
            unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_initPIN>(env, session, pinBytes);
            for (size_t i = 0; i < n; ++i) after[1][i] = at[i];
        }
        takePending();

        {
            LocalFrame frame(env);
            unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_setPIN>(env, session, pinString, pinChars);
        }
        takePending();
        auto setPin = fake().callsOf("C_SetPIN").back();
        // setPIN has two PIN buffers alive at once, so both addresses come from the same recorded
        // call and both are read after one repeat of it.
        auto* oldAt = static_cast<const volatile unsigned char*>(setPin.inAddress[0]);
        auto* newAt = static_cast<const volatile unsigned char*>(setPin.inAddress[1]);
        {
            LocalFrame frame(env);
            unframed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_setPIN>(env, session, pinString, pinChars);
            for (size_t i = 0; i < n; ++i) after[2][i] = oldAt[i];
            for (size_t i = 0; i < n; ++i) after[3][i] = newAt[i];
        }

        takePending();
        // Comparing waits until all rows are filled, as memcmp and the test macros use the stack
        // themselves. The pointer difference gives the row number, which tells which copy was not
        // wiped.
        for (const auto& bytes : after) EXPECT_EQ(memcmp(bytes, zeros, n), 0) << rv << " call " << (&bytes - after);
    }
    // Zeros alone would also be found if the PIN had never been written, so the bytes the module
    // received are checked as well.
    EXPECT_EQ(fake().callsOf("C_Login").back().in[0], textBytes(pin));  // the module saw the PIN itself
    EXPECT_EQ(fake().callsOf("C_SetPIN").back().in[1], textBytes(pin));
}

// A String PIN is written by the JVM straight into the library's wiped PIN
// buffer: the library never asks for the JVM's own copy of its characters
// (GetStringUTFChars), which the JVM frees without wiping.
namespace {
std::atomic<int> utfCharsCalls{0};
// Must be set before the hook is installed, because the hook calls through it.
const char*(JNICALL* realGetStringUTFChars)(JNIEnv*, jstring, jboolean*) = nullptr;
// Counts and then forwards, so code that does ask for the characters still gets them and the test
// fails on the count alone.
const char* JNICALL countingGetStringUTFChars(JNIEnv* e, jstring s, jboolean* isCopy) {
    ++utfCharsCalls;
    return realGetStringUTFChars(e, s, isCopy);
}
}  // namespace

TEST_F(SessionState, StringPinsNeverPassThroughTheJvmsCopy) {
    // The PIN ends in a two-byte character, so the checks at the end also cover the encoding. PIN,
    // slot and label are all made before the hook goes in, which keeps the helpers' own string use
    // out of the count.
    jstring pin = jstr("4711\xc3\xa9");
    jobject slot = objectField(session, "slot", "Lcom/zemtra/pkcs11/nat/NativePKCS11Slot;");
    jstring label = jstr("label");
    // The function table is copied and only this env is pointed at the copy, so the JVM's own
    // table stays as it is. The copy lives on this stack frame, so env->functions must be set back
    // before the test returns.
    JNINativeInterface_ hooked = *env->functions;
    realGetStringUTFChars = hooked.GetStringUTFChars;
    hooked.GetStringUTFChars = countingGetStringUTFChars;
    const JNINativeInterface_* saved = env->functions;
    utfCharsCalls = 0;
    env->functions = &hooked;
    login(env, session, false, pin);
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_initPIN>(env, session, pin);
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_setPIN>(env, session, pin, pin);
    // The label is a String as well, so the count of 0 requires that it, too, is read without
    // GetStringUTFChars.
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_initToken>(env, slot, pin, label);
    // Restored before the first expectation, so that the checks and their helpers run on the real
    // table and do not add to the count.
    env->functions = saved;
    expectNoException();
    EXPECT_EQ(utfCharsCalls.load(), 0);
    // A count of 0 would also result from calls that ended early; the bytes the module received
    // show that the PIN did get through.
    EXPECT_EQ(fake().callsOf("C_Login").back().in[0], fake::Bytes({'4', '7', '1', '1', 0xc3, 0xa9}));
    EXPECT_EQ(fake().callsOf("C_SetPIN").back().in[1], fake::Bytes({'4', '7', '1', '1', 0xc3, 0xa9}));
    EXPECT_EQ(fake().callsOf("C_InitToken").back().in[0], fake::Bytes({'4', '7', '1', '1', 0xc3, 0xa9}));
}
