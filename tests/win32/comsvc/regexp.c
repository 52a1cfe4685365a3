/* VBScript's regular expressions as a game makes them (CoCreateInstance
   for IUnknown, then IRegExp2), against the rows make_regexp_rows.py
   packed beside the program with what pcre2test found: every match's
   index, length, value and groups, with IgnoreCase, Multiline and Global.
   Then the edges: a pattern that does not compile keeps the one before,
   runaway backtracking ends in E_INVALIDARG through the match limit
   (regexp_log.sh finds its log line), empty matches with Global step one
   character, matches outlive their regular expression, methods that offer
   nothing write their outputs, and everything lies below 2 GB. The
   interfaces are declared here from the published documentation. */
#include "comsvc.h"

#include <initguid.h>

/* initialize.h was included above, so each DEFINE_GUID here defines its GUID's storage in this
   file. */
DEFINE_GUID(CLSID_RegExp_, 0x3F4DACA4, 0x160D, 0x11D2, 0xA8, 0xE9, 0x00, 0x10, 0x4B, 0x36, 0x5C, 0x9F);
DEFINE_GUID(IID_IRegExp_, 0x3F4DACA0, 0x160D, 0x11D2, 0xA8, 0xE9, 0x00, 0x10, 0x4B, 0x36, 0x5C, 0x9F);
DEFINE_GUID(IID_IRegExp2_, 0x3F4DACB0, 0x160D, 0x11D2, 0xA8, 0xE9, 0x00, 0x10, 0x4B, 0x36, 0x5C, 0x9F);
DEFINE_GUID(IID_IMatch2_, 0x3F4DACB1, 0x160D, 0x11D2, 0xA8, 0xE9, 0x00, 0x10, 0x4B, 0x36, 0x5C, 0x9F);
DEFINE_GUID(IID_IMatchCollection2_, 0x3F4DACB2, 0x160D, 0x11D2, 0xA8, 0xE9, 0x00, 0x10, 0x4B, 0x36, 0x5C, 0x9F);
DEFINE_GUID(IID_ISubMatches_, 0x3F4DACB3, 0x160D, 0x11D2, 0xA8, 0xE9, 0x00, 0x10, 0x4B, 0x36, 0x5C, 0x9F);

/* The seven IUnknown and IDispatch slots in order, each taking the interface's own struct as self,
   so every table below starts with the same layout. */
#define DISPATCH_METHODS(Self)                                                                 \
    HRESULT(WINAPI *QueryInterface)(Self * self, const GUID *iid, void **object);              \
    ULONG(WINAPI *AddRef)(Self * self);                                                        \
    ULONG(WINAPI *Release)(Self * self);                                                       \
    HRESULT(WINAPI *GetTypeInfoCount)(Self * self, UINT *count);                               \
    HRESULT(WINAPI *GetTypeInfo)(Self * self, UINT index, LCID locale, void **info);           \
    HRESULT(WINAPI *GetIDsOfNames)(Self * self, const GUID *iid, LPOLESTR *names, UINT count, \
                                   LCID locale, DISPID *ids);                                  \
    HRESULT(WINAPI *Invoke)(Self * self, DISPID member, const GUID *iid, LCID locale, WORD flags, \
                            DISPPARAMS *parameters, VARIANT *result, EXCEPINFO *exception, UINT *argument);

/* Version 2: Multiline has a get/put pair, and Replace takes a VARIANT. */
typedef struct RegExp2 RegExp2;
typedef struct {
    DISPATCH_METHODS(RegExp2)
    HRESULT(WINAPI *get_Pattern)(RegExp2 *self, BSTR *pattern);
    HRESULT(WINAPI *put_Pattern)(RegExp2 *self, BSTR pattern);
    HRESULT(WINAPI *get_IgnoreCase)(RegExp2 *self, VARIANT_BOOL *value);
    HRESULT(WINAPI *put_IgnoreCase)(RegExp2 *self, VARIANT_BOOL value);
    HRESULT(WINAPI *get_Global)(RegExp2 *self, VARIANT_BOOL *value);
    HRESULT(WINAPI *put_Global)(RegExp2 *self, VARIANT_BOOL value);
    HRESULT(WINAPI *get_Multiline)(RegExp2 *self, VARIANT_BOOL *value);
    HRESULT(WINAPI *put_Multiline)(RegExp2 *self, VARIANT_BOOL value);
    HRESULT(WINAPI *Execute)(RegExp2 *self, BSTR source, IDispatch **matches);
    HRESULT(WINAPI *Test)(RegExp2 *self, BSTR source, VARIANT_BOOL *matched);
    HRESULT(WINAPI *Replace)(RegExp2 *self, BSTR source, VARIANT replacement, BSTR *result);
} RegExp2Vtbl;
struct RegExp2 {
    const RegExp2Vtbl *v;
};

