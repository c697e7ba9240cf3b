/*
 * Reads and writes the registry-style text store. Parse splits the text into lines: "[path]" lines
 * open keys, and "name"=type:data lines add values to the current key. Quote, Unquote and
 * ParseValue handle the value syntax, and Serialise writes the same syntax back so its output
 * parses again. Lookups and setters match key paths and value names without regard to case,
 * through FindKey. m_corrupt, set by Load or Parse on a bad file, makes CanWrite and therefore
 * Save refuse, so an unreadable file is never overwritten with a partial store.
 */
#include "profiles/PreferenceStore.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "profiles/AppPaths.h"
#include "profiles/TextCase.h"

namespace {

std::string Quote(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        // A tab becomes \t and byte 0x01 becomes \x01. Bytes from 0x80 up, such as UTF-8, pass
        // through unchanged.
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Any other control character (a folder name may hold one) as \xHH, so that the
            // file still reads back.
            if (static_cast<unsigned char>(c) < 0x20) {
                // Room for "\xHH" and its terminator.
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(c));
                out += escape;
            } else {
                out += c;
            }
            break;
        }
    }
    return out + "\"";
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads a quoted string at line[pos]; pos ends after the closing quote. False if malformed.
bool Unquote(const std::string& line, size_t& pos, std::string& out)
{
    // pos must sit on the opening quote.
    if (pos >= line.size() || line[pos] != '"')
        return false;
    out.clear();
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        // Raw control characters are refused, because Quote always escapes them.
        if (static_cast<unsigned char>(c) < 0x20)
            return false;
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash at the end of the line, or any escape Quote never writes, is malformed.
        if (++pos >= line.size())
            return false;
        switch (line[pos]) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'x': {
            // Both digits must exist and be hex: "\x41" gives 'A', while "\x4" at the line's end
            // fails. pos += 2 plus the loop's ++pos step past both digits.
            const int hi = pos + 2 < line.size() ? HexDigit(line[pos + 1]) : -1;
            const int lo = hi >= 0 ? HexDigit(line[pos + 2]) : -1;
            if (lo < 0)
                return false;
            out += static_cast<char>(hi << 4 | lo);
            pos += 2;
            break;
        }
        default: return false;
        }
    }
    // Reaching the end of the line without a closing quote is malformed.
    return false;
}

bool StartsWith(const std::string& text, size_t pos, const char* prefix)
{
    // A remainder shorter than prefix simply does not match.
    return text.compare(pos, std::char_traits<char>::length(prefix), prefix) == 0;
}

// Parses the part after '=' of a value line.
bool ParseValue(const std::string& line, size_t pos, StoreValue& value)
{
    if (StartsWith(line, pos, "sz:") || StartsWith(line, pos, "expand_sz:")) {
        // The two string types are told apart by their first letter. pos moves past the first ':'
        // after the type name.
        value.type = line[pos] == 's' ? StoreValue::Type::String : StoreValue::Type::ExpandString;
        pos = line.find(':', pos) + 1;
        // The quoted string must end the line; trailing text makes it corrupt.
        return Unquote(line, pos, value.text) && pos == line.size();
    }
    if (StartsWith(line, pos, "dword:")) {
        pos += 6;
        // Exactly eight hex digits are required: "dword:32" is refused and "dword:00000032" gives
        // 50.
        if (line.size() - pos != 8)
            return false;
        uint32_t number = 0;
        for (; pos < line.size(); ++pos) {
            int d = HexDigit(line[pos]);
            if (d < 0)
                return false;
            number = number << 4 | static_cast<uint32_t>(d);
        }
        value.type = StoreValue::Type::Dword;
        value.number = number;
        return true;
    }
    if (StartsWith(line, pos, "hex:")) {
        pos += 4;
        value.type = StoreValue::Type::Binary;
        value.bytes.clear();
        // Pairs are separated by single commas, with no trailing comma: "hex:0a,ff" gives two
        // bytes. "hex:" with nothing after it gives an empty byte string.
        while (pos < line.size()) {
            if (line.size() - pos < 2)
                return false;
            int hi = HexDigit(line[pos]), lo = HexDigit(line[pos + 1]);
            if (hi < 0 || lo < 0)
                return false;
            value.bytes += static_cast<char>(hi << 4 | lo);
            pos += 2;
            if (pos < line.size()) {
                if (line[pos] != ',' || pos + 1 == line.size())
                    return false;
                ++pos;
            }
        }
        return true;
    }
    return false;
}

} // namespace

CPreferenceStore::CPreferenceStore(std::string filePath) : m_path(std::move(filePath)) {}

HRESULT CPreferenceStore::Load()
{
    // Clearing first leaves the store empty after any failed load.
    m_keys.clear();
    m_corrupt = false;
    struct stat st {};
    // Any stat failure, not only a missing file, counts as no file and leaves the store writable.
    if (stat(m_path.c_str(), &st) != 0)
        return S_FALSE;
    std::string text;
    // A folder or other non-regular entry at the path, or a failed read, marks the store corrupt
    // so that Save never replaces it.
    if (!S_ISREG(st.st_mode) || !ReadWholeFile(m_path, text)) {
        m_corrupt = true;
        return E_FAIL;
    }
    return Parse(text);
}

