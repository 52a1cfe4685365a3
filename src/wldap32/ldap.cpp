// Every LDAP call answers 0 (null): no session is ever opened, so a game
// gets null from ldap_init and goes on without a directory.
#include "wldap32/wldap32.h"

// The free functions do nothing with whatever pointer they are given.
void LDAPAPI_QIN Qin_ber_free(void*, int) {}
void LDAPAPI_QIN Qin_ldap_memfreeA(char*) {}
void LDAPAPI_QIN Qin_ldap_memfreeW(WCHAR*) {}
char* LDAPAPI_QIN Qin_ldap_next_attributeA(void*, void*, void*) { return nullptr; }
WCHAR* LDAPAPI_QIN Qin_ldap_next_attributeW(void*, void*, void*) { return nullptr; }
void* LDAPAPI_QIN Qin_ldap_next_entry(void*, void*) { return nullptr; }
ULONG LDAPAPI_QIN Qin_ldap_msgfree(void*) { return 0; }
// Bind, set-option, search, msgfree, unbind and value-free all return 0, LDAP_SUCCESS. A search
// writes nothing to its result argument.
ULONG LDAPAPI_QIN Qin_ldap_simple_bind_sA(void*, const char*, const char*) { return 0; }
ULONG LDAPAPI_QIN Qin_ldap_simple_bind_sW(void*, const WCHAR*, const WCHAR*) { return 0; }
// Returns null rather than any message text, whatever the error code.
char* LDAPAPI_QIN Qin_ldap_err2stringA(ULONG) { return nullptr; }
WCHAR* LDAPAPI_QIN Qin_ldap_err2stringW(ULONG) { return nullptr; }
ULONG LDAPAPI_QIN Qin_ldap_set_optionA(void*, int, const void*) { return 0; }
ULONG LDAPAPI_QIN Qin_ldap_set_optionW(void*, int, const void*) { return 0; }
// Returns null for any host and port. That null ld is what a game passes to every later call.
void* LDAPAPI_QIN Qin_ldap_initA(const char*, ULONG) { return nullptr; }
void* LDAPAPI_QIN Qin_ldap_initW(const WCHAR*, ULONG) { return nullptr; }
ULONG LDAPAPI_QIN Qin_ldap_unbind_s(void*) { return 0; }
ULONG LDAPAPI_QIN Qin_ldap_search_sA(void*, const char*, ULONG, const char*, char**, ULONG, void**) { return 0; }
ULONG LDAPAPI_QIN Qin_ldap_search_sW(void*, const WCHAR*, ULONG, const WCHAR*, WCHAR**, ULONG, void**) { return 0; }
// The entry, attribute, dn and value getters all return null, so any walk over results ends at its
// first step.
void* LDAPAPI_QIN Qin_ldap_first_entry(void*, void*) { return nullptr; }
char* LDAPAPI_QIN Qin_ldap_get_dnA(void*, void*) { return nullptr; }
WCHAR* LDAPAPI_QIN Qin_ldap_get_dnW(void*, void*) { return nullptr; }
char* LDAPAPI_QIN Qin_ldap_first_attributeA(void*, void*, void**) { return nullptr; }
WCHAR* LDAPAPI_QIN Qin_ldap_first_attributeW(void*, void*, void**) { return nullptr; }
void** LDAPAPI_QIN Qin_ldap_get_values_lenA(void*, void*, const char*) { return nullptr; }
void** LDAPAPI_QIN Qin_ldap_get_values_lenW(void*, void*, const WCHAR*) { return nullptr; }
ULONG LDAPAPI_QIN Qin_ldap_value_free_len(void**) { return 0; }
