/*
 * Loads a text through one process-wide translator, falling back to the record's own text.
 */
#include "rtl/ResString.h"

#include <mutex>

namespace rtl {

namespace {

std::mutex translatorLock;
TResStringTranslator& translator()
{
    static TResStringTranslator instance;
    return instance;
}

} // namespace

void SetResStringTranslator(TResStringTranslator t)
{
    std::lock_guard lock(translatorLock);
    translator() = std::move(t);
}

UnicodeString LoadResString(const TResStringRec& rec)
{
    TResStringTranslator current;
    {
        // Only the copy is made under the lock; the call runs outside it, so a translator may
        // itself use these functions without deadlock.
        std::lock_guard lock(translatorLock);
        current = translator();
    }
    if (current) {
        if (auto text = current(rec.Identifier))
            return *text;
    }
    return UnicodeString(rec.Text);
}

} // namespace rtl
