// Switches the process to a locale whose decimal point is a comma and which groups digits — in the C
// library, the C++ global locale and Qt's default locale — for the lifetime of the object, then restores
// all three. Fails the test when the locale is not installed (Debian package locales-all).
//
//   { CommaLocale comma; EXPECT_EQ(tt::FNb(1.5f), "1.500000"); }
#pragma once

#include <gtest/gtest.h>

#include <QLocale>
#include <clocale>
#include <exception>
#include <locale>
#include <string>

class CommaLocale {
public:
    CommaLocale() : _cLocale(std::setlocale(LC_ALL, nullptr)), _cppLocale(), _qtLocale() {
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
            ADD_FAILURE() << "the locale de_DE.UTF-8 is not installed (package locales-all)";
        try {
            std::locale::global(std::locale("de_DE.UTF-8"));
        } catch (const std::exception& e) {
            ADD_FAILURE() << "no C++ locale de_DE.UTF-8: " << e.what();
        }
        QLocale::setDefault(QLocale(QLocale::German));
    }
    ~CommaLocale() {
        std::setlocale(LC_ALL, _cLocale.c_str());
        std::locale::global(_cppLocale);
        QLocale::setDefault(_qtLocale);
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

private:
    std::string _cLocale;
    std::locale _cppLocale;
    QLocale _qtLocale;
};
