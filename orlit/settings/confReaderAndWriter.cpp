#include "orlit/settings/confReaderAndWriter.h"

#include <QFile>
#include <QString>
#include <algorithm>
#include <boost/lexical_cast.hpp>
#include <cmath>
#include <exception>
#include <iomanip>
#include <locale>
#include <sstream>
#include <utility>

#include "orlit/platform/vArchive.h"
#include "orlit/platform/vFile.h"
#include "orlit/util/namesAndWords.h"
#include "orlit/util/numberParse.h"

namespace {

// Entries replaced by redefinitions are dropped from the lists in batches of at least this many (see
// _insertKeyAndValue).
constexpr size_t kDropAfter = 1024;

std::string textOf(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

bool equalsIgnoringCase(const std::string& text, const char* upperCaseWord) {
    size_t i = 0;
    for (; i < text.size() && upperCaseWord[i] != '\0'; ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != upperCaseWord[i])
            return false;
    }
    return i == text.size() && upperCaseWord[i] == '\0';
}

std::string intText(int value) {
    return boost::lexical_cast<std::string>(value);
}

// "%.*g" at precision 9, with '.' as the point whatever the locale; "nan" and "inf" with their sign.
std::string floatText(float value) {
    if (std::isnan(value))
        return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value))
        return std::signbit(value) ? "-inf" : "inf";
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::setprecision(9) << static_cast<double>(value);
    return out.str();
}

// One component of a vector value: the text before the first comma, which must be neither the first nor
// the last character. The text after the comma stays in `rest`.
bool splitAtComma(std::string& rest, std::string& part) {
    const size_t comma = rest.find(',');
    if (comma == std::string::npos || comma == 0 || comma + 1 == rest.size())
        return false;
    part.assign(rest, 0, comma);
    rest.erase(0, comma + 1);
    return true;
}

template <typename T, typename Convert>
bool readVector3(const std::string& text, T* value, Convert convert) {
    std::string rest = text;
    std::string part;
    for (int i = 0; i < 2; ++i) {
        if (!splitAtComma(rest, part) || !convert(part, value[i]))
            return false;
    }
    return convert(rest, value[2]);
}

// Room for `count` more elements; the capacity at least doubles when it grows, so that many small reads into
// one instance do not copy the lists every time.
void reserveMore(std::vector<std::string>& list, size_t count) {
    const size_t needed = list.size() + count;
    if (needed > list.capacity())
        list.reserve(std::max(needed, 2 * list.capacity()));
}

// ---- Writing ----------------------------------------------------------------------------------------------

// One line of the file for each entry, in order, each ended by CR LF: "name = value", then " // comment"
// when there is one; a free-text line (an empty name) is its text alone.
std::string fileText(const std::vector<std::string>& names, const std::vector<std::string>& values,
                     const std::vector<std::string>& comments) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i].empty()) {
            text += comments[i];
        } else {
            text += names[i];
            text += " = ";
            text += values[i];
            if (!comments[i].empty()) {
                text += " // ";
                text += comments[i];
            }
        }
        text += "\r\n";
    }
    return text;
}

// ---- The name index ---------------------------------------------------------------------------------------

// The name index: an open-addressing table with linear probing, its size a power of two and at most three
// quarters of it used, from the hash of a name to the position of its first entry. A slot is (hash,
// position), position kFreeSlot when unused; the table keeps no copy of the names, which it compares in the
// names list.
// A std::unordered_map<std::string, size_t> in its place read 100,000 lines in 31.2 ms instead of 21.5 ms
// (fastest of five runs), 0.62x inih's time instead of 0.42x (medians): it makes a node and a copy of the
// name for every line.
using IndexSlot = std::pair<uint32_t, uint32_t>;
constexpr uint32_t kFreeSlot = 0xFFFFFFFFu;

uint32_t hashOf(const std::string& name) {
    const size_t hash = std::hash<std::string>()(name);
    return static_cast<uint32_t>(hash ^ (static_cast<uint64_t>(hash) >> 32));
}

// The slot that holds `name`, or the free slot where it belongs. The table is never full.
size_t findSlot(const std::vector<IndexSlot>& table, const std::vector<std::string>& names,
                const std::string& name, uint32_t hash) {
    const size_t mask = table.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const IndexSlot& slot = table[i];
        if (slot.second == kFreeSlot || (slot.first == hash && names[slot.second] == name))
            return i;
    }
}

