// Creating, copying, destroying, sizing and finding objects.
#include "opensession.h"

namespace {

// Attribute types cross JNI as an int array, so the unsigned long constant is narrowed explicitly
// here. A type with bit 31 set would come out as a negative jint.
constexpr jint cka(CK_ATTRIBUTE_TYPE t) { return static_cast<jint>(t); }
// JNI field descriptor, not a class name: the leading L and the closing semicolon belong to it.
// The field lookups below need it in exactly this form.
const char* sessionSig = "Lcom/zemtra/pkcs11/nat/NativePKCS11Session;";

using Objects = OpenSessionTest;

}  // namespace

// Checks creation from both ends: the Java peer must carry the new handle and the session it came
// from, while the fake must have received the session handle, the template count and the encoded
// value. The second half then makes the module refuse.
TEST_F(Objects, CreateGivesAPeerInThisSession) {
    jobject peer = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_createObject>(
        env, session, jints({cka(CKA_CLASS), cka(CKA_LABEL)}), jobjects({jinteger(0), jstr("data")}));
    expectNoException();
    ASSERT_NE(peer, nullptr);
    // 0x1000 is the handle the fake gives the first object it creates, and line for line the same
    // value must arrive in the peer's 64-bit field.
    EXPECT_EQ(longField(peer, "objectID64"), 0x1000);
    // Identity, not equality: the new peer has to point at the very session object the call was
    // made on.
    EXPECT_TRUE(env->IsSameObject(objectField(peer, "session", sessionSig), session));
    auto c = fake().callsOf("C_CreateObject");
    ASSERT_EQ(c.size(), 1u);
    // The recorded numbers are the session handle 0x100 and the template length, 2 for the class
    // and the label.
    EXPECT_EQ(c[0].args, std::vector<CK_ULONG>({0x100, 2}));
    EXPECT_EQ(fake().objects[0x1000][CKA_LABEL], textBytes("data"));

    // A sticky code answers every later call of that function until it is cleared or replaced, so
    // it goes in after the successful case.
    fake().stickyRv["C_CreateObject"] = CKR_TEMPLATE_INCOMPLETE;
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_createObject>(env, session, nullptr, nullptr), nullptr);
    expectCode(static_cast<int>(CKR_TEMPLATE_INCOMPLETE));
}

// The template is encoded before the peer is resolved: its fault is the one
// reported, even on a peer that cannot be used.
TEST_F(Objects, TemplateFaultsComeBeforeThePeer) {
    jobject broken = sessionPeer(nullptr, 0x100);  // no slot
    // Two types against three values: the lengths differ, and that alone makes the template
    // inconsistent. Each call below combines this fault with a peer or object that would end the
    // call in another way, which shows which check runs first.
    jintArray two = jints({cka(CKA_TOKEN), cka(CKA_LABEL)});
    jobjectArray three = jobjects({jbool(true), jstr("a"), jstr("b")});
    const int inconsistent = static_cast<int>(CKR_TEMPLATE_INCONSISTENT);

    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_createObject>(env, broken, two, three), nullptr);
    expectCode(inconsistent);
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObjectsInit>(env, broken, two, three);
    expectCode(inconsistent);
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_copy>(env, broken, objectPeer(broken, 5), two, three), nullptr);
    expectCode(inconsistent);
    // Here the object itself has no session peer, so resolving it first would have given a
    // different fault.
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_copy>(env, objectPeer(nullptr, 5), two, three), nullptr);
    expectCode(inconsistent);
    // Also before the quiet end for an object without a handle.
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_copy>(env, session, nullptr, two, three), nullptr);
    expectCode(inconsistent);
    // None of the calls above may reach the module. The log may be empty or end with C_Initialize,
    // which is not one of the functions under test; a C_CreateObject, C_CopyObject or
    // C_FindObjectsInit at its end would mean a bad template got through.
    EXPECT_TRUE(fake().calls.empty() || fake().calls.back().fn == "C_Initialize");

    // A good template on the broken peer: the peer's own message.
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_createObject>(env, broken, nullptr, nullptr), nullptr);
    // The same broken peer now fails for its own reason, since null arrays encode without a fault.
    // This proves that the codes above came from the template and not from the peer.
    expectMessage("obj is null");
}