/* Version 1 has no Multiline pair, so Execute, Test and Replace sit two slots earlier than in
   version 2; call it only through this table. */
typedef struct RegExp1 RegExp1;
typedef struct {
    DISPATCH_METHODS(RegExp1)
    HRESULT(WINAPI *get_Pattern)(RegExp1 *self, BSTR *pattern);
    HRESULT(WINAPI *put_Pattern)(RegExp1 *self, BSTR pattern);
    HRESULT(WINAPI *get_IgnoreCase)(RegExp1 *self, VARIANT_BOOL *value);
    HRESULT(WINAPI *put_IgnoreCase)(RegExp1 *self, VARIANT_BOOL value);
    HRESULT(WINAPI *get_Global)(RegExp1 *self, VARIANT_BOOL *value);
    HRESULT(WINAPI *put_Global)(RegExp1 *self, VARIANT_BOOL value);
    HRESULT(WINAPI *Execute)(RegExp1 *self, BSTR source, IDispatch **matches);
    HRESULT(WINAPI *Test)(RegExp1 *self, BSTR source, VARIANT_BOOL *matched);
    HRESULT(WINAPI *Replace)(RegExp1 *self, BSTR source, BSTR replacement, BSTR *result);
} RegExp1Vtbl;
struct RegExp1 {
    const RegExp1Vtbl *v;
};

/* get_Item answers an IDispatch, which item() queries for the match interface. */
typedef struct Matches Matches;
typedef struct {
    DISPATCH_METHODS(Matches)
    HRESULT(WINAPI *get_Item)(Matches *self, LONG index, IDispatch **match);
    HRESULT(WINAPI *get_Count)(Matches *self, LONG *count);
    HRESULT(WINAPI *get__NewEnum)(Matches *self, IUnknown **enumerator);
} MatchesVtbl;
struct Matches {
    const MatchesVtbl *v;
};

typedef struct Match Match;
typedef struct {
    DISPATCH_METHODS(Match)
    HRESULT(WINAPI *get_Value)(Match *self, BSTR *value);
    HRESULT(WINAPI *get_FirstIndex)(Match *self, LONG *index);
    HRESULT(WINAPI *get_Length)(Match *self, LONG *length);
    HRESULT(WINAPI *get_SubMatches)(Match *self, IDispatch **groups);
} MatchVtbl;
struct Match {
    const MatchVtbl *v;
};

/* Unlike Matches, get_Item answers a VARIANT. */
typedef struct Groups Groups;
typedef struct {
    DISPATCH_METHODS(Groups)
    HRESULT(WINAPI *get_Item)(Groups *self, LONG index, VARIANT *value);
    HRESULT(WINAPI *get_Count)(Groups *self, LONG *count);
    HRESULT(WINAPI *get__NewEnum)(Groups *self, IUnknown **enumerator);
} GroupsVtbl;
struct Groups {
    const GroupsVtbl *v;
};

/* Passes the object as its own self; ## drops the comma when a method takes no further arguments. */
#define CALL(object, method, ...) ((object)->v->method((object), ##__VA_ARGS__))
/* Skips null, so a pointer from a failed lookup can be released without a test; the pointer is not
   reset. */
#define RELEASE(object)                  \
    do {                                 \
        if (object)                      \
            CALL((object), Release);     \
    } while (0)

/* Created for IUnknown and then queried for the version-2 interface; the IUnknown reference is
   dropped, leaving the caller one reference through regexp, or NULL if creation fails. */
static RegExp2 *new_regexp(void)
{
    IUnknown *unknown = NULL;
    RegExp2 *regexp = NULL;
    if (CoCreateInstance(&CLSID_RegExp_, NULL, CLSCTX_INPROC_SERVER, &IID_IUnknown, (void **)&unknown) == S_OK) {
        IUnknown_QueryInterface(unknown, &IID_IRegExp2_, (void **)&regexp);
        IUnknown_Release(unknown);
    }
    note_pointer(regexp);
    return regexp;
}

