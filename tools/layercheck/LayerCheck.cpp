/*
 * Walks a source tree, reads the include lines of the sources it finds and reports those that
 * point to a higher layer, or to Qt where it is not allowed. Run lists the files, and checkFile
 * compares the ranks of the including and the included file, which unitOf derives from their
 * paths. Helper files have no layer of their own, so an include of one is judged by the highest
 * unit found through the helper's own includes. File contents, existence tests and helper results
 * are cached for the life of one Checker.
 */
#include "layercheck/LayerCheck.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <set>

namespace fs = std::filesystem;

namespace layercheck {
namespace {

struct Include {
    int line = 0;
    std::string name;
    bool quoted = false;
};

// What a file counts as when ranks are compared; a lower rank may not include a higher one.
struct Unit {
    std::string name; // the layer folder, the pack folder or the helper file
    int rank = 0;
    bool qt = false;
    bool helper = false;
};

// The highest unit a helper header reaches through its own includes.
struct Reach {
    int rank = 0;
    std::string unit;
};

// The slash test keeps "src/base2/x.h" out of "src/base", and the folder itself does not count as
// inside.
bool inFolder(const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

std::string lastComponent(const std::string& folder)
{
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

bool isSource(const fs::path& path)
{
    static const std::set<std::string> extensions = {".h", ".hh", ".hpp", ".hxx", ".inc", ".ipp",
                                                     ".c", ".cc", ".cpp", ".cxx"};
    return extensions.count(path.extension().string()) != 0;
}

// Moves past the rest of a line that is code, noting whether a block
// comment stays open at its end. Literals are skipped so that "dir/*"
// opens nothing.
void scanCode(const std::string& line, size_t i, bool& inComment)
{
    while (i < line.size()) {
        if (inComment) {
            const size_t end = line.find("*/", i);
            if (end == std::string::npos)
                return;
            inComment = false;
            i = end + 2;
        } else if (line.compare(i, 2, "//") == 0) {
            return;
        } else if (line.compare(i, 2, "/*") == 0) {
            inComment = true;
            i += 2;
        } else if (line[i] == '"' || line[i] == '\'') {
            const char quote = line[i++];
            // A backslash takes the next character with it, so an escaped quote does not end the
            // literal; stepping past the line's end just ends both loops.
            while (i < line.size() && line[i] != quote)
                i += line[i] == '\\' ? 2 : 1;
            ++i;
        } else {
            ++i;
        }
    }
}

std::vector<Include> readIncludes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<Include> includes;
    std::string line;
    bool inComment = false;
    for (int number = 1; std::getline(in, line); ++number) {
        size_t i = 0;
        if (inComment) {
            const size_t end = line.find("*/");
            if (end == std::string::npos)
                continue;
            inComment = false;
            i = end + 2;
        }
        i = line.find_first_not_of(" \t", i);
        if (i == std::string::npos)
            continue;
        if (line[i] != '#') {
            scanCode(line, i, inComment);
            continue;
        }
        i = line.find_first_not_of(" \t", i + 1);
        if (i == std::string::npos || line.compare(i, 7, "include") != 0)
            continue;
        i = line.find_first_not_of(" \t", i + 7);
        // Drops include_next, where an underscore stands here, and includes named by a macro.
        if (i == std::string::npos || (line[i] != '"' && line[i] != '<'))
            continue;
        const char close = line[i] == '"' ? '"' : '>';
        const size_t end = line.find(close, i + 1);
        if (end != std::string::npos)
            includes.push_back({number, line.substr(i + 1, end - i - 1), close == '"'});
    }
    return includes;
}

class Checker {
public:
    Checker(fs::path root, const Rules& rules) : root_(std::move(root)), rules_(rules)
    {
        // Layers are listed from lowest to highest and get the even ranks 2, 4, 6 and so on, which
        // leaves 0 for helpers and an odd rank below the visual layer for packs.
        for (size_t i = 0; i < rules.layers.size(); ++i)
            ranks_[rules.layers[i]] = 2 * int(i) + 2;
    }

    std::vector<Finding> Run()
    {
        std::vector<Finding> findings;
        for (const std::string& file : sourceFiles())
            checkFile(file, findings);
        // Directory order is unspecified, so sorting makes the report repeatable; a line yields at
        // most one finding, so file and line leave no ties.
        std::sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
            return a.file != b.file ? a.file < b.file : a.line < b.line;
        });
        return findings;
    }

private:
    std::vector<std::string> sourceFiles() const
    {
        std::vector<std::string> files;
        std::error_code error;
        fs::recursive_directory_iterator it(root_, fs::directory_options::skip_permission_denied, error);
        for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (it->is_directory(error)) {
                // Hidden folders are skipped at any depth, but a name such as build-debug only
                // directly under the root, so src/build is still read.
                if (name.starts_with('.') || (it.depth() == 0 && name.starts_with("build")))
                    it.disable_recursion_pending();
                continue;
            }
            if (it->is_regular_file(error) && isSource(it->path()))
                files.push_back(it->path().lexically_relative(root_).generic_string());
        }
        return files;
    }

