// File access as an ordinary user, for tests of permission failures that
// root would pass (CI runs as root).
#pragma once

namespace testsupport {

// While it lives, the calling thread (only it) meets the file system as
// "nobody" when the process runs as root: permission checks apply to it as
// to any user, so the folders it is to reach must admit others. For any
// other user nothing changes: the checks apply already.
class ScopedOrdinaryUser {
public:
    ScopedOrdinaryUser();
    ~ScopedOrdinaryUser();
    ScopedOrdinaryUser(const ScopedOrdinaryUser&) = delete;
    ScopedOrdinaryUser& operator=(const ScopedOrdinaryUser&) = delete;

private:
    bool switched_ = false;
    unsigned previousUser_ = 0;
    unsigned previousGroup_ = 0;
};

} // namespace testsupport
