// recgen --out DIR --preset NAME --seed N --today yyyymmdd
// Writes a synthetic recordings folder.

#include "recgen/Presets.h"

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

namespace {

// Returns 2 for main to pass on, which a script can tell from the 1 of a failed generation.
int usage(const char* message)
{
    std::cerr << "recgen: " << message << "\n"
              << "usage: recgen --out DIR --preset NAME [--seed N] --today yyyymmdd\n"
              << "presets:";
    for (const std::string& name : recgen::presetNames())
        std::cerr << ' ' << name;
    std::cerr << '\n';
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string out;
    recgen::PresetOptions options;
    // Options come in pairs of name and value, and a repeated option overrides the earlier one.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Tested before the name is looked at, so an unknown option in last place is reported as
        // lacking its value.
        if (i + 1 >= argc)
            return usage(("missing value for " + arg).c_str());
        const std::string value = argv[++i];
        if (arg == "--out") {
            out = value;
        } else if (arg == "--preset") {
            options.name = value;
        } else if (arg == "--today") {
            options.today = value;
        } else if (arg == "--seed") {
            char* end = nullptr;
            // strtoull reports overflow through errno but does not clear it on success, so an old
            // error would look like a bad seed.
            errno = 0;
            options.seed = std::strtoull(value.c_str(), &end, 10);
            // An empty value would parse as 0, and "-1" would wrap to the largest number. The end
            // pointer catches trailing text, as in "12x".
            if (value.empty() || *end != '\0' || errno != 0 || value[0] == '-')
                return usage(("not a seed: " + value).c_str());
        } else {
            return usage(("unknown option " + arg).c_str());
        }
    }
    // The seed is not required: without --seed the default in PresetOptions stands.
    if (out.empty() || options.name.empty() || options.today.empty())
        return usage("--out, --preset and --today are required");

    // Preset name and day are judged by the generator, so a wrong one ends here with exit code 1
    // and not with the usage text.
    try {
        const recgen::Manifest manifest = recgen::generatePreset(out, options);
        std::cout << manifest.root.string() << ": " << manifest.recordings.size() << " recordings, "
                  << manifest.catalogues.size() << " catalogues, " << manifest.fileLists.size() << " file lists\n";
    } catch (const std::exception& e) {
        std::cerr << "recgen: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