    void checkFile(const std::string& file, std::vector<Finding>& findings)
    {
        const std::optional<Unit> unit = unitOf(file);
        if (!unit)
            return;
        for (const Include& include : includesOf(file)) {
            // Qt is recognised by name, without a lookup in the tree. The test comes before the
            // helper exit, so a Qt include in a helper is reported as well.
            if (IsQtInclude(include.name)) {
                if (!unit->qt)
                    findings.push_back({file, include.line,
                                        "Qt header <" + include.name + "> outside " + rules_.visualFolder +
                                            " and the visual packs"});
                continue;
            }
            // A helper's own includes decide its layer; they break no rule.
            if (unit->helper)
                continue;
            const std::optional<std::string> target = resolve(file, include);
            if (!target)
                continue;
            const std::optional<Unit> targetUnit = unitOf(*target);
            if (!targetUnit)
                continue;
            const Reach reach = targetUnit->helper ? helperReach(*target) : Reach{targetUnit->rank, targetUnit->name};
            // Equal ranks pass, so files of one layer, or two packs of the same rank, may include
            // each other. A file of rank 4 may use ranks up to 4 but not 6.
            if (reach.rank <= unit->rank)
                continue;
            std::string message = "\"" + include.name + "\" is of " + reach.unit;
            if (targetUnit->helper)
                message = "\"" + include.name + "\" reaches " + reach.unit;
            findings.push_back({file, include.line, message + ", a layer above " + unit->name});
        }
    }

    // Reads a file once. The returned reference must survive further insertions, since helperReach
    // recurses while looping over it; std::map keeps its elements in place.
    const std::vector<Include>& includesOf(const std::string& file)
    {
        auto found = includes_.find(file);
        if (found == includes_.end())
            found = includes_.emplace(file, readIncludes(root_ / file)).first;
        return found->second;
    }

    bool exists(const std::string& file)
    {
        auto found = exists_.find(file);
        if (found == exists_.end()) {
            std::error_code error;
            found = exists_.emplace(file, fs::is_regular_file(root_ / file, error)).first;
        }
        return found->second;
    }

    // The file an include names, relative to the root, as the compiler
    // finds it: beside the including file first for "...", then below the
    // include roots.
    std::optional<std::string> resolve(const std::string& from, const Include& include)
    {
        std::vector<fs::path> candidates;
        if (include.quoted)
            candidates.push_back(fs::path(from).parent_path() / include.name);
        for (const std::string& base : rules_.includeRoots)
            candidates.push_back(base == "." ? fs::path(include.name) : fs::path(base) / include.name);
        for (const fs::path& candidate : candidates) {
            // Normalising turns "src/a/../b.h" into "src/b.h", which then matches the folder
            // prefixes and cache keys. A path that still starts with ".." leaves the root.
            const std::string path = candidate.lexically_normal().generic_string();
            if (!path.starts_with("..") && exists(path))
                return path;
        }
        return std::nullopt;
    }

    std::optional<int> layerRank(const std::string& folder) const
    {
        const auto found = ranks_.find(folder);
        return found == ranks_.end() ? std::nullopt : std::optional<int>(found->second);
    }

    // A visual pack takes the rank of the packs folder and may use Qt. Other packs sit one below
    // the visual layer: with that layer at 4 they get 3, so they may include rank 2 but not the
    // visual layer, which may include them. Without a visual layer, packs share the packs folder's
    // rank, or 0 if that folder is no layer.
    Unit packUnit(const std::string& name) const
    {
        const std::string folder = rules_.packsFolder + "/" + name;
        const int packsRank = layerRank(rules_.packsFolder).value_or(0);
        const bool visual = std::count(rules_.visualPacks.begin(), rules_.visualPacks.end(), name) != 0;
        const std::optional<int> visualRank = layerRank(rules_.visualFolder);
        if (visual || !visualRank)
            return {folder, packsRank, visual};
        return {folder, *visualRank - 1, false};
    }

