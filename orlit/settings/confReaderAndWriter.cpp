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
#include <string_view>
#include <utility>

#include "orlit/platform/vArchive.h"
#include "orlit/platform/vFile.h"
#include "orlit/platform/vLocalPath.h"
#include "orlit/platform/vPlatform.h"
#include "orlit/util/namesAndWords.h"
#include "orlit/util/numberParse.h"

namespace {

// Redefinitions are dropped from the lists in batches of at least this many (see _removed).
constexpr size_t kCompactAfter = 1024;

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

bool representable(const std::string& path) {
    QString unused;
    return VLocalPath::toQtPath(path, unused);
}

// Creates `folder` with every missing parent, as an opening with VFile::CREATE_WRITE does; true when the
// folder exists afterwards.
bool makeFolders(const std::string& folder) {
    for (size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        const std::string parent = folder.substr(0, slash);
        if (!VFile::doesFolderExist(parent))
            VFile::createFolder(parent);
    }
    if (!VFile::doesFolderExist(folder))
        VFile::createFolder(folder);
    return VFile::doesFolderExist(folder);
}

// ---- Writing ----------------------------------------------------------------------------------------------

// The missing folders of the file that a write to `path` replaces (the final target of a symlink there),
// as an opening with VFile::CREATE_WRITE makes them. False when they cannot be made, or when a symlink
// there loops or cannot be read.
bool makeFoldersOfWriteTarget(const std::string& path) {
    std::string target;
    if (!VPlatform::finalSymlinkTarget(path.c_str(), target) || !representable(target))
        return false;
    const size_t slash = target.rfind('/');
    if (slash == std::string::npos)
        return true;
    return slash + 1 < target.size() && (slash == 0 || makeFolders(target.substr(0, slash)));
}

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

}  // namespace

CConfReaderAndWriter::CConfReaderAndWriter() = default;

CConfReaderAndWriter::~CConfReaderAndWriter() = default;

bool CConfReaderAndWriter::readConfiguration(const char* filename) {
    if (filename == nullptr || !VFile::doesFileExist(filename))
        return false;
    bool complete = false;
    // The variable of one line is entered while the next line is read: the index slot of a name is fetched
    // from memory meanwhile, which a large file's index, far larger than the processor's caches, needs.
    std::string pendingName;
    std::string pendingValue;
    uint32_t pendingHash = 0;
    bool pending = false;
    try {
        // Looked at before opening: opening a FIFO for reading waits for a writer, and a device may never
        // end. Neither is a configuration file.
        if (VPlatform::entryKind(filename, true) != VPlatform::EntryKind::file)
            throw std::exception();
        VFile file(filename, VFile::READ | VFile::SHARE_DENY_NONE);
        // Room for the lines that the length suggests, so that the lists and the index seldom grow while
        // reading (growing copies them). The lists, whose unused room is only address space, count a line
        // every 16 bytes; the index, which is filled in whole, one every 32 bytes.
        const int64_t length = file.getLength();
        const size_t listRoom = static_cast<size_t>(std::min<int64_t>(length / 16, 1 << 20));
        reserveMore(_names, listRoom);
        reserveMore(_values, listRoom);
        reserveMore(_comments, listRoom);
        _reserveSlots(static_cast<size_t>(std::min<int64_t>(length / 32, 1 << 22)));
        {
            VArchive archive(&file, VArchive::LOAD);
            unsigned int position = 0;
            std::string line;
            std::string name;
            std::string value;
            while (archive.readSingleLine(position, line, false)) {
                if (!_parseLine(line, name, value))
                    continue;
                const uint32_t hash = _hashOf(name);
                _prefetchSlot(hash);
                if (pending)
                    _insertKeyAndValue(pendingName, pendingValue, pendingHash);
                pendingName.swap(name);
                pendingValue.swap(value);
                pendingHash = hash;
                pending = true;
            }
            archive.close();
        }
        file.close();
        complete = true;
    } catch (const std::exception& e) {
        VFile::reportAndHandleFileExceptionError(e);
    }
    if (pending)
        _insertKeyAndValue(pendingName, pendingValue, pendingHash);
    _compact();
    return complete;
}

bool CConfReaderAndWriter::writeConfiguration(const char* filename) {
    // The file is replaced as a whole (see VPlatform::saveFile): a reader sees the old content or the new,
    // and a write that fails leaves the old file as it was.
    const std::string path = textOf(filename);
    bool written = !path.empty() && representable(path) && makeFoldersOfWriteTarget(path);
    if (written) {
        const std::string text = fileText(_names, _values, _comments);
        written = VPlatform::saveFile(path.c_str(), text.data(), text.size(),
                                      VPlatform::SymlinkPolicy::replaceTarget);
    }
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
    if (name == nullptr || _slots.empty())
        return -1;
    const std::string text(name);
    const IndexSlot* slot = _findSlot(text, _hashOf(text));
    return slot->position != kFreeSlot ? static_cast<int>(slot->position) : -1;
}