static HRESULT set_pattern(RegExp2 *regexp, const char *text)
{
    /* The BSTR is freed right after put_Pattern, so the object must keep no pointer to it. */
    BSTR pattern = wide(text);
    HRESULT answer = CALL(regexp, put_Pattern, pattern);
    SysFreeString(pattern);
    return answer;
}

static Matches *execute(RegExp2 *regexp, const char *text, HRESULT *answer)
{
    BSTR subject = wide(text);
    /* With MARKER preset, a refusal that leaves anything but NULL is reported as
       "execute-refusal-writes-null", with the subject as detail. */
    IDispatch *result = (IDispatch *)MARKER;
    Matches *matches = NULL;
    *answer = CALL(regexp, Execute, subject, &result);
    if (*answer == S_OK && result) {
        IDispatch_QueryInterface(result, &IID_IMatchCollection2_, (void **)&matches);
        IDispatch_Release(result);
    } else if (result != NULL) {
        qintest_check(0, "execute-refusal-writes-null", text, (DWORD)result);
    }
    SysFreeString(subject);
    note_pointer(matches);
    return matches;
}

/* NULL when the index is refused or the query fails; the IDispatch reference is exchanged for the
   match one. */
static Match *item(Matches *matches, LONG index)
{
    IDispatch *dispatch = NULL;
    Match *match = NULL;
    if (CALL(matches, get_Item, index, &dispatch) == S_OK && dispatch) {
        IDispatch_QueryInterface(dispatch, &IID_IMatch2_, (void **)&match);
        IDispatch_Release(dispatch);
    }
    note_pointer(match);
    return match;
}

static Groups *groups_of(Match *match)
{
    /* MARKER separates "wrote NULL" from "wrote nothing"; a match answering S_OK with NULL gives
       NULL here. */
    IDispatch *dispatch = (IDispatch *)MARKER;
    Groups *groups = NULL;
    if (CALL(match, get_SubMatches, &dispatch) == S_OK && dispatch && dispatch != MARKER) {
        IDispatch_QueryInterface(dispatch, &IID_ISubMatches_, (void **)&groups);
        IDispatch_Release(dispatch);
    }
    note_pointer(groups);
    return groups;
}

/* --- The rows ---------------------------------------------------------------------------------- */

/* Hex text of the rows file ("-" for empty) into `out`; the byte count. */
static int unhex(const char *hex, char *out, int size)
{
    int length = 0;
    /* A lone "-" word stands for the empty string. */
    if (hex[0] == '-' && (hex[1] == ' ' || hex[1] == 0 || hex[1] == '\n')) {
        out[0] = 0;
        return 0;
    }
    /* Stops at size - 1 bytes to leave room for the terminator, or at the first character at or
       below a space, which ends the word. */
    while (length < size - 1) {
        int high = hex[2 * length], low = hex[2 * length + 1];
        /* Only lowercase hex is read: 'a' to 'f' become 10 to 15, so "4a" gives 4 × 16 + 10 = 74. */
        int h = high >= 'a' ? high - 'a' + 10 : high - '0', l = low >= 'a' ? low - 'a' + 10 : low - '0';
        if (high <= ' ' || low <= ' ')
            break;
        out[length++] = (char)(h * 16 + l);
    }
    out[length] = 0;
    return length;
}

/* The next space-separated word of the line. */
static const char *word(const char **line)
{
    /* Answers where the word starts, without terminating it; the cursor moves past the word and
       its following spaces, so callers stop at the space themselves. */
    const char *start = *line;
    while (**line && **line != ' ' && **line != '\n')
        ++*line;
    while (**line == ' ')
        ++*line;
    return start;
}

static long number(const char *text)
{
    long value = 0;
    /* One optional leading minus, then digits up to the first non-digit: "-12 3" gives -12. */
    int negative = *text == '-';
    if (negative)
        ++text;
    while (*text >= '0' && *text <= '9')
        value = value * 10 + (*text++ - '0');
    return negative ? -value : value;
}

static const char *next_line(const char *text)
{
    while (*text && *text != '\n')
        ++text;
    /* At the end of the text it answers the terminating NUL, so loops on *line stop. */
    return *text ? text + 1 : text;
}

static int same_text(BSTR text, const char *expected)
{
    char buffer[512];
    /* Every string the object returns counts toward the 2 GB check; a null one never matches. */
    note_pointer(text);
    return text && qintest_same(narrow(text, buffer, sizeof buffer), expected);
}

