// The body of main: one or more GLSL statements per instruction, in
// program order, subroutines inlined at their call sites and predicated
// writes selected per component.
#include "d3d9/shaders/shaderConverters.h"

#include "common/logging.h"

#include <algorithm>

using namespace shader;

namespace {

// Destination of one instruction: the register name and its component suffix, the write mask that
// GenerateDestParamName returns, and n, how many components that mask selects.
struct Dest {
    std::string name;
    std::string suffix;
    std::uint32_t mask = 0;
    int n = 0;
};

// Every statement goes into the buffer that EmitInstruction stores in the state, so converters
// must only run with a state built there.
TextBuffer& Out(ConversionState& state)
{
    return *state.buffer;
}

// Reads the result-shift field of the destination token and picks its entry in
// ShiftInterpretations; Head wraps the whole value in that entry followed by an open parenthesis.
const char* ShiftPrefix(std::uint32_t destToken)
{
    return ShiftInterpretations[(destToken & kResultShiftMask) >> kResultShiftShift];
}

// Fills name, suffix, mask and count in one call; the relative-address token always comes from
// state.destRelative, even when a caller passes a token other than state.dest.
bool DestOf(ConversionState& state, std::uint32_t token, Dest* dest)
{
    dest->mask = GenerateDestParamName(state, token, state.destRelative, &dest->name, &dest->suffix);
    dest->n = Shader_MaskCount(dest->mask);
    return dest->mask != 0;
}

// "name.suffix = shift(" for the destination; false (nothing written) for a
// destination that writes no component.
bool Head(ConversionState& state, Dest* dest, std::uint32_t token)
{
    // With an empty write mask nothing at all is written, so the caller must return without
    // emitting the rest of the statement.
    if (!DestOf(state, token, dest)) {
        Qin_Log(QIN_LOG_ERROR, "%s writes no component; nothing translated", state.info->name);
        return false;
    }
    // The statement is left open after "shift(": every converter that calls Head must close it
    // with one extra ")" and ";", which is why their texts end in "));" or " );".
    Out(state).AddText("%s%s = %s(", dest->name.c_str(), dest->suffix.c_str(), ShiftPrefix(token));
    return true;
}

// Shorthand for the instruction's own destination token; matmul and the dot helpers use the
// three-argument form to write a single row.
bool Head(ConversionState& state, Dest* dest)
{
    return Head(state, dest, state.dest);
}

// Source i with its own relative-address token; the mask chooses which swizzled components come
// out, so a mask matching dest.mask gives a value with as many components as the destination.
std::string Src(ConversionState& state, int i, std::uint32_t mask)
{
    return GenerateSourceParamName(state, state.sources[i], state.sourceRelative[i], mask);
}

// Wraps a scalar result so it fills every written component: n of 3 gives "vec3", n of 1 gives
// nothing and the "( x )" that follows stays a scalar.
std::string VecPrefix(int n)
{
    return n >= 2 ? Shader_Format("vec%d", n) : std::string();
}

// Maps the opcode-specific control field of the instruction token to a GLSL scalar comparison; any
// other field value logs and yields an empty operator.
const char* ComparisonOperator(std::uint32_t token)
{
    switch ((token & kControlMask) >> kControlShift) {
    case 1: return ">";
    case 2: return "==";
    case 3: return ">=";
    case 4: return "<";
    case 5: return "!=";
    case 6: return "<=";
    default:
        Qin_Log(QIN_LOG_ERROR, "Unrecognized opcode-specific control, can't choose comparison operator !!!. Opcode 0x%x",
                token & kOpcodeMask);
        return "";
    }
}

// Same control field as ComparisonOperator, but names the GLSL component-wise function used on
// vectors, for setp with two or more components.
const char* ComparisonFunction(std::uint32_t token)
{
    switch ((token & kControlMask) >> kControlShift) {
    case 1: return "greaterThan";
    case 2: return "equal";
    case 3: return "greaterThanEqual";
    case 4: return "lessThan";
    case 5: return "notEqual";
    case 6: return "lessThanEqual";
    default: return "";
    }
}

// Shared by dp3, dp4 and each matrix row; the second source token is passed in so matmul can point
// it at the next constant register while still using source 1's relative address.
void DotStatement(ConversionState& state, std::uint32_t destToken, std::uint32_t src1Token, bool four)
{
    Dest dest;
    if (!Head(state, &dest, destToken))
        return;
    // dp4 reads four components of both sources, dp3 only xyz, whatever the destination mask is.
    std::uint32_t mask = four ? kMaskXYZW : kMaskXYZ;
    std::string a = Src(state, 0, mask);
    std::string b = GenerateSourceParamName(state, src1Token, state.sourceRelative[1], mask);
    // dot returns a scalar, so for a multi-component destination it is replicated, e.g. a .xy
    // write becomes "vec2(dot(a,b)));".
    if (dest.n >= 2)
        Out(state).AddText("vec%d(dot(%s,%s)));\n", dest.n, a.c_str(), b.c_str());
    else
        Out(state).AddText("dot(%s,%s));\n", a.c_str(), b.c_str());
}

} // namespace

// Plain copies pass the source swizzled to the destination mask; mova and vertex writes to the
// address register need the float turned into an integer first.
void convert_mov(ConversionState& state)
{
    Dest dest;
    if (!Head(state, &dest))
        return;
    std::string s0 = Src(state, 0, dest.mask);
    const char* s = s0.c_str();
    // In a vertex shader this register type is the address register, which holds integers; in a
    // pixel shader the same type is a texture register and stays float.
    bool toAddress = !state.shader->mIsPixelShader && RegisterTypeOf(state.dest) == kRegAddressOrTexture;
    // mova rounds to the nearest integer; the core dialect uses round, the legacy one rebuilds it
    // with floor and sign.
    if (state.info->opcode == kOpMova) {
        if (state.shader->mContext->Core()) {
            if (dest.n >= 2)
                Out(state).AddText("ivec%d( round(%s) ) );\n", dest.n, s);
            else
                Out(state).AddText("int( round(%s) ) );\n", s);
        } else if (dest.n >= 2) {
            // Rounds halves away from zero: -1.5 gives floor(1.5+0.5)*sign(-1.5) = 2*-1 = -2, and
            // 0.4 gives floor(0.9)*1 = 0.
            Out(state).AddText("ivec%d( floor(abs(%s)+vec%d(0.5)) * sign(%s)));\n", dest.n, s, dest.n, s);
        } else {
            Out(state).AddText("int( floor(abs(%s)+0.5) * sign(%s)));\n", s, s);
        }
        return;
    }
    // mov into the address register truncates towards minus infinity instead: -0.5 becomes
    // floor(-0.5) = -1.
    if (toAddress) {
        if (dest.n >= 2)
            Out(state).AddText("ivec%d(floor(%s)));\n", dest.n, s);
        else
            Out(state).AddText("int(floor(%s)));\n", s);
        return;
    }
    // Every other mov is a swizzled copy closed by the parenthesis Head left open.
    Out(state).AddText("%s);\n", s);
}

