// Uses the utility layer from a parent project; compiled with the parent's own flags only.
#include <string>

#include "orlit/util/ttUtil.h"

int main() {
    std::string text = "  a b  ";
    return CTTUtil::removeSpacesAtBeginningAndEnd(text) && text == "a b" ? 0 : 1;
}
