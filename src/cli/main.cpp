#include <cstdio>

#include "GraphicFormats/FileFormatList.h"

int main() {
    kestrova::TImageFormatsScope formats;
    std::puts(kestrova::PictureFormatRegistry::Instance().FilterString().c_str());
    return 0;
}