// add, sub and mul share one infix form; any other opcode logs and emits nothing, checked before
// Head so no half statement is left.
void convert_math(ConversionState& state)
{
    char op;
    switch (state.info->opcode) {
    case kOpAdd: op = '+'; break;
    case kOpSub: op = '-'; break;
    case kOpMul: op = '*'; break;
    default: Qin_Log(QIN_LOG_ERROR, "Unhandled opcode in convert_math!"); return;
    }
    Dest dest;
    if (!Head(state, &dest))
        return;
    // Both sources are swizzled to the destination mask, so the operation is component-wise over
    // exactly the written components.
    Out(state).AddText("%s %c %s);\n", Src(state, 0, dest.mask).c_str(), op, Src(state, 1, dest.mask).c_str());
}

// Multiply-add, parenthesised so the shift wrapper applies to the whole sum.
void convert_mad(ConversionState& state)
{
    Dest dest;
    if (!Head(state, &dest))
        return;
    Out(state).AddText("(%s * %s) + %s);\n", Src(state, 0, dest.mask).c_str(), Src(state, 1, dest.mask).c_str(),
                       Src(state, 2, dest.mask).c_str());
}

// Only dp4 uses four components; every other opcode routed here reads xyz.
void convert_dot(ConversionState& state)
{
    DotStatement(state, state.dest, state.sources[1], state.info->opcode == kOpDp4);
}

// Expands each matrix opcode into one dot product per result row; m4x3 reads four source
// components but writes three rows, m3x2 reads three and writes two.
void convert_matmul(ConversionState& state)
{
    int rows;
    bool four;
    switch (state.info->opcode) {
    case kOpM4x4: rows = 4; four = true; break;
    case kOpM4x3: rows = 3; four = true; break;
    case kOpM3x4: rows = 4; four = false; break;
    case kOpM3x3: rows = 3; four = false; break;
    case kOpM3x2: rows = 2; four = false; break;
    default: Qin_Log(QIN_LOG_ERROR, "Unrecognized instruction in convert_matmul!!"); return;
    }
    for (int i = 0; i < rows; ++i) {
        // Replaces the whole write mask with one component bit, so row 0 writes x, row 1 writes y
        // and so on; the shift and other destination bits stay.
        std::uint32_t destToken = (state.dest & ~kWriteMaskMask) | (kMaskX << i);
        std::uint32_t src1 = state.sources[1];
        // Row i reads the constant register i past source 1, e.g. m4x4 with c10 reads c10 to c13;
        // the sum is masked back into the register-number field.
        src1 = (src1 & ~kRegisterNumberMask) | ((RegisterNumberOf(src1) + std::uint32_t(i)) & kRegisterNumberMask);
        DotStatement(state, destToken, src1, four);
    }
}

// Opcodes whose GLSL form is one built-in function on the sources swizzled to the destination
// mask; only min and max take two arguments.
void convert_map2gl(ConversionState& state)
{
    const char* function;
    int sources = 1;
    switch (state.info->opcode) {
    case kOpMin: function = "min"; sources = 2; break;
    case kOpMax: function = "max"; sources = 2; break;
    case kOpAbs: function = "abs"; break;
    case kOpFrc: function = "fract"; break;
    case kOpNrm: function = "normalize"; break;
    // logp and log both become log2 on the raw source here; convert_log is the form that takes the
    // absolute value.
    case kOpLogP:
    case kOpLog: function = "log2"; break;
    case kOpExp: function = "exp2"; break;
    case kOpSgn: function = "sign"; break;
    case kOpDsx: function = "dFdx"; break;
    // The y derivative is emitted multiplied by PositionFix.y, so the text becomes "PositionFix.y
    // * dFdy(src)".
    case kOpDsy: function = "PositionFix.y * dFdy"; break;
    default: Qin_Log(QIN_LOG_ERROR, "Unrecognized instruction in convert_map2gl!!"); return;
    }
    Dest dest;
    if (!Head(state, &dest))
        return;
    std::string arguments = Src(state, 0, dest.mask);
    // The second argument is swizzled to the same mask as the first, keeping both the size of the
    // destination.
    if (sources == 2)
        arguments += ", " + Src(state, 1, dest.mask);
    Out(state).AddText("%s(%s));\n", function, arguments.c_str());
}

// log reads a single source component and takes its absolute value first, since log2 of a negative
// number has no result in GLSL; the scalar is then replicated.
void convert_log(ConversionState& state)
{
    Dest dest;
    if (!Head(state, &dest))
        return;
    // With a .xyz destination and source 8.0 this emits "vec3( log2( abs( s ) ) ) )", writing 3.0
    // to all three components.
    Out(state).AddText("%s( log2( abs( %s ) ) ) );\n", VecPrefix(dest.n).c_str(), Src(state, 0, kMaskX).c_str());
}

// Only slt and sge are handled; both use step, which returns 1.0 where its second argument is not
// below its first.
void convert_compare(ConversionState& state)
{
    if (state.info->opcode != kOpSlt && state.info->opcode != kOpSge) {
        Qin_Log(QIN_LOG_ERROR, "Unrecognized instruction in convert_compare!! (2)");
        return;
    }
    Dest dest;
    if (!Head(state, &dest))
        return;
    std::string s0 = Src(state, 0, dest.mask), s1 = Src(state, 1, dest.mask);
    // sge: step(s1, s0) is 1.0 when s0 >= s1. slt is its complement, 1 - step(s1, s0): s0 = 2, s1
    // = 3 gives 1 - 0 = 1.
    if (state.info->opcode == kOpSge)
        Out(state).AddText("step(%s, %s));\n", s1.c_str(), s0.c_str());
    else if (dest.n >= 2)
        Out(state).AddText("(vec%d(1.0)-step(%s, %s)));\n", dest.n, s1.c_str(), s0.c_str());
    else
        Out(state).AddText("(1.0 - step(%s, %s)));\n", s1.c_str(), s0.c_str());
}

// Reciprocal of one source component, replicated over every written component by VecPrefix.
void convert_rcp(ConversionState& state)
{
    Dest dest;
    if (!Head(state, &dest))
        return;
    Out(state).AddText("%s( 1.0 / %s ) );\n", VecPrefix(dest.n).c_str(), Src(state, 0, kMaskX).c_str());
}

// Reciprocal square root of one selected source component, replicated the same way as rcp.
void convert_rsq(ConversionState& state)
{
    Dest dest;
    if (!Head(state, &dest))
        return;
    Out(state).AddText("%s( inversesqrt( %s ) ) );\n", VecPrefix(dest.n).c_str(), Src(state, 0, kMaskW).c_str());
}

// GLSL pow has no defined result for a negative base, so the base goes through abs; both operands
// are single components.
void convert_pow(ConversionState& state)
{
    Dest dest;
    if (!Head(state, &dest))
        return;
    Out(state).AddText("%s( pow( abs( %s ), %s ) ) );\n", VecPrefix(dest.n).c_str(), Src(state, 0, kMaskX).c_str(),
                       Src(state, 1, kMaskX).c_str());
}

