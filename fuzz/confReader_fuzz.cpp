// CConfReaderAndWriter's reading on arbitrary file contents, against a plain model of the reading rules. The
// model states the order rule ("a redefined name is removed and appended") by its outcome: the entries are
// the last definition of each name, in the order of those definitions. The input is the whole file. The
// entries read are written back and compared with the model's lines, and the written file, read again,
// must give the same file once more. The files live in a temporary folder, in memory when /dev/shm exists.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fuzzCheck.h"
#include "orlit/settings/confReaderAndWriter.h"

namespace {

std::string trimSpaces(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The file as the model reads it: the written bytes that the entries must give.
std::string modelWrittenFile(const std::string& bytes) {
    std::vector<std::pair<std::string, std::string>> definitions;
    std::map<std::string, size_t> last;
    std::vector<std::string> lines(1);
    for (const char c : bytes) {
        if (c == '\n')
            lines.emplace_back();
        else if (c == '\t')
            lines.back().push_back(' ');
        else if (c != '\r')
            lines.back().push_back(c);
    }
    for (std::string& line : lines) {
        const size_t comment = line.find("//");
        if (comment != std::string::npos)
            line.erase(comment);
        const size_t separator = line.find('=');
        if (separator == std::string::npos || separator == 0 || separator + 1 == line.size())
            continue;
        const std::string name = trimSpaces(line.substr(0, separator));
        const std::string value = trimSpaces(line.substr(separator + 1));
        if (name.empty() || value.empty() || name.find(' ') != std::string::npos)
            continue;
        last[name] = definitions.size();
        definitions.emplace_back(name, value);
    }
    std::vector<std::pair<std::string, std::string>> entries;
    for (size_t i = 0; i < definitions.size(); ++i) {
        if (last[definitions[i].first] == i)
            entries.push_back(definitions[i]);
    }
    std::string written;
    for (const auto& entry : entries)
        written += entry.first + " = " + entry.second + "\r\n";
    return written;
}

const QString& fixtureFolder() {
    static QTemporaryDir folder((QDir("/dev/shm").exists() ? QString("/dev/shm") : QDir::tempPath()) +
                                "/orlit-fuzz-XXXXXX");
    static const QString path = folder.path();
    return path;
}

std::string readAll(const QString& path) {
    QFile file(path);
    check(file.open(QIODevice::ReadOnly));
    const QByteArray all = file.readAll();
    return std::string(all.constData(), static_cast<size_t>(all.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const QString input = fixtureFolder() + "/input.txt";
    const QString output = fixtureFolder() + "/output.txt";
    const QString again = fixtureFolder() + "/again.txt";
    {
        QFile file(input);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
              static_cast<qint64>(bytes.size()));
    }
    CConfReaderAndWriter conf;
    check(conf.readConfiguration(input.toStdString().c_str()));
    check(conf.writeConfiguration(output.toStdString().c_str()));
    const std::string written = readAll(output);
    check(written == modelWrittenFile(bytes));

    CConfReaderAndWriter back;
    check(back.readConfiguration(output.toStdString().c_str()));
    check(back.writeConfiguration(again.toStdString().c_str()));
    check(readAll(again) == written);
    return 0;
}
