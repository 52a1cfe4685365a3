/*
 * Runs shader byte code on the CPU, one instruction at a time, over a Machine whose register files
 * are seeded from the caller's inputs. ShaderOracle_Run reads the version token and then walks the
 * stream. It skips comments, declarations and phase markers, and loads def literals straight into
 * registers. Every other instruction reads a destination token and its source tokens: Source
 * fetches a register through Register and applies the swizzle and modifier, the opcode switch
 * builds a four-component result, and Write applies the shift, write mask and saturation. The
 * first problem recorded in the Machine ends the walk, and the result reports it together with the
 * output registers.
 */
#include "shader_oracle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Register files sized to the largest index Register accepts. pixel, major and minor come from the
// version token and steer the model-dependent cases, and a non-empty problem stops the run.
struct Machine {
    bool pixel = false;
    int major = 0;
    int minor = 0;
    OracleVector r[32] = {};
    OracleVector c[256] = {};
    OracleVector v[16] = {};
    OracleVector t[8] = {};
    OracleVector oC0 = {};
    OracleVector oD[2] = {};
    OracleVector oT[12] = {};
    OracleVector oPos = {};
    const OracleInputs* inputs = nullptr;
    std::string problem;
};

unsigned TypeOf(std::uint32_t token)
{
    // Joins bits 28-30 with bits 11-12 moved down to bits 3-4, giving a type from 0 to 31.
    // 0x800F0800 has bit 11 set and bits 28-30 clear, so it yields 8, which Register maps to oC0.
    return ((token >> 28) & 7) | ((token >> 8) & 0x18);
}

OracleVector* Register(Machine& m, std::uint32_t token)
{
    // The low 11 bits are the register number. Each case checks it against its file's size and
    // gives nullptr when it is out of range, as do type 3 outside pixel shaders and any unlisted
    // type.
    unsigned number = token & 0x7FF;
    switch (TypeOf(token)) {
    case 0: return number < 32 ? &m.r[number] : nullptr;
    case 1: return number < 16 ? &m.v[number] : nullptr;
    case 2: return number < 256 ? &m.c[number] : nullptr;
    case 3: return m.pixel && number < 8 ? &m.t[number] : nullptr;
    case 4: return number == 0 ? &m.oPos : nullptr;
    case 5: return number < 2 ? &m.oD[number] : nullptr;
    case 6: return number < 12 ? &m.oT[number] : nullptr;
    case 8: return number == 0 ? &m.oC0 : nullptr;
    default: return nullptr;
    }
}

OracleVector Source(Machine& m, std::uint32_t token)
{
    OracleVector* reg = Register(m, token);
    if (!reg) {
        m.problem = "a source register the oracle does not hold";
        return {};
    }
    OracleVector in = *reg, out;
    // Bits 16-23 hold four 2-bit selectors, one per output component. 0xE4 there, as in
    // 0xA0E40000, picks 0,1,2,3 and leaves the vector as it is, while 0x00 replicates x.
    for (int i = 0; i < 4; ++i)
        out[i] = in[(token >> (16 + 2 * i)) & 3];
    // The modifier applies after the swizzle. An unknown code sets the problem but leaves each
    // component as swizzled.
    unsigned modifier = (token >> 24) & 0xF;
    for (float& x : out) {
        switch (modifier) {
        case 0: break;
        case 1: x = -x; break;
        case 2: x = x - 0.5f; break;
        case 3: x = -(x - 0.5f); break;
        case 4: x = 2.0f * (x - 0.5f); break;
        case 5: x = -2.0f * (x - 0.5f); break;
        case 6: x = 1.0f - x; break;
        case 7: x = 2.0f * x; break;
        case 8: x = -2.0f * x; break;
        case 11: x = std::fabs(x); break;
        case 12: x = -std::fabs(x); break;
        default: m.problem = "a source modifier the oracle does not know"; break;
        }
    }
    return out;
}

void Write(Machine& m, std::uint32_t token, OracleVector value)
{
    OracleVector* reg = Register(m, token);
    if (!reg) {
        m.problem = "a destination the oracle does not hold";
        return;
    }
    unsigned shift = (token >> 24) & 0xF;
    // Bits 24-27 hold the result shift as a signed 4-bit count: 1-7 multiply by 2^shift and 8-15
    // divide by 2^(16-shift), so 15 halves the value and 14 quarters it.
    float scale = shift == 0 ? 1.0f : (shift < 8 ? float(1 << shift) : 1.0f / float(1 << (16 - shift)));
    for (int i = 0; i < 4; ++i) {
        // Bits 16-19 are the write mask; components left out of it keep their old value.
        if (!(token & (0x10000u << i)))
            continue;
        float x = value[i] * scale;
        // Saturation clamps after the shift, so a 0.75 shifted by 1 is stored as 1.0.
        if (token & 0x00100000)
            x = std::clamp(x, 0.0f, 1.0f);
        (*reg)[i] = x;
    }
}