// The source component is chosen once, before any branch, because the model-1 path writes helper
// lines before Head opens the destination statement.
void convert_expp(ConversionState& state)
{
    std::string s0 = Src(state, 0, kMaskX);
    const char* s = s0.c_str();
    Dest dest;
    // From model 2 on, expp is a plain exp2 of one component, replicated over the destination.
    if (state.shader->mMajorVersion >= 2) {
        if (!Head(state, &dest))
            return;
        Out(state).AddText("%s( exp2( %s ) ) );\n", VecPrefix(dest.n).c_str(), s);
        return;
    }
    // A single-component destination gets only the 2 to the power floor(s) term.
    if (Shader_IsSingleComponent(state.dest)) {
        if (!Head(state, &dest))
            return;
        Out(state).AddText("exp2( floor( %s ) ));\n", s);
        return;
    }
    // For a wider model-1 write each requested component is built in InstrHelpTemp: with s = 2.5
    // that is x = 4, y = 0.5, z = exp2(2.5) and w = 1.
    std::uint32_t mask = state.dest & kWriteMaskMask;
    if (mask & kMaskX)
        Out(state).AddText("InstrHelpTemp.x = exp2( floor( %s ) );\n", s);
    if (mask & kMaskY)
        Out(state).AddText("InstrHelpTemp.y = %s - floor( %s );\n", s, s);
    if (mask & kMaskZ)
        Out(state).AddText("InstrHelpTemp.z = exp2( %s );\n", s);
    if (mask & kMaskW)
        Out(state).AddText("InstrHelpTemp.w = 1.0;\n");
    // Head must follow the helper lines, since it begins an open statement that the copy from
    // InstrHelpTemp then closes.
    if (!Head(state, &dest))
        return;
    Out(state).AddText("InstrHelpTemp%s);\n", dest.suffix.c_str());
}

// Lighting coefficients from source x, y and w: the result is (1, max(x,0), specular, 1) limited
// to the written components.
void convert_lit(ConversionState& state)
{
    Dest dest;
    if (!Head(state, &dest))
        return;
    // A single-component destination counts as the x write, which is always 1.0.
    if (Shader_IsSingleComponent(state.dest)) {
        Out(state).AddText("1.0 );\n");
        return;
    }
    std::string x, y, w;
    // Source components are generated only when a written component uses them: x feeds both y and
    // z, while y and w feed only z.
    if (dest.mask & (kMaskY | kMaskZ))
        x = Src(state, 0, kMaskX);
    if (dest.mask & kMaskZ) {
        y = Src(state, 0, kMaskY);
        w = Src(state, 0, kMaskW);
    }
    std::string parts;
    auto add = [&](const std::string& part) {
        if (!parts.empty())
            parts += ", ";
        parts += part;
    };
    if (dest.mask & kMaskX)
        add("1.0");
    if (dest.mask & kMaskY)
        add(Shader_Format("max( %s, 0.0 )", x.c_str()));
    // step(0, x) is 0 for negative x, so the specular term drops to 0 then; the power is clamped
    // to -128 to 128. x=0.5, y=0.8, w=2 gives (1, 0.5, 0.64, 1).
    if (dest.mask & kMaskZ)
        add(Shader_Format("pow( max( %s, 0.0 ) * step( 0.0, %s ), clamp( %s, -128.0, 128.0 ) )", y.c_str(), x.c_str(),
                          w.c_str()));
    if (dest.mask & kMaskW)
        add("1.0");
    // The pieces are joined in x, y, z, w order, matching the order of the destination suffix they
    // are assigned to.
    if (dest.n >= 2)
        Out(state).AddText("vec%d( %s) );\n", dest.n, parts.c_str());
    else
        Out(state).AddText("%s);\n", parts.c_str());
}

// Distance vector: (1, s0.y * s1.y, s0.z, s1.w), again built only for the written components.
void convert_dst(ConversionState& state)
{
    Dest dest;
    if (!Head(state, &dest))
        return;
    if (Shader_IsSingleComponent(state.dest)) {
        Out(state).AddText("1.0 );\n");
        return;
    }
    std::string parts;
    auto add = [&](const std::string& part) {
        if (!parts.empty())
            parts += ", ";
        parts += part;
    };
    // Each part is one scalar source component, so the vecN constructor receives exactly n values.
    if (dest.mask & kMaskX)
        add("1.0");
    if (dest.mask & kMaskY)
        add(Src(state, 0, kMaskY) + " * " + Src(state, 1, kMaskY));
    if (dest.mask & kMaskZ)
        add(Src(state, 0, kMaskZ));
    if (dest.mask & kMaskW)
        add(Src(state, 1, kMaskW));
    if (dest.n >= 2)
        Out(state).AddText("vec%d( %s) );\n", dest.n, parts.c_str());
    else
        Out(state).AddText("%s);\n", parts.c_str());
}

// Linear interpolation src0 * src1 + (1 - src0) * src2, which is mix(src2, src1, src0) in GLSL.
void convert_lrp(ConversionState& state)
{
    Dest dest;
    if (!Head(state, &dest))
        return;
    // Argument order is reversed from the instruction: the weight src0 goes last, and a weight of
    // 1 gives src1.
    Out(state).AddText(" mix(%s, %s, %s) );\n", Src(state, 2, dest.mask).c_str(), Src(state, 1, dest.mask).c_str(),
                       Src(state, 0, dest.mask).c_str());
}

// cross always needs three components from each source; the product is then swizzled down to the
// destination's components by appending its suffix.
void convert_cross(ConversionState& state)
{
    Dest dest;
    if (!Head(state, &dest))
        return;
    Out(state).AddText("cross(%s, %s)%s );\n", Src(state, 0, kMaskXYZ).c_str(), Src(state, 1, kMaskXYZ).c_str(),
                       dest.suffix.c_str());
}

// Cosine goes to x and sine to y, so only x, y or both may be written; other masks are logged and
// nothing is emitted.
void convert_sincos(ConversionState& state)
{
    // A single-component destination is treated as an x write, so it receives the cosine.
    std::uint32_t mask = Shader_IsSingleComponent(state.dest) ? kMaskX : (state.dest & kWriteMaskMask);
    if (mask != kMaskXY && mask != kMaskX && mask != kMaskY) {
        Qin_Log(QIN_LOG_ERROR, "sincos writes mask 0x%x; only x, y and xy have a meaning", mask >> 16);
        return;
    }
    Dest dest;
    if (!Head(state, &dest))
        return;
    std::string s0 = Src(state, 0, kMaskX);
    const char* s = s0.c_str();
    // Both functions read the same single source component: for .xy the result is vec2(cos(s),
    // sin(s)).
    if (mask == kMaskXY)
        Out(state).AddText("vec2(cos(%s),sin(%s)));\n", s, s);
    else if (mask == kMaskY)
        Out(state).AddText("sin(%s));\n", s);
    else
        Out(state).AddText("cos(%s));\n", s);
}

void convert_dp2add(ConversionState& state)
{
    Dest dest;
    if (!Head(state, &dest))
        return;
    // The scalar result goes to every written component.
    std::string value = Shader_Format("dot( %s, %s ) + %s", Src(state, 0, kMaskXY).c_str(),
                                      Src(state, 1, kMaskXY).c_str(), Src(state, 2, kMaskX).c_str());
    // A .xyz destination wraps the sum in vec3 so each written component receives the same value.
    if (dest.n >= 2)
        Out(state).AddText("vec%d( %s ) );\n", dest.n, value.c_str());
    else
        Out(state).AddText("%s );\n", value.c_str());
}

