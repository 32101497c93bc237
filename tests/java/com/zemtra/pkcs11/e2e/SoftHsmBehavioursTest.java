package com.zemtra.pkcs11.e2e;

/** The behaviour suite against the run's SoftHSM2 token. */
class SoftHsmBehavioursTest extends TokenBehaviours {
    @Override
    TestToken token() {
        return TestToken.SOFTHSM;
    }
}