// Makes room for `names` names in all.
void reserveSlots(std::vector<IndexSlot>& table, size_t names) {
    if (names * 4 <= table.size() * 3)
        return;
    size_t size = std::max<size_t>(16, table.size() * 2);
    while (names * 4 > size * 3)
        size *= 2;
    std::vector<IndexSlot> old(size, IndexSlot{0, kFreeSlot});
    old.swap(table);
    const size_t mask = table.size() - 1;
    for (const IndexSlot& slot : old) {
        if (slot.second == kFreeSlot)
            continue;
        size_t i = slot.first & mask;
        while (table[i].second != kFreeSlot)
            i = (i + 1) & mask;
        table[i] = slot;
    }
}

// The slot of `name`, made when the name is new (its position is then kFreeSlot, for the caller to set).
IndexSlot& claimSlot(std::vector<IndexSlot>& table, size_t& used, const std::vector<std::string>& names,
                     const std::string& name) {
    reserveSlots(table, used + 1);
    const uint32_t hash = hashOf(name);
    IndexSlot& slot = table[findSlot(table, names, name, hash)];
    if (slot.second == kFreeSlot) {
        slot.first = hash;
        ++used;
    }
    return slot;
}

}  // namespace

CConfReaderAndWriter::CConfReaderAndWriter() = default;

CConfReaderAndWriter::~CConfReaderAndWriter() = default;

bool CConfReaderAndWriter::readConfiguration(const char* filename) {
    if (filename == nullptr || !VFile::doesFileExist(filename))
        return false;
    bool complete = false;
    try {
        // Looked at before opening: opening a FIFO for reading waits for a writer, and a device may never
        // end. Neither is a configuration file.
        if (!VFile::isRegularFile(filename))
            throw std::exception();
        VFile file(filename, VFile::READ | VFile::SHARE_DENY_NONE);
        // Room for the lines that the length suggests, so that the lists and the name index seldom grow
        // while reading (growing copies them). The lists, whose unused room is only address space, count a
        // line every 16 bytes; the index, which is filled in whole, one every 32 bytes.
        const int64_t length = file.getLength();
        const size_t listRoom = static_cast<size_t>(std::min<int64_t>(length / 16, 1 << 20));
        reserveMore(_names, listRoom);
        reserveMore(_values, listRoom);
        reserveMore(_comments, listRoom);
        reserveSlots(_index, _indexedNames + static_cast<size_t>(std::min<int64_t>(length / 32, 1 << 22)));
        {
            VArchive archive(&file, VArchive::LOAD);
            unsigned int position = 0;
            std::string line;
            std::string name;
            std::string value;
            while (archive.readSingleLine(position, line, false)) {
                if (_parseLine(line, name, value))
                    _insertKeyAndValue(name, value);
            }
            archive.close();
        }
        file.close();
        complete = true;
    } catch (const std::exception& e) {
        VFile::reportAndHandleFileExceptionError(e);
    }
    _dropReplacedEntries();
    return complete;
}

bool CConfReaderAndWriter::writeConfiguration(const char* filename) {
    // The file is replaced as a whole (see VFile::saveWholeFile): a reader sees the old content or the new,
    // and a write that fails leaves the old file as it was. A symlink stays and its target gets the content.
    const bool written = VFile::saveWholeFile(textOf(filename), fileText(_names, _values, _comments),
                                              VFile::SaveTarget::linkTarget, true);
    if (!written)
        VFile::reportAndHandleFileExceptionError(std::exception());
    return written;
}

bool CConfReaderAndWriter::getString(const char* name, std::string& value) {
    const int index = _getVariableIndex(name);
    if (index < 0)
        return false;
    value = _values[static_cast<size_t>(index)];
    return true;
}

bool CConfReaderAndWriter::getBoolean(const char* name, bool& value) {
    const int index = _getVariableIndex(name);
    if (index < 0)
        return false;
    const std::string& text = _values[static_cast<size_t>(index)];
    if (equalsIgnoringCase(text, "TRUE")) {
        value = true;
        return true;
    }
    if (equalsIgnoringCase(text, "FALSE")) {
        value = false;
        return true;
    }
    return false;
}

bool CConfReaderAndWriter::getInteger(const char* name, int& value) {
    const int index = _getVariableIndex(name);
    return index >= 0 && tt::getValidInt(_values[static_cast<size_t>(index)], value);
}

bool CConfReaderAndWriter::getFloat(const char* name, float& value) {
    const int index = _getVariableIndex(name);
    return index >= 0 && tt::getValidFloat(_values[static_cast<size_t>(index)], value);
}

bool CConfReaderAndWriter::getFloatVector3(const char* name, float* value) {
    const int index = _getVariableIndex(name);
    if (index < 0 || value == nullptr)
        return false;
    return readVector3(_values[static_cast<size_t>(index)], value,
                       [](const std::string& text, float& v) { return tt::getValidFloat(text, v); });
}

bool CConfReaderAndWriter::getIntVector3(const char* name, int* value) {
    const int index = _getVariableIndex(name);
    if (index < 0 || value == nullptr)
        return false;
    return readVector3(_values[static_cast<size_t>(index)], value,
                       [](const std::string& text, int& v) { return tt::getValidInt(text, v); });
}

