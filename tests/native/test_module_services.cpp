// Module, slot and token services; the peer walk and the string conversions
// they rest on.
#include <cstring>
#include <regex>

#include "harness.h"
#include "javavalues.h"

namespace {

// Fills the whole field with pad, then lays the text over its start, cut to n bytes. No terminator
// is added: Cryptoki text fields are padded with blanks, and a '\0' pad stands for a module that
// ends its text with zeros instead.
void setField(CK_UTF8CHAR* field, size_t n, const std::string& text, char pad = ' ') {
    memset(field, pad, n);
    memcpy(field, text.data(), std::min(n, text.size()));
}

// Copies a Java int array into a vector so that a whole list, its order included, is compared in
// one step.
std::vector<jint> intsOf(jintArray a) {
    std::vector<jint> out(static_cast<size_t>(jenv()->GetArrayLength(a)));
    jenv()->GetIntArrayRegion(a, 0, static_cast<jsize>(out.size()), out.data());
    return out;
}

// Turns recorded bytes into a string, keeping zeros and blanks, so padding takes part in the
// comparison.
std::string text(const fake::Bytes& b) { return std::string(b.begin(), b.end()); }

// A module peer with an initialised, self-locking fake and one slot peer.
class Services : public FakeTest {
protected:
    // The order matters: the slot peer is built from the module's peer, so the module has to exist
    // first.
    void SetUp() override {
        FakeTest::SetUp();
        module = std::make_unique<ModulePeer>(fakePath(), true);
        slot = slotPeer(module->peer(), 1);
    }
    std::unique_ptr<ModulePeer> module;
    jobject slot = nullptr;
};

}  // namespace

TEST_F(Services, ModuleInfoIsTrimmedAndCarriesTheBanner) {
    // A version is folded into one int with the major number in the high byte: 2.11 becomes 2 *
    // 256 + 11 = 523, and 1.5 becomes 0x105.
    fake().info.cryptokiVersion = {2, 11};
    fake().info.libraryVersion = {1, 5};
    fake().info.flags = 0x1234;
    // Only the padding at the end is removed; the two leading blanks must survive.
    setField(fake().info.manufacturerID, 32, "  Maker Inc.");
    // Here the text ends at the first zero byte, not at a run of blanks.
    setField(fake().info.libraryDescription, 32, "Desc", '\0');
    jobject info = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_getInfo>(env, module->peer());
    expectNoException();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(intField(info, "cryptokiVersion"), 523);
    EXPECT_EQ(stringField(info, "manufacturerID"), "  Maker Inc.");
    EXPECT_EQ(intField(info, "flags"), 0x1234);
    EXPECT_EQ(stringField(info, "libraryDescription"), "Desc");
    EXPECT_EQ(intField(info, "libraryVersion"), 0x105);
    std::string banner = stringField(info, "nativeLibraryVersion");
    // The part in brackets has the form of __DATE__ and __TIME__ joined by two blanks. A day below
    // 10 is padded with a blank, hence the blank allowed in its first place.
    EXPECT_TRUE(std::regex_match(banner, std::regex(R"(ZEMTRA kryvel % \([A-Z][a-z]{2} [ 123][0-9] [0-9]{4}  [0-9]{2}:[0-9]{2}:[0-9]{2}\))")))
        << banner;

    // A sticky code answers each later call of that function too. The method must then return null
    // with the code pending and build no info object.
    fake().stickyRv["C_GetInfo"] = CKR_GENERAL_ERROR;
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_getInfo>(env, module->peer()), nullptr);
    expectCode(CKR_GENERAL_ERROR);
}