/* One row against what pcre2test found; the line after its matches. */
static const char *run_row(const char *line, DWORD row, DWORD *failed)
{
    char options[8], pattern[256], subject[256], label[64];
    /* line + 2 skips the row's one-letter tag and its space. The words are options, hex pattern,
       hex subject and match count. */
    const char *cursor = line + 2;
    const char *o = word(&cursor);
    int i = 0;
    /* At most 7 option letters are kept, leaving room for the terminator. */
    while (o[i] && o[i] != ' ' && i < 7)
        options[i] = o[i], ++i;
    options[i] = 0;
    unhex(word(&cursor), pattern, sizeof pattern);
    unhex(word(&cursor), subject, sizeof subject);
    long count = number(word(&cursor));
    /* Moves to the first match line, whose lines the loop below consumes. */
    line = next_line(line);
    wsprintfA(label, "row-%u", (unsigned)row);

    RegExp2 *regexp = new_regexp();
    int ok = regexp != NULL;
    /* Only 'i', 'm' and 'g' set options; any other letter is ignored. */
    for (i = 0; ok && options[i]; ++i) {
        if (options[i] == 'i')
            CALL(regexp, put_IgnoreCase, VARIANT_TRUE);
        if (options[i] == 'm')
            CALL(regexp, put_Multiline, VARIANT_TRUE);
        if (options[i] == 'g')
            CALL(regexp, put_Global, VARIANT_TRUE);
    }
    ok = ok && set_pattern(regexp, pattern) == S_OK;
    HRESULT answer = E_FAIL;
    Matches *matches = ok ? execute(regexp, subject, &answer) : NULL;
    /* -1 cannot equal any expected count, so a missing collection fails the row. */
    LONG found = -1;
    if (matches)
        CALL(matches, get_Count, &found);
    ok = ok && answer == S_OK && found == count;
    /* Runs count times even after a failure, so the row's match lines are always skipped and the
       returned line follows them; once ok is false no calls are made. */
    for (long m = 0; m < count; ++m, line = next_line(line)) {
        /* Each match line holds index, length, hex value, group count, then one hex word per
           group. */
        cursor = line + 2;
        long index = number(word(&cursor)), length = number(word(&cursor));
        char value[256], group[256];
        unhex(word(&cursor), value, sizeof value);
        long groupCount = number(word(&cursor));
        Match *match = ok ? item(matches, m) : NULL;
        LONG gotIndex = -1, gotLength = -1;
        BSTR gotValue = NULL;
        if (match) {
            CALL(match, get_FirstIndex, &gotIndex);
            CALL(match, get_Length, &gotLength);
            CALL(match, get_Value, &gotValue);
        }
        ok = ok && match && gotIndex == index && gotLength == length && same_text(gotValue, value);
        SysFreeString(gotValue);
        Groups *groups = match ? groups_of(match) : NULL;
        /* With no SubMatches object the count stays 0, so a match expecting no groups still
           agrees. */
        LONG gotGroups = 0;
        if (groups)
            CALL(groups, get_Count, &gotGroups);
        ok = ok && gotGroups == groupCount;
        for (long g = 0; ok && g < groupCount; ++g) {
            unhex(word(&cursor), group, sizeof group);
            VARIANT v;
            VariantInit(&v);
            /* Each group must come back as a VT_BSTR equal to the expected text. */
            ok = CALL(groups, get_Item, g, &v) == S_OK && V_VT(&v) == VT_BSTR && same_text(V_BSTR(&v), group);
            VariantClear(&v);
        }
        RELEASE(groups);
        RELEASE(match);
    }
    /* Test agrees with Execute. */
    VARIANT_BOOL matched = 0x1234;
    BSTR text = wide(subject);
    /* Test must answer true exactly when Execute's expected count is non-zero. */
    ok = ok && CALL(regexp, Test, text, &matched) == S_OK && matched == (count ? VARIANT_TRUE : VARIANT_FALSE);
    SysFreeString(text);
    RELEASE(matches);
    RELEASE(regexp);
    /* A failing row is counted and printed with its pattern, options and subject. */
    if (!ok) {
        ++*failed;
        qintest_write("FAIL ");
        qintest_write(label);
        qintest_write(": /");
        qintest_write(pattern);
        qintest_write("/");
        qintest_write(options);
        qintest_write(" on '");
        qintest_write(subject);
        qintest_write("'\n");
    }
    return line;
}

