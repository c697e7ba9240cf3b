/*
 * Answers ISO 639 lookups from a constant table compiled in from Iso639Table.inc. Each lookup
 * checks the code's length first and returns "" at once when it is wrong. It then lower-cases the
 * code and scans the rows in order, so the first matching row wins. Names are cut at the first
 * ";". Packed codes are split into two letters and sent through the two-letter lookups.
 */
#include "dvd/Language.h"

#include <cctype>

namespace {

// One table row. bibliographic is "" when the row has no separate bibliographic form, which
// LanguageAlpha3FromAlpha2 relies on.
struct LanguageRow {
    const char* alpha2;
    const char* alpha3;
    const char* bibliographic;
    const char* name;
};

constexpr LanguageRow kLanguages[] = {
#include "Iso639Table.inc"
};

std::string Lowered(std::string_view code)
{
    std::string out(code);
    // Goes through unsigned char because std::tolower on a negative char is undefined.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The table's names list variants separated by "; " ("Dutch; Flemish"); the first one is used.
std::string FirstName(const char* name)
{
    std::string_view text(name);
    const size_t cut = text.find(';');
    return std::string(cut == std::string_view::npos ? text : text.substr(0, cut));
}

const LanguageRow* FindAlpha3(std::string_view code)
{
    if (code.size() != 3)
        return nullptr;
    const std::string key = Lowered(code);
    for (const LanguageRow& row : kLanguages) {
        // Either form finds the row: "GER" and "deu" give the same one.
        if (key == row.alpha3 || key == row.bibliographic)
            return &row;
    }
    return nullptr;
}

}  // namespace

std::string LanguageNameFromAlpha2(std::string_view code)
{
    if (code.size() != 2)
        return {};
    const std::string key = Lowered(code);
    for (const LanguageRow& row : kLanguages) {
        // A row whose two-letter code is "" never matches, since the key always has two
        // characters.
        if (key == row.alpha2)
            return FirstName(row.name);
    }
    return {};
}

std::string LanguageNameFromPacked(uint32_t packedCode)
{
    // Bits 8-15, then 0-7: 0x6E6C gives "nl".
    const char letters[2] = {static_cast<char>((packedCode >> 8) & 0xFF),
                             static_cast<char>(packedCode & 0xFF)};
    return LanguageNameFromAlpha2(std::string_view(letters, 2));
}

std::string LanguageNameFromAlpha3(std::string_view code)
{
    const LanguageRow* row = FindAlpha3(code);
    return row ? FirstName(row->name) : std::string();
}

std::string LanguageAlpha2FromAlpha3(std::string_view code)
{
    const LanguageRow* row = FindAlpha3(code);
    return row ? std::string(row->alpha2) : std::string();
}

std::string LanguageAlpha3FromAlpha2(std::string_view code)
{
    if (code.size() != 2)
        return {};
    const std::string key = Lowered(code);
    for (const LanguageRow& row : kLanguages) {
        if (key == row.alpha2)
            return *row.bibliographic ? row.bibliographic : row.alpha3;
    }
    return {};
}

std::string LanguageTerminologyFromAlpha2(std::string_view code)
{
    if (code.size() != 2)
        return {};
    const std::string key = Lowered(code);
    for (const LanguageRow& row : kLanguages) {
        if (key == row.alpha2)
            return row.alpha3;
    }
    return {};
}

std::string LanguageAlpha3FromPacked(uint32_t packedCode)
{
    const char letters[2] = {static_cast<char>((packedCode >> 8) & 0xFF),
                             static_cast<char>(packedCode & 0xFF)};
    return LanguageAlpha3FromAlpha2(std::string_view(letters, 2));
}
