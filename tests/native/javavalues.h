// Java values for the tests of templates, sizes and attribute reads.
#ifndef KRYVEL_TESTS_JAVAVALUES_H
#define KRYVEL_TESTS_JAVAVALUES_H

#include <jni.h>

#include <string>
#include <vector>

// In a namespace of their own: other test files have helpers of like names.
namespace tv {

jobject jbool(bool v);
jobject jinteger(int v);
jobject jlongObject(long long v);                 // a java.lang.Long: in no class row
jobject jbig(const std::string& decimal);         // java.math.BigInteger
jobject jdate(long long millis);                  // java.util.Date
long long dateMillis(jobject date);
std::string bigString(jobject big);               // toString() of a BigInteger
jintArray jints(const std::vector<int>& v);
jobjectArray jobjects(const std::vector<jobject>& v, const char* elementClass = "java/lang/Object");
// A byte[] of n bytes, all `fill`.
jbyteArray jfilled(size_t n, unsigned char fill = 0xAB);
jcharArray jchars(const std::u16string& s);
std::vector<int> intsOf(jintArray a);
// A com.zemtra.pkcs11.PKCS11Template of the types and values.
jobject jtemplate(const std::vector<int>& types, const std::vector<jobject>& values);

}  // namespace tv

#endif