TEST_F(Services, SlotListInTheModulesOrder) {
    // The IDs are out of numeric order, so a sorted result would fail, and the second needs more
    // than 32 bits, so a cut to a jint would turn it into 2.
    fake().slots = {7, 0x100000002ull, 3};
    fake().slotsWithToken = {3};
    auto all = static_cast<jobjectArray>(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_getSlotList>(env, module->peer(), JNI_FALSE));
    expectNoException();
    ASSERT_EQ(env->GetArrayLength(all), 3);
    jlong expected[] = {7, 0x100000002ll, 3};
    for (int i = 0; i < 3; i++) {
        jobject s = env->GetObjectArrayElement(all, i);
        EXPECT_EQ(longField(s, "slotID64"), expected[i]);
        // Each slot must refer to the same module peer, not to an equal copy, because slot calls
        // find their module through this field.
        EXPECT_TRUE(env->IsSameObject(objectField(s, "pkcs11", "Lcom/zemtra/pkcs11/nat/NativePKCS11;"), module->peer()));
    }
    jclass elementType = jclassOf("com/zemtra/pkcs11/PKCS11Slot");
    // The array's own class must be PKCS11Slot[]; an Object[] holding slots would fail a cast in
    // Java.
    EXPECT_TRUE(env->IsInstanceOf(all, env->FindClass("[Lcom/zemtra/pkcs11/PKCS11Slot;")));
    (void)elementType;

    auto present = static_cast<jobjectArray>(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_getSlotList>(env, module->peer(), JNI_TRUE));
    expectNoException();
    ASSERT_EQ(env->GetArrayLength(present), 1);
    EXPECT_EQ(longField(env->GetObjectArrayElement(present, 0), "slotID64"), 3);
    auto calls = fake().callsOf("C_GetSlotList");
    // Each getSlotList calls the module twice, first with a null buffer for the count and then to
    // fill the list. Calls 0 and 1 belong to the first request, 2 and 3 to the one for present
    // tokens.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2].args[0], CK_TRUE);
    EXPECT_TRUE(calls[2].outNull);
    EXPECT_FALSE(calls[3].outNull);
}

TEST_F(Services, SlotListEdges) {
    // No slots is an answer, not a failure: an empty array comes back, not null.
    fake().slots = {};
    auto none = static_cast<jobjectArray>(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_getSlotList>(env, module->peer(), JNI_FALSE));
    expectNoException();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(env->GetArrayLength(none), 0);

    // A count too large for the stack goes to the heap.
    fake().slots.clear();
    for (CK_SLOT_ID i = 0; i < 5000; i++) fake().slots.push_back(i);
    auto many = static_cast<jobjectArray>(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_getSlotList>(env, module->peer(), JNI_FALSE));
    expectNoException();
    ASSERT_NE(many, nullptr);
    EXPECT_EQ(env->GetArrayLength(many), 5000);
    // The last element is read because a list cut short or filled only in part would show there.
    EXPECT_EQ(longField(env->GetObjectArrayElement(many, 4999), "slotID64"), 4999);
    env->DeleteLocalRef(many);

    // Slots that appeared between the two calls: the module's code, no retry.
    fake().slots = {1};
    // The codes are used in order: the count succeeds, then the read finds the buffer too small.
    fake().oneShotRv["C_GetSlotList"] = {CKR_OK, CKR_BUFFER_TOO_SMALL};
    size_t before = fake().countOf("C_GetSlotList");
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_getSlotList>(env, module->peer(), JNI_FALSE), nullptr);
    expectCode(CKR_BUFFER_TOO_SMALL);
    // Exactly two more calls: one for the count and one failed read, with no third attempt.
    EXPECT_EQ(fake().countOf("C_GetSlotList"), before + 2);
}

// A module claiming more slots than the JVM can hold in an array: the
// library's message, not the JVM's OutOfMemoryError. (The room for the
// slot IDs is reserved but never touched beyond the one the module wrote.)
TEST_F(Services, SlotListBeyondWhatTheJvmHolds) {
    fake().slots = {1};
    // The largest Java int is still a legal array length by type, so the failure comes from
    // allocating the array and not from converting the count.
    fake().reportedListCount = 0x7FFFFFFF;
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_getSlotList>(env, module->peer(), JNI_FALSE), nullptr);
    expectMessage("getSlotList(): no room in the JVM for the slot list");
}