namespace {

// Compares register type and number of all three source slots with the destination, so writing one
// group could change a component another group still has to read.
bool SourceNamesDestination(const ConversionState& state)
{
    std::uint32_t type = RegisterTypeOf(state.dest), number = RegisterNumberOf(state.dest);
    for (int i = 0; i < 3; ++i)
        if (RegisterTypeOf(state.sources[i]) == type && RegisterNumberOf(state.sources[i]) == number)
            return true;
    return false;
}

// The legacy dialect has no component-wise select: one statement per group
// of destination components that read the same component of src0, through
// InstrHelpTemp when a source is the destination itself.
void SelectByGroups(ConversionState& state, const char* comparison)
{
    // Full destination once: its mask gives the components to split into groups and its name and
    // suffix are used for the final write.
    Dest whole;
    if (!DestOf(state, state.dest, &whole)) {
        Qin_Log(QIN_LOG_ERROR, "%s writes no component; nothing translated", state.info->name);
        return;
    }
    bool single = Shader_IsSingleComponent(state.dest);
    // Writing straight into the destination is only done when overwriting one group cannot affect
    // a later one: a single component, or no source reading the destination register.
    bool direct = whole.n == 1 || !SourceNamesDestination(state);
    std::uint32_t written = whole.mask;
    std::uint32_t swizzle = state.sources[0];
    // c runs over the four src0 components; each pass collects the destination positions whose
    // src0 swizzle selects c. For .xyz with src0 swizzle .xxy, c = 0 gives group xy and c = 1
    // gives z.
    for (std::uint32_t c = 0; c < 4; ++c) {
        std::uint32_t group = 0;
        int last = -1;
        for (int position = 0; position < 4; ++position) {
            if (!(written & (kMaskX << position)))
                continue;
            // A single-component destination uses the first swizzle selector, matching the x-only
            // mask it is treated as.
            std::uint32_t selector = single ? ((swizzle >> kSwizzleShift) & 3) : ((swizzle >> (kSwizzleShift + 2 * position)) & 3);
            if (selector == c) {
                group |= kMaskX << position;
                last = position;
            }
        }
        if (!group)
            continue;
        // The compare reads src0 with a one-component mask at a position of the group, yielding
        // the scalar src0 component the whole group shares.
        std::string s0 = Src(state, 0, kMaskX << last);
        std::string s1 = Src(state, 1, group);
        std::string s2 = Src(state, 2, group);
        // A group covering all four components, or a single-component destination, needs no suffix
        // on the name.
        std::string groupSuffix = (group == kMaskXYZW || single) ? "" : "." + Shader_MaskSuffix(*state.shader, group);
        if (direct)
            Out(state).AddText("%s%s = %s(", whole.name.c_str(), groupSuffix.c_str(), ShiftPrefix(state.dest));
        else
            Out(state).AddText("InstrHelpTemp%s = (", groupSuffix.c_str());
        Out(state).AddText("( %s %s ) ? %s : %s );\n", s0.c_str(), comparison, s1.c_str(), s2.c_str());
    }
    // After all groups are in InstrHelpTemp the destination takes them in one assignment, where
    // the shift is applied.
    if (!direct)
        Out(state).AddText("%s%s = %s(InstrHelpTemp%s );\n", whole.name.c_str(), whole.suffix.c_str(),
                           ShiftPrefix(state.dest), whole.suffix.c_str());
}

// dest = src2 where src0 passes the test against the threshold, else src1,
// each component on its own (the core dialect's form of cnd and cmp).
void SelectPerComponent(ConversionState& state, const char* scalarTest, const char* vectorTest, const char* threshold)
{
    // Writes the whole destination in one statement; no Head is used, so no shift wrapper
    // surrounds the value.
    Dest dest;
    if (!DestOf(state, state.dest, &dest))
        return;
    std::string s0 = Src(state, 0, dest.mask), s1 = Src(state, 1, dest.mask), s2 = Src(state, 2, dest.mask);
    // The scalar form returns src2 where the test holds; the vector form uses mix with a boolean
    // vector, which takes its second argument wherever the test is true.
    if (dest.n == 1)
        Out(state).AddText("%s%s = ( %s %s %s ) ? %s : %s;\n", dest.name.c_str(), dest.suffix.c_str(), s0.c_str(),
                           scalarTest, threshold, s2.c_str(), s1.c_str());
    else
        Out(state).AddText("%s%s = mix( %s, %s, %s( %s, vec%d(%s) ) );\n", dest.name.c_str(), dest.suffix.c_str(),
                           s1.c_str(), s2.c_str(), vectorTest, s0.c_str(), dest.n, threshold);
}

} // namespace

// cnd writes src1 where src0 is above 0.5 and src2 otherwise; how this is expressed depends on the
// shader version and the GLSL dialect.
void convert_cnd(ConversionState& state)
{
    Qin_ShaderData& shader = *state.shader;
    if (shader.mVersion < MakeVersion(true, 1, 4)) {
        Dest dest;
        if (!Head(state, &dest))
            return;
        // With the co-issue bit set on the instruction token, the statement is only a copy of src1
        // into the destination.
        if (state.token & kCoIssueBit) {
            Out(state).AddText("%s );\n", Src(state, 1, dest.mask).c_str());
            return;
        }
        // Before 1.4 the condition is one src0 component for all destination components.
        Out(state).AddText("( %s > 0.5 ) ? %s : %s );\n", Src(state, 0, kMaskX).c_str(), Src(state, 1, dest.mask).c_str(),
                           Src(state, 2, dest.mask).c_str());
        return;
    }
    // From 1.4 on, each destination component has its own condition, which the legacy dialect
    // handles by grouping.
    if (!shader.mContext->Core()) {
        SelectByGroups(state, "> 0.5");
        return;
    }
    // Core: src0 <= 0.5 picks src2, else src1, matching "src0 > 0.5 ? src1 : src2".
    SelectPerComponent(state, "<=", "lessThanEqual", "0.5");
}

// cmp: src1 where src0 >= 0, else src2; core tests src0 < 0 to choose src2.
void convert_cmp(ConversionState& state)
{
    if (!state.shader->mContext->Core()) {
        SelectByGroups(state, ">= 0.0");
        return;
    }
    SelectPerComponent(state, "<", "lessThan", "0.0");
}

