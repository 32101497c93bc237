// PKCS#11 types and constants for the whole library and its tests.
//
// The reference header defines its structure members through lowercase
// macros (value, count, parameter, reserved, ...). Those macros would rename
// ordinary identifiers in every file that includes it, so they are dropped
// again once the structures are declared; code uses the standard member
// names (pValue, ulValueLen, pParameter, ...).
#ifndef KRYVEL_FRAME_CRYPTOKI_H
#define KRYVEL_FRAME_CRYPTOKI_H

#include <p11-kit/pkcs11.h>

#undef cryptoki_version
#undef manufacturer_id
#undef library_description
#undef library_version
#undef slot_description
#undef hardware_version
#undef firmware_version
#undef serial_number
#undef max_session_count
#undef session_count
#undef max_rw_session_count
#undef rw_session_count
#undef max_pin_len
#undef min_pin_len
#undef total_public_memory
#undef free_public_memory
#undef total_private_memory
#undef free_private_memory
#undef utc_time
#undef slot_id
#undef device_error
#undef value
#undef value_len
#undef count
#undef parameter
#undef parameter_len
#undef params
#undef min_key_size
#undef max_key_size
#undef create_mutex
#undef destroy_mutex
#undef lock_mutex
#undef unlock_mutex
#undef reserved
#undef hash_alg
#undef s_len
#undef source_data
#undef source_data_len
#undef counter_bits
#undef iv_ptr
#undef iv_len
#undef iv_bits
#undef aad_ptr
#undef aad_len
#undef tag_bits
#undef shared_data_len
#undef shared_data
#undef public_data_len
#undef public_data
#undef string_data
#undef string_data_len
#undef data_params

static_assert(sizeof(CK_ULONG) == 8, "CK_ULONG and handles are 64 bits wide");
static_assert(sizeof(void*) == 8, "pointers are 64 bits wide");
static_assert(sizeof(CK_ATTRIBUTE) == 24, "CK_ATTRIBUTE is 24 bytes");
static_assert(sizeof(CK_MECHANISM) == 24, "CK_MECHANISM is 24 bytes");
static_assert(sizeof(CK_VERSION) == 2, "CK_VERSION is 2 bytes");
static_assert(sizeof(CK_DATE) == 8, "CK_DATE is 8 characters");

#include "frame/cryptoki3.h"

#endif
