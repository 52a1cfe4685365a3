// wldap32.dll's exports, with wldap32's ordinals; the undecorated names
// are the ANSI functions under ordinals of their own.
#include "kernel32/loader/libtable.h"
#include "wldap32/wldap32.h"

// Builds an entry whose exported name differs from its function. For example,
// QIN_EXPORT_ALIAS("ldap_init", ldap_initA, 143) exports "ldap_init" at ordinal 143 with the
// address of Qin_ldap_initA. The braces follow Qin_ExportedSyms' order: name, address, ordinal.
#define QIN_EXPORT_ALIAS(exportName, function, ordinal) {exportName, reinterpret_cast<void*>(&Qin_##function), ordinal}

// Each ANSI function appears twice: under its own A name and ordinal, and under the undecorated
// name at another ordinal. Both entries lead to the one function. The W forms and the functions
// without A/W forms appear once each. A game importing by ordinal gets whatever function sits at
// that number, so changing a number changes what it calls.
const Qin_ExportedSyms wldap32_syms[] = {
    QIN_EXPORT_ORDINAL(ber_free, 301),
    QIN_EXPORT_ORDINAL(ldap_next_attributeA, 166),
    QIN_EXPORT_ALIAS("ldap_next_attribute", ldap_next_attributeA, 33),
    QIN_EXPORT_ORDINAL(ldap_next_attributeW, 167),
    QIN_EXPORT_ORDINAL(ldap_memfreeA, 146),
    QIN_EXPORT_ALIAS("ldap_memfree", ldap_memfreeA, 200),
    QIN_EXPORT_ORDINAL(ldap_memfreeW, 147),
    QIN_EXPORT_ORDINAL(ldap_next_entry, 27),
    QIN_EXPORT_ORDINAL(ldap_msgfree, 41),
    QIN_EXPORT_ORDINAL(ldap_simple_bind_sA, 215),
    QIN_EXPORT_ALIAS("ldap_simple_bind_s", ldap_simple_bind_sA, 60),
    QIN_EXPORT_ORDINAL(ldap_simple_bind_sW, 216),
    QIN_EXPORT_ORDINAL(ldap_err2stringA, 117),
    QIN_EXPORT_ALIAS("ldap_err2string", ldap_err2stringA, 22),
    QIN_EXPORT_ORDINAL(ldap_err2stringW, 118),
    QIN_EXPORT_ORDINAL(ldap_set_optionA, 212),
    QIN_EXPORT_ALIAS("ldap_set_option", ldap_set_optionA, 211),
    QIN_EXPORT_ORDINAL(ldap_set_optionW, 14),
    QIN_EXPORT_ORDINAL(ldap_initA, 144),
    QIN_EXPORT_ALIAS("ldap_init", ldap_initA, 143),
    QIN_EXPORT_ORDINAL(ldap_initW, 145),
    QIN_EXPORT_ORDINAL(ldap_unbind_s, 46),
    QIN_EXPORT_ORDINAL(ldap_search_sA, 207),
    QIN_EXPORT_ALIAS("ldap_search_s", ldap_search_sA, 50),
    QIN_EXPORT_ORDINAL(ldap_search_sW, 208),
    QIN_EXPORT_ORDINAL(ldap_first_entry, 26),
    QIN_EXPORT_ORDINAL(ldap_get_dnA, 132),
    QIN_EXPORT_ALIAS("ldap_get_dn", ldap_get_dnA, 30),
    QIN_EXPORT_ORDINAL(ldap_get_dnW, 133),
    QIN_EXPORT_ORDINAL(ldap_first_attributeA, 126),
    QIN_EXPORT_ALIAS("ldap_first_attribute", ldap_first_attributeA, 32),
    QIN_EXPORT_ORDINAL(ldap_first_attributeW, 127),
    QIN_EXPORT_ORDINAL(ldap_get_values_lenA, 141),
    QIN_EXPORT_ALIAS("ldap_get_values_len", ldap_get_values_lenA, 35),
    QIN_EXPORT_ORDINAL(ldap_get_values_lenW, 142),
    QIN_EXPORT_ORDINAL(ldap_value_free_len, 79),
    QIN_END_OF_EXPORTS,
};