TEST_F(Services, WaitForSlotEvent) {
    // Polling without an event: null, nothing raised.
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_waitForSlotEvent>(env, module->peer(), JNI_FALSE), nullptr);
    expectNoException();
    // JNI_FALSE means do not wait and becomes CKF_DONT_BLOCK; the blocking call further down
    // passes 0. Only in the polling form does CKR_NO_EVENT count as a normal null answer.
    EXPECT_EQ(fake().callsOf("C_WaitForSlotEvent").back().args[0], CKF_DONT_BLOCK);

    fake().eventPending = true;
    // More than 32 bits, to show that the slot ID written by the module reaches the peer whole.
    fake().eventSlot = 0x123456789ull;
    jobject s = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_waitForSlotEvent>(env, module->peer(), JNI_TRUE);
    expectNoException();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(longField(s, "slotID64"), 0x123456789ll);
    EXPECT_EQ(fake().callsOf("C_WaitForSlotEvent").back().args[0], 0u);

    // CKR_NO_EVENT while blocking is a failure like any other.
    fake().stickyRv["C_WaitForSlotEvent"] = CKR_NO_EVENT;
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_waitForSlotEvent>(env, module->peer(), JNI_TRUE), nullptr);
    expectCode(CKR_NO_EVENT);
}

TEST_F(Services, WaitForSlotEventNeedsVersion201) {
    TempDir dir;
    // A copy of the library under another path has its own state, so the old version set here does
    // not touch the fixture's module.
    std::string path = dir.copyOfFake("libold.so");
    fakeAt(path).reset();
    // The version has to be in place before ModulePeer loads and initialises the module.
    fakeAt(path).listVersion = {2, 0};
    ModulePeer old(path, true);
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_waitForSlotEvent>(env, old.peer(), JNI_FALSE), nullptr);
    expectMessage("Function only available in Cryptoki 2.01!");
    // The version is tested first; the function must not be entered in a module that predates it.
    EXPECT_EQ(fakeAt(path).countOf("C_WaitForSlotEvent"), 0u);
}

TEST_F(Services, SlotInfo) {
    setField(fake().slotInfo.slotDescription, 64, "Reader 1");
    setField(fake().slotInfo.manufacturerID, 32, "Maker", '\0');
    fake().slotInfo.flags = CKF_TOKEN_PRESENT | CKF_HW_SLOT;
    fake().slotInfo.hardwareVersion = {3, 1};
    fake().slotInfo.firmwareVersion = {1, 5};
    // An ID beyond 32 bits, checked at the end against what the module was given.
    jobject big = slotPeer(module->peer(), 0x100000001ll);
    jobject info = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_getInfo>(env, big);
    expectNoException();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(stringField(info, "slotDescription"), "Reader 1");
    EXPECT_EQ(stringField(info, "manufacturerID"), "Maker");
    EXPECT_EQ(intField(info, "flags"), static_cast<int>(CKF_TOKEN_PRESENT | CKF_HW_SLOT));
    EXPECT_EQ(intField(info, "hardwareVersion"), 0x301);
    // 1.5 again as major * 256 + minor: 256 + 5 = 261.
    EXPECT_EQ(intField(info, "firmwareVersion"), 261);
    EXPECT_EQ(fake().callsOf("C_GetSlotInfo").back().args[0], 0x100000001ull);
}

// A label another client wrote with a 4-byte UTF-8 sequence reads back as
// that character, its blank padding trimmed (the string's modified UTF-8
// holds it as a surrogate pair).
TEST_F(Services, TokenLabelBeyondTheBasicPlaneIsDecoded) {
    setField(fake().tokenInfo.label, 32, "\xF0\x9F\x94\x91 Tok");
    jobject info = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_getTokenInfo>(env, slot);
    expectNoException();
    ASSERT_NE(info, nullptr);
    // The four bytes are U+1F511. Less 0x10000 that is 0xF511, whose upper and lower ten bits give
    // the surrogates D83D and DD11. Modified UTF-8 writes each in three bytes: ED A0 BD and ED B4
    // 91.
    EXPECT_EQ(stringField(info, "label"), "\xED\xA0\xBD\xED\xB4\x91 Tok");
}

