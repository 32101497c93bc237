package com.zemtra.pkcs11.e2e;

import org.junit.jupiter.api.Disabled;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.condition.EnabledIfEnvironmentVariable;

/**
 * The behaviour suite through p11-kit's client module, SoftHSM2 on the far side of a link. Two behaviours
 * do not hold for it: its C_GetFunctionList gives a new function list for every load, so two loads are two
 * modules to the library (RemoteModuleTest covers what holds instead).
 */
@EnabledIfEnvironmentVariable(named = "KRYVEL_REMOTE_MODULE", matches = ".+")
class RemoteTokenBehavioursTest extends TokenBehaviours {
    @Override
    TestToken token() {
        return Remote.TOKEN;
    }

    @Override
    @Test
    @Disabled("every load of p11-kit's client is a function list of its own")
    void loadingTwiceGivesTheSameHandle() {
    }

    @Override
    @Test
    @Disabled("every load of p11-kit's client is a function list of its own, initialised on its own")
    void initialiseAndFinaliseFollowTheReferences() {
    }
}
