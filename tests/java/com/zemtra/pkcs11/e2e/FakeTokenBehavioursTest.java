package com.zemtra.pkcs11.e2e;

/** The behaviour suite against the scripted fake module in its default script. */
class FakeTokenBehavioursTest extends TokenBehaviours {
    @Override
    TestToken token() {
        return TestToken.FAKE;
    }
}