TEST_F(Services, TokenInfoInOrder) {
    CK_TOKEN_INFO& t = fake().tokenInfo;
    setField(t.label, 32, "");  // 32 blanks
    setField(t.manufacturerID, 32, "Maker A");
    setField(t.model, 16, " Model");
    setField(t.serialNumber, 16, "12", '\0');
    t.flags = CKF_TOKEN_INITIALIZED;
    // This constant is 0, so Java sees a maximum of 0 sessions, while CK_UNAVAILABLE_INFORMATION
    // has all bits set and reads as -1.
    t.ulMaxSessionCount = CK_EFFECTIVELY_INFINITE;
    t.ulSessionCount = 2;
    t.ulMaxRwSessionCount = 3;
    t.ulRwSessionCount = 4;
    t.ulMaxPinLen = 5;
    t.ulMinPinLen = 6;
    // The Java field is an int and keeps the low 32 bits, so this total reads as 7.
    t.ulTotalPublicMemory = 0x100000007ull;
    t.ulFreePublicMemory = CK_UNAVAILABLE_INFORMATION;
    t.ulTotalPrivateMemory = 9;
    t.ulFreePrivateMemory = 10;
    t.hardwareVersion = {1, 2};
    t.firmwareVersion = {3, 4};
    setField(t.utcTime, 16, "2025010112000000");
    jobject info = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_getTokenInfo>(env, slot);
    expectNoException();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(stringField(info, "label"), "");
    EXPECT_EQ(stringField(info, "manufacturerID"), "Maker A");
    EXPECT_EQ(stringField(info, "model"), " Model");
    EXPECT_EQ(stringField(info, "serialNumber"), "12");
    // Names and expected values are paired by position, so a new entry must go into both lists at
    // the same place. The counters differ from each other, which makes two swapped fields show up.
    const char* ints[] = {"flags", "maxSessionCount", "sessionCount", "maxRwSessionCount", "rwSessionCount",
                          "maxPinLen", "minPinLen", "totalPublicMemory", "freePublicMemory", "totalPrivateMemory",
                          "freePrivateMemory", "hardwareVersion", "firmwareVersion"};
    int expected[] = {static_cast<int>(CKF_TOKEN_INITIALIZED), 0, 2, 3, 4, 5, 6, 7, -1, 9, 10, 0x102, 0x304};
    for (size_t i = 0; i < sizeof ints / sizeof ints[0]; i++) EXPECT_EQ(intField(info, ints[i]), expected[i]) << ints[i];
    // No clock on the token: no time, whatever the field holds.
    EXPECT_EQ(stringField(info, "utcTime"), "<null>");

    // The same time field is now reported, so the flag alone decides between the text and null.
    t.flags |= CKF_CLOCK_ON_TOKEN;
    info = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_getTokenInfo>(env, slot);
    expectNoException();
    EXPECT_EQ(stringField(info, "utcTime"), "2025010112000000");

    fake().stickyRv["C_GetTokenInfo"] = CKR_TOKEN_NOT_PRESENT;
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_getTokenInfo>(env, slot), nullptr);
    expectCode(CKR_TOKEN_NOT_PRESENT);
}

