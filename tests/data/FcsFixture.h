#pragma once
// FCS files built byte by byte from the standard's layout, so the reader is checked against the
// format itself rather than against the writer: a 58-byte HEADER, TEXT right after it, DATA after
// TEXT.
#include <QByteArray>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace fcsfixture {

struct Parameter
{
    std::string shortName = {};
    std::string longName = {}; // $PnS; left out when empty, as are the others
    std::string bits = {};
    std::string range = {};
    std::string scale = "0,0";
};

struct FcsSpec
{
    std::string version = "FCS3.0";
    char delimiter = '\\';
    // Written in this order, before the parameters' keywords.
    std::vector<std::pair<std::string, std::string>> keywords;
    std::vector<Parameter> parameters;
    std::string data;
    // Off: the HEADER's DATA offsets are 0 and TEXT gives $BEGINDATA and $ENDDATA.
    bool dataOffsetsInHeader = true;
};

// A list-mode spec with the usual required keywords.
inline FcsSpec listMode(const std::string& dataType, const std::string& byteOrder, int events,
                        std::vector<Parameter> parameters)
{
    FcsSpec spec;
    spec.keywords = {{"$BYTEORD", byteOrder},
                     {"$DATATYPE", dataType},
                     {"$MODE", "L"},
                     {"$NEXTDATA", "0"},
                     {"$PAR", std::to_string(parameters.size())},
                     {"$TOT", std::to_string(events)}};
    spec.parameters = std::move(parameters);
    return spec;
}

// Values packed in the given byte order.
template <class T> std::string packed(const std::vector<T>& values, bool bigEndian)
{
    std::string out;
    for (const T v : values) {
        char bytes[sizeof(T)];
        std::memcpy(bytes, &v, sizeof(T));
        if (bigEndian)
            for (size_t i = 0; i < sizeof(T) / 2; ++i)
                std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
        out.append(bytes, sizeof(T));
    }
    return out;
}

inline std::string headerField(int64_t value)
{
    const std::string digits = std::to_string(value);
    return std::string(8 - digits.size(), ' ') + digits;
}

inline QByteArray buildFcs(const FcsSpec& spec)
{
    constexpr int64_t textBegin = 58;
    const std::string d(1, spec.delimiter);
    std::string text = d;
    for (const auto& pair : spec.keywords)
        text += pair.first + d + pair.second + d;
    for (size_t i = 0; i < spec.parameters.size(); ++i) {
        const Parameter& p = spec.parameters[i];
        const std::string key = "$P" + std::to_string(i + 1);
        text += key + "N" + d + p.shortName + d;
        if (!p.longName.empty())
            text += key + "S" + d + p.longName + d;
        if (!p.bits.empty())
            text += key + "B" + d + p.bits + d;
        if (!p.range.empty())
            text += key + "R" + d + p.range + d;
        if (!p.scale.empty())
            text += key + "E" + d + p.scale + d;
    }
    // Zero-padded so that the lengths are known before the offsets are.
    auto fixed = [](int64_t v) {
        const std::string digits = std::to_string(v);
        return std::string(12 - digits.size(), '0') + digits;
    };
    if (!spec.dataOffsetsInHeader)
        text += "$BEGINDATA" + d + fixed(0) + d + "$ENDDATA" + d + fixed(0) + d;
    const int64_t textEnd = textBegin + int64_t(text.size()) - 1;
    const int64_t dataBegin = textEnd + 1;
    const int64_t dataEnd = dataBegin + int64_t(spec.data.size()) - 1;
    if (!spec.dataOffsetsInHeader) {
        const size_t at = text.size() - (9 + 12 + 1) - (11 + 12 + 1);
        text.replace(at, 11 + 12, "$BEGINDATA" + d + fixed(dataBegin));
        text.replace(at + 11 + 12 + 1, 9 + 12, "$ENDDATA" + d + fixed(dataEnd));
    }

    std::string head = spec.version;
    head.resize(10, ' ');
    head += headerField(textBegin) + headerField(textEnd);
    head += spec.dataOffsetsInHeader ? headerField(dataBegin) + headerField(dataEnd)
                                     : headerField(0) + headerField(0);
    head += headerField(0) + headerField(0);
    const std::string file = head + text + spec.data;
    return QByteArray(file.data(), int(file.size()));
}

} // namespace fcsfixture
