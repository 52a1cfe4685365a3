/*
 * Parses an XGSF global-settings buffer into an XactGlobalSettings, then evaluates curves and
 * category chains at run time. XactGlobalSettings_Load checks the signature and runs ReadHeader,
 * ReadCategories, ReadVariables and ReadCurves in that order over one Qin_DataReader. Each step
 * seeks to absolute offsets taken from the header, and the first failure abandons the load.
 * Category and variable names lie back to back, so each name starts where the previous one ended.
 * Curves are indexed by file offset in curveByOffset, so CurveAt can resolve the offsets that
 * sound banks use.
 */
#include "x3daudio1_4/globalSettings.h"

#include "common/logging.h"
#include "x3daudio1_4/dataReader.h"

#include <cmath>
#include <cstring>

namespace {

// The fast and slow segment shapes: from 0 at T[0] rising to 1 at T[100].
const float kShape[101] = {
    0.000000f, 0.074909f, 0.110830f, 0.138672f, 0.167201f, 0.186563f, 0.208641f, 0.228503f, 0.246047f, 0.263727f,
    0.281530f, 0.296875f, 0.312289f, 0.327761f, 0.343283f, 0.358845f, 0.371836f, 0.387446f, 0.400463f, 0.413484f,
    0.426502f, 0.439512f, 0.452508f, 0.465484f, 0.475848f, 0.488775f, 0.501668f, 0.511953f, 0.524769f, 0.534985f,
    0.545166f, 0.557838f, 0.567929f, 0.577976f, 0.589221f, 0.600403f, 0.610285f, 0.620110f, 0.629875f, 0.639578f,
    0.649216f, 0.658785f, 0.668284f, 0.677708f, 0.687056f, 0.696324f, 0.705510f, 0.714610f, 0.723623f, 0.732544f,
    0.741371f, 0.749015f, 0.757658f, 0.765137f, 0.773587f, 0.781929f, 0.790160f, 0.798278f, 0.805287f, 0.812204f,
    0.819996f, 0.827664f, 0.835205f, 0.842617f, 0.848993f, 0.856154f, 0.862306f, 0.869206f, 0.875962f, 0.882572f,
    0.889033f, 0.895343f, 0.900736f, 0.906753f, 0.912610f, 0.918304f, 0.923832f, 0.929191f, 0.934379f, 0.939392f,
    0.944228f, 0.949453f, 0.953903f, 0.958167f, 0.962241f, 0.966124f, 0.970259f, 0.974144f, 0.977383f, 0.980418f,
    0.983920f, 0.986486f, 0.989392f, 0.991473f, 0.993765f, 0.995530f, 0.997008f, 0.998308f, 0.999245f, 0.999810f,
    1.000000f,
};

// Linearly interpolates kShape at a position on a 0..100 scale, clamped at both ends. For s =
// 12.5, h = 12 and the result is kShape[12] + (kShape[13] - kShape[12]) * 0.5. The h > 99 test
// keeps i + 1 within the 101 entries, so s of 100 or more gives 1 and negative s gives 0.
double Shape(double s)
{
    double h = std::floor(s);
    if (h > 99)
        return 1;
    if (h < 0)
        return 0;
    auto i = static_cast<int>(h);
    return kShape[i] + (double{kShape[i + 1]} - kShape[i]) * (s - h);
}

// Byte strides of one category record (5 skipped bytes, flags, parent, volume, last byte), one
// variable record (flags plus three floats) and one curve point (two floats plus a kind byte).
constexpr std::uint32_t kCategoryRecordBytes = 10;
constexpr std::uint32_t kVariableRecordBytes = 13;
constexpr std::uint32_t kCurvePointBytes = 9;

// Counts and absolute buffer offsets; the section readers seek to these offsets instead of reading
// on from the header.
struct Header {
    std::uint16_t categories = 0;
    std::uint16_t variables = 0;
    std::uint16_t curves = 0;
    std::uint32_t categoryRecords = 0;
    std::uint32_t variableRecords = 0;
    std::uint32_t categoryNames = 0;
    std::uint32_t variableNames = 0;
    std::uint32_t curveRecords = 0;
};

// Unexpected format values are only logged. A read past the end leaves the reader failed, and the
// final Ok reports that failure.
bool ReadHeader(Qin_DataReader& reader, Header* header)
{
    reader.Skip(4); // signature, checked by the caller
    reader.U16();   // version
    if (std::uint16_t format = reader.U16(); reader.Ok() && format != 42)
        Qin_Log(QIN_LOG_WARNING, "Unexpected value at some point in file (1)");
    reader.Skip(11);
    header->categories = reader.U16();
    header->variables = reader.U16();
    if (std::uint16_t value = reader.U16(); reader.Ok() && value != 16)
        Qin_Log(QIN_LOG_WARNING, "Unexpected value at some point in file (5)");
    if (std::uint16_t value = reader.U16(); reader.Ok() && value != 16)
        Qin_Log(QIN_LOG_WARNING, "Unexpected value at some point in file (6)");
    header->curves = reader.U16();
    reader.Skip(4);
    header->categoryRecords = reader.U32();
    header->variableRecords = reader.U32();
    reader.Skip(16);
    header->categoryNames = reader.U32();
    header->variableNames = reader.U32();
    header->curveRecords = reader.U32();
    reader.Skip(8);
    return reader.Ok();
}

// Record i is at categoryRecords + 10 * i, so the third record is at categoryRecords + 20. A set
// bit among the top three flag bits, or a last byte of 4 or more, rejects the whole file.
bool ReadCategories(Qin_DataReader& reader, const Header& header, XactGlobalSettings* out)
{
    out->categories.reserve(header.categories);
    std::uint64_t namePosition = header.categoryNames;
    for (std::uint32_t i = 0; i < header.categories; ++i) {
        XactCategory category;
        reader.SetPosition(std::uint64_t{header.categoryRecords} + std::uint64_t{kCategoryRecordBytes} * i);
        reader.Skip(5);
        std::uint8_t flags = reader.U8();
        category.parent = reader.U16();
        std::uint8_t volume = reader.U8();
        std::uint8_t last = reader.U8();
        if (!reader.Ok() || (flags & 0xE0) || last >= 4)
            return reader.Fail();
        category.backgroundMusic = (last & 1) != 0;
        category.volumeDb.Set(Xact_VolumeByteToDb(volume));
        reader.SetPosition(namePosition);
        if (!reader.String(&category.name))
            return false;
        namePosition = reader.Position();
        // If several categories are named Music, the last one wins.
        if (category.name == "Music")
            out->musicCategory = static_cast<std::uint16_t>(i);
        out->categories.push_back(std::move(category));
    }
    // Every parent is a category, and walking up from any category ends.
    const std::size_t count = out->categories.size();
    // kXactNone ends a walk. An index at or beyond count names no category, and more steps than
    // there are categories means a cycle. For example, if 0's parent is 1 and 1's parent is 0, the
    // walk from 0 reaches step 4 > 2 and fails.
    for (const XactCategory& category : out->categories) {
        std::uint16_t at = category.parent;
        std::size_t steps = 0;
        while (at != kXactNone) {
            if (at >= count || ++steps > count) {
                Qin_Log(QIN_LOG_WARNING, "XACT global settings: a category's parent %u is %s", at,
                        at >= count ? "no category" : "part of a cycle");
                return reader.Fail();
            }
            at = out->categories[at].parent;
        }
    }
    return true;
}

// Uses the same record-plus-name layout as categories, with 13-byte records; flags of 16 or more
// reject the file.
bool ReadVariables(Qin_DataReader& reader, const Header& header, XactGlobalSettings* out)
{
    out->variables.reserve(header.variables);
    std::uint64_t namePosition = header.variableNames;
    for (std::uint32_t i = 0; i < header.variables; ++i) {
        XactVariable variable;
        reader.SetPosition(std::uint64_t{header.variableRecords} + std::uint64_t{kVariableRecordBytes} * i);
        variable.flags = reader.U8();
        variable.initial = reader.F32();
        variable.minimum = reader.F32();
        variable.maximum = reader.F32();
        if (!reader.Ok() || variable.flags >= 16)
            return reader.Fail();
        // This stores to the shared float directly rather than through XactVariable::Set, so the
        // initial value is not clamped to minimum..maximum.
        variable.value.Set(variable.initial);
        variable.index = static_cast<std::uint16_t>(i);
        reader.SetPosition(namePosition);
        if (!reader.String(&variable.name))
            return false;
        namePosition = reader.Position();
        variable.attackTime = variable.name == "AttackTime";
        variable.releaseTime = variable.name == "ReleaseTime";
        out->variables.push_back(std::move(variable));
    }
    return true;
}

// Curves lie back to back, each a 5-byte head followed by its points. The point count is checked
// against the bytes left before reserving: 1000 points need 9000 bytes.
bool ReadCurves(Qin_DataReader& reader, const Header& header, XactGlobalSettings* out)
{
    // The curve records' offset must lie in the buffer even without curves.
    if (!reader.SetPosition(header.curveRecords))
        return false;
    out->curves.reserve(header.curves);
    for (std::uint32_t i = 0; i < header.curves; ++i) {
        XactCurve curve;
        curve.fileOffset = reader.Position();
        curve.variable = reader.U16();
        std::uint16_t points = reader.U16();
        curve.parameter = reader.U8();
        if (!reader.Ok() || std::uint64_t{points} * kCurvePointBytes > reader.Left())
            return reader.Fail();
        // Variables must already be loaded, which is why ReadVariables runs before this.
        if (curve.variable >= out->variables.size()) {
            Qin_Log(QIN_LOG_WARNING, "XACT global settings: a curve is driven by variable %u of %zu", curve.variable,
                    out->variables.size());
            return reader.Fail();
        }
        curve.points.reserve(points);
        for (std::uint32_t p = 0; p < points; ++p) {
            XactCurvePoint point;
            point.x = reader.F32();
            point.y = reader.F32();
            point.kind = reader.U8();
            if (!reader.Ok())
                return false;
            if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
                Qin_Log(QIN_LOG_WARNING, "XACT global settings: a curve point is not a finite number");
                return reader.Fail();
            }
            curve.points.push_back(point);
        }
        out->curveByOffset.emplace(curve.fileOffset, static_cast<std::uint16_t>(out->curves.size()));
        out->curves.push_back(std::move(curve));
    }
    return true;
}

} // namespace

