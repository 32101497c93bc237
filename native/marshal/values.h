// The value encoders: one Java value into its PKCS#11 form, and attribute
// templates laid into a template-form block (entries first, the values
// packed behind them without alignment, but for the arrays the module reads
// as structures: mechanism lists and nested templates start aligned).
//
// Every encoder writes through a Cursor over the block that the sizing pass
// reserved and takes exactly the bytes it writes. A value that no longer
// fits (it grew after it was sized) raises blockOverflowMessage; nothing is
// ever written past the block.
#ifndef KRYVEL_MARSHAL_VALUES_H
#define KRYVEL_MARSHAL_VALUES_H

#include <jni.h>

#include "frame/checktext.h"
#include "frame/cryptoki.h"
#include "marshal/block.h"

// Each writes one Java value through `out`, sets *len, raises the site's
// check (its code, naming its subject) for a value of the wrong class, and raises
// blockOverflowMessage when the bytes do not fit. Returns 1, or 0 after
// raising (or with the JVM's error pending). A null value is an empty value
// (length 0) for all but encodeBoolean and encodeInteger, which refuse it.
int encodeBoolean(JNIEnv* env, jobject value, Cursor& out, CK_ULONG* len, const CheckSite& site);
int encodeInteger(JNIEnv* env, jobject value, Cursor& out, CK_ULONG* len, const CheckSite& site);
int encodeByteArray(JNIEnv* env, jobject value, Cursor& out, CK_ULONG* len, const CheckSite& site);
// len may be null.
int encodeString(JNIEnv* env, jobject value, Cursor& out, CK_ULONG* len, const CheckSite& site);
// The UTC calendar day of the instant, as 8 digits.
int encodeDate(JNIEnv* env, jobject value, Cursor& out, CK_ULONG* len, const CheckSite& site);
// The unsigned magnitude without leading zero bytes (0 is one byte 0x00); a
// negative number keeps its two's-complement bytes.
int encodeBigInteger(JNIEnv* env, jobject value, Cursor& out, CK_ULONG* len, const CheckSite& site);

// An int[] of mechanism types, each as a CK_MECHANISM_TYPE.
int encodeMechanismList(JNIEnv* env, jobject value, Cursor& out, CK_ULONG* len, const CheckSite& site);

// Encodes value at the cursor's position in the form the value kind of
// attr->type asks for (objvaltype), setting attr->pValue and
// attr->ulValueLen. A type in no row is written by the value's Java class
// (Boolean, Integer, String, byte[], BigInteger, Date, int[] of mechanism
// types, PKCS11Template). A value of the wrong class raises the site's code,
// naming attr->type. Mechanism lists and nested templates start aligned for
// the module, which reads them as arrays of structures.
int encodeAttribute(JNIEnv* env, CK_ATTRIBUTE* attr, jobject value, Cursor& out, const CheckSite& site);

// Lays the template into the block: entries first, values packed behind
// them; a type of -1 is skipped. A nested template (a PKCS11Template value)
// lies in the same block, and may not hold a PKCS11Template itself.
// *templ/*count receive the template (null/0 when types or values is null).
// Returns 1, or 0 after raising.
int encodeTemplate(JNIEnv* env, jobject types, jobject values, Cursor& block, CK_ATTRIBUTE** templ,
                   CK_ULONG* count);

#endif
