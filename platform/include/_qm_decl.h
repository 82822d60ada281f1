/* Declaration helpers shared by the layer's headers: C linkage and export
 * visibility for every API the layer provides. Not a Windows header. */
#pragma once

#ifdef __cplusplus
#  define QM_BEGIN_DECLS extern "C" {
#  define QM_END_DECLS }
#  define QM_EXTERN_C extern "C"
#else
#  define QM_BEGIN_DECLS
#  define QM_END_DECLS
#  define QM_EXTERN_C extern
#endif

#define QM_API __attribute__((visibility("default")))