// Checks maximum first, then minimum; with a range of 0..10, 12 becomes 10 and -3 becomes 0.
void XactVariable::Set(float wanted)
{
    if (wanted > maximum)
        wanted = maximum;
    else if (wanted < minimum)
        wanted = minimum;
    value.Set(wanted);
}

float XactCurve::Evaluate(float input) const
{
    const std::size_t n = points.size();
    std::size_t i = 0;
    while (i < n && input > points[i].x)
        ++i;
    if (i == 0)
        return points[0].y;
    if (i == n)
        return points[n - 1].y;
    // In double precision: finite floats never overflow there.
    const XactCurvePoint& from = points[i - 1];
    const XactCurvePoint& to = points[i];
    double dx = double{to.x} - from.x;
    double dy = double{to.y} - from.y;
    double t = (double{input} - from.x) / dx;
    double f = t;
    switch (to.kind) {
    case 1: f = Shape(t * 100); break;
    case 2: f = 1 - Shape((1 - t) * 100); break;
    case 3: f = dy >= 0 ? std::sqrt(1 - (1 - t) * (1 - t)) : 1 - std::sqrt(1 - t * t); break;
    default: break;
    }
    return static_cast<float>(from.y + dy * f);
}

int XactGlobalSettings::CurveAt(std::uint32_t fileOffset) const
{
    auto found = curveByOffset.find(fileOffset);
    return found == curveByOffset.end() ? -1 : found->second;
}