TEST_F(Services, MechanismListWithoutRepetitions) {
    // The list has two plain repeats and one type that equals CKM_SHA_1 only in its low 32 bits.
    // The repeats go, the first occurrence keeps its place, and the last type stays, so the Java
    // array shows CKM_SHA_1 twice.
    fake().mechanisms = {CKM_RSA_PKCS, CKM_SHA_1, CKM_RSA_PKCS, 0x80000001ull, CKM_SHA_1 | (1ull << 32), CKM_SHA_1};
    auto list = static_cast<jintArray>(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_getMechanismList>(env, slot));
    expectNoException();
    ASSERT_NE(list, nullptr);
    // Types are compared whole; the array keeps their low 32 bits.
    std::vector<jint> expected = {static_cast<jint>(CKM_RSA_PKCS), static_cast<jint>(CKM_SHA_1), -2147483647,
                                  static_cast<jint>(CKM_SHA_1)};
    EXPECT_EQ(intsOf(list), expected);

    fake().mechanisms = {};
    list = static_cast<jintArray>(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_getMechanismList>(env, slot));
    expectNoException();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(env->GetArrayLength(list), 0);

    fake().mechanisms.clear();
    // Each value from 0 to 1499 occurs twice, so half of the 3000 remain.
    for (CK_ULONG i = 0; i < 3000; i++) fake().mechanisms.push_back(i % 1500);
    list = static_cast<jintArray>(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_getMechanismList>(env, slot));
    expectNoException();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(env->GetArrayLength(list), 1500);

    // A hostile module's list of half a million types (each twice) is
    // answered at once, not after minutes of pairwise comparing.
    fake().mechanisms.clear();
    // 7919 shares no factor with 250000, so the first 250000 values all differ and the second half
    // repeats them. The added 2^40 lies above the low 32 bits and vanishes in the Java array.
    for (CK_ULONG i = 0; i < 500000; i++) fake().mechanisms.push_back((i * 7919) % 250000 + (1ull << 40));
    list = static_cast<jintArray>(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_getMechanismList>(env, slot));
    expectNoException();
    ASSERT_NE(list, nullptr);
    // An ASSERT, because the next step reads four elements and needs them to exist.
    ASSERT_EQ(env->GetArrayLength(list), 250000);
    std::vector<jint> firstFew(4);
    env->GetIntArrayRegion(list, 0, 4, firstFew.data());
    EXPECT_EQ(firstFew, (std::vector<jint>{0, 7919, 15838, 23757}));  // the module's order

    fake().stickyRv["C_GetMechanismList"] = CKR_TOKEN_NOT_PRESENT;
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_getMechanismList>(env, slot), nullptr);
    expectCode(CKR_TOKEN_NOT_PRESENT);
}

// A vendor mechanism keeps its 32 bits, the upper ones zero.
TEST_F(Services, MechanismInfoOfAVendorMechanism) {
    fake().mechanismInfo[0x80000001ull] = {512, 0xFFFFFFFFull, CKF_SIGN | CKF_VERIFY};
    // -2147483647 is 0x80000001 as a Java int. Widening it with its sign would ask the module for
    // 0xFFFFFFFF80000001, which has no entry.
    jobject info = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_getMechanismInfo>(env, slot, -2147483647);
    expectNoException();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(fake().callsOf("C_GetMechanismInfo").back().args[1], 0x80000001ull);
    EXPECT_EQ(intField(info, "minKeySize"), 512);
    // A maximum of 0xFFFFFFFF keeps its 32 bits and therefore reads as -1.
    EXPECT_EQ(intField(info, "maxKeySize"), -1);
    EXPECT_EQ(intField(info, "flags"), static_cast<int>(CKF_SIGN | CKF_VERIFY));

    // The fake has no entry for this number; its refusal arrives as a code with a null result.
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_getMechanismInfo>(env, slot, 0x12345), nullptr);
    expectCode(CKR_MECHANISM_INVALID);
}

