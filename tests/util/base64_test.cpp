/*
 * Checks the base64 encoder and decoder against fixed vectors, hand-picked odd input and Qt's own
 * codec. Encoding goes through a small helper that passes pointer and length, while decoding is
 * called directly on strings. The CTTUtil pair is held to the same fixed vectors. The random tests
 * go both ways, so a mistake shared by encoder and decoder still shows up against Qt.
 */
#include "orlit/util/base64.h"
#include "orlit/util/ttUtil.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <random>
#include <string>

namespace {

// The length comes from the string, not from a terminator, so zero bytes in the random data are
// encoded too.
std::string encode(const std::string& s) {
    return base64_encode(reinterpret_cast<const unsigned char*>(s.data()), static_cast<unsigned>(s.size()));
}

TEST(Base64, Rfc4648TestVectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"M", "TQ=="},
    };
    for (const auto& v : vectors) {
        EXPECT_EQ(v.second, encode(v.first)) << v.first;
        EXPECT_EQ(v.first, base64_decode(v.second)) << v.second;
        EXPECT_EQ(v.second, CTTUtil::encode64(v.first));
        EXPECT_EQ(v.first, CTTUtil::decode64(v.second));
    }
}

// No bytes give the empty text, whatever length comes with them.
TEST(Base64, NoBytesGiveTheEmptyText) {
    EXPECT_EQ("", base64_encode(nullptr, 0));
    // A null pointer must give the empty text before any byte is read, even with a length of 3.
    EXPECT_EQ("", base64_encode(nullptr, 3));
    const unsigned char man[] = {'M', 'a', 'n'};
    EXPECT_EQ("", base64_encode(man, 0));
}

TEST(Base64, DecodingStopsAtTheFirstCharacterOutsideTheAlphabet) {
    struct Case {
        std::string text, bytes;
    };
    // Leftover characters yield only whole bytes: in "TWFuTW" the last two carry 12 bits, giving
    // 'M' and dropping 4, while a lone "T" has just 6.
    const Case cases[] = {
        {"TWFu\nTWFu", "Man"}, {"TWFu TWFu", "Man"},
        {"=TWFu", ""},         {"TWE=TWFu", "Ma"},
        {"TQ", "M"},           {"T", ""},  // a single leftover character gives nothing
        {"TWFuT", "Man"},      {"TWFuTW", "ManM"},
        {"TW\x80u", "M"},      {std::string("TW\0u", 4), "M"},
        {"_-.~", ""},          {"////", "\xff\xff\xff"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, base64_decode(c.text)) << "text=\"" << c.text << "\"";
}

// Qt's encoder as the independent reference; every length from 0 to 300 and random megabyte-sized data.
TEST(Base64, AgreesWithQtOnRandomData) {
    std::mt19937 rng(64);
    for (std::size_t length : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 100u, 299u, 1000003u}) {
        // The bound makes one pass per listed length: 299 ends at 299 + 1 + 0, and 1000003 at
        // 1000003 + 0 + 1. The latter leaves remainder 1 modulo 3, so its text ends in "==".
        for (std::size_t l = length; l < length + (length < 300 ? 1 : 0) + (length == 1000003u ? 1 : 0);
             ++l) {
            std::string data(l, '\0');
            for (char& ch : data)
                ch = static_cast<char>(rng());
            const QByteArray qt = QByteArray(data.data(), static_cast<int>(data.size())).toBase64();
            const std::string text = encode(data);
            ASSERT_EQ(qt.toStdString(), text) << "length " << l;
            ASSERT_EQ(data, base64_decode(text)) << "length " << l;
        }
    }
    for (std::size_t l = 0; l < 300; ++l) {
        std::string data(l, '\0');
        for (char& ch : data)
            ch = static_cast<char>(rng());
        const std::string text = encode(data);
        ASSERT_EQ(QByteArray(data.data(), static_cast<int>(l)).toBase64().toStdString(), text);
        ASSERT_EQ(data, base64_decode(text));
        // a prefix of the text decodes as Qt decodes the same prefix without its padding
        const std::string prefix = text.substr(0, rng() % (text.size() + 1));
        // Without a '=' this is npos and substr keeps the whole prefix; "TQ=" is cut to "TQ".
        const std::size_t valid = prefix.find('=');
        const std::string unpadded = prefix.substr(0, valid);
        ASSERT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(unpadded)).toStdString(),
                  base64_decode(prefix))
            << prefix;
    }
}

}  // namespace
