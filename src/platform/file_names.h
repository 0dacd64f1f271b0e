// platform/file_names.h: the character and component tests of DOS names that both halves of the
// file layer make (the pure name logic and the calls on the file system), written once. Inside the
// layer only; the rest of the program goes through files.h.
#pragma once

#include <string_view>

namespace ctlx {

bool isAsciiLetter(char c);
// "." and ".." name directories, not files with an extension.
bool isDotDirectory(std::string_view component);

}  // namespace ctlx
