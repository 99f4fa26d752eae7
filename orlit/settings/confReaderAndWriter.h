/// @file
/// CConfReaderAndWriter: configuration files of "name = value" lines, read leniently and written with
/// comments.
///
/// An instance holds ordered entries, each a name, a value text and a comment. A caller either reads a file
/// and asks for typed values by name, or adds typed values and free-text lines and writes them out. Values
/// are always stored as text; the typed getters convert on every call.
///
/// Reading a file (the same rules for every line): carriage returns are dropped and tabs become spaces;
/// everything from the first "//" on is removed; the first '=' separates name and value, both trimmed of
/// spaces; a line without '=', with an empty name or value, or with a space inside the name is ignored. A
/// name that is defined again (in the same file or an earlier one) moves to the end with its new value: the
/// last definition wins and takes the last place. Reading merges into what is already there.
///
///   "speed = 12 // per second"  ->  speed = "12"
///   "k = x = y"                 ->  k = "x = y"
///   "url = a//b"                ->  url = "a"
///   "my name = x", "=5", "a="   ->  ignored
///
/// Writing: every entry becomes one line ended by CR LF, "name = value" and " // comment" when there is one;
/// a free-text line (an entry with an empty name) is written as its text alone. The file is replaced safely
/// (VFile::saveWholeFile): the new content goes to a new file in the same folder, which replaces the old file
/// only once every byte was written and synced, with the old file's permissions, owner and group; a file
/// that is a symlink stays one, and its final target gets the content. Where a rename would change what the
/// file is (several hard links, an owner the process may not keep, a folder it may not change, a link to an
/// open file such as /dev/stdout) it is written in place instead, without that safety (a failure part-way
/// damages it); a device or a FIFO with a reader (/dev/null, /dev/stdout into a pipe) is written as it is.
///
/// Error convention: results only. Getters write their output only on success (the vector getters write each
/// component as soon as it converts); adders refuse an existing name and change nothing. A file that cannot
/// be read or written is reported with the one line "File exception error: %s\n" on standard output and
/// answers false; entries read before a failure stay, and a failed write leaves the old file as it was.
///
/// Threads: any thread; calls on one object must not overlap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "orlit/orlitSettingsExport.h"

/// The ordered entries of one configuration: read from files, asked by name, added to and written out.
class ORLIT_SETTINGS_EXPORT CConfReaderAndWriter {
public:
    CConfReaderAndWriter();
    virtual ~CConfReaderAndWriter();

    /// Reads `filename` and merges its variables into the instance. False, silently and with nothing changed,
    /// when nothing exists at the path. A folder, a FIFO, a device or a socket in place of the file is
    /// refused at once, without opening it, with the file-exception line; so is a file that cannot be opened.
    /// True when the file was read to its end.
    bool readConfiguration(const char* filename);

    /// Writes every entry, in order, to `filename`, creating missing folders. True when every byte reached
    /// the disk and the new file stands at the path; false (with the file-exception line) otherwise, and then
    /// whatever stood at the path is unchanged (except after a failed write in place, see above). A folder,
    /// a FIFO, a device or a socket at the path (or at the end of a symlink there) is refused. An instance
    /// without entries gives an empty file.
    ///   addFloat("step", 0.1f, "in metres") -> the line "step = 0.100000001 // in metres\r\n"
    bool writeConfiguration(const char* filename);

    /// @name Typed getters
    /// True when the variable exists and its text converts; the output is left alone otherwise.
    ///@{

    /// The value text as stored.
    bool getString(const char* name, std::string& value);
    /// "TRUE" or "FALSE" in any letter case, nothing around it.
    bool getBoolean(const char* name, bool& value);
    /// The whole text is the number (tt::getValidInt).
    bool getInteger(const char* name, int& value);
    /// The whole text is the number (tt::getValidFloat).
    bool getFloat(const char* name, float& value);
    /// Three floats joined by ',' ("1,2,3"), parts not trimmed. A component is written as soon as it
    /// converts, so "1, 2, 3" fails after setting component 0 to 1.
    bool getFloatVector3(const char* name, float* value);
    /// Three ints joined by ',' ("1,2,3"), parts not trimmed; a component is written as soon as it converts.
    bool getIntVector3(const char* name, int* value);
    ///@}

    /// @name Typed adders
    /// Append a variable with `comment` ("" for none); false, with nothing changed, when the name exists.
    /// The names are not checked: a name with a space or an empty value is stored and written, but does not
    /// survive reading the file back.
    ///@{

    /// The text as it is.
    bool addString(const char* name, std::string value, const char* comment);
    /// A decimal int.
    bool addInteger(const char* name, int value, const char* comment);
    /// "%.*g" at precision 9 with a dot as the decimal point; "nan" and "inf", with '-' when the sign bit is
    /// set.
    ///   addFloat("x", 1e10f, "") -> "1e+10";  addFloat("x", 0.5f, "") -> "0.5"
    bool addFloat(const char* name, float value, const char* comment);
    /// "true" or "false".
    bool addBoolean(const char* name, bool value, const char* comment);
    /// The three floats as addFloat writes them, joined by ',' with no spaces.
    bool addFloatVector3(const char* name, const float* value, const char* comment);
    /// The three ints, joined by ',' with no spaces.
    bool addIntVector3(const char* name, const int* value, const char* comment);
    ///@}

    /// Appends a free-text line, written back exactly (a comment line such as "// header", a blank line...).
    /// No duplicate check; always true.
    bool addRandomLine(const char* text);

private:
    /// Index of the entry named `name` (the first one, for the empty name of free-text lines), or -1.
    int _getVariableIndex(const char* name) const;

    /// Cuts one line of a file into a name and a value as the reading rules say; false when it is ignored.
    static bool _parseLine(std::string& line, std::string& name, std::string& value);

    /// Replaces an entry named `name` if there is one, then appends the variable with an empty comment.
    void _insertKeyAndValue(std::string& name, std::string& value);

    /// Appends one entry and indexes its name unless an entry of that name is there already.
    void _appendEntry(std::string name, std::string value, std::string comment);

    /// Drops the entries that redefinitions replaced and brings the name index up to date.
    void _dropReplacedEntries();

    /// The three parallel lists: entry i is (_names[i], _values[i], _comments[i]).
    std::vector<std::string> _names;
    std::vector<std::string> _values;
    std::vector<std::string> _comments;

    /// The name index, beside the lists so that a look-up never walks them: per slot the hash of a name and
    /// the position of its (first) entry, laid out and used by the .cpp alone. `_indexedNames` slots are
    /// used.
    std::vector<std::pair<uint32_t, uint32_t>> _index;
    size_t _indexedNames = 0;

    /// Entries that a redefinition replaced while a file is read are emptied and listed here, and dropped
    /// from the lists together, so that a redefinition does not shift every later entry. Empty outside
    /// readConfiguration.
    std::vector<uint32_t> _replaced;
};