// Label and PIN conversions, as initToken hands them to the module.
TEST_F(Services, InitTokenLabelAndPin) {
    struct Case {
        // Declared as plain objects because the cases pass String, byte[], char[], null and a
        // class that is not accepted.
        jobject pin;
        jobject label;
        std::string message;  // empty: the call reaches the module
        std::string sentLabel;
        // Tells a null PIN from an empty one: both have length 0, but only the null PIN reaches
        // the module as a null pointer.
        bool pinNull;
        std::string sentPin;
    };
    // The label field holds 32 bytes and the PIN buffer 50; each limit is tried exactly and with
    // one byte more. Limits count UTF-8 bytes, not characters: sixteen é and one x are 17
    // characters but 33 bytes, and are refused.
    std::string label32(32, 'L'), label33(33, 'L'), pin50(50, '7'), pin51(51, '7');
    Case cases[] = {
        {jstr("1234"), jstr("Token"), "", "Token" + std::string(27, ' '), false, "1234"},
        {jbytes({'1', '2', '3', '4'}), jbytes({'T'}), "", "T" + std::string(31, ' '), false, "1234"},
        {nullptr, jstr(label32), "", label32, true, ""},
        {jstr(pin50), jstr(""), "", std::string(32, ' '), false, pin50},
        {jstr(""), jstr("\xc3\xa9"), "", "\xc3\xa9" + std::string(30, ' '), false, ""},
        // char[] PIN and label: the bytes a String of the same characters gives.
        {tv::jchars(u"1234"), tv::jchars(u"T\u00e9"), "", "T\xc3\xa9" + std::string(29, ' '), false, "1234"},
        {tv::jchars(u""), tv::jchars(std::u16string(32, u'L')), "", label32, false, ""},
        {jstr("1"), tv::jchars(std::u16string(16, u'\u00e9') + u"x"), "copyStringBytes(): buffer too small for string!",
         "", false, ""},
        {jstr("1"), jstr(label33), "copyStringBytes(): buffer too small for string!", "", false, ""},
        {jstr("1"), jbytes(std::vector<unsigned char>(33, 'L')), "copyBytes(): buffer too small!", "", false, ""},
        {jstr(pin51), jstr("x"), "copyStringBytes(): buffer too small for string!", "", false, ""},
        {jbytes(std::vector<unsigned char>(51, '7')), jstr("x"), "copyBytes(): buffer too small!", "", false, ""},
        {jstr("1"), nullptr, "Object must be String or byte[]!", "", false, ""},
        {newObject("java/lang/Integer", "(I)V", 1), jstr("x"), "Object must be String or byte[]!", "", false, ""},
        // The label is converted first: its failure wins over the PIN's.
        {jstr(pin51), jstr(label33), "copyStringBytes(): buffer too small for string!", "", false, ""},
        {newObject("java/lang/Integer", "(I)V", 1), jbytes(std::vector<unsigned char>(33, 'L')),
         "copyBytes(): buffer too small!", "", false, ""},
    };
    for (const Case& c : cases) {
        // The record grows from case to case, so a refusal is checked against the count just
        // before the call, not against zero.
        size_t before = fake().countOf("C_InitToken");
        framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_initToken>(env, slot, c.pin, c.label);
        if (!c.message.empty()) {
            expectMessage(c.message);
            EXPECT_EQ(fake().countOf("C_InitToken"), before);
            // A refused case made no call; going on would inspect the one recorded for an earlier
            // case.
            continue;
        }
        expectNoException();
        auto call = fake().callsOf("C_InitToken").back();
        // The label has no length argument, so the module must get the full 32 bytes, blanks
        // included.
        EXPECT_EQ(call.in[1].size(), 32u);
        EXPECT_EQ(text(call.in[1]), c.sentLabel);
        EXPECT_EQ(call.inNull[0], c.pinNull);
        EXPECT_EQ(text(call.in[0]), c.sentPin);
        EXPECT_EQ(call.args[1], c.sentPin.size());
    }
    // A PIN never shows up in what the library writes or raises.
    fake().stickyRv["C_InitToken"] = CKR_PIN_INCORRECT;
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_initToken>(env, slot, jstr("secret-pin"), jstr("x"));
    Pending p = takePending();
    // 0xA0 is CKR_PIN_INCORRECT. The code must be reported while the message stays free of the PIN
    // text.
    EXPECT_EQ(p.code, 0xA0);
    EXPECT_EQ(p.message.find("secret-pin"), std::string::npos);
}

TEST_F(Services, OpenSession) {
    // A session handle beyond 32 bits must be kept whole in the peer.
    fake().nextSession = 0x100000005ull;
    jint flags = static_cast<jint>(CKF_SERIAL_SESSION | CKF_RW_SESSION);
    jobject session = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_openSession>(env, slot, flags, nullptr);
    expectNoException();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(longField(session, "sessionID64"), 0x100000005ll);
    // The session has to hold the very slot peer it was opened on, since the walk to the module
    // passes through it.
    EXPECT_TRUE(env->IsSameObject(objectField(session, "slot", "Lcom/zemtra/pkcs11/nat/NativePKCS11Slot;"), slot));
    auto call = fake().callsOf("C_OpenSession").back();
    EXPECT_EQ(call.args[1], CKF_SERIAL_SESSION | CKF_RW_SESSION);

    // Flags are passed as given: without CKF_SERIAL_SESSION the module refuses.
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_openSession>(env, slot, CKF_RW_SESSION, nullptr), nullptr);
    expectCode(CKR_SESSION_PARALLEL_NOT_SUPPORTED);
    // The refused flags are in the record, which shows that the module judged them and not the
    // library.
    EXPECT_EQ(fake().callsOf("C_OpenSession").back().args[1], CKF_RW_SESSION);
}

