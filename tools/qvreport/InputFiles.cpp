#include <iostream>
#include <iterator>

#include "engine/core/FileSystem.h"
#include "tools/qvreport/Commands.h"

namespace qvreport {

bool ReadInputFile(const std::string& path, std::string& text, std::string& error) {
    if (path == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return true;
    }
    return qv::ReadWholeFile(path, text, &error);
}

}  // namespace qvreport
