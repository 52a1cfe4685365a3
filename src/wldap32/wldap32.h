// wldap32.dll: present so that games importing it load; no directory is
// ever reached. The LDAP functions use the C calling convention.
#pragma once

#include "common/wintypes.h"

// cdecl makes the caller remove the arguments from the stack. force_align_arg_pointer realigns the
// stack on entry, because a game calling in may not keep it aligned as the compiler here expects.
#define LDAPAPI_QIN __attribute__((cdecl, force_align_arg_pointer))

void LDAPAPI_QIN Qin_ber_free(void* element, int freeBuffer);
void LDAPAPI_QIN Qin_ldap_memfreeA(char* block);
void LDAPAPI_QIN Qin_ldap_memfreeW(WCHAR* block);
// ld is the session handle from ldap_init. Here that handle is always null, since Qin_ldap_initA
// and Qin_ldap_initW return nullptr.
char* LDAPAPI_QIN Qin_ldap_next_attributeA(void* ld, void* entry, void* element);
WCHAR* LDAPAPI_QIN Qin_ldap_next_attributeW(void* ld, void* entry, void* element);
void* LDAPAPI_QIN Qin_ldap_next_entry(void* ld, void* entry);
ULONG LDAPAPI_QIN Qin_ldap_msgfree(void* message);
// The A and W forms take the same arguments, as narrow or wide strings. The password is never
// stored or read.
ULONG LDAPAPI_QIN Qin_ldap_simple_bind_sA(void* ld, const char* dn, const char* password);
ULONG LDAPAPI_QIN Qin_ldap_simple_bind_sW(void* ld, const WCHAR* dn, const WCHAR* password);
char* LDAPAPI_QIN Qin_ldap_err2stringA(ULONG error);
WCHAR* LDAPAPI_QIN Qin_ldap_err2stringW(ULONG error);
ULONG LDAPAPI_QIN Qin_ldap_set_optionA(void* ld, int option, const void* value);
ULONG LDAPAPI_QIN Qin_ldap_set_optionW(void* ld, int option, const void* value);
void* LDAPAPI_QIN Qin_ldap_initA(const char* host, ULONG port);
void* LDAPAPI_QIN Qin_ldap_initW(const WCHAR* host, ULONG port);
ULONG LDAPAPI_QIN Qin_ldap_unbind_s(void* ld);
// result is the out-pointer for the search's message. It is never written, so it keeps whatever
// the caller put there.
ULONG LDAPAPI_QIN Qin_ldap_search_sA(void* ld, const char* base, ULONG scope, const char* filter, char** attributes,
                                     ULONG attributesOnly, void** result);
ULONG LDAPAPI_QIN Qin_ldap_search_sW(void* ld, const WCHAR* base, ULONG scope, const WCHAR* filter,
                                     WCHAR** attributes, ULONG attributesOnly, void** result);
void* LDAPAPI_QIN Qin_ldap_first_entry(void* ld, void* result);
char* LDAPAPI_QIN Qin_ldap_get_dnA(void* ld, void* entry);
WCHAR* LDAPAPI_QIN Qin_ldap_get_dnW(void* ld, void* entry);
char* LDAPAPI_QIN Qin_ldap_first_attributeA(void* ld, void* entry, void** element);
WCHAR* LDAPAPI_QIN Qin_ldap_first_attributeW(void* ld, void* entry, void** element);
void** LDAPAPI_QIN Qin_ldap_get_values_lenA(void* ld, void* entry, const char* attribute);
void** LDAPAPI_QIN Qin_ldap_get_values_lenW(void* ld, void* entry, const WCHAR* attribute);
ULONG LDAPAPI_QIN Qin_ldap_value_free_len(void** values);