HRESULT CPreferenceStore::Parse(const std::string& text)
{
    m_keys.clear();
    m_corrupt = false;
    // Keys are parsed into a local vector and only moved into m_keys at the end, so an error part
    // way leaves no partial content.
    std::vector<Key> keys;
    Key* current = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        // A last line without '\n' is still read, and a trailing '\r' from CRLF files is removed
        // below.
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            // "[]" is refused; a key path needs at least one character.
            if (line.size() < 3 || line.back() != ']') {
                m_corrupt = true;
                return E_FAIL;
            }
            std::string path = line.substr(1, line.size() - 2);
            current = nullptr;
            // A repeated section, even in another case, continues the earlier key and keeps its
            // first spelling.
            for (Key& key : keys) {
                if (SameTextIgnoringCase(key.path, path))
                    current = &key;
            }
            if (!current) {
                keys.push_back({path, {}});
                current = &keys.back();
            }
            continue;
        }
        size_t at = 0;
        Value value;
        // A value line before any section header is corrupt.
        if (!current || !Unquote(line, at, value.name) || at >= line.size() || line[at] != '=' ||
            !ParseValue(line, at + 1, value.value)) {
            m_corrupt = true;
            return E_FAIL;
        }
        bool replaced = false;
        // A repeated name overwrites the earlier value in place, keeping its position and first
        // spelling, so the later line wins.
        for (Value& existing : current->values) {
            if (SameTextIgnoringCase(existing.name, value.name)) {
                existing.value = value.value;
                replaced = true;
            }
        }
        if (!replaced)
            current->values.push_back(std::move(value));
    }
    m_keys = std::move(keys);
    return S_OK;
}

CPreferenceStore::Key* CPreferenceStore::FindKey(const std::string& keyPath)
{
    for (Key& key : m_keys) {
        if (SameTextIgnoringCase(key.path, keyPath))
            return &key;
    }
    return nullptr;
}

const CPreferenceStore::Key* CPreferenceStore::FindKey(const std::string& keyPath) const
{
    // Reuses the non-const search; nothing is changed through it.
    return const_cast<CPreferenceStore*>(this)->FindKey(keyPath);
}

bool CPreferenceStore::HasKey(const std::string& keyPath) const
{
    return FindKey(keyPath) != nullptr;
}

const StoreValue* CPreferenceStore::FindValue(const std::string& keyPath, const std::string& name) const
{
    const Key* key = FindKey(keyPath);
    if (!key)
        return nullptr;
    for (const Value& value : key->values) {
        if (SameTextIgnoringCase(value.name, name))
            return &value.value;
    }
    return nullptr;
}

void CPreferenceStore::CreateKey(const std::string& keyPath)
{
    // A new key keeps the path as given. An existing key in another case keeps its own spelling.
    if (!FindKey(keyPath))
        m_keys.push_back({keyPath, {}});
}

void CPreferenceStore::SetString(const std::string& keyPath, const std::string& name, const std::string& value)
{
    StoreValue v;
    v.type = StoreValue::Type::String;
    v.text = value;
    CreateKey(keyPath);
    // CreateKey ran first, so FindKey cannot return nullptr here.
    Key* key = FindKey(keyPath);
    for (Value& existing : key->values) {
        if (SameTextIgnoringCase(existing.name, name)) {
            // The stored name's spelling and position stay; the value and its type are replaced.
            existing.value = v;
            return;
        }
    }
    key->values.push_back({name, v});
}

void CPreferenceStore::SetDword(const std::string& keyPath, const std::string& name, uint32_t value)
{
    StoreValue v;
    v.type = StoreValue::Type::Dword;
    v.number = value;
    CreateKey(keyPath);
    Key* key = FindKey(keyPath);
    for (Value& existing : key->values) {
        if (SameTextIgnoringCase(existing.name, name)) {
            existing.value = v;
            return;
        }
    }
    key->values.push_back({name, v});
}

std::string CPreferenceStore::Serialise() const
{
    // The heading line and the blank line before each section are skipped by Parse. As a result,
    // Parse(Serialise()) gives back the same keys and values.
    std::string out = "; ZaDeroza preference store\n";
    for (const Key& key : m_keys) {
        out += "\n[" + key.path + "]\n";
        for (const Value& value : key.values) {
            out += Quote(value.name) + "=";
            const StoreValue& v = value.value;
            switch (v.type) {
            case StoreValue::Type::String: out += "sz:" + Quote(v.text); break;
            case StoreValue::Type::ExpandString: out += "expand_sz:" + Quote(v.text); break;
            case StoreValue::Type::Dword: {
                char hex[16];
                // Always eight hex digits, the form ParseValue's dword branch requires: 50 is
                // written as "dword:00000032".
                std::snprintf(hex, sizeof hex, "dword:%08x", v.number);
                out += hex;
                break;
            }
            case StoreValue::Type::Binary: {
                out += "hex:";
                for (size_t i = 0; i < v.bytes.size(); ++i) {
                    char pair[4];
                    // Each byte is written as a pair, with a comma before every pair but the
                    // first, e.g. "hex:0a,ff". pair holds ",ff" and its terminator.
                    std::snprintf(pair, sizeof pair, i ? ",%02x" : "%02x", static_cast<unsigned char>(v.bytes[i]));
                    out += pair;
                }
                break;
            }
            }
            out += "\n";
        }
    }
    return out;
}

bool CPreferenceStore::CanWrite() const
{
    if (m_corrupt)
        return false;
    size_t slash = m_path.rfind('/');
    // "prefs.txt" gives ".", "/prefs" gives "/" and "/a/b/prefs" gives "/a/b". MakeFolders may
    // create the folder, so this check can change the disk.
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : m_path.substr(0, slash);
    if (!MakeFolders(folder) || !IsWritableFolder(folder))
        return false;
    struct stat st {};
    if (stat(m_path.c_str(), &st) == 0)
        return S_ISREG(st.st_mode) && access(m_path.c_str(), W_OK) == 0;
    return true;
}

HRESULT CPreferenceStore::Save() const
{
    if (!CanWrite())
        return E_FAIL;
    // Save runs CanWrite's checks again right before writing, so a corrupt store is never written.
    return WriteFileAtomically(m_path, Serialise()) ? S_OK : E_FAIL;
}
