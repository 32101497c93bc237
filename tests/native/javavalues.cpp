/*
 * Converts between C++ values and the Java objects and arrays that template and attribute tests
 * pass or get back. Boxed values go through newObject, while arrays are made at full size and then
 * filled. Results are local references on the calling thread's env, so they last no longer than
 * the surrounding local frame.
 */
#include "javavalues.h"

#include <gtest/gtest.h>

#include "jvm.h"

namespace tv {

jobject jbool(bool v) { return newObject("java/lang/Boolean", "(Z)V", v ? JNI_TRUE : JNI_FALSE); }
jobject jinteger(int v) { return newObject("java/lang/Integer", "(I)V", static_cast<jint>(v)); }
jobject jlongObject(long long v) { return newObject("java/lang/Long", "(J)V", static_cast<jlong>(v)); }
// The text is parsed by BigInteger itself, so values wider than 64 bits work; malformed text is
// reported as a harness failure by newObject.
jobject jbig(const std::string& decimal) {
    return newObject("java/math/BigInteger", "(Ljava/lang/String;)V", jstr(decimal));
}
jobject jdate(long long millis) { return newObject("java/util/Date", "(J)V", static_cast<jlong>(millis)); }

long long dateMillis(jobject date) {
    JNIEnv* env = jenv();
    jmethodID m = env->GetMethodID(jclassOf("java/util/Date"), "getTime", "()J");
    long long v = env->CallLongMethod(date, m);
    EXPECT_FALSE(env->ExceptionCheck());
    return v;
}

std::string bigString(jobject big) {
    JNIEnv* env = jenv();
    // Looked up on Object, but the call is virtual and runs the override of the actual object.
    jmethodID m = env->GetMethodID(jclassOf("java/lang/Object"), "toString", "()Ljava/lang/String;");
    auto s = static_cast<jstring>(env->CallObjectMethod(big, m));
    EXPECT_FALSE(env->ExceptionCheck());
    return stringOf(s);
}

jintArray jints(const std::vector<int>& v) {
    JNIEnv* env = jenv();
    jintArray a = env->NewIntArray(static_cast<jsize>(v.size()));
    std::vector<jint> copy(v.begin(), v.end());
    env->SetIntArrayRegion(a, 0, static_cast<jsize>(copy.size()), copy.data());
    return a;
}

// Each element must be null or an instance of elementClass, or the store raises
// ArrayStoreException.
jobjectArray jobjects(const std::vector<jobject>& v, const char* elementClass) {
    JNIEnv* env = jenv();
    jobjectArray a = env->NewObjectArray(static_cast<jsize>(v.size()), jclassOf(elementClass), nullptr);
    for (size_t i = 0; i < v.size(); ++i) env->SetObjectArrayElement(a, static_cast<jsize>(i), v[i]);
    return a;
}

jbyteArray jfilled(size_t n, unsigned char fill) {
    return jbytes(std::vector<unsigned char>(n, fill));
}

jcharArray jchars(const std::u16string& s) {
    JNIEnv* env = jenv();
    jcharArray a = env->NewCharArray(static_cast<jsize>(s.size()));
    // Lengths count UTF-16 units, so a character outside the basic plane takes two elements.
    env->SetCharArrayRegion(a, 0, static_cast<jsize>(s.size()), reinterpret_cast<const jchar*>(s.data()));
    return a;
}

std::vector<int> intsOf(jintArray a) {
    JNIEnv* env = jenv();
    std::vector<jint> v(static_cast<size_t>(env->GetArrayLength(a)));
    env->GetIntArrayRegion(a, 0, static_cast<jsize>(v.size()), v.data());
    return std::vector<int>(v.begin(), v.end());
}

jobject jtemplate(const std::vector<int>& types, const std::vector<jobject>& values) {
    // Types and values are paired by index alone. Their lengths are not compared here, so a test
    // may pass lists that differ.
    return newObject("com/zemtra/pkcs11/PKCS11Template", "([I[Ljava/lang/Object;)V", jints(types), jobjects(values));
}

}  // namespace tv