// Walks parent links while the index is below the category count, for at most that many steps. A
// child at -6 dB under a parent at -3 dB gives -9.
float XactGlobalSettings::CategoryVolume(std::uint16_t category) const
{
    float total = 0;
    // The walk is bounded as well as checked for cycles at load.
    for (std::size_t steps = 0; category < categories.size() && steps < categories.size(); ++steps) {
        total += categories[category].volumeDb.Get();
        category = categories[category].parent;
    }
    return total;
}

// An ancestor at or beyond the category count never matches.
bool XactGlobalSettings::CategoryWithin(std::uint16_t category, std::uint16_t ancestor) const
{
    for (std::size_t steps = 0; category < categories.size() && steps < categories.size(); ++steps) {
        if (category == ancestor)
            return true;
        category = categories[category].parent;
    }
    return false;
}

float Xact_VolumeByteToDb(std::uint8_t volume)
{
    // A byte of 255 gives about +6 dB, so bytes above 180 boost the sound.
    return static_cast<float>(17.2827 * std::log((volume + 0.699175) / 180.699175));
}

// Builds into a local and moves it into out only on success, so out stays default after any
// failure.
bool XactGlobalSettings_Load(const void* buffer, std::uint32_t size, XactGlobalSettings* out)
{
    *out = XactGlobalSettings();
    if (!buffer || size < 4 || std::memcmp(buffer, "XGSF", 4) != 0)
        return false;
    Qin_DataReader reader(buffer, size);
    Header header;
    XactGlobalSettings settings;
    if (!ReadHeader(reader, &header) || !ReadCategories(reader, header, &settings) ||
        !ReadVariables(reader, header, &settings) || !ReadCurves(reader, header, &settings))
        return false;
    *out = std::move(settings);
    return true;
}
