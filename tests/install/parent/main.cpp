// Uses the utility layer and the configuration files from a parent project; compiled with the parent's own
// flags only, and with headers of the parent's own named like Orlit's.
#include <orlit/settings/confReaderAndWriter.h>
#include <orlit/util/ttUtil.h>
#include <settings/confReaderAndWriter.h>
#include <util/tt.h>

#include <cstring>
#include <string>

int main() {
    std::string text = "  a b  ";
    CConfReaderAndWriter configuration;
    int value = 0;
    const bool ok = CTTUtil::removeSpacesAtBeginningAndEnd(text) && text == "a b" &&
                    configuration.addInteger("n", 7, "") && configuration.getInteger("n", value) &&
                    value == 7 && std::strcmp(consumer::own_util_tt(), "util/tt.h") == 0;
    return ok ? 0 : 1;
}