    // The layer or pack whose folder is named group: a benchmark group
    // follows it.
    std::optional<Unit> unitNamed(const std::string& group) const
    {
        // A pack wins over a layer of the same name.
        if (fs::is_directory(root_ / rules_.packsFolder / group))
            return packUnit(group);
        for (const std::string& layer : rules_.layers)
            if (layer != rules_.benchFolder && lastComponent(layer) == group)
                return layerUnit(layer);
        return std::nullopt;
    }

    Unit layerUnit(const std::string& layer) const
    {
        // The layer must be an entry of rules_.layers, as it is in both callers, because its rank
        // is taken to exist.
        return {layer, *layerRank(layer), layer == rules_.visualFolder};
    }

    // The order of the tests is the precedence: helper folders, packs, benchmark groups, then
    // plain layers. A file directly in the packs folder, or in a benchmark group that matches
    // nothing, falls through to the layers.
    std::optional<Unit> unitOf(const std::string& file) const
    {
        for (const std::string& folder : rules_.helperFolders)
            if (inFolder(file, folder))
                return Unit{file, 0, false, true};
        if (inFolder(file, rules_.packsFolder)) {
            const std::string rest = file.substr(rules_.packsFolder.size() + 1);
            const size_t slash = rest.find('/');
            if (slash != std::string::npos)
                return packUnit(rest.substr(0, slash));
        }
        if (inFolder(file, rules_.benchFolder)) {
            const std::string rest = file.substr(rules_.benchFolder.size() + 1);
            const size_t slash = rest.find('/');
            // A file directly in the benchmark folder belongs to no group and is treated as a
            // helper.
            if (slash == std::string::npos)
                return Unit{file, 0, false, true};
            if (std::optional<Unit> followed = unitNamed(rest.substr(0, slash)))
                return followed;
        }
        std::optional<Unit> best;
        // The longest matching folder wins, so with layers "src" and "src/gui" the file
        // "src/gui/a.h" belongs to the second.
        for (const std::string& layer : rules_.layers)
            if (inFolder(file, layer) && (!best || layer.size() > best->name.size()))
                best = layerUnit(layer);
        return best;
    }

    Reach helperReach(const std::string& helper)
    {
        if (const auto found = reaches_.find(helper); found != reaches_.end())
            return found->second;
        reaches_[helper] = Reach{}; // an include cycle adds nothing
        Reach reach;
        for (const Include& include : includesOf(helper)) {
            const std::optional<std::string> target = resolve(helper, include);
            const std::optional<Unit> unit = target ? unitOf(*target) : std::nullopt;
            if (!unit)
                continue;
            // A plain file counts with its own rank, another helper with what it reaches: targets
            // of rank 2 and 6 give 6. On equal ranks the first one found is kept for the message.
            const Reach next = unit->helper ? helperReach(*target) : Reach{unit->rank, unit->name};
            if (next.rank > reach.rank)
                reach = next;
        }
        reaches_[helper] = reach;
        return reach;
    }

    const fs::path root_;
    // Held by reference, so the rules must outlive the checker.
    const Rules& rules_;
    std::map<std::string, int> ranks_;
    std::map<std::string, std::vector<Include>> includes_;
    std::map<std::string, bool> exists_;
    std::map<std::string, Reach> reaches_;
};

} // namespace

bool IsQtInclude(const std::string& name)
{
    // "QtCore/QString" and "QString" match on their first part; the dot test keeps "Queue.h" out,
    // and a lone "Q" is too short.
    const std::string first = name.substr(0, name.find('/'));
    if (first.size() > 1 && first[0] == 'Q' && first.find('.') == std::string::npos)
        return true;
    const std::string file = lastComponent(name);
    return file.ends_with(".moc") || (file.starts_with("moc_") && file.ends_with(".cpp"));
}

std::vector<Finding> CheckTree(const fs::path& root, const Rules& rules)
{
    return Checker(root, rules).Run();
}

} // namespace layercheck
