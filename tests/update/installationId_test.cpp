/*
 * Pins the values that tell one installation from another: a 64-bit hash, a text for the computer,
 * and an identifier made from a computer text and a folder. The hash and the installation
 * identifier are checked on fixed inputs alone. The computer text is checked on given inputs and
 * on what the system running the test reports, so those expectations are worked out at run time.
 */
#include "orlit/update/installationId.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QSysInfo>
#include <string>

namespace {

// Each byte is added to 33 times the hash so far: "abc" goes from 177670 to 177670 * 33 + 98 =
// 5863208, then to 5863208 * 33 + 99 = 193485963. The zero byte needs its explicit length, or the
// text would be empty and hash to 5381.
TEST(InstallationIdTest, Djb2HashTakesBytesAsSigned) {
    const struct {
        std::string text;
        uint64_t hash;
    } cases[] = {
        {"", 5381u},
        {"a", 177670u},  // 5381 * 33 + 97
        {"abc", 193485963u},
        {"\xff", 177572u},  // 5381 * 33 - 1: a byte above 127 counts as negative
        {std::string("\0", 1), 177573u},
        // 13 bytes are enough to wrap around 2^64
        {"zzzzzzzzzzzzz", 0xe6507b3cfee030d7u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getDjb2Hash(c.text), c.hash) << "text=\"" << c.text << "\"";
}

TEST(InstallationIdTest, ComputerIdentifierIsTheMachineIdWhereThereIsOne) {
    const std::string id = getComputerIdentifierText();
    EXPECT_FALSE(id.empty());
    EXPECT_EQ(getComputerIdentifierText(), id);  // stable
    const QByteArray machineId = QSysInfo::machineUniqueId();
    // Which branch runs depends on the system. Searching backwards from position 0 accepts the
    // prefix only at the very start.
    if (!machineId.isEmpty())
        EXPECT_EQ(id, machineId.toStdString());
    else
        EXPECT_EQ(id.rfind("host:", 0), 0u) << id;
}

TEST(InstallationIdTest, ComputerIdentifierFallsBackToTheHostNameThenUnknown) {
    const struct {
        std::string machineId, hostName, text;
    } cases[] = {
        {"4c4c4544-0042", "lab-3", "4c4c4544-0042"},  // the machine identifier wins
        {"4c4c4544-0042", "", "4c4c4544-0042"},
        {"", "lab-3", "host:lab-3"},
        {"", "", "unknown"},
        {" ", "lab-3", " "},  // any text counts as an identifier
    };
    for (const auto& c : cases)
        EXPECT_EQ(getComputerIdentifierText(c.machineId, c.hostName), c.text)
            << "machineId=\"" << c.machineId << "\" hostName=\"" << c.hostName << "\"";
    // the system's own sources go the same way
    EXPECT_EQ(getComputerIdentifierText(),
              getComputerIdentifierText(QSysInfo::machineUniqueId().toStdString(),
                                        QSysInfo::machineHostName().toStdString()));
}

TEST(InstallationIdTest, InstallationIdentifierIsStableHexAndHidesItsInputs) {
    const std::string a = getInstallationIdentifierText("machine-1", "/home/alice/vesmara");
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
    EXPECT_EQ(getInstallationIdentifierText("machine-1", "/home/alice/vesmara"), a);
    EXPECT_EQ(a.find("alice"), std::string::npos);
    // another folder or another computer gives another identifier; the separator keeps the two inputs apart
    EXPECT_NE(getInstallationIdentifierText("machine-1", "/opt/vesmara"), a);
    EXPECT_NE(getInstallationIdentifierText("machine-2", "/home/alice/vesmara"), a);
    // Simply joined, both pairs would read "abc".
    EXPECT_NE(getInstallationIdentifierText("ab", "c"), getInstallationIdentifierText("a", "bc"));
}

}  // namespace