// Before 1.4 the texture coordinate is read from the dest register's varying clamped to 0-1; from
// 1.4 it is taken from the source register's varying, swizzled and optionally divided.
void convert_texcoord(ConversionState& state)
{
    Qin_ShaderData& shader = *state.shader;
    Dest dest;
    // Before 1.4 the dest register number names both the varying and the destination, so the
    // clamped varying takes the destination suffix.
    if (shader.mVersion < MakeVersion(true, 1, 4)) {
        if (!Head(state, &dest))
            return;
        Out(state).AddText("clamp( %s, 0.0, 1.0 )%s );\n", shader.TexVaryingName(RegisterNumberOf(state.dest)).c_str(),
                           dest.suffix.c_str());
        return;
    }
    if (!Head(state, &dest))
        return;
    // From 1.4 the varying is named by the source register, and its swizzle is applied by hand to
    // the written components.
    std::uint32_t source = state.sources[0];
    std::string varying = shader.TexVaryingName(RegisterNumberOf(source));
    // For each written component one letter from the source swizzle: dest .xy with identity
    // swizzle gives ".rg".
    std::string suffix = ".";
    for (int c = 0; c < 4; ++c)
        if (dest.mask & (kMaskX << c))
            suffix += "rgba"[(source >> (kSwizzleShift + 2 * c)) & 3];
    std::uint32_t modifier = (source & kSourceModifierMask) >> kSourceModifierShift;
    // The divide modifiers turn the read into a projection by the source's z or w component,
    // replicated to match the coordinate width.
    if (modifier == kModDivideZ || modifier == kModDivideW) {
        std::string divisor = Src(state, 0, modifier == kModDivideZ ? kMaskZ : kMaskW);
        if (dest.n >= 2)
            Out(state).AddText("%s%s / vec%d( %s ) );\n", varying.c_str(), suffix.c_str(), dest.n, divisor.c_str());
        else
            Out(state).AddText("%s%s / %s );\n", varying.c_str(), suffix.c_str(), divisor.c_str());
        return;
    }
    Out(state).AddText("%s%s );\n", varying.c_str(), suffix.c_str());
}

namespace {

// Picks the GLSL sampling function; ok turns false only for a sampler type the legacy dialect has
// no function for.
std::string SampleFunction(ConversionState& state, std::uint32_t type, bool projective, bool* ok)
{
    *ok = true;
    // Keeps only the bits compared against the kSampler dimension constants below.
    std::uint32_t dimension = type & 0x38000000;
    bool depth = (type & kSamplerDepthFlag) != 0;
    if (state.shader->mContext->Core()) {
        if (projective)
            return "textureProj";
        return "texture";
    }
    // Core GLSL overloads texture and textureProj on the sampler type, so the dimension matters
    // only in the legacy dialect.
    if (!depth) {
        switch (dimension) {
        case kSampler2D: return projective ? "texture2DProj" : "texture2D";
        case kSamplerVolume: return projective ? "texture3DProj" : "texture3D";
        case kSamplerCube: return "textureCube";
        default:
            Qin_Log(QIN_LOG_ERROR, "Unknown sampler type in GetSampleFunction()!");
            *ok = false;
            return "";
        }
    }
    // Depth samplers in the legacy dialect use the shadow functions, available for 1D and 2D only.
    switch (dimension) {
    case kSampler2D: return projective ? "shadow2DProj" : "shadow2D";
    case kSampler1D: return projective ? "shadow1DProj" : "shadow1D";
    default:
        Qin_Log(QIN_LOG_ERROR, "Unknown depth sampler type in GetSampleFunction_OpenGL32()!");
        *ok = false;
        return "";
    }
}

// The fetched value under the sampler's channel class, then the result suffix.
void WriteSample(ConversionState& state, std::uint32_t sampler, const std::string& e, const std::string& r)
{
    Qin_ShaderData& shader = *state.shader;
    // Sampler indices from 16 up read as mapping 0 and type 0 instead of indexing the per-sampler
    // tables.
    std::uint32_t mapping = sampler < 16 ? shader.mSamplerMapping[sampler] : 0;
    std::uint32_t type = sampler < 16 ? shader.mSamplerType[sampler] : 0;
    const char* E = e.c_str();
    const char* R = r.c_str();
    // A core depth fetch returns one float, so it goes into the vec4 constructors as a whole
    // instead of through .r.
    if (shader.mContext->Core() && (type & kSamplerDepthFlag)) {
        switch (mapping) {
        case 1: Out(state).AddText("vec4( 1.0, 1.0, 1.0, %s )%s );\n", E, R); return;
        case 2: Out(state).AddText("vec4( vec3( %s ), 1.0 )%s );\n", E, R); return;
        case 3: Out(state).AddText("vec4( vec3( %s ), 0.0 )%s );\n", E, R); return;
        default: Out(state).AddText("vec4( %s, 0.0, 0.0, 1.0 )%s );\n", E, R); return;
        }
    }
    // Mapping 0, or any value above 3, passes the fetched vec4 through unchanged; 1, 2 and 3
    // rebuild it from its r (and g) channels.
    switch (mapping) {
    case 1: Out(state).AddText("vec4( 1.0, 1.0, 1.0, %s.r )%s );\n", E, R); return;
    case 2: Out(state).AddText("vec4( %s.rrr, 1.0 )%s );\n", E, R); return;
    case 3: Out(state).AddText("vec4( %s.rrrg )%s );\n", E, R); return;
    default: Out(state).AddText("%s%s );\n", E, R); return;
    }
}

// From model 2 the sampler's swizzle applies to the fetched value.
std::string SamplerResultSuffix(ConversionState& state, const Dest& dest, std::uint32_t samplerToken)
{
    // Before model 2 the result is swizzled only by the destination suffix.
    if (state.shader->mMajorVersion < 2)
        return dest.suffix;
    // Pixel shaders name components rgba and vertex shaders xyzw; the letters are taken from the
    // sampler token's swizzle for each written component.
    const char* letters = state.shader->mIsPixelShader ? "rgba" : "xyzw";
    std::string suffix = ".";
    for (int c = 0; c < 4; ++c)
        if (dest.mask & (kMaskX << c))
            suffix += letters[(samplerToken >> (kSwizzleShift + 2 * c)) & 3];
    return suffix;
}

// How many coordinate components to pass: all four for projection (GLSL divides by the last), two
// for ordinary 2D, three for depth, cube and volume.
std::uint32_t CoordinateMask(std::uint32_t type, bool projective)
{
    if (projective)
        return kMaskXYZW;
    std::uint32_t dimension = type & 0x38000000;
    // A 2D depth read still needs three components, the third being the reference value.
    if (!(type & kSamplerDepthFlag) && dimension == kSampler2D)
        return kMaskXY;
    if ((type & kSamplerDepthFlag) || dimension == kSamplerCube || dimension == kSamplerVolume)
        return kMaskXYZ;
    return kMaskXYZW;
}

} // namespace

