// layercheck ROOT --layers a,b,c [--visual-packs x,y]
// Lists every include below ROOT that breaks the layers and fails when
// there is one.
#include "layercheck/LayerCheck.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Empty items are dropped, so "a,,b," gives a and b, and an empty text gives an empty list, which
// main answers with the usage line when it was meant for --layers.
std::vector<std::string> splitList(const std::string& text)
{
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= text.size()) {
        // Without a further comma find returns npos, which min turns into the text's size; the
        // last item is then cut like the others, and start moves past the size and ends the loop.
        const size_t end = std::min(text.find(',', start), text.size());
        if (end > start)
            items.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

} // namespace

int main(int argc, char** argv)
{
    layercheck::Rules rules;
    const char* root = nullptr;
    bool understood = true;
    for (int i = 1; i < argc && understood; ++i) {
        // An option that comes last has no value to take, fails both option tests and, as it
        // begins with '-', ends as not understood.
        if (std::strcmp(argv[i], "--layers") == 0 && i + 1 < argc)
            rules.layers = splitList(argv[++i]);
        else if (std::strcmp(argv[i], "--visual-packs") == 0 && i + 1 < argc)
            rules.visualPacks = splitList(argv[++i]);
        else if (!root && argv[i][0] != '-')
            root = argv[i];
        else
            understood = false;
    }
    if (!understood || !root || rules.layers.empty()) {
        std::cerr << "usage: layercheck ROOT --layers a,b,c [--visual-packs x,y]\n";
        return 2;
    }
    const std::vector<layercheck::Finding> findings = layercheck::CheckTree(root, rules);
    for (const layercheck::Finding& finding : findings)
        std::cout << finding.file << ':' << finding.line << ": " << finding.message << '\n';
    std::cout << findings.size() << " include(s) break the layers\n";
    // Scripts can tell the outcomes apart: 0 for no finding, 1 for findings, 2 for a wrong command
    // line.
    return findings.empty() ? 0 : 1;
}
