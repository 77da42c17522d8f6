/*
 * Finds a file's version resource and walks its node tree by key. The size and copy calls each
 * fetch the block through versionBlockOf, while VerQueryValueW works on the caller's copy alone,
 * so the normal order is size, copy, query. Both sides parse with readNode, which checks each
 * node's lengths against the range that encloses it.
 */
#include "win32/VersionInfo.h"

#include "win32/CodePages.h"
#include "win32/Errors.h"
#include "win32/Modules.h"
#include "win32/Resources.h"

#include <cstring>
#include <string_view>

namespace win32 {

namespace {

constexpr size_t kNodeHeader = 6;

// Reads little-endian; the caller must have checked that both bytes exist.
WORD wordAt(const BYTE* block, size_t at) { return WORD(block[at] | block[at + 1] << 8); }

// Rounds up to a multiple of 4: 38 becomes 40, and 40 stays.
size_t align4(size_t offset) { return (offset + 3) & ~size_t(3); }

// One node of the tree, all offsets from the start of the block.
struct Node {
    size_t start, end;       // the node's bytes
    size_t valueStart;       // where its value begins
    size_t valueBytes;       // how many bytes it has
    WORD valueLength, type;  // as stored: characters for text, bytes for binary
    // Equals end when the node has no children.
    size_t childrenStart;
    std::u16string key;
};

// The node at `start`, which must end within `limit`.
bool readNode(const BYTE* block, size_t start, size_t limit, Node& node)
{
    if (start + kNodeHeader > limit)
        return false;
    const size_t length = wordAt(block, start);
    // The subtraction cannot wrap, because the header was just found to fit. Refusing lengths
    // below 6 also guarantees that a walk over siblings moves forward.
    if (length < kNodeHeader || length > limit - start)
        return false;
    node.start = start;
    node.end = start + length;
    node.valueLength = wordAt(block, start + 2);
    node.type = wordAt(block, start + 4);
    node.key.clear();
    size_t at = start + kNodeHeader;
    for (;; at += 2) {
        // A key without its NUL inside the node makes the node invalid.
        if (at + 2 > node.end)
            return false;
        const WORD c = wordAt(block, at);
        if (c == 0)
            break;
        node.key += char16_t(c);
    }
    // A node may end right after its key, without padding, so the start is clamped to keep the
    // next subtraction from wrapping. For the root key "VS_VERSION_INFO" the text ends at 38, the
    // value starts at 40, and with 52 bytes of value the children start at 92.
    node.valueStart = std::min(align4(at + 2), node.end);
    node.valueBytes = node.type == 1 ? size_t(node.valueLength) * 2 : node.valueLength;
    if (node.valueBytes > node.end - node.valueStart)
        return false;
    node.childrenStart = std::min(align4(node.valueStart + node.valueBytes), node.end);
    return true;
}

bool sameKey(std::u16string_view a, std::u16string_view b)
{
    auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

// Returns a copy cut to the root node's own length, so bytes behind it are not counted and the
// result outlives the section.
std::optional<std::vector<BYTE>> versionBlockOf(LPCWSTR fileName)
{
    if (!fileName)
        return std::nullopt;
    // A module's own file: its section is read once, not at every call.
    const std::string path = PathToNative(fileName);
    std::shared_ptr<const ResourceSection> section = LoadedResourceSection(path);
    if (!section)
        if (auto read = ReadResourceSection(path))
            section = std::make_shared<const ResourceSection>(std::move(*read));
    if (!section)
        return std::nullopt;
    const ResourceDirectory directory(section->bytes, section->rva);
    const auto data = directory.find(ResourceId::from(RT_VERSION), ResourceId{1, {}});
    Node root;
    if (!data || !readNode(data->data(), 0, data->size(), root))
        return std::nullopt;
    return std::vector<BYTE>(data->begin(), data->begin() + root.end);
}

} // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle)
{
    if (handle)
        *handle = 0;
    const auto block = versionBlockOf(fileName);
    if (!block) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return 0;
    }
    return DWORD(block->size());
}

BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD, DWORD length, LPVOID data)
{
    const auto block = versionBlockOf(fileName);
    if (!block) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    if (!data || length < block->size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(data, block->data(), block->size());
    return TRUE;
}

// The block comes without a size, so the root's length word is the limit; the buffer must really
// hold that many bytes. On failure neither output is written.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length)
{
    if (!block || !subBlock || !buffer || !length)
        return FALSE;
    const BYTE* bytes = static_cast<const BYTE*>(block);
    Node node;
    if (!readNode(bytes, 0, wordAt(bytes, 0), node))
        return FALSE;
    std::u16string_view path(subBlock);
    // Each round descends one level. Backslashes are skipped, so "\" alone stays at the root, and
    // doubled or trailing ones do no harm.
    while (!path.empty()) {
        if (path.front() == u'\\') {
            path.remove_prefix(1);
            continue;
        }
        const std::u16string_view key = path.substr(0, path.find(u'\\'));
        path.remove_prefix(key.size());
        Node child;
        bool found = false;
        // Siblings start at multiples of 4 from the block's start. A damaged node ahead of the
        // match fails the query, while one behind it is not read.
        for (size_t at = node.childrenStart; at < node.end && !found; at = align4(child.end)) {
            if (!readNode(bytes, at, node.end, child))
                return FALSE;
            found = sameKey(child.key, key);
        }
        if (!found)
            return FALSE;
        node = child;
    }
    *buffer = const_cast<BYTE*>(bytes + node.valueStart);
    *length = node.type == 1 ? node.valueLength : UINT(node.valueBytes);
    return TRUE;
}

} // namespace win32