// Sampling instructions of every model: the sampler, coordinates, projection and bias all come
// from different places depending on the shader version.
void convert_tex(ConversionState& state)
{
    Qin_ShaderData& shader = *state.shader;
    bool model1 = shader.mMajorVersion < 2;
    // Model 1 names the sampler by the destination register (tex t0 samples stage 0); later models
    // name it by the second source.
    std::uint32_t sampler = model1 ? RegisterNumberOf(state.dest) : RegisterNumberOf(state.sources[1]);
    std::uint32_t type = sampler < 16 ? shader.mSamplerType[sampler] : 0;
    std::uint32_t modifier = (state.sources[0] & kSourceModifierMask) >> kSourceModifierShift;
    bool ps14 = shader.mVersion == MakeVersion(true, 1, 4);
    bool projective = false;
    // ps 1.4 expresses projection through the source divide modifiers, later models through the
    // project bit of the instruction token.
    if (ps14)
        projective = modifier == kModDivideZ || modifier == kModDivideW;
    else if (!model1)
        projective = (state.token & kTexProjectBit) != 0;
    // Cube maps have no projective form in either dialect: the coordinate
    // is a direction, so the projection is left out.
    if ((type & 0x38000000) == kSamplerCube)
        projective = false;
    // Bias exists only from model 2 on, read from the instruction token.
    bool biased = !model1 && (state.token & kTexBiasBit);
    bool ok;
    std::string g = SampleFunction(state, type, projective, &ok);
    std::uint32_t coordinates = CoordinateMask(type, projective);
    // 1.4 divide-by-z on a plain 2D texture passes xyz, so textureProj divides by z rather than w.
    if (projective && ps14 && modifier == kModDivideZ && (type & 0x38000000) == kSampler2D && !(type & kSamplerDepthFlag))
        coordinates = kMaskXYZ;
    Dest dest;
    if (!Head(state, &dest))
        return;
    std::string e;
    // Before 1.4 the coordinate is the varying named after the sampler, trimmed to the coordinate
    // mask unless all four are used.
    if (shader.mVersion < MakeVersion(true, 1, 4)) {
        std::string c = coordinates == kMaskXYZW ? "" : "." + Shader_MaskSuffix(shader, coordinates);
        e = Shader_Format("%s( PSampler%u, Texture%u%s )", g.c_str(), sampler, sampler, c.c_str());
    } else {
        // From 1.4 the coordinate is the first source; a biased read passes its w component as the
        // bias argument.
        std::string coordinate = Src(state, 0, coordinates);
        if (biased)
            e = Shader_Format("%s( PSampler%u, %s, %s )", g.c_str(), sampler, coordinate.c_str(), Src(state, 0, kMaskW).c_str());
        else
            e = Shader_Format("%s( PSampler%u, %s )", g.c_str(), sampler, coordinate.c_str());
    }
    WriteSample(state, sampler, e, SamplerResultSuffix(state, dest, state.sources[1]));
}

// Explicit-level sampling: the level of detail is source 0's w component and the function is the
// chosen one with Lod appended.
void convert_texldl(ConversionState& state)
{
    Qin_ShaderData& shader = *state.shader;
    std::uint32_t sampler = RegisterNumberOf(state.sources[1]);
    std::uint32_t type = sampler < 16 ? shader.mSamplerType[sampler] : 0;
    bool ok;
    std::string g = SampleFunction(state, type, false, &ok) + "Lod";
    char letter = shader.mIsPixelShader ? 'P' : 'V';
    // Non-depth 2D passes xy; every other type passes xyz, with w held back for the level.
    std::uint32_t coordinates = ((type & 0x38000000) == kSampler2D && !(type & kSamplerDepthFlag)) ? kMaskXY : kMaskXYZ;
    Dest dest;
    if (!Head(state, &dest))
        return;
    // Vertex shaders sample through VSampler names and pixel shaders through PSampler names.
    std::string e = Shader_Format("%s( %cSampler%u, %s, %s )", g.c_str(), letter, sampler,
                                  Src(state, 0, coordinates).c_str(), Src(state, 0, kMaskW).c_str());
    std::uint32_t mapping = sampler < 16 ? shader.mSamplerMapping[sampler] : 0;
    std::string r = SamplerResultSuffix(state, dest, state.sources[1]);
    switch (mapping) {
    case 1: Out(state).AddText("vec4( 1.0, 1.0, 1.0, %s.r )%s );\n", e.c_str(), r.c_str()); break;
    case 2: Out(state).AddText("vec4( %s.rrr, 1.0 )%s );\n", e.c_str(), r.c_str()); break;
    case 3: Out(state).AddText("vec4( %s.rrrg )%s );\n", e.c_str(), r.c_str()); break;
    default: Out(state).AddText("%s%s );\n", e.c_str(), r.c_str()); break;
    }
}

// Sampling with explicit gradients from sources 2 and 3; the coordinate and gradient widths depend
// on the sampler type.
void convert_texldd(ConversionState& state)
{
    Qin_ShaderData& shader = *state.shader;
    std::uint32_t sampler = RegisterNumberOf(state.sources[1]);
    std::uint32_t type = sampler < 16 ? shader.mSamplerType[sampler] : 0;
    bool ok;
    // The legacy dialect's gradient functions carry the extension's suffix.
    std::string g = SampleFunction(state, type, false, &ok) + (shader.mContext->Core() ? "Grad" : "GradARB");
    char letter = shader.mIsPixelShader ? 'P' : 'V';
    // Depth types add the reference value to the coordinate but not to the gradients: 2D depth
    // uses three coordinates and two gradients; unmatched types keep two and two.
    int coordinateCount = 2, gradientCount = 2;
    switch (type & (0x38000000 | kSamplerDepthFlag)) {
    case kSampler1D: coordinateCount = 1; gradientCount = 1; break;
    case kSampler2D: coordinateCount = 2; gradientCount = 2; break;
    case kSamplerCube:
    case kSamplerVolume: coordinateCount = 3; gradientCount = 3; break;
    case kSampler1D | kSamplerDepthFlag: coordinateCount = 3; gradientCount = 1; break;
    case kSampler2D | kSamplerDepthFlag: coordinateCount = 3; gradientCount = 2; break;
    case kSamplerCube | kSamplerDepthFlag: coordinateCount = 4; gradientCount = 3; break;
    default: break;
    }
    // A count of 3 gives three low bits moved up by 16, the form of mask Src takes.
    std::uint32_t coordinateMask = ((1u << coordinateCount) - 1) << 16;
    std::uint32_t gradientMask = ((1u << gradientCount) - 1) << 16;
    Dest dest;
    if (!Head(state, &dest))
        return;
    // Arguments follow GLSL order: coordinate, x gradient, y gradient.
    std::string e = Shader_Format("%s( %cSampler%u, %s, %s, %s )", g.c_str(), letter, sampler,
                                  Src(state, 0, coordinateMask).c_str(), Src(state, 2, gradientMask).c_str(),
                                  Src(state, 3, gradientMask).c_str());
    std::uint32_t mapping = sampler < 16 ? shader.mSamplerMapping[sampler] : 0;
    std::string r = SamplerResultSuffix(state, dest, state.sources[1]);
    switch (mapping) {
    case 1: Out(state).AddText("vec4( 1.0, 1.0, 1.0, %s.r )%s );\n", e.c_str(), r.c_str()); break;
    case 2: Out(state).AddText("vec4( %s.rrr, 1.0 )%s );\n", e.c_str(), r.c_str()); break;
    case 3: Out(state).AddText("vec4( %s.rrrg )%s );\n", e.c_str(), r.c_str()); break;
    default: Out(state).AddText("%s%s );\n", e.c_str(), r.c_str()); break;
    }
}

namespace {

// Texture read whose 2D coordinate is two components of source 0, sampling the unit named by the
// destination register.
void DependentRead(ConversionState& state, const char* components)
{
    std::uint32_t sampler = RegisterNumberOf(state.dest);
    Dest dest;
    if (!Head(state, &dest))
        return;
    // The legacy dialect needs texture2D; core uses the overloaded texture.
    Out(state).AddText("texture%s( PSampler%u, %s.%s )%s );\n", state.shader->mContext->Core() ? "" : "2D", sampler,
                       Src(state, 0, kMaskXYZW).c_str(), components, dest.suffix.c_str());
}

} // namespace