static void rows(void)
{
    /* read_beside, from comtest.h, loads the rows file kept next to the program. */
    char *text = read_beside("regexp_rows.txt", NULL);
    CHECK(text != NULL, "rows-file");
    DWORD count = 0, failed = 0;
    /* Lines tagged 'R' start a row, and run_row consumes its match lines; every other line is
       skipped. */
    for (const char *line = text; text && *line;) {
        if (line[0] == 'R')
            line = run_row(line, count++, &failed);
        else
            line = next_line(line);
    }
    /* A short or empty file fails here, not silently. */
    CHECK(count >= 180, "rows-read");
    CHECK_EQ(failed, 0, "rows-agree-with-pcre2test");
}

/* --- The edges --------------------------------------------------------------------------------- */

static LONG count_of(RegExp2 *regexp, const char *subject, HRESULT *answer)
{
    Matches *matches = execute(regexp, subject, answer);
    /* -1 when Execute gave no collection. */
    LONG count = -1;
    if (matches)
        CALL(matches, get_Count, &count);
    RELEASE(matches);
    return count;
}

static void edges(void)
{
    RegExp2 *regexp = new_regexp();
    CHECK(regexp != NULL, "created-for-iunknown-then-queried");
    if (!regexp)
        return;
    VARIANT_BOOL flag = 0x1234;
    BSTR abc = wide("abc");
    /* Before any pattern is set, Test refuses and still writes VARIANT_FALSE over the sentinel. */
    CHECK_EQ(CALL(regexp, Test, abc, &flag), E_INVALIDARG, "test-without-pattern");
    CHECK_EQ(flag, VARIANT_FALSE, "test-without-pattern-writes-false");
    /* The get and put of each option, taken from the table and called with regexp as self; each
       must start false and keep true. It is reset to false so later checks run on a plain object. */
    const struct {
        HRESULT(WINAPI *get)(RegExp2 *, VARIANT_BOOL *);
        HRESULT(WINAPI *put)(RegExp2 *, VARIANT_BOOL);
        const char *name;
    } options[] = {
        {regexp->v->get_IgnoreCase, regexp->v->put_IgnoreCase, "ignore-case"},
        {regexp->v->get_Global, regexp->v->put_Global, "global"},
        {regexp->v->get_Multiline, regexp->v->put_Multiline, "multiline"},
    };
    for (int i = 0; i < 3; ++i) {
        flag = 0x1234;
        qintest_check(options[i].get(regexp, &flag) == S_OK && flag == VARIANT_FALSE, options[i].name, "starts false",
                      (DWORD)flag);
        options[i].put(regexp, VARIANT_TRUE);
        flag = 0x1234;
        qintest_check(options[i].get(regexp, &flag) == S_OK && flag == VARIANT_TRUE, options[i].name, "kept",
                      (DWORD)flag);
        options[i].put(regexp, VARIANT_FALSE);
    }

    /* A pattern that does not compile keeps the one before. */
    CHECK_EQ(set_pattern(regexp, "b+"), S_OK, "pattern");
    CHECK_EQ(set_pattern(regexp, "("), E_INVALIDARG, "pattern-that-does-not-compile");
    HRESULT answer;
    /* With "b+" still in force, "abbc" gives one match, "bb". */
    CHECK_EQ(count_of(regexp, "abbc", &answer), 1, "previous-pattern-kept");

    /* Runaway backtracking ends at the match limit. */
    CHECK_EQ(set_pattern(regexp, "(a+)+$"), S_OK, "runaway-pattern");
    IDispatch *out = (IDispatch *)MARKER;
    /* No $ match is possible before the 'b', so (a+)+ tries every split of the run of a's, far
       past the match limit. */
    BSTR runaway = wide("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaab");
    CHECK_EQ(CALL(regexp, Execute, runaway, &out), E_INVALIDARG, "runaway-execute-refused");
    CHECK(out == NULL, "runaway-execute-null");
    CHECK_EQ(CALL(regexp, Test, runaway, &flag), E_INVALIDARG, "runaway-test-refused");
    SysFreeString(runaway);

    /* A search that would recurse past the thread's stack ends at the depth
       limit. */
    CHECK_EQ(set_pattern(regexp, "(a|b)*c"), S_OK, "deep-pattern");
    /* Committed pages come zeroed, so byte 300000 stays 0 and ends the string. The run holds no
       'c', so every attempt fails. */
    char *deep = VirtualAlloc(NULL, 300001, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    for (int i = 0; i < 300000; ++i)
        deep[i] = 'a';
    BSTR deepText = wide(deep);
    /* The ANSI text is no longer needed once deepText holds its copy. */
    VirtualFree(deep, 0, MEM_RELEASE);
    out = (IDispatch *)MARKER;
    CHECK_EQ(CALL(regexp, Execute, deepText, &out), E_INVALIDARG, "deep-search-refused");
    CHECK(out == NULL, "deep-search-null");
    SysFreeString(deepText);

    /* Twelve groups take part. */
    CHECK_EQ(set_pattern(regexp, "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)"), S_OK, "twelve-groups");
    /* The leading "x" puts the match at index 1; its value is read again after the regexp is
       released. */
    Matches *matches = execute(regexp, "xabcdefghijkl", &answer);
    Match *match = matches ? item(matches, 0) : NULL;
    Groups *groups = match ? groups_of(match) : NULL;
    LONG count = 0;
    if (groups)
        CALL(groups, get_Count, &count);
    CHECK_EQ(count, 12, "twelve-groups-listed");
    VARIANT v;
    /* Indexes run 0 to 11, so 12 is outside. The refusal must replace the 0x5A5A sentinel type
       with VT_EMPTY. */
    V_VT(&v) = 0x5A5A;
    /* S_OK stands in when groups is missing, so the check fails rather than calling through NULL. */
    CHECK_EQ(groups ? CALL(groups, get_Item, 12, &v) : S_OK, E_INVALIDARG, "group-outside");
    CHECK_EQ(V_VT(&v), VT_EMPTY, "group-outside-empty");

    /* Matches outlive their regular expression. */
    CALL(regexp, put_Global, VARIANT_TRUE);
    /* With Global on, "x*" matches empty at 0, 1 and 2 in "ab", three matches of length 0, each
       one character further on. */
    CHECK_EQ(set_pattern(regexp, "x*"), S_OK, "empty-matches");
    Matches *empties = execute(regexp, "ab", &answer);
    /* The regexp is released before any match is read; both collections must stay usable. */
    RELEASE(regexp);
    count = -1;
    if (empties)
        CALL(empties, get_Count, &count);
    CHECK_EQ(count, 3, "empty-matches-step-one-character");
    for (LONG i = 0; empties && i < 3; ++i) {
        Match *empty = item(empties, i);
        LONG index = -1, length = -1;
        if (empty) {
            CALL(empty, get_FirstIndex, &index);
            CALL(empty, get_Length, &length);
        }
        qintest_check(index == i && length == 0, "empty-match-at-each-character", "index", (DWORD)index);
        RELEASE(empty);
    }
    IDispatch *outside = (IDispatch *)MARKER;
    /* Index 3 is one past the end and -1 is before the start; both must refuse and write NULL. */
    CHECK_EQ(empties ? CALL(empties, get_Item, 3, &outside) : S_OK, E_INVALIDARG, "match-outside");
    CHECK(outside == NULL, "match-outside-null");
    outside = (IDispatch *)MARKER;
    CHECK_EQ(empties ? CALL(empties, get_Item, -1, &outside) : S_OK, E_INVALIDARG, "match-before");
    CHECK(outside == NULL, "match-before-null");
    BSTR value = NULL;
    if (match)
        CALL(match, get_Value, &value);
    /* match comes from the twelve-group search, whose regexp is gone. */
    CHECK(same_text(value, "abcdefghijkl"), "match-value-after-release");
    SysFreeString(value);
    RELEASE(empties);
    RELEASE(groups);
    RELEASE(match);
    RELEASE(matches);

    /* A null pattern is the empty one; a null subject is refused. */
    regexp = new_regexp();
    /* A null pattern acts as the empty one, which with Global off matches once in "abc". */
    CHECK_EQ(CALL(regexp, put_Pattern, NULL), S_OK, "null-pattern");
    CHECK_EQ(count_of(regexp, "abc", &answer), 1, "null-pattern-matches");
    out = (IDispatch *)MARKER;
    CHECK_EQ(CALL(regexp, Execute, NULL, &out), E_INVALIDARG, "execute-null-subject");
    CHECK(out == NULL, "execute-null-subject-null");
    CHECK_EQ(CALL(regexp, Test, NULL, &flag), E_INVALIDARG, "test-null-subject");
    CHECK_EQ(CALL(regexp, Execute, abc, NULL), E_INVALIDARG, "execute-no-output");

    /* A match without groups has no SubMatches object. */
    CHECK_EQ(set_pattern(regexp, "b(x)?"), S_OK, "optional-group");
    matches = execute(regexp, "abc", &answer);
    match = matches ? item(matches, 0) : NULL;
    /* (x)? takes no part in the match on "abc", and the answer is S_OK with NULL rather than a
       collection. */
    IDispatch *none = (IDispatch *)MARKER;
    /* E_FAIL stands in when no match came back, so the check fails. */
    CHECK_EQ(match ? CALL(match, get_SubMatches, &none) : E_FAIL, S_OK, "no-groups");
    CHECK(none == NULL, "no-groups-null");
    RELEASE(match);
    RELEASE(matches);

    /* What offers nothing writes its output. */
    BSTR text = (BSTR)MARKER;
    CHECK_EQ(CALL(regexp, get_Pattern, &text), E_NOTIMPL, "get-pattern");
    CHECK(text == NULL, "get-pattern-null");
    text = (BSTR)MARKER;
    VARIANT replacement;
    VariantInit(&replacement);
    /* VariantInit makes the replacement VT_EMPTY. */
    CHECK_EQ(CALL(regexp, Replace, abc, replacement, &text), E_NOTIMPL, "replace");
    CHECK(text == NULL, "replace-null");
    /* 7 is a sentinel that the refusal must overwrite with 0. */
    UINT infos = 7;
    CHECK_EQ(CALL(regexp, GetTypeInfoCount, &infos), E_NOTIMPL, "type-info-count");
    CHECK_EQ(infos, 0, "type-info-count-zero");

    /* Interfaces: its own and IDispatch as the same object, the version-1
       object separate each time. */
    void *object = NULL;
    CHECK_EQ(CALL(regexp, QueryInterface, &IID_IDispatch, &object), S_OK, "qi-dispatch");
    /* IDispatch answers the very same pointer. */
    CHECK(object == (void *)regexp, "qi-dispatch-same");
    /* Release sits in the same slot in every one of these layouts, so the cast only serves
       RELEASE. */
    RELEASE((RegExp2 *)object);
    RegExp1 *first = NULL, *second = NULL;
    /* Each query for version 1 makes a new object, different both from regexp and from the other;
       only the first is counted for the 2 GB check. */
    CALL(regexp, QueryInterface, &IID_IRegExp_, (void **)&first);
    CALL(regexp, QueryInterface, &IID_IRegExp_, (void **)&second);
    note_pointer(first);
    CHECK(first && second && (void *)first != (void *)regexp && first != second, "qi-version-one-separate");
    flag = 0x1234;
    /* Version 1's Test answers E_NOTIMPL but still writes VARIANT_FALSE. */
    CHECK_EQ(first ? CALL(first, Test, abc, &flag) : S_OK, E_NOTIMPL, "version-one-test");
    CHECK_EQ(flag, VARIANT_FALSE, "version-one-test-false");
    RELEASE(first);
    RELEASE(second);
    object = MARKER;
    /* IRunnableObject must be refused; its output is not checked, but the IStream query below must
       also write NULL. */
    CHECK_EQ(CALL(regexp, QueryInterface, &IID_IRunnableObject, &object), E_NOINTERFACE, "qi-runnable");
    object = MARKER;
    CHECK_EQ(CALL(regexp, QueryInterface, &IID_IStream, &object), E_NOINTERFACE, "qi-other");
    CHECK(object == NULL, "qi-other-null");
    SysFreeString(abc);
    /* The last reference: Release must answer 0. */
    CHECK_EQ(CALL(regexp, Release), 0, "regexp-released");
}

/* --- On a game thread of 64 KB ----------------------------------------------------------------- */

/* `count` copies of `c`, then `tail`, as a BSTR. */
static BSTR run_of(char c, int count, const char *tail)
{
    /* The buffer holds count characters, the tail and one terminator. The tail loop copies the
       terminator too (i <= extra), so run_of('X', 300, "a") gives 300 X's then "a". */
    DWORD extra = text_length(tail);
    char *text = VirtualAlloc(NULL, count + extra + 1, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    for (int i = 0; i < count; ++i)
        text[i] = c;
    for (DWORD i = 0; i <= extra; ++i)
        text[count + i] = tail[i];
    BSTR result = wide(text);
    VirtualFree(text, 0, MEM_RELEASE);
    return result;
}

/* `depth` groups, one inside the other, around "a". */
static HRESULT set_nested(RegExp2 *regexp, int depth)
{
    /* depth '(' then 'a' then depth ')': depth 2 gives "((a))" in 2 × 2 + 2 = 6 bytes with the
       terminator. */
    char *text = VirtualAlloc(NULL, 2 * depth + 2, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    for (int i = 0; i < depth; ++i)
        text[i] = '(', text[depth + 1 + i] = ')';
    text[depth] = 'a';
    text[2 * depth + 1] = 0;
    HRESULT answer = set_pattern(regexp, text);
    VirtualFree(text, 0, MEM_RELEASE);
    return answer;
}

static DWORD WINAPI patterns_on_a_small_thread(void *unused)
{
    (void)unused;
    /* Runs with the 64 KB stack reserved by on_a_small_thread; its CHECKs report as on the main
       thread. */
    RegExp2 *regexp = new_regexp();
    if (!regexp)
        return 1;
    /* PCRE's compiler recurses once per nested group: 159 of them compile
       here, up to PCRE's own limit of 250; past it they are refused. A
       search through them answers, or ends at the depth this stack
       allows. */
    HRESULT answer;
    CHECK_EQ(set_nested(regexp, 159), S_OK, "small-thread-159-nested-groups");
    VARIANT_BOOL flag = 0x1234;
    BSTR xay = wide("xay");
    /* Either answer is accepted: a match, since "xay" holds an 'a', or E_INVALIDARG at the depth
       limit. */
    answer = CALL(regexp, Test, xay, &flag);
    qintest_check(answer == S_OK ? flag == VARIANT_TRUE : answer == E_INVALIDARG,
                  "small-thread-159-nested-groups-searched", "Test", (DWORD)answer);
    CHECK_EQ(set_nested(regexp, 250), S_OK, "small-thread-250-nested-groups");
    /* A plain pattern between 250 and 251, so the refused 251 leaves "a+" in force for the Test on
       "xay". */
    CHECK_EQ(set_pattern(regexp, "a+"), S_OK, "small-thread-plain-pattern");
    CHECK_EQ(set_nested(regexp, 251), E_INVALIDARG, "small-thread-251-nested-groups-refused");
    CHECK_EQ(CALL(regexp, Test, xay, &flag), S_OK, "small-thread-refused-pattern-keeps-the-one-before");
    CHECK_EQ(flag, VARIANT_TRUE, "small-thread-refused-pattern-keeps-the-one-before-matches");
    SysFreeString(xay);

    /* A repetition before \X over a long run retries every start position
       with work growing with the run: the call's work is bounded as a
       whole, and past the bound it answers the match-limit error. */
    CHECK_EQ(set_pattern(regexp, "X*\\Xa"), S_OK, "quadratic-pattern");
    /* 100000 X's and no 'a', so every start position fails only after scanning the run. */
    BSTR run = run_of('X', 100000, "");
    flag = 0x1234;
    CHECK_EQ(CALL(regexp, Test, run, &flag), E_INVALIDARG, "quadratic-test-refused");
    IDispatch *out = (IDispatch *)MARKER;
    CHECK_EQ(CALL(regexp, Execute, run, &out), E_INVALIDARG, "quadratic-execute-refused");
    CHECK(out == NULL, "quadratic-execute-null");
    SysFreeString(run);
    /* The same pattern over a short run still answers. */
    run = run_of('X', 300, "a");
    CHECK_EQ(CALL(regexp, Test, run, &flag), S_OK, "quadratic-short-run-test");
    CHECK_EQ(flag, VARIANT_TRUE, "quadratic-short-run-matches");
    SysFreeString(run);
    RELEASE(regexp);
    /* 0 is returned only here; 1 only when the object cannot be created. Failed CHECKs do not
       change the exit code. */
    return 0;
}

static void on_a_small_thread(void)
{
    /* STACK_SIZE_PARAM_IS_A_RESERVATION makes 64 KB the reserved stack size, not just the initial
       commit. */
    HANDLE thread = CreateThread(NULL, 64 * 1024, patterns_on_a_small_thread, NULL,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, NULL);
    CHECK(thread != NULL, "small-thread");
    if (!thread)
        return;
    DWORD exitCode = 1;
    WaitForSingleObject(thread, INFINITE);
    GetExitCodeThread(thread, &exitCode);
    /* Exit code 0 shows the thread reached the end of its body. */
    CHECK_EQ(exitCode, 0, "small-thread-ran-to-its-end");
    CloseHandle(thread);
}

void entry(void)
{
    /* COM is initialised once for the main thread; the small thread only creates objects through
       new_regexp. */
    CoInitialize(NULL);
    rows();
    edges();
    on_a_small_thread();
    /* Counts every pointer noted across rows, edges and the small thread. */
    CHECK_EQ(gHighPointers, 0, "everything-below-2gb");
    qintest_finish();
}