TEST_F(Services, CallbacksAreRefusedBeforeThePeerIsExamined) {
    // A slot whose module peer holds a zero handle, so that both refusals apply to the first call
    // and the message tells which test runs first.
    jobject gone = slotPeer(modulePeer(0), 1);
    jobject callback = newObject("java/lang/Object", "()V");
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_openSession>(env, gone, CKF_SERIAL_SESSION, callback), nullptr);
    expectMessage("Sorry, callbacks not supported!");
    // The same peer without a callback gets as far as the handle and fails there.
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_openSession>(env, gone, CKF_SERIAL_SESSION, nullptr), nullptr);
    expectMessage("functionList is null");
}

TEST_F(Services, CloseAllSessions) {
    // The slot ID needs more than 32 bits; cut short, the call would close the sessions of slot 3
    // instead.
    jobject big = slotPeer(module->peer(), 0x200000003ll);
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_closeAllSessions>(env, big);
    expectNoException();
    EXPECT_EQ(fake().callsOf("C_CloseAllSessions").back().args[0], 0x200000003ull);
    fake().stickyRv["C_CloseAllSessions"] = CKR_SLOT_ID_INVALID;
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_closeAllSessions>(env, big);
    expectCode(CKR_SLOT_ID_INVALID);
}

// The walk up the peer chain, with its null tests at every level.
TEST_F(Services, PeerWalk) {
    // A slot peer without its module peer.
    jobject orphan = slotPeer(nullptr, 1);
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_getInfo>(env, orphan), nullptr);
    expectMessage("obj is null");

    // A module peer after libFinalize.
    jobject peer = modulePeer(loadModule(fakePath()));
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_libFinalize>(env, peer);
    expectNoException();
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_getInfo>(env, peer), nullptr);
    expectMessage("functionList is null");
    // A second method on the same peer gives the same answer: libFinalize leaves the peer without
    // a function list and the walk stops there.
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11_getSlotList>(env, peer, JNI_FALSE), nullptr);
    expectMessage("functionList is null");

    // A peer of the wrong class: the JVM's own error, nothing of the library's.
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_getInfo>(env, module->peer()), nullptr);
    Pending p = takePending();
    EXPECT_EQ(p.className, "java.lang.NoSuchFieldError");
    EXPECT_EQ(fake().countOf("C_GetSlotInfo"), 0u);
}

TEST_F(Services, SerialisedModuleHoldsTheMonitorAroundEachCall) {
    TempDir dir;
    std::string path = dir.copyOfFake("libserial.so");
    fakeAt(path).reset();
    // The mode must be set before ModulePeer initialises the module, because that exchange decides
    // whether the library has to serialise the calls.
    fakeAt(path).initMode = fake::InitMode::CantLockThenOk;
    ModulePeer serial(path, true);
    jobject s = slotPeer(serial.peer(), 1);
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_getTokenInfo>(env, s);
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_getMechanismList>(env, s);
    expectNoException();
    for (const char* fn : {"C_GetTokenInfo", "C_GetMechanismList"}) {
        // Without this an empty record would pass, as the loop below it would check nothing.
        ASSERT_FALSE(fakeAt(path).callsOf(fn).empty());
        // Every recorded call is checked, since one Java method may enter the module more than
        // once.
        for (const auto& call : fakeAt(path).callsOf(fn)) EXPECT_TRUE(call.monitorHeld) << fn;
    }
    // The self-locking module of the fixture is called without it.
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Slot_getTokenInfo>(env, slot);
    expectNoException();
    EXPECT_FALSE(fake().callsOf("C_GetTokenInfo").back().monitorHeld);
}
