// A fresh temporary folder for one test, removed with everything in it when the object goes away.
//
//   TempFolder dir;                       // e.g. /tmp/orlit-test-Ab12Cd
//   std::string p = dir.file("a.txt");    // dir.path() + "/a.txt"
//   dir.write("a.txt", "abc");            // TempFolder::read(p) == "abc"
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

class TempFolder {
public:
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/orlit-test-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) == nullptr)
            ADD_FAILURE() << "cannot create a temporary folder from " << pattern;
        else
            _path = buffer.data();
    }
    ~TempFolder() {
        if (!_path.empty()) {
            // Make everything writable again first, so that tests may leave read-only folders behind.
            restoreWriteAccess(QString::fromStdString(_path));
            QDir(QString::fromStdString(_path)).removeRecursively();
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return _path; }
    std::string file(const std::string& relative) const { return _path + "/" + relative; }

    // Writes `bytes` to the file `relative` (folders must exist) and answers its full path.
    std::string write(const std::string& relative, const std::string& bytes) const {
        std::string full = file(relative);
        QFile f(QString::fromStdString(full));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
            ADD_FAILURE() << "cannot write " << full;
        return full;
    }

    // The whole content of a file, or nothing when it cannot be read (missing, a folder, not readable).
    //   EXPECT_EQ(TempFolder::read(dir.file("a.txt")), "abc");
    //   EXPECT_EQ(TempFolder::read(dir.file("gone.txt")), std::nullopt);
    static std::optional<std::string> read(const std::string& full) {
        QFile f(QString::fromStdString(full));
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        QByteArray all = f.readAll();
        return std::string(all.constData(), static_cast<size_t>(all.size()));
    }

private:
    static void restoreWriteAccess(const QString& folder) {
        QFile::setPermissions(
            folder, QFile::permissions(folder) | QFile::WriteOwner | QFile::ReadOwner | QFile::ExeOwner);
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
        for (const QFileInfo& info : entries)
            restoreWriteAccess(info.absoluteFilePath());
    }

    std::string _path;
};

// A temporary folder for the whole program (each process its own), made at the first call and removed
// with everything in it when the program ends.
//   const std::string g_stateFolder = programTempFolder();
inline const std::string& programTempFolder() {
    static const TempFolder folder;
    return folder.path();
}