bool CConfReaderAndWriter::addString(const char* name, std::string value, const char* comment) {
    if (name == nullptr || _getVariableIndex(name) >= 0)
        return false;
    _appendEntry(name, std::move(value), textOf(comment));
    return true;
}

bool CConfReaderAndWriter::addInteger(const char* name, int value, const char* comment) {
    return addString(name, intText(value), comment);
}

bool CConfReaderAndWriter::addFloat(const char* name, float value, const char* comment) {
    return addString(name, floatText(value), comment);
}

bool CConfReaderAndWriter::addBoolean(const char* name, bool value, const char* comment) {
    return addString(name, value ? "true" : "false", comment);
}

bool CConfReaderAndWriter::addFloatVector3(const char* name, const float* value, const char* comment) {
    if (value == nullptr)
        return false;
    return addString(name, floatText(value[0]) + "," + floatText(value[1]) + "," + floatText(value[2]),
                     comment);
}

bool CConfReaderAndWriter::addIntVector3(const char* name, const int* value, const char* comment) {
    if (value == nullptr)
        return false;
    return addString(name, intText(value[0]) + "," + intText(value[1]) + "," + intText(value[2]), comment);
}

bool CConfReaderAndWriter::addRandomLine(const char* text) {
    _appendEntry(std::string(), std::string(), textOf(text));
    return true;
}

int CConfReaderAndWriter::_getVariableIndex(const char* name) const {
    if (name == nullptr || _index.empty())
        return -1;
    const std::string text(name);
    const uint32_t position = _index[findSlot(_index, _names, text, hashOf(text))].second;
    return position != kFreeSlot ? static_cast<int>(position) : -1;
}

bool CConfReaderAndWriter::_parseLine(std::string& line, std::string& name, std::string& value) {
    tt::removeComments(line);
    const size_t separator = line.find('=');
    if (separator == std::string::npos || separator == 0 || separator + 1 == line.size())
        return false;
    name.assign(line, 0, separator);
    value.assign(line, separator + 1, std::string::npos);
    return tt::removeSpacesAtBeginningAndEnd(name) && tt::removeSpacesAtBeginningAndEnd(value) &&
           name.find(' ') == std::string::npos;
}

void CConfReaderAndWriter::_insertKeyAndValue(std::string& name, std::string& value) {
    IndexSlot& slot = claimSlot(_index, _indexedNames, _names, name);
    if (slot.second != kFreeSlot) {
        // A read name is never empty, so the entry found is the only one of that name. It is emptied now
        // and dropped later, with others.
        const uint32_t old = slot.second;
        std::string().swap(_names[old]);
        std::string().swap(_values[old]);
        std::string().swap(_comments[old]);
        _replaced.push_back(old);
    }
    slot.second = static_cast<uint32_t>(_names.size());
    _names.push_back(std::move(name));
    _values.push_back(std::move(value));
    _comments.emplace_back();
    // Dropping once the replaced entries outnumber the others keeps the lists within twice the living
    // entries, and dropping at least kDropAfter at a time keeps the cost linear in the lines read.
    if (_replaced.size() >= kDropAfter && _replaced.size() * 2 > _names.size())
        _dropReplacedEntries();
}

void CConfReaderAndWriter::_appendEntry(std::string name, std::string value, std::string comment) {
    IndexSlot& slot = claimSlot(_index, _indexedNames, _names, name);
    if (slot.second == kFreeSlot)
        slot.second = static_cast<uint32_t>(_names.size());
    _names.push_back(std::move(name));
    _values.push_back(std::move(value));
    _comments.push_back(std::move(comment));
}

void CConfReaderAndWriter::_dropReplacedEntries() {
    if (_replaced.empty())
        return;
    std::vector<bool> dropped(_names.size(), false);
    for (const uint32_t position : _replaced)
        dropped[position] = true;
    // Every slot points at a kept entry: a redefinition moved its slot to the new entry.
    std::vector<uint32_t> newPosition(_names.size(), kFreeSlot);
    uint32_t kept = 0;
    for (size_t i = 0; i < _names.size(); ++i) {
        if (dropped[i])
            continue;
        if (kept != i) {
            _names[kept] = std::move(_names[i]);
            _values[kept] = std::move(_values[i]);
            _comments[kept] = std::move(_comments[i]);
        }
        newPosition[i] = kept++;
    }
    _names.resize(kept);
    _values.resize(kept);
    _comments.resize(kept);
    for (IndexSlot& slot : _index) {
        if (slot.second != kFreeSlot)
            slot.second = newPosition[slot.second];
    }
    _replaced.clear();
}
