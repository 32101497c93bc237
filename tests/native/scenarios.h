// The provider's tests on the fake drive it through Java steps
// (FakeScenarios, test hooks), scripting the fake between them.
#ifndef KRYVEL_TESTS_NATIVE_SCENARIOS_H
#define KRYVEL_TESTS_NATIVE_SCENARIOS_H

#include <string>
#include <vector>

#include "harness.h"

class ScenarioTest : public FakeTest {
protected:
    void SetUp() override {
        FakeTest::SetUp();
        scenarios = jclassOf("com/zemtra/pkcs11/provider/FakeScenarios");
        ASSERT_NE(scenarios, nullptr);
        ASSERT_EQ(step("loadLibrary", {KRYVEL_LIBRARY_PATH}), "ok");
    }

    // A static String method of FakeScenarios with String arguments.
    std::string step(const char* name, std::vector<std::string> args = {}) {
        std::string sig = "(";
        for (size_t i = 0; i < args.size(); i++) sig += "Ljava/lang/String;";
        sig += ")Ljava/lang/String;";
        jmethodID m = env->GetStaticMethodID(scenarios, name, sig.c_str());
        if (m == nullptr) {
            takePending();
            return std::string("no method ") + name;
        }
        std::vector<jvalue> values(args.size());
        for (size_t i = 0; i < args.size(); i++) values[i].l = jstr(args[i]);
        auto result = static_cast<jstring>(env->CallStaticObjectMethodA(scenarios, m, values.data()));
        Pending p = takePending();
        if (p.any) return "thrown " + p.className + ": " + p.message;
        return stringOf(result);
    }

    jclass scenarios = nullptr;
};

#endif
