// The built filter and the CP437 code page, loaded once for all host kit tests.
#pragma once

#include "rbhost/code_page.h"
#include "rbhost/library.h"

inline const rbhost::FilterLibrary &Library() {
    static const rbhost::FilterLibrary library(RBHOST_FILTER_PATH);
    return library;
}

inline const rbhost::CodePage &Cp437() {
    static const rbhost::CodePage codePage("CP437");
    return codePage;
}