uint32_t CConfReaderAndWriter::_hashOf(const std::string& name) {
    const size_t hash = std::hash<std::string_view>()(std::string_view(name));
    return static_cast<uint32_t>(hash ^ (static_cast<uint64_t>(hash) >> 32));
}

const CConfReaderAndWriter::IndexSlot* CConfReaderAndWriter::_findSlot(const std::string& name,
                                                                       uint32_t hash) const {
    const size_t mask = _slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const IndexSlot& slot = _slots[i];
        if (slot.position == kFreeSlot || (slot.hash == hash && _names[slot.position] == name))
            return &slot;
    }
}

CConfReaderAndWriter::IndexSlot& CConfReaderAndWriter::_findSlot(const std::string& name, uint32_t hash) {
    return const_cast<IndexSlot&>(*static_cast<const CConfReaderAndWriter*>(this)->_findSlot(name, hash));
}

void CConfReaderAndWriter::_reserveSlots(size_t count) {
    if ((_usedSlots + count) * 4 <= _slots.size() * 3)
        return;
    size_t size = std::max<size_t>(16, _slots.size() * 2);
    while ((_usedSlots + count) * 4 > size * 3)
        size *= 2;
    std::vector<IndexSlot> old(size, IndexSlot{0, kFreeSlot});
    old.swap(_slots);
    const size_t mask = _slots.size() - 1;
    for (const IndexSlot& slot : old) {
        if (slot.position == kFreeSlot)
            continue;
        size_t i = slot.hash & mask;
        while (_slots[i].position != kFreeSlot)
            i = (i + 1) & mask;
        _slots[i] = slot;
    }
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

void CConfReaderAndWriter::_prefetchSlot(uint32_t hash) const {
    if (!_slots.empty())
        __builtin_prefetch(&_slots[hash & (_slots.size() - 1)]);
}

void CConfReaderAndWriter::_insertKeyAndValue(std::string& name, std::string& value, uint32_t hash) {
    _reserveSlots(1);
    IndexSlot& slot = _findSlot(name, hash);
    const size_t position = _names.size();
    if (slot.position == kFreeSlot) {
        slot.hash = hash;
        ++_usedSlots;
    } else {
        // A read name is never empty, so the entry found is the only one of that name.
        const size_t old = slot.position;
        if (_removed.size() < _names.size())
            _removed.resize(_names.size(), 0);
        _removed[old] = 1;
        ++_removedCount;
        std::string().swap(_names[old]);
        std::string().swap(_values[old]);
        std::string().swap(_comments[old]);
    }
    slot.position = static_cast<uint32_t>(position);
    _names.push_back(std::move(name));
    _values.push_back(std::move(value));
    _comments.emplace_back();
    if (_removedCount >= kCompactAfter && _removedCount * 2 > _names.size())
        _compact();
}

void CConfReaderAndWriter::_appendEntry(std::string name, std::string value, std::string comment) {
    _reserveSlots(1);
    const uint32_t hash = _hashOf(name);
    IndexSlot& slot = _findSlot(name, hash);
    if (slot.position == kFreeSlot) {
        slot.hash = hash;
        slot.position = static_cast<uint32_t>(_names.size());
        ++_usedSlots;
    }
    _names.push_back(std::move(name));
    _values.push_back(std::move(value));
    _comments.push_back(std::move(comment));
}

void CConfReaderAndWriter::_compact() {
    if (_removedCount == 0)
        return;
    // Every slot points at a kept entry: a redefinition moved its slot to the new entry.
    std::vector<uint32_t> newPosition(_names.size(), kFreeSlot);
    size_t kept = 0;
    for (size_t i = 0; i < _names.size(); ++i) {
        if (i < _removed.size() && _removed[i] != 0)
            continue;
        if (kept != i) {
            _names[kept] = std::move(_names[i]);
            _values[kept] = std::move(_values[i]);
            _comments[kept] = std::move(_comments[i]);
        }
        newPosition[i] = static_cast<uint32_t>(kept);
        ++kept;
    }
    _names.resize(kept);
    _values.resize(kept);
    _comments.resize(kept);
    for (IndexSlot& slot : _slots) {
        if (slot.position != kFreeSlot)
            slot.position = newPosition[slot.position];
    }
    _removed.clear();
    _removedCount = 0;
}