OracleVector Splat(float x)
{
    return {x, x, x, x};
}

} // namespace

OracleOutputs ShaderOracle_Run(const std::uint32_t* tokens, std::size_t count, const OracleInputs& inputs)
{
    Machine m;
    OracleOutputs result;
    // Fewer than two tokens cannot hold a version token and anything after it.
    if (count < 2) {
        result.problem = "no code";
        return result;
    }
    // A version token with 0xFFFF in its high half marks a pixel shader. The next byte is the
    // major model and the low byte the minor, so 0xFFFF0104 is pixel 1.4.
    m.pixel = (tokens[0] >> 16) == 0xFFFF;
    m.major = int((tokens[0] >> 8) & 0xFF);
    m.minor = int(tokens[0] & 0xFF);
    // Constants and inputs are copied in before any def runs, so a def overrides the caller's
    // constant. t registers are seeded only for pixel shaders, since Register refuses them
    // otherwise.
    std::copy(std::begin(inputs.constants), std::end(inputs.constants), m.c);
    std::copy(std::begin(inputs.inputs), std::end(inputs.inputs), m.v);
    if (m.pixel)
        std::copy(std::begin(inputs.texcoords), std::end(inputs.texcoords), m.t);
    std::size_t i = 1;
    // The walk ends at the end token, at the last token, or after the instruction that first sets
    // a problem.
    while (i < count && m.problem.empty()) {
        std::uint32_t token = tokens[i++];
        if (token == 0x0000FFFF)
            break;
        unsigned opcode = token & 0xFFFF;
        // A comment token holds its length in tokens in bits 16-30; those tokens are skipped
        // unread.
        if (opcode == 0xFFFE) {
            i += (token >> 16) & 0x7FFF;
            continue;
        }
        // Reading past count yields 0 instead of touching memory beyond the stream.
        auto next = [&]() { return i < count ? tokens[i++] : 0u; };
        switch (opcode) {
        // A declaration carries two more tokens, skipped without affecting any register.
        case 0x1F: i += 2; continue;     // dcl
        case 0xFFFD: continue;           // phase
        case 0x51: {                     // def: the literal replaces the constant
            std::uint32_t reg = next();
            OracleVector value;
            for (float& x : value) {
                std::uint32_t bits = next();
                std::memcpy(&x, &bits, 4);
                // Model 1 pixel shaders clamp each literal into [-1, 1], so 2.0 loads as 1.0.
                if (m.pixel && m.major == 1)
                    x = std::clamp(x, -1.0f, 1.0f);
            }
            // A def naming a register the Machine does not hold is dropped without setting a
            // problem.
            if (OracleVector* target = Register(m, reg))
                *target = value;
            continue;
        }
        default: break;
        }
        // Every remaining opcode takes its destination token first. Sources follow in operand
        // order, because each src() call consumes the next token.
        std::uint32_t dest = next();
        auto src = [&]() { return Source(m, next()); };
        // out starts at zero, so components an opcode leaves unset write 0 wherever the mask lets
        // them through.
        OracleVector a, b, c, out = {};
        switch (opcode) {
        case 0x01: out = src(); break;                                                           // mov
        case 0x02: a = src(); b = src(); for (int k = 0; k < 4; ++k) out[k] = a[k] + b[k]; break; // add
        case 0x03: a = src(); b = src(); for (int k = 0; k < 4; ++k) out[k] = a[k] - b[k]; break; // sub
        case 0x05: a = src(); b = src(); for (int k = 0; k < 4; ++k) out[k] = a[k] * b[k]; break; // mul
        case 0x04: a = src(); b = src(); c = src(); for (int k = 0; k < 4; ++k) out[k] = a[k] * b[k] + c[k]; break;
        // The three- and four-component dot products replicate their sum to every component.
        case 0x08: a = src(); b = src(); out = Splat(a[0] * b[0] + a[1] * b[1] + a[2] * b[2]); break;
        case 0x09: a = src(); b = src(); out = Splat(a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]); break;
        case 0x0A: a = src(); b = src(); for (int k = 0; k < 4; ++k) out[k] = std::min(a[k], b[k]); break;
        case 0x0B: a = src(); b = src(); for (int k = 0; k < 4; ++k) out[k] = std::max(a[k], b[k]); break;
        // Per-component comparisons give 1.0 or 0.0.
        case 0x0C: a = src(); b = src(); for (int k = 0; k < 4; ++k) out[k] = a[k] < b[k] ? 1.0f : 0.0f; break;
        case 0x0D: a = src(); b = src(); for (int k = 0; k < 4; ++k) out[k] = a[k] >= b[k] ? 1.0f : 0.0f; break;
        // rcp and rsq read the replicated component the fixtures give them.
        case 0x06: a = src(); out = Splat(1.0f / a[0]); break;
        case 0x07: a = src(); out = Splat(1.0f / std::sqrt(std::fabs(a[3]))); break;
        // Blends c toward b by a: with a = 0.25, b = 1 and c = 0 the result is 0.25.
        case 0x12: a = src(); b = src(); c = src(); for (int k = 0; k < 4; ++k) out[k] = a[k] * b[k] + (1 - a[k]) * c[k]; break;
        // Keeps the fractional part toward minus infinity, so -1.25 gives 0.75.
        case 0x13: a = src(); for (int k = 0; k < 4; ++k) out[k] = a[k] - std::floor(a[k]); break;
        case 0x23: a = src(); for (int k = 0; k < 4; ++k) out[k] = std::fabs(a[k]); break;
        // Per component, picks b where a is at least zero and c otherwise.
        case 0x58: a = src(); b = src(); c = src(); for (int k = 0; k < 4; ++k) out[k] = a[k] >= 0 ? b[k] : c[k]; break;
        case 0x50: a = src(); b = src(); c = src();
            for (int k = 0; k < 4; ++k) {
                // Model 1.0-1.3 test the replicated r0.a; 1.4 per component.
                float condition = (m.major == 1 && m.minor < 4) ? a[3] : a[k];
                // The threshold is strict: a condition of exactly 0.5 selects c.
                out[k] = condition > 0.5f ? b[k] : c[k];
            }
            break;
        case 0x14: case 0x15: case 0x16: case 0x17: case 0x18: { // m4x4, m4x3, m3x4, m3x3, m3x2
            // Each row is {columns, rows}, indexed by opcode - 0x14.
            static const int shapes[5][2] = {{4, 4}, {4, 3}, {3, 4}, {3, 3}, {3, 2}};
            const int columns = shapes[opcode - 0x14][0], rows = shapes[opcode - 0x14][1];
            a = src();
            std::uint32_t matrix = next();
            // Row registers are consecutive, because adding row to the matrix token raises its
            // register number. A 4x3 macro on c4 reads c4, c5 and c6 and fills out[0..2], while
            // out[3] stays 0.
            for (int row = 0; row < rows; ++row) {
                // Each row goes through Source, so that row token's swizzle and modifier apply.
                b = Source(m, matrix + std::uint32_t(row));
                float sum = 0;
                for (int k = 0; k < columns; ++k)
                    sum += a[k] * b[k];
                out[row] = sum;
            }
            break;
        }
        // A two-component dot product plus c's first component, replicated.
        case 0x5A: a = src(); b = src(); c = src(); out = Splat(a[0] * b[0] + a[1] * b[1] + c[0]); break;
        case 0x40: // texcoord (1.1-1.3: the clamped coordinate) / texcrd
            // Below model 1.4, the value is the input t register named by the destination number,
            // clamped to [0, 1]. It reads inputs.texcoords directly, not m.t, so earlier writes to
            // t do not change it.
            if (m.major == 1 && m.minor < 4) {
                OracleVector coordinate = inputs.texcoords[dest & 7];
                for (float& x : coordinate)
                    x = std::clamp(x, 0.0f, 1.0f);
                out = coordinate;
            } else {
                out = src();
            }
            break;
        case 0x42: { // tex / texld: 1x1 textures give their texel
            unsigned sampler;
            // Model 1 names the sampler by the destination number. In 1.4 a source token follows,
            // which is read and ignored. Model 1 always gives the sampler's texel and never calls
            // inputs.sample.
            if (m.major == 1) {
                sampler = dest & 0x7FF;
                if (m.minor >= 4)
                    next();
            } else {
                OracleVector coordinate = src();
                std::uint32_t samplerToken = next();
                sampler = samplerToken & 0x7FF;
                // The sampler number is masked to 0-15 for the texel table, and the sampler
                // token's swizzle bits then reorder the texel.
                OracleVector texel = inputs.sample ? inputs.sample(sampler, coordinate) : inputs.texels[sampler & 15];
                for (int k = 0; k < 4; ++k)
                    out[k] = texel[(samplerToken >> (16 + 2 * k)) & 3];
                break;
            }
            out = inputs.texels[sampler & 15];
            break;
        }
        default:
            // The unknown opcode still reaches Write with a zero result before the loop stops.
            m.problem = "opcode " + std::to_string(opcode) + " is not straight-line arithmetic";
            break;
        }
        // Write also runs for an instruction whose sources set a problem; the loop stops only at
        // its next check.
        Write(m, dest, out);
    }
    result.ok = m.problem.empty();
    result.problem = m.problem;
    // Model 1 pixel shaders leave their colour in r0, which is reported in place of oC0.
    result.color = m.pixel && m.major == 1 ? m.r[0] : m.oC0;
    result.diffuse = m.oD[0];
    result.position = m.oPos;
    std::copy(std::begin(m.oD), std::end(m.oD), result.colours);
    std::copy(std::begin(m.oT), std::end(m.oT), result.outputs);
    return result;
}
