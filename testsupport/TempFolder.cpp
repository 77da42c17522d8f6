/*
 * Makes a uniquely named folder, puts test content below it and deletes it at the end of the
 * object's life. The constructor stores the path only once creation has succeeded, and the other
 * methods build on that path. Filesystem errors are thrown while creating, but the destructor
 * takes them as error codes so that they do not escape it.
 */
#include "testsupport/TempFolder.h"

#include "win32/CodePages.h"

#include <fstream>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

fs::path CreateUniqueFolder(std::string_view stem, const fs::path& parent)
{
    const fs::path base = parent.empty() ? fs::temp_directory_path() : parent;
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = base / (std::string(stem) + "-" + std::to_string(random() % 1'000'000'000));
        std::error_code error;
        // An existing folder makes this return false without an error, so a taken name leads to
        // another draw, while a real error ends the loop at once.
        if (fs::create_directory(candidate, error)) {
            fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace);
            return candidate;
        }
        if (error)
            throw fs::filesystem_error("cannot create a temporary folder", candidate, error);
    }
    throw std::runtime_error("no free temporary folder name under " + base.string());
}

} // namespace

TempFolder::TempFolder(std::string_view stem, const fs::path& parent) : path_(CreateUniqueFolder(stem, parent)) {}

TempFolder::~TempFolder()
{
    std::error_code error;
    if (fs::remove_all(path_, error) != static_cast<std::uintmax_t>(-1) && !error)
        return;
    // A test made something read-only: give the owner its rights back.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
    // Each entry gets its rights before the iterator advances, because advancing is what opens a
    // subfolder and needs read access to it.
    for (auto entry = fs::recursive_directory_iterator(path_, error); !error && entry != fs::end(entry);
         entry.increment(error))
        fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(path_, error);
}

std::u16string TempFolder::Wide(const fs::path& relative) const
{
    return win32::PathFromNative((relative.empty() ? path_ : path_ / relative).string());
}

fs::path TempFolder::Folder(const fs::path& relative) const
{
    const fs::path folder = path_ / relative;
    fs::create_directories(folder);
    return folder;
}

fs::path TempFolder::File(const fs::path& relative, std::string_view content) const
{
    const fs::path file = path_ / relative;
    fs::create_directories(file.parent_path());
    // Binary mode keeps the bytes as given, and the temporary stream closes with this statement,
    // so the file can be read on return.
    std::ofstream(file, std::ios::binary).write(content.data(), std::streamsize(content.size()));
    return file;
}

} // namespace testsupport