// Coordinates are the source's alpha then red components.
void convert_texreg2ar(ConversionState& state)
{
    DependentRead(state, "wx");
}

// Coordinates are the source's green then blue components.
void convert_texreg2gb(ConversionState& state)
{
    DependentRead(state, "yz");
}

// Discards the fragment when a tested component of the register is negative; model 1 tests rgb,
// later models all four.
void convert_texkill(ConversionState& state)
{
    std::string name;
    // A copy with the override cleared, so the name is the register itself and never a predicate
    // helper.
    ConversionState probe = state;
    probe.destinationOverride = nullptr;
    GetRegisterName(probe, state.dest, state.destRelative, &name);
    if (state.shader->mMajorVersion < 2)
        Out(state).AddText("if( any( lessThan( %s.%s, vec%d(0.0) ) ) ) discard;\n", name.c_str(), "rgb", 3);
    else
        Out(state).AddText("if( any( lessThan( %s.%s, vec%d(0.0) ) ) ) discard;\n", name.c_str(), "rgba", 4);
}

void convert_texbem(ConversionState&)
{
    Qin_Log(QIN_LOG_ERROR, "texbem conversion not implemented yet, add it when you need it.");
}

void convert_texm3x2pad(ConversionState&)
{
    Qin_Log(QIN_LOG_ERROR, "texm3x2pad conversion not implemented yet, add it when you need it.");
}

void convert_texm3x2tex(ConversionState&)
{
    Qin_Log(QIN_LOG_ERROR, "texm3x2tex conversion not implemented yet, add it when you need it.");
}

void convert_texm3x3pad(ConversionState&)
{
    Qin_Log(QIN_LOG_ERROR, "texm3x3pad conversion not implemented yet, add it when you need it.");
}

void convert_texm3x3spec(ConversionState&)
{
    Qin_Log(QIN_LOG_ERROR, "texm3x3spec conversion not implemented yet, add it when you need it.");
}

void convert_texm3x3vspec(ConversionState&)
{
    Qin_Log(QIN_LOG_ERROR, "texm3x3vspec conversion not implemented yet, add it when you need it.");
}

void convert_texm3x3tex(ConversionState&)
{
    Qin_Log(QIN_LOG_ERROR, "texm3x3tex conversion not implemented yet, add it when you need it.");
}

namespace {

// Iteration counts clamp to 0-255, literal and uniform alike, so that no
// constant the game sets can keep the GPU in a loop.
std::string ClampedCount(ConversionState& state, std::uint32_t token, std::uint32_t relative)
{
    Qin_ShaderData& shader = *state.shader;
    // A locally defined integer constant is known while translating, so the clamped count becomes
    // a literal: 300 gives 255 and -4 gives 0.
    if (const Qin_ShaderConstant* local = shader.IntLocal(RegisterNumberOf(token))) {
        // The component used is the one the token's first swizzle selector picks.
        std::int32_t count = std::clamp(std::int32_t(local->values[(token >> kSwizzleShift) & 3]), 0, 255);
        return Shader_Format("%d", count);
    }
    // Otherwise the count is read at run time and the clamp is emitted in GLSL; the legacy dialect
    // clamps through float.
    std::string value = GenerateSourceParamName(state, token, relative, kMaskX);
    if (shader.mContext->Core())
        return Shader_Format("clamp(%s, 0, 255)", value.c_str());
    return Shader_Format("int(clamp(float(%s), 0.0, 255.0))", value.c_str());
}

} // namespace

// Opens a counted loop; the counter is named after the current nesting depth, so nested rep and
// loop blocks never share one.
void convert_rep(ConversionState& state)
{
    Qin_ShaderData& shader = *state.shader;
    int d = shader.mLoopDepth;
    std::string count = ClampedCount(state, state.sources[0], state.sourceRelative[0]);
    // With depth 0 and count 3 this emits "for( LoopTemp0 = 0; LoopTemp0 < 3; LoopTemp0++ )".
    Out(state).AddText("for( LoopTemp%d = 0; LoopTemp%d < %s; LoopTemp%d++ )\n{\n", d, d, count.c_str(), d);
    // The depth must stay raised until the matching endrep, which lowers it in convert_end.
    ++shader.mLoopDepth;
}

// Opens a loop with the aL register: the integer constant gives the count in x, the start in y and
// the step in z.
void convert_loop(ConversionState& state)
{
    Qin_ShaderData& shader = *state.shader;
    int d = shader.mLoopDepth;
    int a = shader.mLoopRegisterDepth;
    std::uint32_t integer = state.sources[1];
    // A counter runs the count whatever the step's sign; aL follows.
    if (const Qin_ShaderConstant* local = shader.IntLocal(RegisterNumberOf(integer))) {
        // Constant (3, 0, 4) emits a loop of three passes with Loop set to 0, 4 and 8; only the
        // count is clamped, start and step pass unchanged.
        std::int32_t count = std::clamp(std::int32_t(local->values[0]), 0, 255);
        std::int32_t start = std::int32_t(local->values[1]);
        std::int32_t step = std::int32_t(local->values[2]);
        Out(state).AddText("for( Loop%d = %d, LoopTemp%d = 0; LoopTemp%d < %d; LoopTemp%d++, Loop%d += %d ) {\n", a,
                           start, d, d, count, d, a, step);
    } else {
        // The swizzle is forced to identity so that .x, .y and .z below address the constant's own
        // components.
        std::string t = GenerateSourceParamName(state, (integer & ~kSwizzleMask) | kIdentitySwizzle, state.sourceRelative[1], kMaskXYZW);
        std::string count = shader.mContext->Core() ? Shader_Format("clamp(%s.x, 0, 255)", t.c_str())
                                                    : Shader_Format("int(clamp(float(%s.x), 0.0, 255.0))", t.c_str());
        Out(state).AddText("for( LoopTemp%d = 0, Loop%d = %s.y; LoopTemp%d < %s; LoopTemp%d++, Loop%d += %s.z ) {\n", d,
                           a, t.c_str(), d, count.c_str(), d, a, t.c_str());
    }
    // Both depths rise so a nested loop gets its own LoopTemp and Loop names.
    ++shader.mLoopRegisterDepth;
    ++shader.mLoopDepth;
}

// Closes any block; only endrep and endloop undo the depth counters that rep and loop raised, in
// the same pairs.
void convert_end(ConversionState& state)
{
    Qin_ShaderData& shader = *state.shader;
    Out(state).AddText("}\n");
    if (state.info->opcode == kOpEndRep) {
        --shader.mLoopDepth;
    } else if (state.info->opcode == kOpEndLoop) {
        --shader.mLoopDepth;
        --shader.mLoopRegisterDepth;
    }
}

// Boolean if: opens a block on one source component; else and end close or continue it.
void convert_if(ConversionState& state)
{
    Out(state).AddText("if( %s )\n{\n", Src(state, 0, kMaskX).c_str());
}

void convert_else(ConversionState& state)
{
    Out(state).AddText("}\nelse\n{\n");
}

