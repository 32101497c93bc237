// The chief header of the library: the exported JNI functions of the four
// peer classes, as javac declares them from the Java classes, and the
// PKCS#11 types every part of the library shares.
//
// Every file that defines an exported function includes this header, so a
// definition whose types differ from its Java declaration does not compile.
#ifndef KRYVEL_KRYVEL_H
#define KRYVEL_KRYVEL_H

#include <jni.h>

#include "com_zemtra_pkcs11_nat_NativePKCS11.h"
#include "com_zemtra_pkcs11_nat_NativePKCS11Object.h"
#include "com_zemtra_pkcs11_nat_NativePKCS11Session.h"
#include "com_zemtra_pkcs11_nat_NativePKCS11Slot.h"
#include "fronted.h"

#include "frame/cryptoki.h"

#endif