// Copying is offered by the object peer and by the session peer. Both must end in the same
// C_CopyObject call with the same handles, and both must tie the result to the existing session
// peer.
TEST_F(Objects, CopyOnBothPeers) {
    // The source starts with a different label, so finding "new" on the copy shows that the
    // override in the template was applied.
    fake().objects[0x55][CKA_LABEL] = textBytes("old");
    jobject source = objectPeer(session, 0x55);
    jobject copy = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_copy>(env, source, jints({cka(CKA_LABEL)}),
                                                                      jobjects({jstr("new")}));
    expectNoException();
    ASSERT_NE(copy, nullptr);
    // The copy's peer hangs off the source's session peer.
    EXPECT_TRUE(env->IsSameObject(objectField(copy, "session", sessionSig), session));
    // The copy's handle is read back from its peer and used as the key into the fake's objects, so
    // this checks the handle and the stored label together.
    EXPECT_EQ(fake().objects[static_cast<CK_OBJECT_HANDLE>(longField(copy, "objectID64"))][CKA_LABEL], textBytes("new"));

    copy = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_copy>(env, session, source, nullptr, nullptr);
    expectNoException();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(env->IsSameObject(objectField(copy, "session", sessionSig), session));
    auto c = fake().callsOf("C_CopyObject");
    ASSERT_EQ(c.size(), 2u);
    // Session handle, source handle, template length: 1 for the label override, then 0 for the
    // call with null arrays.
    EXPECT_EQ(c[0].args, std::vector<CK_ULONG>({0x100, 0x55, 1}));
    EXPECT_EQ(c[1].args, std::vector<CK_ULONG>({0x100, 0x55, 0}));
    // Null arrays must reach the module as a null template pointer, not as a pointer to an empty
    // list.
    EXPECT_TRUE(c[1].templateNull[0]);

    // Sticky because two calls have to fail in turn, one through each peer.
    fake().stickyRv["C_CopyObject"] = CKR_OBJECT_HANDLE_INVALID;
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_copy>(env, source, nullptr, nullptr), nullptr);
    expectCode(static_cast<int>(CKR_OBJECT_HANDLE_INVALID));
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_copy>(env, session, source, nullptr, nullptr), nullptr);
    expectCode(static_cast<int>(CKR_OBJECT_HANDLE_INVALID));
}

// An object argument that is null or has handle 0 ends the session methods
// quietly, without a module call.
TEST_F(Objects, QuietEndsWithoutAnObject) {
    // The cast is needed: both elements of the braced list must have the type jobject, or the
    // loop's list type cannot be deduced.
    for (jobject none : {static_cast<jobject>(nullptr), objectPeer(session, 0)}) {
        framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_destroyObject>(env, session, none);
        expectNoException();
        // One type and one value, so the lengths agree and the template raises no fault of its
        // own. With a mismatch the call would end in CKR_TEMPLATE_INCONSISTENT before the missing
        // object was looked at.
        EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_copy>(env, session, none, jints({-1}),
                                                                      jobjects({nullptr})),
                  nullptr);
        expectNoException();
    }
    // Both counts are unsigned, so a sum of 0 means that neither function was called.
    EXPECT_EQ(fake().countOf("C_DestroyObject") + fake().countOf("C_CopyObject"), 0u);
}

