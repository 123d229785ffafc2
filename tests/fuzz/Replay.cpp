// Runs every file of a directory through one fuzz harness's entry point, outside
// libFuzzer: the inputs that once crashed a harness stay in the unit tests.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "engine/core/FileSystem.h"

// Finds the harness named by the first argument in a fixed table, lists the regular files of the
// directory given as the second, sorts them and passes the bytes of each to that harness. The
// entry points have one name per harness because a program cannot link several definitions of the
// same C symbol. A wrong command line ends with 2, missing or unreadable input with 1, and a full
// pass with 0.
extern "C" int QvFuzz_JsonFuzz(const std::uint8_t*, std::size_t);
extern "C" int QvFuzz_SerializerFuzz(const std::uint8_t*, std::size_t);
extern "C" int QvFuzz_FormulaFuzz(const std::uint8_t*, std::size_t);
extern "C" int QvFuzz_TemplateFuzz(const std::uint8_t*, std::size_t);
extern "C" int QvFuzz_RunFuzz(const std::uint8_t*, std::size_t);
extern "C" int QvFuzz_BarcodeFuzz(const std::uint8_t*, std::size_t);
extern "C" int QvFuzz_RenderFuzz(const std::uint8_t*, std::size_t);
extern "C" int QvFuzz_RichTextRtfFuzz(const std::uint8_t*, std::size_t);
extern "C" int QvFuzz_RichTextHtmlFuzz(const std::uint8_t*, std::size_t);
extern "C" int QvFuzz_RichTextPlainFuzz(const std::uint8_t*, std::size_t);
extern "C" int QvFuzz_RichTextInterpolationFuzz(const std::uint8_t*, std::size_t);
extern "C" int QvFuzz_CheckFuzz(const std::uint8_t*, std::size_t);

namespace {

struct Harness {
    const char* name;
    int (*run)(const std::uint8_t*, std::size_t);
};

// Names are compared with strcmp, so the argument must match in case too. A new harness needs a
// declaration above and a row here.
constexpr Harness kHarnesses[] = {
    {"JsonFuzz", QvFuzz_JsonFuzz},       {"SerializerFuzz", QvFuzz_SerializerFuzz},
    {"FormulaFuzz", QvFuzz_FormulaFuzz}, {"TemplateFuzz", QvFuzz_TemplateFuzz},
    {"RunFuzz", QvFuzz_RunFuzz},         {"BarcodeFuzz", QvFuzz_BarcodeFuzz},
    {"RenderFuzz", QvFuzz_RenderFuzz},
    {"RichTextRtfFuzz", QvFuzz_RichTextRtfFuzz},
    {"RichTextHtmlFuzz", QvFuzz_RichTextHtmlFuzz},
    {"RichTextPlainFuzz", QvFuzz_RichTextPlainFuzz},
    {"RichTextInterpolationFuzz", QvFuzz_RichTextInterpolationFuzz},
    {"CheckFuzz", QvFuzz_CheckFuzz},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: fuzz_replay HARNESS DIRECTORY\n";
        return 2;
    }
    const auto* harness = std::find_if(std::begin(kHarnesses), std::end(kHarnesses),
                                       [&](const Harness& h) { return std::strcmp(h.name, argv[1]) == 0; });
    if (harness == std::end(kHarnesses)) {
        std::cerr << "fuzz_replay: unknown harness " << argv[1] << "\n";
        return 2;
    }
    std::error_code ec;
    std::vector<std::string> files;
    // Subdirectories are not entered. Passing ec makes a directory that cannot be opened give an
    // empty loop instead of an exception, so the check below can report it.
    for (const auto& e : std::filesystem::directory_iterator(argv[2], ec)) {
        if (e.is_regular_file()) files.push_back(e.path().string());
    }
    // The order of directory iteration is unspecified; sorting makes two runs visit the inputs in
    // the same order.
    std::sort(files.begin(), files.end());
    // No inputs means the directory moved: a replay that checks nothing must not pass.
    if (ec || files.empty()) {
        std::cerr << "fuzz_replay: no inputs in " << argv[2] << "\n";
        return 1;
    }
    for (const std::string& f : files) {
        std::string bytes, error;
        if (!qv::ReadWholeFile(f, bytes, &error)) {
            std::cerr << "fuzz_replay: " << error << "\n";
            return 1;
        }
        // std::endl also flushes, which matters because abort() does not write out buffered
        // output.
        std::cout << f << std::endl;  // names the input if the next call crashes
        // The result is ignored: a harness reports a broken property by ending the process. An
        // empty file is passed on too, with size 0.
        harness->run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::cout << harness->name << ": " << files.size() << " inputs\n";
    return 0;
}