// The comparison comes from the instruction token's control field.
void convert_ifc(ConversionState& state)
{
    Out(state).AddText("if( %s %s %s ) {\n", Src(state, 0, kMaskX).c_str(), ComparisonOperator(state.token),
                       Src(state, 1, kMaskX).c_str());
}

// Leaves the innermost loop when the comparison of two scalar components holds.
void convert_breakc(ConversionState& state)
{
    Out(state).AddText("if( %s %s %s ) break;\n", Src(state, 0, kMaskX).c_str(), ComparisonOperator(state.token),
                       Src(state, 1, kMaskX).c_str());
}

void convert_break(ConversionState& state)
{
    Out(state).AddText("break;\n");
}

// Leaves the loop when the selected predicate component is true.
void convert_breakp(ConversionState& state)
{
    Out(state).AddText("if( %s ) break;\n", Src(state, 0, kMaskX).c_str());
}

// Writes comparison results into the predicate register directly, without Head, so no shift
// wrapper is applied.
void convert_setp(ConversionState& state)
{
    Dest dest;
    if (!DestOf(state, state.dest, &dest))
        return;
    std::string s0 = Src(state, 0, dest.mask), s1 = Src(state, 1, dest.mask);
    // Two or more components need the component-wise function, since the GLSL operators compare
    // scalars.
    if (dest.n >= 2)
        Out(state).AddText("%s%s = %s( %s, %s );\n", dest.name.c_str(), dest.suffix.c_str(),
                           ComparisonFunction(state.token), s0.c_str(), s1.c_str());
    else
        Out(state).AddText("%s%s = ( %s %s %s );\n", dest.name.c_str(), dest.suffix.c_str(), s0.c_str(),
                           ComparisonOperator(state.token), s1.c_str());
}

// Translates one decoded instruction, wrapping predicated instructions and inlining subroutine
// calls.
void Qin_ShaderData::EmitInstruction(TextBuffer& buffer, const ShaderInstruction& instr)
{
    const ShaderInstructionInfo* info = instr.info;
    ConversionState state = {};
    state.shader = this;
    state.info = info;
    state.token = instr.token;
    state.dest = instr.dest;
    state.destRelative = instr.destRelative;
    state.predicate = instr.predicate;
    std::copy(std::begin(instr.sources), std::end(instr.sources), state.sources);
    std::copy(std::begin(instr.sourceRelative), std::end(instr.sourceRelative), state.sourceRelative);
    // Every converter writes through this pointer, so it is set before any converter or source
    // name is generated.
    state.buffer = &buffer;

    std::uint32_t opcode = instr.Opcode();
    // Calls are not emitted as functions: the callee's instructions are translated in place, each
    // time it is called.
    if (opcode == kOpCall || opcode == kOpCallNz) {
        // The label is the register number of the first source; an unknown label emits nothing.
        const Subroutine* callee = FindSubroutine(RegisterNumberOf(instr.sources[0]));
        if (!callee)
            return;
        // callnz tests source 1's first component; a predicated call tests the predicate; a plain
        // call gets no block.
        bool conditional = opcode == kOpCallNz || instr.predicate;
        if (opcode == kOpCallNz)
            buffer.AddText("if( %s )\n{\n", Src(state, 1, kMaskX).c_str());
        else if (instr.predicate)
            buffer.AddText("if( %s )\n{\n", GenerateSourceParamName(state, instr.predicate, 0, kMaskX).c_str());
        EmitRange(buffer, callee->first, callee->end);
        if (conditional)
            buffer.AddText("}\n");
        return;
    }
    // Opcodes without a converter produce no text.
    if (!info->converter)
        return;

    // texkill has a destination token but writes nothing, so it is treated like the instructions
    // without a destination.
    bool writes = info->hasDestination && opcode != kOpTexKill;
    if (instr.predicate && !writes) {
        // A predicated instruction without a destination runs when the
        // predicate's first selected component holds.
        buffer.AddText("if( %s )\n{\n", GenerateSourceParamName(state, instr.predicate, 0, kMaskX).c_str());
        info->converter(state);
        buffer.AddText("}\n");
        return;
    }
    if (instr.predicate) {
        // The vertex address register holds integers, so its predicated result goes through the
        // integer helper.
        bool integer = !mIsPixelShader && RegisterTypeOf(instr.dest) == kRegAddressOrTexture;
        state.destinationOverride = integer ? "PredicateHelpI" : "PredicateHelp";
    }
    // With a predicate set, the converter writes into the helper instead of the real destination.
    info->converter(state);
    // The saturate clamp is applied to the name the state resolves to, the helper when predicated,
    // before any component is copied.
    if (info->hasDestination && (instr.dest & kResultModifierMask)) {
        std::string name, suffix;
        GenerateDestParamName(state, instr.dest, instr.destRelative, &name, &suffix);
        if (instr.dest & kSaturateBit)
            buffer.AddText("%s%s = clamp(%s%s, 0.0, 1.0);\n", name.c_str(), suffix.c_str(), name.c_str(), suffix.c_str());
        if (instr.dest & kCentroidBit)
            Qin_Log(QIN_LOG_ERROR, "_centroid modifier not supported atm, add it please.");
    }
    if (instr.predicate) {
        // Copy the components whose predicate holds.
        ConversionState real = state;
        // Cleared so the name below is the real destination register, not the helper.
        real.destinationOverride = nullptr;
        std::string name, suffix;
        GenerateDestParamName(real, instr.dest, instr.destRelative, &name, &suffix);
        // A single-component destination is copied as the helper's x component.
        bool single = Shader_IsSingleComponent(instr.dest);
        std::uint32_t mask = single ? kMaskX : (instr.dest & kWriteMaskMask);
        const char* letters = mIsPixelShader ? "rgba" : "xyzw";
        for (int c = 0; c < 4; ++c) {
            if (!(mask & (kMaskX << c)))
                continue;
            // Each written component is guarded by its own predicate component: a write to r0.xz
            // becomes two if statements.
            std::string condition = GenerateSourceParamName(state, instr.predicate, 0, kMaskX << c);
            if (single)
                buffer.AddText("if( %s ) %s = %s.x;\n", condition.c_str(), name.c_str(), state.destinationOverride);
            else
                buffer.AddText("if( %s ) %s.%c = %s.%c;\n", condition.c_str(), name.c_str(), letters[c],
                               state.destinationOverride, letters[c]);
        }
    }
}

// Emits instructions in program order; the range is cut at the decoded list's size, so an end past
// it stops at the last instruction.
void Qin_ShaderData::EmitRange(TextBuffer& buffer, std::size_t first, std::size_t end)
{
    for (std::size_t i = first; i < end && i < mDecoded.size(); ++i)
        EmitInstruction(buffer, mDecoded[i]);
}

void Qin_ShaderData::GenerateShaderBody(TextBuffer& buffer)
{
    // The depth counters restart at zero for each generated body, so loop variable names begin at
    // 0 each time.
    mLoopDepth = 0;
    mLoopRegisterDepth = 0;
    // Only instructions before mMainEnd form main; any others appear only where a call inlines
    // their range.
    EmitRange(buffer, 0, mMainEnd);
}