// Destroying goes through the object peer and through the session peer, and both must reach
// C_DestroyObject with the session handle and the right object handle. Sizing covers a plain
// number, the unavailable marker and a refusal.
TEST_F(Objects, DestroyAndSize) {
    jobject object = objectPeer(session, 0x66);
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_destroy>(env, object);
    expectNoException();
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_destroyObject>(env, session, objectPeer(session, 0x67));
    expectNoException();
    auto c = fake().callsOf("C_DestroyObject");
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].args, std::vector<CK_ULONG>({0x100, 0x66}));
    EXPECT_EQ(c[1].args, std::vector<CK_ULONG>({0x100, 0x67}));

    fake().objectSize = 4096;
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_size>(env, object), 4096);
    expectNoException();
    // CK_UNAVAILABLE_INFORMATION has all bits set, which reads as -1 in a signed Java long. It is
    // an answer, not a fault, so no exception may be pending.
    fake().objectSize = CK_UNAVAILABLE_INFORMATION;
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_size>(env, object), -1);
    expectNoException();

    fake().stickyRv["C_DestroyObject"] = CKR_ACTION_PROHIBITED;
    fake().stickyRv["C_GetObjectSize"] = CKR_OBJECT_HANDLE_INVALID;
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_destroy>(env, object);
    expectCode(static_cast<int>(CKR_ACTION_PROHIBITED));
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_destroyObject>(env, session, object);
    expectCode(static_cast<int>(CKR_ACTION_PROHIBITED));
    // On a refusal the return value is 0 and the exception carries the code; -1 stays reserved for
    // a size the module cannot tell.
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Object_size>(env, object), 0);
    expectCode(static_cast<int>(CKR_OBJECT_HANDLE_INVALID));
}

// Walks a whole search: init with a template, one handle per findObject call, null at the end,
// then final. The last part forces codes on all three functions to check that each reaches Java.
TEST_F(Objects, SearchOneHandlePerCall) {
    fake().findResults = {0x10, 0x11};
    // A type of -1 drops its entry: two pairs go in, and the module sees a template of length 1
    // that holds only the label.
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObjectsInit>(env, session, jints({cka(CKA_LABEL), -1}),
                                                                   jobjects({jstr("x"), jbool(true)}));
    expectNoException();
    auto init = fake().callsOf("C_FindObjectsInit");
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0].args, std::vector<CK_ULONG>({0x100, 1}));
    EXPECT_EQ(init[0].templates[0][0].bytes, textBytes("x"));

    // The handles must come out in the order the module gave them, each in a peer of its own that
    // refers to this session.
    for (jlong expected : {0x10, 0x11}) {
        jobject found = framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObject>(env, session);
        expectNoException();
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(longField(found, "objectID64"), expected);
        EXPECT_TRUE(env->IsSameObject(objectField(found, "session", sessionSig), session));
    }
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObject>(env, session), nullptr);
    expectNoException();  // exhausted is not a fault
    // The second argument is the most handles the module may return. Asking for 1 each time means
    // no found handle is fetched and then dropped between calls.
    for (const auto& call : fake().callsOf("C_FindObjects")) EXPECT_EQ(call.args[1], 1u);

    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObjectsFinal>(env, session);
    expectNoException();
    EXPECT_EQ(fake().countOf("C_FindObjectsFinal"), 1u);

    // Null arrays search everything; out-of-order calls raise the module's code.
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObjectsInit>(env, session, nullptr, nullptr);
    expectNoException();
    EXPECT_TRUE(fake().callsOf("C_FindObjectsInit").back().templateNull[0]);
    // The codes are scripted, so the outcome does not depend on the state the search was left in
    // above.
    fake().stickyRv["C_FindObjects"] = CKR_OPERATION_NOT_INITIALIZED;
    fake().stickyRv["C_FindObjectsFinal"] = CKR_OPERATION_NOT_INITIALIZED;
    fake().stickyRv["C_FindObjectsInit"] = CKR_OPERATION_ACTIVE;
    EXPECT_EQ(framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObject>(env, session), nullptr);
    expectCode(static_cast<int>(CKR_OPERATION_NOT_INITIALIZED));
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObjectsFinal>(env, session);
    expectCode(static_cast<int>(CKR_OPERATION_NOT_INITIALIZED));
    framed<Java_com_zemtra_pkcs11_nat_NativePKCS11Session_findObjectsInit>(env, session, nullptr, nullptr);
    expectCode(static_cast<int>(CKR_OPERATION_ACTIVE));
}
