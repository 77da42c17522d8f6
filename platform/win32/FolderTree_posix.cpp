/*
 * Removes files, links and folders below an open root by working from folder descriptors instead
 * of whole paths. A removal converts its path to native form, splits off the last name, opens the
 * folder that holds it and unlinks the name relative to that folder. The last folder opened stays
 * cached between calls, and no lock guards that cache, so calls on one tree must not overlap.
 * Removing the root drops the cache and goes through the root's own parent instead.
 */
#include "win32/FolderTree.h"

#include "win32/CodePages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace win32 {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A file descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return fd_; }
    void Reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

} // namespace

// The root's descriptor, and the last folder opened below it: removals
// come folder by folder, so most find their parent already open.
struct FolderTree::Folders {
    std::string rootPath;
    Descriptor root;
    Descriptor cached;
    std::string cachedPath;

    // The folder at the relative native path, opened without following
    // links; -1 when it cannot be.
    int Open(const std::string& relative)
    {
        // The descriptor is tested as well, because the empty path equals the initial cachedPath
        // while nothing is cached yet.
        if (relative == cachedPath && cached.Get() >= 0)
            return cached.Get();
        if (root.Get() < 0)
            return -1;
        Descriptor current(::dup(root.Get()));
        size_t start = 0;
        while (current.Get() >= 0 && start < relative.size()) {
            size_t end = relative.find('/', start);
            if (end == std::string::npos)
                end = relative.size();
            const std::string name = relative.substr(start, end - start);
            // Each step must be one plain name: "a//b" and "/a" both produce an empty one and
            // fail, and ".." would climb out of the root.
            if (name.empty() || name == "." || name == "..")
                return -1;
            // openat runs before Reset closes the old folder, whose descriptor it still needs. A
            // link in this place fails the open.
            current.Reset(::openat(current.Get(), name.c_str(), kFolderFlags));
            start = end + 1;
        }
        if (current.Get() < 0)
            return -1;
        // The cache owns the descriptor handed back: callers must not close it, and opening
        // another path closes it.
        cached.Reset(::dup(current.Get()));
        cachedPath = relative;
        return cached.Get();
    }

    // The open parent of the relative path and the entry's name in it.
    int Parent(const std::string& relative, std::string& name)
    {
        // "a/b/c" gives the folder "a/b" and the name "c"; a bare "c" gives the empty path, which
        // Open takes as the root; "a/" has no name and fails.
        const size_t slash = relative.rfind('/');
        name = slash == std::string::npos ? relative : relative.substr(slash + 1);
        return name.empty() ? -1 : Open(slash == std::string::npos ? std::string() : relative.substr(0, slash));
    }

    void Forget()
    {
        cachedPath.clear();
        cached.Reset();
    }
};

FolderTree::FolderTree(std::u16string_view root) : folders_(std::make_unique<Folders>())
{
    folders_->rootPath = PathToNative(root);
    // With a trailing slash the system would resolve a link despite O_NOFOLLOW, and RemoveRoot
    // would find no name after the last slash. A lone "/" is kept.
    while (folders_->rootPath.size() > 1 && folders_->rootPath.back() == '/')
        folders_->rootPath.pop_back();
    folders_->root.Reset(::open(folders_->rootPath.c_str(), kFolderFlags));
}

FolderTree::~FolderTree() = default;

bool FolderTree::IsOpen() const
{
    return folders_->root.Get() >= 0;
}

bool FolderTree::DeleteEntry(std::u16string_view relative)
{
    std::string name;
    const int fd = folders_->Parent(PathToNative(relative), name);
    struct stat st;
    if (fd < 0 || ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
        return false;
    // unlinkat looks at the folder's permissions, not the file's, so the read-only rule has to be
    // applied here. Links are exempt from it.
    if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
        return false;
    return ::unlinkat(fd, name.c_str(), 0) == 0;
}

bool FolderTree::RemoveFolder(std::u16string_view relative)
{
    std::string name;
    const int fd = folders_->Parent(PathToNative(relative), name);
    return fd >= 0 && ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0;
}

bool FolderTree::RemoveRoot()
{
    folders_->Forget();
    const std::string& root = folders_->rootPath;
    const size_t slash = root.rfind('/');
    // "/a/b" splits into "/a" and "b", "/b" into "/" and "b", and a bare "b" is looked up in the
    // current folder. The root "/" leaves an empty name and fails.
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : root.substr(0, slash);
    const std::string name = slash == std::string::npos ? root : root.substr(slash + 1);
    Descriptor parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return parentFd.Get() >= 0 && !name.empty() && ::unlinkat(parentFd.Get(), name.c_str(), AT_REMOVEDIR) == 0;
}

} // namespace win32
